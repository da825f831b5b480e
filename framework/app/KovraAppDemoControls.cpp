// The controls of a demo playback: the jump-to-time and marker-list dialogs,
// built from the framework's own widgets and run modally (the game stands
// while one is open and the player's input reaches only the dialog), the
// jump arithmetic and the sound toggle.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace Kovra {
namespace {

namespace win = platform::win;

constexpr int kJumpDialogId = 910001;
constexpr int kMarkerDialogId = 910002;
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
// Longest time text kept (the edit field's limit).
constexpr int kMaxTimeText = 499;
constexpr const char* kJumpTimeValue = "DemoJumpTime";

// The frame time as a divisor: never 0 or negative.
int StepMs(int frameTimeMs) { return std::max(frameTimeMs, 1); }

int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string HoursMinutesSeconds(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  return FormatString("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
}

// The key the dialog remembers the typed time under: the application's key,
// read directly (a playback reads the player's settings, not the demo's).
std::string SettingsKey(const std::string& registryKey) {
  return "SOFTWARE\\" + RemoveTrailingSlash(registryKey);
}

// How the open dialog ended.
struct DialogOutcome {
  bool finished = false;
  int result = kResultCancel;
  void Finish(int value) {
    if (finished) return;
    finished = true;
    result = value;
  }
};

// Its Ok and Cancel (or Close) buttons end the dialog.
class OutcomeListener : public DialogListener {
 public:
  OutcomeListener(DialogOutcome* outcome, std::function<void()> onOk)
      : outcome_(outcome), onOk_(std::move(onOk)) {}
  void OnDialogButtonPress(int, int) override {}
  void OnDialogButtonDepress(int, int buttonId) override {
    if (buttonId == Dialog::ID_OK && onOk_) {
      onOk_();
    } else {
      outcome_->Finish(kResultCancel);
    }
  }

 private:
  DialogOutcome* outcome_;
  std::function<void()> onOk_;
};

// The time field: Enter is Ok, Escape is Cancel.
class TimeField : public EditWidget, public EditListener {
 public:
  TimeField(std::function<void()> onOk, std::function<void()> onCancel)
      : EditWidget(100, this), onOk_(std::move(onOk)), onCancel_(std::move(onCancel)) {
    maxChars = kMaxTimeText;
  }
  void KeyDown(int keyCode) override {
    if (keyCode == kKeyEscape) {
      onCancel_();
      return;
    }
    EditWidget::KeyDown(keyCode);
  }
  void TextEntered(int, const std::wstring&) override { onOk_(); }

 private:
  std::function<void()> onOk_;
  std::function<void()> onCancel_;
};

// A plain list of text rows with one selection: a click selects, a double
// click or Enter takes the selected row, Escape closes.
class MarkerListWidget : public Widget {
 public:
  MarkerListWidget(std::vector<std::pair<std::wstring, int>> entries, Font* font,
                   std::function<void(int update)> onTake, std::function<void()> onCancel)
      : entries_(std::move(entries)),
        font_(font),
        onTake_(std::move(onTake)),
        onCancel_(std::move(onCancel)) {}

  bool WantsFocus() override { return true; }

  void Draw(Graphics* g) override {
    g->SetColor(Color(255, 255, 255));
    g->FillRect(0, 0, width, height);
    g->SetColor(Color(0, 0, 0));
    g->DrawRect(0, 0, width - 1, height - 1);
    if (font_ == nullptr) return;
    g->SetFont(font_);
    const int rowHeight = RowHeight();
    for (int i = top_; i < static_cast<int>(entries_.size()); ++i) {
      const int y = (i - top_) * rowHeight;
      if (y + rowHeight > height) break;
      if (i == selected_) {
        g->SetColor(Color(0, 0, 128));
        g->FillRect(1, y + 1, width - 2, rowHeight);
      }
      g->SetColor(i == selected_ ? Color(255, 255, 255) : Color(0, 0, 0));
      g->DrawString(entries_[static_cast<size_t>(i)].first, 4, y + 1 + font_->GetAscent());
    }
  }

  void MouseDown(int /*px*/, int py, int /*button*/, int clickCount) override {
    const int row = top_ + py / RowHeight();
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    Select(row);
    if (clickCount == 2) Take();
  }

  void KeyDown(int keyCode) override {
    if (keyCode == kKeyEscape) {
      onCancel_();
    } else if (keyCode == kKeyEnter) {
      Take();
    } else if (keyCode == kKeyDown && !entries_.empty()) {
      Select(std::min(selected_ + 1, static_cast<int>(entries_.size()) - 1));
    } else if (keyCode == kKeyUp && !entries_.empty()) {
      Select(std::max(selected_ - 1, 0));
    }
  }

 private:
  int RowHeight() const { return std::max(font_ != nullptr ? font_->GetHeight() + 2 : 16, 1); }

  void Select(int row) {
    selected_ = row;
    const int visible = std::max(height / RowHeight(), 1);
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + visible) top_ = selected_ - visible + 1;
    MarkDirty();
  }

  void Take() {
    if (selected_ < 0 || selected_ >= static_cast<int>(entries_.size())) return;
    onTake_(entries_[static_cast<size_t>(selected_)].second);
  }

  std::vector<std::pair<std::wstring, int>> entries_;
  Font* font_;
  std::function<void(int)> onTake_;
  std::function<void()> onCancel_;
  int selected_ = -1;
  int top_ = 0;
};

// Runs the dialog until it is decided or the application stops: the
// player's input goes to the widgets (the dialog is modal, so only to it),
// no update runs, and the screen is redrawn. A close of the window ends the
// dialog and the playback.
int RunControlDialog(KovraAppBase& app, Dialog* dialog, Widget* focus, DialogOutcome& outcome) {
  app.AddDialog(dialog->id, dialog);
  app.demoControlDialog = dialog;
  if (app.widgetManager != nullptr && focus != nullptr) app.widgetManager->SetFocus(focus);

  while (!outcome.finished && !app.isShutDown) {
    app.DispatchWindowMessages();
    while (!outcome.finished && !app.queuedMessages.empty()) {
      const QueuedMessage entry = app.queuedMessages.front();
      app.queuedMessages.pop_front();
      if (entry.message == win::WM_CLOSE && entry.window != nullptr &&
          (entry.window == app.mainWindow.load() || entry.window == app.invisibleWindow)) {
        outcome.Finish(kResultCancel);
        app.demoEnded = true;
        app.Shutdown();
        break;
      }
      app.DeliverQueuedMessage(entry);
    }
    if (outcome.finished || app.isShutDown) break;
    if (app.isInitialised) app.DrawFrame();
    platform::clock::wait_ms(static_cast<uint32_t>(StepMs(app.frameTimeMs)));
  }

  app.demoControlDialog = nullptr;
  app.KillDialog(dialog->id, true, false);
  if (app.widgetManager != nullptr) app.widgetManager->MarkAllDirty();
  // The time spent in the dialog is neither a display failure nor a backlog
  // of updates.
  app.lastReinitTime = platform::clock::tick_ms();
  app.ClearUpdateBacklog();
  app.demoDialogResult = outcome.result;
  return outcome.result;
}

// A dialog with the framework's look and the given buttons, sized for a
// content area of `contentHeight` pixels above its buttons.
std::unique_ptr<Dialog> MakeDialog(KovraAppBase& app, int id, const std::wstring& title,
                                   const std::wstring& footer, int buttonMode, int contentHeight,
                                   DialogListener* listener) {
  auto dialog =
      std::make_unique<Dialog>(nullptr, nullptr, id, true, title, L"", footer, buttonMode);
  dialog->dialogListener = listener;
  dialog->EnsureFonts();
  const int w = std::clamp(app.width * 2 / 3, 200, 480);
  const int h = dialog->GetPreferredHeight(w) + contentHeight + 8;
  dialog->Resize((app.width - w) / 2, std::max((app.height - h) / 3, 0), w, h);
  return dialog;
}

// The content area of a dialog: between its header and its buttons.
Rect ContentArea(const Dialog& dialog, int contentHeight) {
  const int left = dialog.boxInsets.left + dialog.contentInsets.left;
  const int right = dialog.boxInsets.right + dialog.contentInsets.right;
  const int bottom = dialog.boxInsets.bottom + dialog.contentInsets.bottom + dialog.buttonHeight;
  return Rect(left, dialog.height - bottom - 8 - contentHeight, dialog.width - left - right,
              contentHeight);
}

}  // namespace

