#pragma once
// The engine's application object over the framework's: the configuration
// files, the two layout property managers, the designers' keys, a window
// procedure that queues input messages, and an engine tick that turns the
// framework's updates into engine steps (drain the input into the screen
// system, then run the screen stack). Exactly one exists; its state lives
// in App_Impl_.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/app/KovraAppBase.h"

namespace platform {
class Window;
struct Rect;
}  // namespace platform

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::mobrin {

class App_Impl_;
class ResourceManager;
class ScreenSystem;

// One window message as the procedure queued it.
class WindowMessage {
 public:
  WindowMessage() = default;
  WindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam)
      : message_(message), wparam_(wparam), lparam_(lparam) {}

  uint32_t message() const { return message_; }
  uint32_t wparam() const { return wparam_; }
  uint32_t lparam() const { return lparam_; }
  void set_message(uint32_t value) { message_ = value; }
  void set_wparam(uint32_t value) { wparam_ = value; }
  void set_lparam(uint32_t value) { lparam_ = value; }

  // "{ message = m, wparam = w, lparam = l }", decimal.
  std::string to_string() const;

  friend bool operator==(const WindowMessage&, const WindowMessage&) = default;

 private:
  uint32_t message_ = 0;
  uint32_t wparam_ = 0;
  uint32_t lparam_ = 0;
};

// The three fields as 32-bit scalars; reading assigns only when the stream
// stays good.
io::OStream& operator<<(io::OStream& out, const WindowMessage& message);
io::IStream& operator>>(io::IStream& in, WindowMessage& message);

// A stopwatch on the high-resolution counter that can be paused.
class Stopwatch {
 public:
  // start = now + offset, running.
  void restart(uint64_t offset_ticks = 0);
  // Reads `ticks` from now on; the paused flag stays.
  void set_elapsed(uint64_t ticks);
  // Whole milliseconds; exact for any reading (no overflow of ticks x 1000).
  uint64_t elapsed_ms() const;
  void pause();
  void resume();
  bool paused() const { return paused_; }

 private:
  uint64_t start_ = 0;
  uint64_t held_ = 0;
  bool paused_ = false;
};

class App : public Kovra::KovraAppBase {
 public:
  App();
  ~App() override;

  // ---- Overrides of the framework. -----------------------------------------
  // Runs the engine tick, then the framework's update.
  bool UpdateApp() override;
  // Makes the window, installs window_procedure over the framework's,
  // starts the mouse tracking and fits a framed window into the work area.
  void CreateMainWindow() override;
  // Configuration, step, the framework's Init, the screen system and the
  // two layout property managers.
  void Init() override;
  void RunMainLoop() override;
  // One pass of the loop, then the inactivity sleep.
  bool UpdateAppStep() override;
  // The end of the session, whichever window it reaches first, asks what a
  // close of the window asks (can_close); the answer cannot refuse it.
  void OnEndSession() override;

  // ---- Appended virtual operations, in order. -------------------------------
  // Asked after every engine tick; true shuts the application down.
  virtual bool should_shutdown() = 0;
  // Asked once by Init: the screen system to drive (owned by the caller).
  virtual ScreenSystem* init_screen_system() = 0;
  // Asked when the window is told to close; false refuses. Also asked as
  // the session ends, which goes on whatever the answer.
  virtual bool can_close();

  // Names other layers use for the two questions above.
  bool is_finished() { return should_shutdown(); }
  bool on_close_request() { return can_close(); }

  // Reads the application and user configuration files, once.
  void load_configs();

  // The procedure installed over the framework's main-window procedure.
  static Kovra::MessageResult window_procedure(Kovra::WindowHandle window, uint32_t message,
                                               Kovra::MessageWParam wparam,
                                               Kovra::MessageLParam lparam);

  // Fits a framed window into the work area, keeping the client's aspect,
  // and centres it there. A window without a client area is left alone.
  static void fit_window(platform::Window& window, const platform::Rect& work_area);

  // The step length app/@dt gives, in whole milliseconds: rounded, at least
  // 1 and at most 1000 (a bad or huge value must not stall or flood steps).
  static uint64_t step_ms_for(double dt_seconds);

  // ---- Accessors. ------------------------------------------------------------
  ScreenSystem* screen_system() const;
  ResourceManager* resource_manager() const;
  void set_common_properties_path(const std::string& path);
  void set_language_properties_path(const std::string& path);
  void set_config_name(const std::string& name);
  uint64_t current_step_ms() const;
  // The configured step and whether it is fixed (read after Init).
  uint64_t step_ms() const;
  bool fixed_step() const;
  // Engine steps run since start-up: game time as the screens saw it.
  uint64_t steps_run() const;
  float average_fps() const;
  float current_fps() const;
  // The input queue's length (messages waiting for the next engine step).
  size_t queued_input_count() const;

 private:
  friend class App_Impl_;
  std::unique_ptr<App_Impl_> impl_;
};

}  // namespace halvo::mobrin
