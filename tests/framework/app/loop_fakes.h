#pragma once
// Stand-ins for the loop and input tests: a fake clock that the loop's
// sleeps step, a widget manager that records every call it gets, an
// application whose window-side operations only record, and a widget that
// reports its deletion.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"

namespace loop_test {

// Time starts far from 0, since a last-accumulation time of 0 means "none".
class FakeClock : public platform::clock::ManualClock {
 public:
  FakeClock() : ManualClock(5'000'000ull * 1'000'000ull) { platform::clock::set_source(this); }
  ~FakeClock() override { platform::clock::set_source(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint64_t now_ns() override {
    // Optionally let time run on by itself, for loops that never sleep.
    const uint64_t now = ManualClock::now_ns();
    if (autoAdvanceNs != 0) advance_ns(autoAdvanceNs);
    return now;
  }
  void wait_ms(uint32_t ms) override {
    waits.push_back(ms);
    ManualClock::wait_ms(ms);
  }

  uint32_t ms() { return static_cast<uint32_t>(ManualClock::now_ns() / 1'000'000ull); }

  std::vector<uint32_t> waits;
  uint64_t autoAdvanceNs = 0;
};

// Records the widget manager calls as text, in order, into a log it shares
// with the application (so that updates and presents interleave in it).
class RecordingWidgetManager : public Kovra::WidgetManager {
 public:
  RecordingWidgetManager(Kovra::KovraAppBase* app, std::vector<std::string>* log)
      : WidgetManager(app), log_(log) {}

  void UpdateFrame() override {
    log_->push_back("update");
    if (onUpdate) onUpdate();
  }
  void UpdateFrameF(float fraction) override { Record("fraction", fraction); }
  bool DrawScreen() override {
    ++drawScreenCalls;
    return drawsSomething;
  }
  void MouseMove(int x, int y) override {
    Record("MouseMove", x, y);
    WidgetManager::MouseMove(x, y);
  }
  void MouseDown(int x, int y, int code) override {
    Record("MouseDown", x, y, code);
    WidgetManager::MouseDown(x, y, code);
  }
  void MouseUp(int x, int y, int code) override {
    Record("MouseUp", x, y, code);
    WidgetManager::MouseUp(x, y, code);
  }
  void MouseExit(int x, int y) override { Record("MouseExit", x, y); }
  void MouseWheel(int delta) override { Record("MouseWheel", delta); }
  void KeyDown(int key) override {
    Record("KeyDown", key);
    WidgetManager::KeyDown(key);
  }
  void KeyUp(int key) override {
    Record("KeyUp", key);
    WidgetManager::KeyUp(key);
  }
  void KeyChar(wchar_t ch) override { Record("KeyChar", static_cast<int>(ch)); }
  void MarkAllDirty() override { log_->push_back("MarkAllDirty"); }
  void SysColorChanged() override { log_->push_back("SysColorChanged"); }

  bool drawsSomething = true;
  int drawScreenCalls = 0;
  // Runs inside every update (to spend fake time, or to nest a loop).
  std::function<void()> onUpdate;

 private:
  template <typename... Args>
  void Record(const char* name, Args... args) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    log_->push_back(out.str());
  }

  std::vector<std::string>* log_;
};

class LoopApp : public Kovra::KovraAppBase {
 public:
  LoopApp() {
    delete widgetManager;
    recorder = new RecordingWidgetManager(this, &log);
    widgetManager = recorder;
  }

  void PresentFrame(int /*flags*/) override { log.push_back("present"); }
  void RefreshCursor() override { ++cursorRefreshes; }
  void SwitchWindowMode(bool windowed) override {
    log.push_back(windowed ? "SwitchWindowMode windowed" : "SwitchWindowMode full");
  }
  bool HandleDebugKey(int key) override {
    log.push_back("HandleDebugKey " + std::to_string(key));
    return debugKeyTaken;
  }
  void OnOpenUrlFailed(const std::string& url) override {
    log.push_back("OnOpenUrlFailed " + url);
    KovraAppBase::OnOpenUrlFailed(url);
  }
  void OnOpenUrlSucceeded(const std::string& url) override {
    log.push_back("OnOpenUrlSucceeded " + url);
    KovraAppBase::OnOpenUrlSucceeded(url);
  }
  void Mute(bool automatic) override { log.push_back(automatic ? "Mute auto" : "Mute"); }
  void Unmute(bool automatic) override { log.push_back(automatic ? "Unmute auto" : "Unmute"); }
  void ShowFatalErrorA(const std::string& text) override { log.push_back("fatal " + text); }
  void Shutdown() override {
    log.push_back("Shutdown");
    KovraAppBase::Shutdown();
  }

  // The log entries equal to `name`.
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& entry : log) n += entry == name ? 1 : 0;
    return n;
  }

  std::vector<std::string> log;
  RecordingWidgetManager* recorder = nullptr;
  // The pump's rests, in ms (the platform's wait would not wait under the
  // fake clock anyway).
  void WaitForMessages(uint32_t ms) override { messageWaits.push_back(ms); }
  std::vector<uint32_t> messageWaits;
  int cursorRefreshes = 0;
  bool debugKeyTaken = false;
};

// A widget that notes its own deletion.
class ProbeWidget : public Kovra::Widget {
 public:
  ProbeWidget(std::vector<std::string>* deleted, std::string name)
      : deleted_(deleted), name_(std::move(name)) {}
  ~ProbeWidget() override { deleted_->push_back(name_); }

 private:
  std::vector<std::string>* deleted_;
  std::string name_;
};

}  // namespace loop_test
