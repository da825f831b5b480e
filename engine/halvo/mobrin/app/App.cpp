/*
 * Connects the framework's window and main loop to the engine's screens. window_procedure lets the
 * framework handle a message first and then queues input in App_Impl_; tick() turns elapsed time
 * into steps, and each step drains that queue into the screen system before calculating. Stopwatch
 * supplies both the tick time and the inactivity time. Init reads the configuration before
 * anything that depends on it, and the destructor detaches the window procedure and the overlay
 * before the shared state goes.
 */
#include "halvo/mobrin/app/App.h"

#include <cmath>
#include <deque>
#include <sstream>

#include "framework/sound/SoundManager.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/PropertyWindow.h"
#include "halvo/stream.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::mobrin {

using namespace platform::win;

// ---- WindowMessage -------------------------------------------------------------

std::string WindowMessage::to_string() const {
  std::ostringstream out;
  out << "{ message = " << message_ << ", wparam = " << wparam_ << ", lparam = " << lparam_ << " }";
  return out.str();
}

io::OStream& operator<<(io::OStream& out, const WindowMessage& message) {
  return out << message.message() << message.wparam() << message.lparam();
}

io::IStream& operator>>(io::IStream& in, WindowMessage& message) {
  uint32_t number = 0;
  uint32_t wparam = 0;
  uint32_t lparam = 0;
  in >> number >> wparam >> lparam;
  if (in.good()) message = WindowMessage(number, wparam, lparam);
  return in;
}

// ---- Stopwatch -------------------------------------------------------------------

void Stopwatch::restart(uint64_t offset_ticks) {
  // A positive offset puts the start in the future, and the watch reads 0 until the counter passes
  // it.
  start_ = timer_now() + offset_ticks;
  paused_ = false;
}

void Stopwatch::set_elapsed(uint64_t ticks) {
  const uint64_t now = timer_now();
  // At counter 1000, a request for 300 ticks puts the start at 700. A request for more ticks than
  // the counter holds stops at 0 instead of wrapping.
  start_ = now > ticks ? now - ticks : 0;
  // Kept as well so that a paused watch, which reads held_, shows the new value too.
  held_ = ticks;
}

uint64_t Stopwatch::elapsed_ms() const {
  const uint64_t now = timer_now();
  const uint64_t ticks = paused_ ? held_ : (now > start_ ? now - start_ : 0);
  // A wide product, so that a long run on a fast counter does not wrap.
  return counts_to_ms(ticks, timer_frequency());
}

// A second pause must not take a new reading, or the time spent paused would be counted.
void Stopwatch::pause() {
  if (paused_) return;
  paused_ = true;
  const uint64_t now = timer_now();
  held_ = now > start_ ? now - start_ : 0;
}

void Stopwatch::resume() {
  if (!paused_) return;
  paused_ = false;
  const uint64_t now = timer_now();
  // Moves the start forward so the pause is left out: with 200 ticks held and the counter at 900,
  // the start becomes 700.
  start_ = now > held_ ? now - held_ : 0;
}

// ---- App_Impl_ ---------------------------------------------------------------------

namespace {

// After this long without the activation each loop pass sleeps.
constexpr uint64_t kInactiveSleepAfterMs = 5000;
constexpr uint32_t kInactiveSleepMs = 10;
// At most this many fixed steps run per tick; older time is dropped.
constexpr uint64_t kMaxStepsPerTick = 3;

// Chooses the messages that wait for the next engine step; the procedure asks this only after the
// framework has handled the message. Both ranges include their ends, and everything from 0x8000 up
// is taken.
bool is_queued_input(uint32_t message) {
  return (message >= WM_MOUSEMOVE && message <= 0x20D) ||
         (message >= WM_KEYDOWN && message <= 0x108) || message == WM_MOUSEWHEEL ||
         message == WM_NCMOUSEMOVE || message >= 0x8000;
}

}  // namespace

// The state behind App, reached from the static window procedure as well as from App's own
// methods. The owner and the two system pointers are plain references that this class does not
// delete.
class App_Impl_ {
 public:
  explicit App_Impl_(App* owner) : app(owner) {
    inactivity.restart(0);
    tick_watch.restart(0);
    tick_watch.set_elapsed(0);
    // No processor pinning: the platform's counter is one monotonic clock
    // for every processor.
    fps_meter.frame_start();
    // Publishes the address of a member, so the destructor has to withdraw it before the registry
    // dies.
    set_property_manager_registry(&registry);
  }

  ~App_Impl_() {
    registry.remove_manager(common_property_manager_id);
    registry.remove_manager(lang_property_manager_id);
    // Cleared only while it still points at this object, so a registry or holder manager set by
    // someone else stays in place.
    if (property_manager_registry() == &registry) set_property_manager_registry(nullptr);
    if (visual_holders_manager() == &visual_holders) set_visual_holders_manager(nullptr);
  }

