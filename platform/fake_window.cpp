// The headless window: state kept in memory, input pushed by tests and
// translated exactly as the SDL back-end translates SDL's events.
#include "platform/fake_window.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/input_translator.h"
#include "platform/win_codes.h"
#include "platform/window_internal.h"

namespace platform {

using namespace platform::win;

// --- InputEvent builders ----------------------------------------------------------

InputEvent InputEvent::mouse_move(int x, int y) {
  InputEvent e;
  e.type = Type::MouseMotion;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent InputEvent::button_down(int button, int x, int y, int clicks) {
  InputEvent e = mouse_move(x, y);
  e.type = Type::MouseButtonDown;
  e.button = button;
  e.clicks = clicks;
  return e;
}

InputEvent InputEvent::button_up(int button, int x, int y, int clicks) {
  // Built on button_down, so the position, button and click count are filled in the same way and
  // only the type differs.
  InputEvent e = button_down(button, x, y, clicks);
  e.type = Type::MouseButtonUp;
  return e;
}

InputEvent InputEvent::mouse_wheel(float notches) {
  InputEvent e;
  e.type = Type::MouseWheel;
  e.wheel = notches;
  return e;
}

InputEvent InputEvent::key_down(int scancode, bool repeat) {
  InputEvent e;
  e.type = Type::KeyDown;
  e.scancode = scancode;
  e.repeat = repeat;
  return e;
}

InputEvent InputEvent::key_up(int scancode) {
  InputEvent e;
  e.type = Type::KeyUp;
  e.scancode = scancode;
  return e;
}

InputEvent InputEvent::text_input(std::string utf8) {
  InputEvent e;
  e.type = Type::Text;
  e.text = std::move(utf8);
  return e;
}

InputEvent InputEvent::of(Type type) {
  InputEvent e;
  e.type = type;
  return e;
}

InputEvent InputEvent::resized(int width, int height) {
  InputEvent e;
  e.type = Type::Resized;
  e.width = width;
  e.height = height;
  return e;
}

InputEvent InputEvent::moved(int x, int y) {
  InputEvent e;
  e.type = Type::Moved;
  e.x = x;
  e.y = y;
  return e;
}

// --- FakeWindow -------------------------------------------------------------------

namespace {
// One translator per fake window, kept outside the public class so the
// header stays free of the translator.
struct TranslatorSlot {
  FakeWindow* window;
  std::unique_ptr<InputTranslator> translator;
};
// The list is allocated once and never freed, so a window destroyed during program exit can still
// take its entry out.
std::vector<TranslatorSlot>& slots() {
  static auto* s = new std::vector<TranslatorSlot>;
  return *s;
}
// The translator is made on the window's first event and kept until the window's destructor drops
// it. The reference stays good when the list grows, because a slot moves its unique_ptr and not
// the translator itself.
InputTranslator& translator_of(FakeWindow* window) {
  for (TranslatorSlot& slot : slots()) {
    if (slot.window == window) return *slot.translator;
  }
  slots().push_back(TranslatorSlot{window, std::make_unique<InputTranslator>(*window)});
  return *slots().back().translator;
}

// Input waiting in the headless window system until the layer reads it.
struct PendingInput {
  std::mutex mutex;  // held while it is handed over, so no window goes meanwhile
  std::vector<std::pair<FakeWindow*, InputEvent>> events;
};
PendingInput& pending() {
  static auto* p = new PendingInput;
  return *p;
}
}  // namespace

namespace detail {
// The queue is emptied by the swap before the first event is delivered, and events go out in the
// order they were pushed. The lock is held throughout and is not recursive, so handling an event
// here must not call push_pending_input or destroy a FakeWindow on the same thread.
void deliver_pending_input() {
  PendingInput& p = pending();
  std::lock_guard lock(p.mutex);
  std::vector<std::pair<FakeWindow*, InputEvent>> events;
  events.swap(p.events);
  for (auto& [window, event] : events) window->push_input(event);
}
}  // namespace detail

FakeWindow::FakeWindow(const WindowConfig& config) : Window(config), title_(config.title) {
  if (mode_ == WindowMode::FullScreen) {
    // The desktop's own mode; created visible and in front, as a top-most
    // popup is, and made the size the SDL back-end asks for, which is all
    // a desktop without a window manager gives it.
    const DesktopInfo d = desktop();
    outer_ = creation_rect(config, Rect{0, 0, d.width, d.height});
    size_ = Point{outer_.width(), outer_.height()};
    state_ = SW_SHOWNORMAL;
    // Pushed last, when the size and state are already set, and as an event so that the translator
    // learns of the focus as well as focus_.
    push_input(InputEvent::of(InputEvent::Type::FocusGained));
  } else if (mode_ == WindowMode::MessageOnly) {
    outer_ = Rect{};
  } else {
    // As a window manager places a new window: its frame at the position
    // asked for, the client inside it.
    frame_ = detail::headless_frame();
    size_ = Point{app_width_, app_height_};
    // The outer rectangle is the client size plus the frame on both sides: x 100, a client 640
    // wide and side frames of 4 give a right edge of 100 + 4 + 640 + 4 = 748.
    outer_ = Rect{config.x, config.y, config.x + frame_.left + app_width_ + frame_.right,
                  config.y + frame_.top + app_height_ + frame_.bottom};
  }
}

// Changes the geometry directly, without an event, and only for windowed mode. The client gets
// what the frame leaves, never below 0: with side frames of 4, an outer width of 300 gives 292 and
// one of 6 gives 0.
void FakeWindow::set_outer_rect(const Rect& outer) {
  if (mode_ != WindowMode::Windowed) return;
  outer_ = outer;
  size_ = Point{std::max(outer.width() - frame_.left - frame_.right, 0),
                std::max(outer.height() - frame_.top - frame_.bottom, 0)};
}

// Taking the lock waits for a delivery in progress on another thread, then removes this window's
// queued events so that no dangling pointer is delivered later. The translator goes here too,
// since it was built on a reference to this window.
FakeWindow::~FakeWindow() {
  {
    PendingInput& p = pending();
    std::lock_guard lock(p.mutex);
    std::erase_if(p.events, [this](const auto& e) { return e.first == this; });
  }
  std::erase_if(slots(), [this](const TranslatorSlot& s) { return s.window == this; });
  detail::forget_headless_mouse(this);
}

// The window's own state is updated first and the event translated after, so code that queries the
// window during translation sees it as the event left it.
void FakeWindow::push_input(const InputEvent& event) {
  if (mode_ == WindowMode::MessageOnly) return;  // never has input
  using T = InputEvent::Type;
  switch (event.type) {
    case T::FocusGained:
      focus_ = true;
      break;
    case T::FocusLost:
      focus_ = false;
      // Losing focus also ends mouse capture.
      capture_ = false;
      break;
    case T::Minimized:
      state_ = SW_SHOWMINIMIZED;
      break;
    case T::Restored:
      state_ = SW_SHOWNORMAL;
      break;
    case T::Resized:
      // A size with a zero or negative side leaves the geometry as it was, though the event is
      // still translated. Otherwise the top left corner stays and the right and bottom edges
      // follow.
      if (event.width > 0 && event.height > 0) {
        size_ = Point{event.width, event.height};
        outer_.right = outer_.left + size_.x + frame_.left + frame_.right;
        outer_.bottom = outer_.top + size_.y + frame_.top + frame_.bottom;
      }
      break;
    case T::Moved: {
      // Taken before the edges change, so the move keeps the outer size. The event gives the
      // client origin, hence the frame is subtracted: x 104 with a left frame of 4 puts the outer
      // edge at 100.
      const int w = outer_.width(), h = outer_.height();
      outer_.left = event.x - frame_.left;
      outer_.top = event.y - frame_.top;
      outer_.right = outer_.left + w;
      outer_.bottom = outer_.top + h;
      break;
    }
    case T::MouseMotion:
    case T::MouseButtonDown:
    case T::MouseButtonUp:
      mouse_ = Point{event.x, event.y};
      // The far edges are outside: in a client 640 wide, x 639 is inside and 640 is not.
      mouse_inside_ = event.x >= 0 && event.y >= 0 && event.x < size_.x && event.y < size_.y;
      break;
    default:
      break;
  }
  translator_of(this).translate(event);
}

// Only queues a copy; the window's state and translator are untouched until deliver_pending_input
// runs.
void FakeWindow::push_pending_input(const InputEvent& event) {
  PendingInput& p = pending();
  std::lock_guard lock(p.mutex);
  p.events.emplace_back(this, event);
}

void FakeWindow::set_mouse(int x, int y, bool inside) {
  mouse_ = Point{x, y};
  mouse_inside_ = inside;
  // The shared mouse position is in screen coordinates: outer left 100, frame 4 and x 10 give 114.
  const Point origin = client_screen_origin();
  detail::set_headless_mouse(Point{origin.x + x, origin.y + y}, inside ? this : nullptr);
}

void FakeWindow::set_title(std::string_view utf8) { title_ = std::string(utf8); }

void FakeWindow::set_icon(const uint32_t* argb, int width, int height) {
  if (argb == nullptr || width <= 0 || height <= 0) {
    icon_.clear();
    icon_size_ = Point{};
    return;
  }
  // The pixels are copied, and the sides are widened before multiplying so that a large icon does
  // not overflow int.
  icon_.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
  icon_size_ = Point{width, height};
}

void FakeWindow::show(int command) {
  // Recorded before the mode check, so message-only windows log their commands too.
  show_commands_.push_back(command);
  if (mode_ == WindowMode::MessageOnly) return;
  // Read before the switch, because the pushed events and the cases below overwrite state_.
  const bool was_minimized = state_ == SW_SHOWMINIMIZED;
  auto lose_focus = [this] {
    if (focus_) push_input(InputEvent::of(InputEvent::Type::FocusLost));
  };
  auto gain_focus = [this] {
    if (!focus_) push_input(InputEvent::of(InputEvent::Type::FocusGained));
  };
  switch (command) {
    case SW_HIDE:
      state_ = SW_HIDE;
      lose_focus();
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimized is pushed only on a real change, and before the focus loss.
      if (!was_minimized) push_input(InputEvent::of(InputEvent::Type::Minimized));
      lose_focus();
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      if (mode_ == WindowMode::Windowed) detail::note_headless_frame(frame_);
      // Leaving the minimized state goes through a Restored event, which sets state_; a hidden
      // window is shown by setting state_ alone. Focus is not touched in this case.
      if (was_minimized)
        push_input(InputEvent::of(InputEvent::Type::Restored));
      else if (state_ == SW_HIDE)
        state_ = SW_SHOWNORMAL;
      break;
    default:
      if (mode_ == WindowMode::Windowed) detail::note_headless_frame(frame_);
      if (was_minimized)
        push_input(InputEvent::of(InputEvent::Type::Restored));
      else if (state_ == SW_HIDE)
        state_ = SW_SHOWNORMAL;
      // Must follow the Restored event, which would otherwise set the state back to SW_SHOWNORMAL.
      if (command == SW_SHOWMAXIMIZED) state_ = SW_SHOWMAXIMIZED;
      gain_focus();
      break;
  }
}

void FakeWindow::set_enabled(bool enabled) {
  // Setting the same value again posts nothing, so WM_ENABLE marks real changes only.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  post_message(WM_ENABLE, enabled ? 1 : 0, 0);
}

void FakeWindow::bring_to_front() {
  // A hidden or minimized window is not raised or shown by this, and one that already has focus
  // gets no second event.
  if (state_ != SW_HIDE && state_ != SW_SHOWMINIMIZED && !focus_) {
    push_input(InputEvent::of(InputEvent::Type::FocusGained));
  }
}

void FakeWindow::set_position(int x, int y) {
  if (mode_ == WindowMode::MessageOnly) return;
  // The position given is the outer corner while Moved carries the client origin, so the frame is
  // added here and subtracted again in push_input: 100 becomes 104, then 100.
  push_input(InputEvent::moved(x + frame_.left, y + frame_.top));
}

Rect FakeWindow::window_rect() const { return outer_; }
Point FakeWindow::window_size() const { return size_; }
int FakeWindow::show_state() const { return state_; }

// On reaching 100000 entries the oldest 50000 are dropped, so an index into presented() is not a
// count of presents in a long run. The top byte is masked off: 0xFF102030 is kept as 0x102030.
void FakeWindow::present_clear(uint32_t xrgb) {
  // A record for tests, bounded so a long headless run does not grow it.
  if (presented_.size() >= 100000) presented_.erase(presented_.begin(), presented_.begin() + 50000);
  presented_.push_back(xrgb & 0xFFFFFFu);
}

Point FakeWindow::client_screen_origin() const {
  return Point{outer_.left + frame_.left, outer_.top + frame_.top};
}

}  // namespace platform
