#pragma once
// The scene's input handler: the scene makes one when it joins a game. Its
// hooks do nothing yet.
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

namespace halvo::orlen_vale {

class OrlenValeSceneInputHandler : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OrlenValeSceneInputHandler";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void on_cursor_move() override;
  void on_select_press() override;
  void on_select_release() override;
};

}  // namespace halvo::orlen_vale
