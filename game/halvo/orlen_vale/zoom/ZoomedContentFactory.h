#pragma once
// The game's maker of zoomed close-up contents, by content type. It carries
// no state of its own: a saved game holds only its version, and its
// constructor registers the standard builders again.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::mobrin {
class Control;
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseGame;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class ZoomedContentFactory : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ZoomedContentFactory";

  // (holder on the close-up's path, the factory) -> the content, or empty
  // when the close-up must not open.
  using Builder = std::function<std::shared_ptr<halvo::mobrin::Control>(
      halvo::mobrin::MobrinPropertyHolder& holder, ZoomedContentFactory& factory)>;

  // Registers "static_image", "static_text" and "print_password".
  ZoomedContentFactory();
  ~ZoomedContentFactory() override;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  // Reads the version and ignores it.
  void read(halvo::io::IStream& stream) override;

  // Stores or replaces the builder of the type (an empty one removes it).
  void register_builder(const std::string& content_type, Builder builder);
  // Empty when no builder has the type, or without a current scene;
  // otherwise the builder's result for a holder on the path bound to the
  // current scene's level.
  std::shared_ptr<halvo::mobrin::Control> create_content(const std::string& content_type,
                                                         const std::string& path);

 private:
  std::map<std::string, Builder> builders_;
};

// The first game object of the game that is a ZoomedContentFactory, or empty.
std::shared_ptr<ZoomedContentFactory> find_zoomed_content_factory(
    const halvo::mobrin_game::logic::BaseGame& game);

// The standard builders. "static_image": the current scene's resource named
// by "image", the control taking the picture's size; "static_text": an
// ImageWithTextControl on the holder's path.
std::shared_ptr<halvo::mobrin::Control> build_static_image_content(
    halvo::mobrin::MobrinPropertyHolder& holder, ZoomedContentFactory& factory);
std::shared_ptr<halvo::mobrin::Control> build_static_text_content(
    halvo::mobrin::MobrinPropertyHolder& holder, ZoomedContentFactory& factory);

}  // namespace halvo::orlen_vale
