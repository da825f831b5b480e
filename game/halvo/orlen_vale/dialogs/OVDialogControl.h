#pragma once
// The game's dialog control: the one the scene's dialog manager makes for
// every dialog it shows.
#include "halvo/mobrin_game/dialogs/DialogControl.h"

namespace halvo::orlen_vale {

class OVDialogControl : public mobrin_game::gui::DialogControl {
 public:
  using DialogControl::DialogControl;
  ~OVDialogControl() override;
};

}  // namespace halvo::orlen_vale