int KovraAppBase::DemoUpdateBeforeEnd(int ms) const {
  return ClampToInt(static_cast<int64_t>(demoLength) - ms / StepMs(frameTimeMs));
}

void KovraAppBase::JumpDemoToTime(const std::string& text) {
  // Each part between colons is a decimal number (its leading digits; none
  // counts as 0); the parts are hours, minutes and seconds from the left.
  int64_t seconds = 0;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    const std::string part = text.substr(start, colon == std::string::npos ? colon : colon - start);
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
    int64_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
      value = std::min<int64_t>(value * 10 + (part[i] - '0'), INT32_MAX);
    }
    // Saturate: a long typed time only ever means "before the start".
    seconds = std::clamp<int64_t>(seconds * 60 + (negative ? -value : value), -INT32_MAX,
                                  static_cast<int64_t>(INT32_MAX));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  demoJumpTarget =
      ClampToInt(static_cast<int64_t>(demoLength) - (seconds + 1) * 1000 / StepMs(frameTimeMs));
}

std::vector<std::pair<std::string, int>> KovraAppBase::ListDemoMarkers() const {
  std::vector<std::pair<std::string, int>> entries;
  for (const DemoMarker& marker : demoMarkers) {
    if (marker.update <= updateCount) continue;
    const int64_t seconds =
        (static_cast<int64_t>(demoLength) - marker.update) * StepMs(frameTimeMs) / 1000;
    entries.emplace_back(marker.name + " (" + HoursMinutesSeconds(seconds) + ")", marker.update);
  }
  return entries;
}

