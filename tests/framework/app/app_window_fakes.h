#pragma once
// Stand-ins for the window tests: a display whose initialisation results a
// test scripts, a widget manager that records every input call it gets, and
// a pump that feeds the window's messages through the window procedure and
// the input queue exactly as the loop does.
#include <deque>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDInterface.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window.h"

namespace app_test {

class ScriptedDisplay : public Kovra::DDInterface {
 public:
  struct InitCall {
    bool windowed;
    bool threeD;
  };

  ScriptedDisplay(Kovra::KovraAppBase* app, std::deque<int> results)
      : DDInterface(app), results_(std::move(results)) {}

  // Each Init takes the next scripted result; an empty script succeeds.
  int Init(platform::Window* newWindow, bool isWindowed) override {
    const int result = results_.empty() ? RESULT_OK : results_.front();
    if (!results_.empty()) results_.pop_front();
    if (result == RESULT_OK) {
      const int base = DDInterface::Init(newWindow, isWindowed);
      calls.push_back(InitCall{isWindowed, is3D});
      return base;
    }
    initialised = false;
    is3D = app->threeDWanted;
    window = newWindow;
    windowed = isWindowed;
    errorText = "CreateSurface Windowed Primary: DDERR_GENERIC";
    calls.push_back(InitCall{isWindowed, is3D});
    return result;
  }

  bool Redraw(const Kovra::Rect* rect = nullptr) override {
    ++redraws;
    if (failRedraws > 0) {
      --failRedraws;
      return false;
    }
    return DDInterface::Redraw(rect);
  }

  void Script(std::deque<int> results) { results_ = std::move(results); }

  std::vector<InitCall> calls;
  int failRedraws = 0;
  int redraws = 0;

 private:
  std::deque<int> results_;
};

// Records the input calls as short texts ("down 10 20 1"), after letting the
// manager keep its own state (key table, held buttons).
class RecordingWidgetManager : public Kovra::WidgetManager {
 public:
  explicit RecordingWidgetManager(Kovra::KovraAppBase* app) : WidgetManager(app) {}

  void MouseMove(int x, int y) override {
    WidgetManager::MouseMove(x, y);
    Log("move " + Pair(x, y));
  }
  void MouseDown(int x, int y, int code) override {
    WidgetManager::MouseDown(x, y, code);
    Log("down " + Pair(x, y) + " " + std::to_string(code));
  }
  void MouseUp(int x, int y, int code) override {
    WidgetManager::MouseUp(x, y, code);
    Log("up " + Pair(x, y) + " " + std::to_string(code));
  }
  void MouseExit(int x, int y) override {
    WidgetManager::MouseExit(x, y);
    Log("exit " + Pair(x, y));
  }
  void MouseWheel(int delta) override {
    WidgetManager::MouseWheel(delta);
    Log("wheel " + std::to_string(delta));
  }
  void KeyDown(int key) override {
    WidgetManager::KeyDown(key);
    Log("keydown " + std::to_string(key));
  }
  void KeyUp(int key) override {
    WidgetManager::KeyUp(key);
    Log("keyup " + std::to_string(key));
  }
  void KeyChar(wchar_t ch) override {
    WidgetManager::KeyChar(ch);
    Log("char " + std::to_string(static_cast<int>(ch)));
  }
  void GotFocus() override {
    WidgetManager::GotFocus();
    Log("gotfocus");
  }
  void LostFocus() override {
    WidgetManager::LostFocus();
    Log("lostfocus");
  }
  void ReleaseHeldButtons() override {
    Log("release");
    WidgetManager::ReleaseHeldButtons();
  }

  std::vector<std::string> calls;

 private:
  static std::string Pair(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
  void Log(std::string text) { calls.push_back(std::move(text)); }
};

// What the loop's pump does with window messages, then the queued input.
inline void PumpAll(Kovra::KovraAppBase& app) {
  platform::Message message;
  while (platform::peek_message(message)) {
    auto* owner = message.window != nullptr
                      ? static_cast<Kovra::KovraAppBase*>(message.window->user_data())
                      : nullptr;
    if (owner != nullptr) {
      owner->WindowProc(message.window, message.message, message.wparam, message.lparam);
    } else {
      platform::default_window_proc(message.window, message.message, message.wparam,
                                    message.lparam);
    }
  }
  app.ProcessQueuedInput(false);
}

}  // namespace app_test
