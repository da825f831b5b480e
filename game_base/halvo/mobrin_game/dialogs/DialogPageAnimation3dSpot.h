#pragma once
// A 3D animation of a dialog page, fetched by its name ("animation") at
// the first draw and drawn with its own origin at the spot's position. Its
// time starts once the animation is fetched and goes back to 0 only when
// the name changes.
#include <memory>
#include <string>

#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

namespace halvo::mobrin {
class BasicSpot;
class Control;
class PropertySpotHolder;
namespace a3d {
class Animation;
}
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {

class DialogResources;

class DialogPageAnimation3dSpot : public DialogPageSpot {
 public:
  DialogPageAnimation3dSpot(DialogResources* resources, mobrin::Control* owner,
                            const std::string& spot_path, const std::string& manager_id);
  ~DialogPageAnimation3dSpot() override;

  // The fade, then the time once the animation is fetched.
  void update(float seconds) override;

  // The updater of "animation": stores the name, drops the animation and
  // starts the time over.
  void set_animation(const std::string& name);

  float time() const { return time_; }
  const std::shared_ptr<mobrin::a3d::Animation>& animation() const { return animation_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  DialogResources* resources_;
  std::string spot_path_;
  std::unique_ptr<mobrin::BasicSpot> rectangle_;
  float time_ = 0.0f;
  bool common_resource_ = false;
  std::unique_ptr<mobrin::PropertySpotHolder> holder_;
  std::string animation_name_;
  std::shared_ptr<mobrin::a3d::Animation> animation_;
};

}  // namespace halvo::mobrin_game::gui