void KovraAppBase::ToggleDemoSound() {
  if (GetMusicVolume() != 0.0) {
    savedMusicVolume = musicVolume;
    SetMusicVolume(0.0);
  } else {
    SetMusicVolume(savedMusicVolume);
  }
  if (GetSfxVolume() != 0.0) {
    savedSfxVolume = sfxVolume;
    SetSfxVolume(0.0);
  } else {
    SetSfxVolume(savedSfxVolume);
  }
}

int KovraAppBase::ShowJumpToTimeDialog() {
  if (demoControlDialog != nullptr) return -1;
  DialogOutcome outcome;
  TimeField* fieldPtr = nullptr;
  auto takeTime = [&] {
    const std::string text = WStringToString(fieldPtr->text);
    if (!registryKey.empty())
      platform::SettingsStore().write_string(SettingsKey(registryKey), kJumpTimeValue, text);
    JumpDemoToTime(text);
    outcome.Finish(kResultOk);
  };
  auto cancel = [&] { outcome.Finish(kResultCancel); };
  OutcomeListener listener(&outcome, takeTime);

  const int fieldHeight = 24;
  std::unique_ptr<Dialog> dialog = MakeDialog(*this, kJumpDialogId, L"Jump To Time", L"",
                                              Dialog::BUTTONS_OK_CANCEL, fieldHeight, &listener);
  if (dialog->yesButton != nullptr) dialog->yesButton->label = L"Ok";
  if (dialog->noButton != nullptr) dialog->noButton->label = L"Cancel";
  auto field = std::make_unique<TimeField>(takeTime, cancel);
  fieldPtr = field.get();
  field->Resize(ContentArea(*dialog, fieldHeight));
  std::string remembered;
  if (!registryKey.empty() && platform::SettingsStore().read_string(SettingsKey(registryKey),
                                                                    kJumpTimeValue, &remembered)) {
    if (remembered.size() > static_cast<size_t>(kMaxTimeText)) remembered.resize(kMaxTimeText);
    field->SetText(StringToWString(remembered));
    // Selected whole, so that typing replaces it.
    field->selectionAnchor = 0;
    field->cursorPos = static_cast<int>(field->text.size());
  }
  dialog->AddWidget(field.get());

  const int result = RunControlDialog(*this, dialog.get(), field.get(), outcome);
  dialog->RemoveWidget(field.get());
  return result;
}

int KovraAppBase::ShowMarkerListDialog() {
  if (demoControlDialog != nullptr) return -1;
  DialogOutcome outcome;
  OutcomeListener listener(&outcome, [&] { outcome.Finish(kResultCancel); });
  auto take = [&](int update) {
    // Only a marker still ahead is taken: playback never goes back.
    if (update <= updateCount) return;
    demoJumpTarget = update;
    outcome.Finish(kResultOk);
  };
  auto cancel = [&] { outcome.Finish(kResultCancel); };

  const int listHeight = std::clamp(height / 2, 80, 320);
  std::unique_ptr<Dialog> dialog = MakeDialog(*this, kMarkerDialogId, L"Marker List", L"Close",
                                              Dialog::BUTTONS_FOOTER, listHeight, &listener);
  std::vector<std::pair<std::wstring, int>> entries;
  for (auto& [text, update] : ListDemoMarkers())
    entries.emplace_back(StringToWString(text), update);
  auto list =
      std::make_unique<MarkerListWidget>(std::move(entries), dialog->linesFont, take, cancel);
  list->Resize(ContentArea(*dialog, listHeight));
  dialog->AddWidget(list.get());

  const int result = RunControlDialog(*this, dialog.get(), list.get(), outcome);
  dialog->RemoveWidget(list.get());
  return result;
}

}  // namespace Kovra
