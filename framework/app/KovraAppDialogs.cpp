// Talking to the user outside the game's screens: system message boxes and
// fatal-error boxes (a log file instead in screen-saver mode), the in-game
// dialogs kept by id, and the text that describes the running application.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace Kovra {
namespace {

// The first error of the run starts the file afresh; later ones append.
std::atomic<bool> gErrorLogStarted{false};

// Hours, minutes and seconds of the local time, as "HH:MM:SS".
std::string TimeOfDay() {
  // std::localtime may return null. The zeroed tm then stays in place and the text reads
  // "00:00:00".
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (const std::tm* t = std::localtime(&now)) local = *t;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

// ---- Message boxes ------------------------------------------------------------

int KovraAppBase::ShowMessageBoxW(const std::wstring& text, const std::wstring& caption,
                                  uint32_t type) {
  // A screen saver has nobody to answer a box, so the text goes to the log and the caller gets
  // IDOK whatever buttons `type` asked for. The caption is dropped.
  if (screenSaverMode) {
    LogError(WStringToString(text));
    return platform::win::IDOK;
  }
  // Every path past this point must reach EndSystemPopup, so keep early returns out of the stretch
  // between the two calls.
  BeginSystemPopup();
  const int result = platform::message_box(mainWindow, platform::utf16_to_utf8(text),
                                           platform::utf16_to_utf8(caption), type);
  EndSystemPopup();
  return result;
}

// Narrow text is taken as code page 1251 and converted to UTF-8 for the platform. A string already
// in UTF-8 would come out garbled if it held non-ASCII characters.
int KovraAppBase::ShowMessageBoxA(const std::string& text, const std::string& caption,
                                  uint32_t type) {
  if (screenSaverMode) {
    LogError(text);
    return platform::win::IDOK;
  }
  BeginSystemPopup();
  const int result = platform::message_box(mainWindow, platform::cp1251_to_utf8(text),
                                           platform::cp1251_to_utf8(caption), type);
  EndSystemPopup();
  return result;
}

void KovraAppBase::ShowFatalErrorW(const std::wstring& text) {
  if (screenSaverMode) {
    LogError(WStringToString(text));
    return;
  }
  BeginSystemPopup();
  // Once shutdown has begun no box is shown and the text is not logged either, while the begin and
  // end popup calls still run as a pair.
  if (!isShutDown) {
    const std::wstring caption = GetString("FATAL_ERROR", L"FATAL ERROR");
    platform::message_box(mainWindow, platform::utf16_to_utf8(text),
                          platform::utf16_to_utf8(caption), platform::win::MB_ICONERROR);
  }
  EndSystemPopup();
}

void KovraAppBase::ShowFatalErrorA(const std::string& text) {
  if (screenSaverMode) {
    LogError(text);
    return;
  }
  BeginSystemPopup();
  if (!isShutDown) {
    const std::string caption = WStringToString(GetString("FATAL_ERROR", L"FATAL ERROR"));
    platform::message_box(mainWindow, platform::cp1251_to_utf8(text),
                          platform::cp1251_to_utf8(caption), platform::win::MB_ICONERROR);
  }
  EndSystemPopup();
}

void KovraAppBase::LogError(const std::string& text) {
  // The exchange sets the flag and reads its old value in one step, so with several threads
  // reporting at once just one of them truncates the file.
  const bool first = !gErrorLogStarted.exchange(true);
  // The name is relative, so the file lands in whatever folder is current at the time of the call.
  std::ofstream out("ScrError.txt",
                    first ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
  if (!out) return;
  out << text << ' ' << TimeOfDay() << ' ' << platform::clock::tick_ms() << '\n';
}

// ---- Dialogs --------------------------------------------------------------------

Dialog* KovraAppBase::NewDialog(int id, bool modal, const std::wstring& header,
                                const std::wstring& lines, const std::wstring& footer,
                                int buttonMode) {
  // The dialog is only built here and has the application as its listener. It can't be found by id
  // until AddDialog registers it.
  Dialog* dialog = new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
  dialog->dialogListener = this;
  return dialog;
}

Dialog* KovraAppBase::DoDialog(int id, bool modal, const std::wstring& header,
                               const std::wstring& lines, const std::wstring& footer,
                               int buttonMode) {
  // The old dialog with this id is closed before the new one is constructed. The same call inside
  // AddDialog then finds nothing to do.
  KillDialog(id);
  Dialog* dialog = NewDialog(id, modal, header, lines, footer, buttonMode);
  AddDialog(id, dialog);
  return dialog;
}

Dialog* KovraAppBase::GetDialog(int id) {
  const auto it = dialogs.find(id);
  return it == dialogs.end() ? nullptr : it->second;
}

void KovraAppBase::AddDialog(int id, Dialog* dialog) {
  // This runs before the null check, so adding null under an id just closes the dialog there.
  // Don't pass a dialog already registered under this id: it would be handed to DeferDelete and
  // then registered again.
  KillDialog(id);
  if (dialog == nullptr) return;
  // Zero width means the dialog has not been laid out. In an 800x600 application it becomes 400
  // wide at x = 200, y = 120, with its preferred height for that width.
  if (dialog->width == 0) {
    const int w = width / 2;
    const int h = dialog->GetPreferredHeight(w);
    dialog->Resize((width - w) / 2, height / 5, w, h);
  }
  dialogs[id] = dialog;
  dialogList.push_back(dialog);
  if (widgetManager) widgetManager->AddWidget(dialog);
  if (dialog->isModal) {
    if (widgetManager) widgetManager->AddBaseModal(dialog);
    OnModalOpen();
  }
}

void KovraAppBase::AddDialog(Dialog* dialog) {
  if (dialog == nullptr) return;
  AddDialog(dialog->id, dialog);
}

// Returns false when the id is unknown. With `deleteWidget` false the dialog is unregistered but
// not deleted, so the caller has to keep track of it.
bool KovraAppBase::KillDialog(int id, bool removeWidget, bool deleteWidget) {
  const auto it = dialogs.find(id);
  if (it == dialogs.end()) return false;
  Dialog* dialog = it->second;
  // Both containers drop the dialog before the widget manager and the modal hook are called, so a
  // lookup by id made from there no longer finds it.
  dialogList.remove(dialog);
  dialogs.erase(it);
  if ((removeWidget || deleteWidget) && widgetManager) widgetManager->RemoveWidget(dialog);
  if (dialog->isModal) {
    OnModalClose();
    if (widgetManager) widgetManager->RemoveBaseModal(dialog);
  }
  if (deleteWidget) DeferDelete(dialog);
  return true;
}

void KovraAppBase::KillDialog(int id) { KillDialog(id, true, true); }

void KovraAppBase::KillDialog(Dialog* dialog) {
  if (dialog == nullptr) return;
  // The lookup goes by the dialog's own id, not by pointer, so it closes whichever dialog is
  // registered under that id.
  KillDialog(dialog->id);
}

int KovraAppBase::GetDialogCount() { return static_cast<int>(dialogs.size()); }

// ---- Diagnostic text ------------------------------------------------------------

std::string KovraAppBase::BuildDiagnosticText() {
  // Milliseconds since loadTime are cut to whole seconds: 3,725,000 ms gives 3725 s, shown as
  // "01:02:05". Hours are not wrapped at 24.
  const uint32_t seconds = (platform::clock::tick_ms() - loadTime) / 1000u;
  const std::string time =
      FormatString("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                   static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
  std::string text;
  text += "Product: " + productName + "\r\n";
  text += "Version: " + productVersion + "\r\n";
  text += "Time Loaded: " + time;
  text += "\r\nFullscreen: ";
  text += wantWindowed ? "No" : "Yes";
  text +=
      "\r\nPrimary ThreadId: " + FormatString("%X", static_cast<unsigned>(primaryThreadId.load())) +
      "\r\n";
  return text;
}

}  // namespace Kovra