  App_Impl_(const App_Impl_&) = delete;
  App_Impl_& operator=(const App_Impl_&) = delete;

  void tick();
  void process_input();
  void run_step();

  App* app;
  ScreenSystem* screen_system = nullptr;
  ResourceManager* resource_manager = nullptr;
  PropertyManagerRegistry registry;
  MobrinVisualHoldersManager visual_holders;
  Stopwatch inactivity;
  Stopwatch tick_watch;
  // The length of the step being run: equal to step in fixed mode, and all the time gathered so
  // far in variable mode.
  uint64_t current_step = 10;
  uint64_t step = 10;
  uint64_t steps_run = 0;
  // Milliseconds measured but not yet given to a step; the remainder carries over to the next
  // tick.
  uint64_t accumulated = 0;
  uint64_t last_reading = 0;
  uint64_t last_interval = 0;
  bool fixed_step = true;
  bool configuration_loaded = false;
  FrameRateMeter fps_meter;
  // Null until CreateMainWindow has replaced the framework's procedure; while it is null,
  // window_procedure uses the default handling.
  platform::WindowProcedure previous_procedure = nullptr;
  std::string config_name = "config";
  std::string common_properties_path = "xml/properties.xml";
  std::string language_properties_path;
  std::deque<WindowMessage> input_queue;
};

void App_Impl_::process_input() {
  ProfileScope scope("App_Impl_::process_input()");
  scope.begin();
  if (screen_system != nullptr) {
    // Handing a message on may queue nothing new here (the procedure runs
    // only from the pump), so the queue is stable while it drains.
    for (const WindowMessage& m : input_queue) {
      // The queue keeps 32 bits of lparam. Going through int32_t restores the sign when it is
      // widened: 0xFFFFFFF6 arrives as -10, not as 4294967286.
      screen_system->handle_message(m.message(), m.wparam(),
                                    static_cast<intptr_t>(static_cast<int32_t>(m.lparam())));
    }
  }
  input_queue.clear();
}

// When one tick runs several steps, the first receives all the waiting input and the later ones
// find the queue empty. The counter goes up first, so screens already see the current step
// counted.
void App_Impl_::run_step() {
  ++steps_run;
  process_input();
  if (screen_system != nullptr) screen_system->calculate();
}

void App_Impl_::tick() {
  ProfileScope scope("App_Impl_::tick()");
  scope.begin();
  {
    ProfileScope fps("fps update");
    fps.begin();
    // Closes the frame opened by the previous tick, or by the constructor for the first one, and
    // opens the next.
    fps_meter.frame_end();
    fps_meter.frame_start();
  }

  const uint64_t now = tick_watch.elapsed_ms();
  last_interval = now - last_reading;
  accumulated += now - last_reading;
  last_reading = now;

  if (fixed_step) {
    current_step = step;
    // With a step of 10, 25 ms run two steps and leave 5, while 75 ms are cut to 30 and run three.
    // Without the cap, a long stall would be followed by a burst of catch-up steps.
    if (accumulated > kMaxStepsPerTick * step) accumulated = kMaxStepsPerTick * step;
    while (accumulated >= step) {
      // Steps must not inherit a rounding mode or trap mask someone changed.
      platform::reset_floating_point_environment();
      accumulated -= step;
      run_step();
    }
  } else if (accumulated >= step) {
    // In variable mode one step covers everything gathered: with a step of 10 and 27 ms waiting, a
    // single step of 27 runs. Here step is only the minimum length, and the cap above does not
    // apply.
    current_step = accumulated;
    accumulated = 0;
    run_step();
  }

  if (app->should_shutdown()) app->Shutdown();
}

// ---- App ---------------------------------------------------------------------------

App::App() : impl_(std::make_unique<App_Impl_>(this)) {
  // The engine's resource manager replaces the framework's; the base owns
  // and destroys it as its own.
  delete resourceManager;
  auto* manager = new ResourceManager(this);
  resourceManager = manager;
  // A second pointer of the engine's own type to the same object; the base's pointer is the owning
  // one.
  impl_->resource_manager = manager;
}

App::~App() {
  PropertyWindow::release();
  if (mainWindow.load() != nullptr && impl_->previous_procedure != nullptr) {
    // window_procedure works on impl_, which is freed below, so messages that arrive from here on
    // must go straight to the framework's procedure.
    mainWindow.load()->set_procedure(impl_->previous_procedure);
  }
  // The overlay owns its widget: taken out before the tree deletes the rest.
  impl_->visual_holders.hide();
  if (widgetManager != nullptr) widgetManager->RemoveAllWidgets(true, true);
  // Only configurations that were read are written back: saving an unread
  // one would replace the user's file with bare defaults.
  if (impl_->configuration_loaded) {
    const ConfigFilePaths paths = config_file_paths(impl_->config_name);
    user_config()->save(paths.user);
  }
  // Comes last because the steps above still use impl_; its destructor also withdraws the global
  // managers.
  impl_.reset();
}

