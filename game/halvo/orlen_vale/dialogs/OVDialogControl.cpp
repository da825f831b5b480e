/*
 * Keeps the cursor in step with whether the dialog can be skipped. Each update runs the base step,
 * works out the wanted state and hands it to set_skip_cursor, which acts only when that differs
 * from skip_cursor_shown_. The destructor takes the same path, so a dialog that ends with the
 * cursor up takes it down.
 */
#include "halvo/orlen_vale/dialogs/OVDialogControl.h"

#include <memory>
#include <string>

#include "framework/app/KovraAppBase.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/dialogs/DialogCursorDrawer.h"
#include "halvo/orlen_vale/dialogs/DialogResources.h"

namespace halvo::orlen_vale {

namespace {
bool custom_cursors_on() {
  return Kovra::gKovraApp != nullptr && Kovra::gKovraApp->customCursorsEnabled;
}
}  // namespace

OVDialogControl::~OVDialogControl() { set_skip_cursor(false); }

void OVDialogControl::update_dialog(float seconds) {
  DialogControl::update_dialog(seconds);
  // Not "deny_skip() <= 0": a "nan" must not count as run out.
  const bool show = !(deny_skip() > 0) && custom_cursors_on();
  set_skip_cursor(show);
}

void OVDialogControl::set_skip_cursor(bool show) {
  if (show == skip_cursor_shown_) return;
  // This return and the next leave skip_cursor_shown_ as it was, so the next update tries again.
  const auto game_resources = std::dynamic_pointer_cast<DialogResources>(resources());
  if (!game_resources) return;
  mobrin_game::ActionDispatcher* actions = game_resources->game_actions();
  if (actions == nullptr) return;
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  if (show) {
    if (app != nullptr && app->customCursorsEnabled) {
      app->SetCursorDrawer(Kovra::CursorKind::AlwaysDrawn,
                           std::make_shared<DialogCursorDrawer>(resources()));
      app->SetCursorKind(Kovra::CursorKind::AlwaysDrawn);
    }
    skip_cursor_shown_ = true;
    return;
  }
  // Does not ask customCursorsEnabled: turning that switch off is itself one way to get here with
  // the drawer still installed.
  if (app != nullptr) app->SetCursorDrawer(Kovra::CursorKind::AlwaysDrawn, nullptr);
  actions->dispatch(mobrin_game::logic::BaseAction::make(mobrin_game::action_names::set_cursor,
                                                         std::string("normal")));
  skip_cursor_shown_ = false;
}

}  // namespace halvo::orlen_vale
