#pragma once
// The game's maker of zoomed close-up contents. It carries no state of its
// own: a saved game holds only its version.
#include <memory>

#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::mobrin_game::logic {
class BaseGame;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class ZoomedContentFactory : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ZoomedContentFactory";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  // Reads the version and ignores it.
  void read(halvo::io::IStream& stream) override;
};

// The first game object of the game that is a ZoomedContentFactory, or empty.
std::shared_ptr<ZoomedContentFactory> find_zoomed_content_factory(
    const halvo::mobrin_game::logic::BaseGame& game);

}  // namespace halvo::orlen_vale