void App::load_configs() {
  if (impl_->configuration_loaded) return;
  // Set before the files are read, so a nested call returns at once. The configuration name has to
  // be set before the first call.
  impl_->configuration_loaded = true;
  load_config_files(config_file_paths(impl_->config_name));
}

// 0.0166 gives 17.1 and so 17, 0.0004 gives 0.9 and is raised to 1, and 5 is cut to 1000.
uint64_t App::step_ms_for(double dt_seconds) {
  constexpr uint64_t kMin = 1;
  constexpr uint64_t kMax = 1000;
  // Written as a negated comparison because every comparison with NaN is false. Both limits are
  // tested before the cast, since converting a double outside the integer's range is undefined.
  if (!(dt_seconds * 1000.0 + 0.5 >= 1.0)) return kMin;  // also NaN
  const double ms = dt_seconds * 1000.0 + 0.5;
  if (ms >= static_cast<double>(kMax)) return kMax;
  return static_cast<uint64_t>(ms);
}

void App::Init() {
  load_configs();
  // The step values are in place before the framework's Init runs, so code called from there
  // already sees the configured ones.
  impl_->step = step_ms_for(config_dt());
  impl_->current_step = impl_->step;
  impl_->fixed_step = config_dt_fixed();

  KovraAppBase::Init();

  impl_->screen_system = init_screen_system();
  // Registering the overlay's manager is what enables its key in window_procedure, which checks
  // that one is set.
  if (config_use_visual_property_holders()) set_visual_holders_manager(&impl_->visual_holders);

  // The property paths are taken here, so they have to be set before Init.
  impl_->registry.add_manager(common_property_manager_id, impl_->common_properties_path);
  impl_->registry.add_manager(lang_property_manager_id, impl_->language_properties_path);

  if (soundManager != nullptr) soundManager->SetCacheFolder(user_file_path("cached"));
}

void App::CreateMainWindow() {
  KovraAppBase::CreateMainWindow();
  platform::Window* window = mainWindow.load();
  if (window == nullptr) return;

  const platform::WindowProcedure replaced = window->set_procedure(&App::window_procedure);
  // If the window already had our procedure, keeping it as the previous one would make
  // window_procedure call itself without end.
  if (replaced != &App::window_procedure) impl_->previous_procedure = replaced;

  window->track_mouse(platform::kTrackHover | platform::kTrackLeave, platform::kDefaultHoverTime);

  if (isWindowed) fit_window(*window, platform::desktop().work_area);
}

// For a 1000 x 700 work area and a 1200 x 900 client with a 20 x 40 frame, the width limit gives
// 1000 x 775, then the height limit gives 900 x 700, placed 50 from the left. The frame is taken
// off before scaling and added back after, because only the client area keeps its shape.
void App::fit_window(platform::Window& window, const platform::Rect& work) {
  const platform::Point outer = window.outer_size();
  const platform::Point client = window.window_size();
  // A window without a client area (minimised) has no shape to keep.
  if (client.x <= 0 || client.y <= 0) return;
  const int fw = outer.x - client.x;
  const int fh = outer.y - client.y;
  int w = outer.x;
  int h = outer.y;
  if (w > work.width()) {
    w = work.width();
    h = (w - fw) * client.y / client.x + fh;
  }
  // Tested after the width, on the height that step may have reduced. Shrinking the height only
  // narrows the window further, so the width limit still holds.
  if (h > work.height()) {
    h = work.height();
    w = (h - fh) * client.x / client.y + fw;
  }
  const int x = work.left + (work.width() - w) / 2;
  const int y = work.top + (work.height() - h) / 2;
  window.set_outer_rect(platform::Rect{x, y, x + w, y + h});
}

// The framework's update still runs when the tick has just called Shutdown.
bool App::UpdateApp() {
  impl_->tick();
  return KovraAppBase::UpdateApp();
}

void App::RunMainLoop() { KovraAppBase::RunMainLoop(); }

bool App::UpdateAppStep() {
  KovraAppBase::UpdateAppStep();
  Stopwatch& inactivity = impl_->inactivity;
  // The watch is paused while the application is active and starts again from zero at each loss of
  // activation, so separate inactive periods do not add up. set_elapsed(0) has to come before
  // resume(), which takes its start from held_.
  if (!isActive && inactivity.paused()) {
    inactivity.set_elapsed(0);
    inactivity.resume();
  }
  if (isActive && !inactivity.paused()) inactivity.pause();
  if (isActive) return true;
  if (inactivity.elapsed_ms() > kInactiveSleepAfterMs) platform::clock::wait_ms(kInactiveSleepMs);
  return true;
}

