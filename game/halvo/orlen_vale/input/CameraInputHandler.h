#pragma once
// The input handler of the find-the-camera mode: it stands in for the scene's
// own handler and reports each press on a visible material object, the
// topmost under the cursor, as find_camera_mode_click_material_object.
// Hover and release do nothing.
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

namespace halvo::orlen_vale {

class CameraInputHandler : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::CameraInputHandler";

  CameraInputHandler();
  ~CameraInputHandler() override;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void on_cursor_move() override;
  // Picks by the render layer of the object's scene, then the deep level;
  // among equals the later in the scene's list. Nothing under the cursor
  // reports nothing.
  void on_select_press() override;
  void on_select_release() override;
};

}  // namespace halvo::orlen_vale
