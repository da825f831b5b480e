#pragma once
// The two interfaces the game hands to every dialog request: one gives the
// dialog's spots their images, 3D animations and fonts by name, the other
// runs the script actions of a page that is being left. Both are
// object-stream objects, so that a saved dialog queue keeps them (requests
// sharing one object share it again after loading).
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/stream.h"

namespace Kovra {
class MemoryImage;
class Font;
}  // namespace Kovra

namespace halvo::mobrin::a3d {
class Animation;
}

namespace halvo::mobrin_game::gui {

class DialogResources : public halvo::io::Object {
 public:
  ~DialogResources() override;

  // The common flag carries a spot's "common_resource" setting: true for
  // the game-wide interface resources, false for those of the scene that
  // shows the dialog. Each returns an empty pointer when there is no such
  // resource.
  virtual std::shared_ptr<Kovra::MemoryImage> image(const std::string& name, bool common) = 0;
  virtual std::shared_ptr<mobrin::a3d::Animation> animation(const std::string& name,
                                                            bool common) = 0;
  virtual std::shared_ptr<Kovra::Font> font(const std::string& name, bool common) = 0;
};

class DialogPageActionDispatcher : public halvo::io::Object {
 public:
  ~DialogPageActionDispatcher() override;

  // The script actions of the page being left.
  virtual void execute(const std::vector<NamedProperties>& actions) = 0;
};

}  // namespace halvo::mobrin_game::gui