bool App::can_close() { return true; }

// The end of the session (SIGTERM, SIGINT, SIGHUP) ends the program as a
// close of its window does, with what a close does first (the game saves
// the game in play). It reaches every window of the application, and the
// message-only one, which has no procedure of ours, comes first: asked
// here, the question does not depend on which window ends the program.
void App::OnEndSession() { can_close(); }

Kovra::MessageResult App::window_procedure(Kovra::WindowHandle window, uint32_t message,
                                           Kovra::MessageWParam wparam,
                                           Kovra::MessageLParam lparam) {
  // The window's user data is read as a KovraAppBase pointer, so that is the type it must hold. A
  // null window or an object that is not an App ends up in the default handling.
  auto* base = window != nullptr ? static_cast<Kovra::KovraAppBase*>(window->user_data()) : nullptr;
  auto* app = dynamic_cast<App*>(base);
  if (app == nullptr || app->impl_->previous_procedure == nullptr) {
    return platform::default_window_proc(window, message, wparam, lparam);
  }
  App_Impl_& impl = *app->impl_;

  // Returning here keeps a refused close from reaching the framework. A close with a nonzero
  // wparam is passed on without the question.
  if (message == WM_CLOSE && wparam == 0 && !app->can_close()) return 0;

  const Kovra::MessageResult result = impl.previous_procedure(window, message, wparam, lparam);
  const auto track = [&] {
    // Asked for again after each move and each leave, with the configured hover time in place of
    // the default used when the window was created.
    window->track_mouse(platform::kTrackHover | platform::kTrackLeave, config_mouse_hover_time());
  };
  if (message == WM_MOUSEMOVE) track();

  switch (message) {
    case WM_MOUSEHOVER:
      // Sent straight to the screen system, so it can overtake input still waiting in the queue.
      if (impl.screen_system != nullptr && !impl.visual_holders.is_shown()) {
        impl.screen_system->handle_message(message, wparam, lparam);
      }
      return result;  // opens tooltips at once; never queued
    case WM_MOUSELEAVE:
      track();
      break;
    case WM_KEYDOWN:
      if (wparam == VK_F9) {
        // The designers' property window; outside design mode nothing is
        // loaded and the key does nothing.
        PropertyWindow& property_window = PropertyWindow::instance();
        if (property_window.is_shown()) {
          // Closing the window is the moment edits are saved; either manager may be missing, hence
          // the null test.
          property_window.hide();
          for (MobrinPropertyManager* manager :
               {common_property_manager(), lang_property_manager()})
            if (manager != nullptr) manager->save_if_modified();
        } else {
          property_window.show();
        }
      } else if (wparam == 0x48 && platform::control_key_down() &&
                 visual_holders_manager() != nullptr) {
        // The same key press opens and closes the overlay.
        if (impl.visual_holders.is_shown()) {
          impl.visual_holders.hide();
        } else {
          impl.visual_holders.show();
        }
      }
      break;
    default:
      break;
  }

  // The overlay is tested after the switch, so the key press that toggles it is judged by its new
  // state: queued when it has just closed, held back when it has just opened.
  if (impl.screen_system != nullptr && !impl.visual_holders.is_shown() &&
      is_queued_input(message)) {
    impl.input_queue.emplace_back(message, static_cast<uint32_t>(wparam),
                                  static_cast<uint32_t>(lparam));
  }
  return result;
}

ScreenSystem* App::screen_system() const { return impl_->screen_system; }
ResourceManager* App::resource_manager() const { return impl_->resource_manager; }
void App::set_common_properties_path(const std::string& path) {
  impl_->common_properties_path = path;
}
void App::set_language_properties_path(const std::string& path) {
  impl_->language_properties_path = path;
}
// The name is used by load_configs and again by the destructor, which builds the path of the saved
// user file from it.
void App::set_config_name(const std::string& name) { impl_->config_name = name; }
uint64_t App::current_step_ms() const { return impl_->current_step; }
uint64_t App::step_ms() const { return impl_->step; }
bool App::fixed_step() const { return impl_->fixed_step; }
uint64_t App::steps_run() const { return impl_->steps_run; }
float App::average_fps() const { return impl_->fps_meter.fps(); }
float App::current_fps() const {
  // A 20 ms interval gives 50. Two ticks within the same millisecond give 0 instead of a division
  // by zero.
  return impl_->last_interval == 0 ? 0.0f : 1000.0f / static_cast<float>(impl_->last_interval);
}
size_t App::queued_input_count() const { return impl_->input_queue.size(); }

}  // namespace halvo::mobrin
