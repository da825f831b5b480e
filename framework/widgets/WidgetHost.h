#pragma once
// What widgets ask of the program that shows them. The application
// implements it, so widgets never see the application's own header.
// Widgets reach it through gWidgetHost; with none set they ask nothing.
#include <string>

#include "platform/clipboard.h"

namespace platform {
class Cursor;
}

namespace Kovra {

class WidgetHost {
 public:
  // 0 arrow, 1 hand, 2 dragging hand, 3 text beam.
  virtual void SetCursorKind(int kind) = 0;

  // One pass of the application's loop; false once it is shutting down.
  virtual bool PumpMessagesOnce(bool* /*updated*/) { return false; }
  // Removes the dialog registered under the id and deletes it later.
  virtual void KillDialog(int /*id*/) {}
  // The clipboard carries Unicode, so any character survives copy and paste.
  virtual void CopyToClipboardW(const std::wstring& s) { platform::set_clipboard_wide_text(s); }
  virtual std::wstring GetClipboardTextW() { return platform::clipboard_wide_text(); }
  // Whether the application is the active one (a movie pauses while not).
  virtual bool IsAppActive() const { return true; }
  // Shown in place of the current kind's cursor while set; null clears it.
  virtual void SetOverrideCursor(const platform::Cursor* /*cursor*/) {}

 protected:
  ~WidgetHost() = default;
};

// The program's widget host, set while the application lives.
extern WidgetHost* gWidgetHost;

}  // namespace Kovra
