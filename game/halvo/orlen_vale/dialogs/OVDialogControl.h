#pragma once
// The game's dialog control: the one the scene's dialog manager makes for
// every dialog it shows. Once the dialog may be skipped it shows the
// skip-page cursor (with custom cursors on), and it puts the normal cursor
// back when the cursor goes or the dialog ends.
#include "halvo/mobrin_game/dialogs/DialogControl.h"

namespace halvo::orlen_vale {

class OVDialogControl : public mobrin_game::gui::DialogControl {
 public:
  using DialogControl::DialogControl;
  // Hides the skip-page cursor first.
  ~OVDialogControl() override;

  // The base step, then the skip-page cursor: shown once deny_skip has run
  // out while the application's custom cursors are on.
  void update_dialog(float seconds) override;

  // Installs a new skip-page drawer and makes it the current cursor (only
  // with custom cursors on), or removes it and posts "set_cursor" "normal".
  // Nothing changes when the dialog's resources are not the game's or their
  // scene is no longer in a game.
  void set_skip_cursor(bool show);
  bool skip_cursor_shown() const { return skip_cursor_shown_; }

 private:
  bool skip_cursor_shown_ = false;
};

}  // namespace halvo::orlen_vale
