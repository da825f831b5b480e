#include "halvo/mobrin/gui/ScreenSystem.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <typeinfo>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Vitality.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "platform/text.h"
#include "platform/win_codes.h"

namespace halvo::mobrin {

namespace win = platform::win;

namespace {

// control_of_widget with a fast path for the plain control widget: the
// dispatch asks this for every widget of the tree on every event.
Control* control_of(Kovra::Widget* widget) {
  if (&typeid(*widget) == &typeid(Control_Impl_))
    return &static_cast<Control_Impl_*>(widget)->owner;
  return control_of_widget(widget);
}

// collect_interested over the child widgets of a node, without the screen
// system: the recursion passes the list along. The live child lists are
// walked without a copy: collecting calls nothing but accepts_event, which
// leaves the tree alone (see Control::accepts_event); handlers run only
// after the walk. A control's flags are its widget's, so a disabled or
// hidden widget is passed over before its control is looked up, and a
// widget without children costs no call.
void collect_children(const Kovra::WidgetContainer& node, const events::Event& event,
                      std::vector<VitalityPtr<Control>>& list) {
  const auto& children = node.children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Kovra::Widget* widget = *it;
    if (widget->disabled || !widget->visible) continue;
    Control* control = control_of(widget);
    if (control == nullptr) continue;
    if (!widget->children.empty()) collect_children(*widget, event, list);
    if (control->accepts_event(event).get()) list.emplace_back(control);
  }
}

}  // namespace

struct ScreenSystem::Impl {
  Kovra::WidgetManager* widget_manager = nullptr;
  ResourceManager* resource_manager = nullptr;
  Input input;
  // Kept between dispatches only for its capacity.
  std::vector<VitalityPtr<Control>> interested;
  events::Event* current_event = nullptr;
  int saved_cursor_kind = 0;
  int modal_count = 0;
  std::shared_ptr<Control> tooltip;
  ScreenSystem* system = nullptr;
  std::vector<VitalityPtr<Control>>* collecting = nullptr;

  Kovra::KovraAppBase* app() const {
    return widget_manager != nullptr ? widget_manager->app : nullptr;
  }
};

ScreenSystem::ScreenSystem(Kovra::WidgetManager* widget_manager, ResourceManager* resource_manager)
    : impl_(new Impl) {
  impl_->widget_manager = widget_manager;
  impl_->resource_manager = resource_manager;
  impl_->system = this;
}

ScreenSystem::~ScreenSystem() {
  // Take the popup out of the tree before the tooltip may die, so the
  // manager keeps no pointer to a destroyed widget.
  if (impl_->tooltip && impl_->widget_manager != nullptr &&
      impl_->widget_manager->popupWidget == &impl_->tooltip->widget()) {
    impl_->widget_manager->RemovePopupWidget();
  }
}

// ---- Messages -----------------------------------------------------------------

void ScreenSystem::handle_message(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!requests_empty()) return;
  Input& input = impl_->input;
  int x = static_cast<int16_t>(static_cast<uint32_t>(lparam) & 0xFFFF);
  int y = static_cast<int16_t>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFF);
  if (impl_->widget_manager != nullptr) impl_->widget_manager->MapWindowPoint(x, y);
  const bool repeat = (static_cast<uint32_t>(lparam) & (1u << 30)) != 0;

  switch (message) {
    case win::WM_MOUSEMOVE: {
      hide_tooltip_outside({x, y});
      const math::Point2<int> previous = input.position();
      input.set_position({x, y});
      PositionEvent event(input, {x - previous.x, y - previous.y});
      dispatch_event(event);
      break;
    }
    case win::WM_NCMOUSEMOVE:
      hide_tooltip_outside({x, y});
      break;
    case win::WM_LBUTTONDOWN: {
      SelectPressEvent event(input);
      dispatch_event(event);
      break;
    }
    case win::WM_LBUTTONUP: {
      SelectReleaseEvent event(input);
      dispatch_event(event);
      break;
    }
    case win::WM_LBUTTONDBLCLK: {
      SelectPressEvent press(input);
      dispatch_event(press);
      OpenEvent_ open(input);
      dispatch_event(open);
      break;
    }
    case win::WM_RBUTTONDOWN: {
      ContextPressEvent event(input);
      dispatch_event(event);
      break;
    }
    case win::WM_RBUTTONUP: {
      ContextReleaseEvent event(input);
      dispatch_event(event);
      break;
    }
    case win::WM_RBUTTONDBLCLK: {
      ContextPressEvent press(input);
      dispatch_event(press);
      ContextOpenEvent open(input);
      dispatch_event(open);
      break;
    }
    case win::WM_MBUTTONDOWN: {
      MiddlePressEvent event(input);
      dispatch_event(event);
      break;
    }
    case win::WM_MBUTTONUP: {
      MiddleReleaseEvent event(input);
      dispatch_event(event);
      break;
    }
    case win::WM_MOUSEWHEEL: {
      WheelEvent event(input, static_cast<int16_t>((wparam >> 16) & 0xFFFF));
      dispatch_event(event);
      break;
    }
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
      // The key table has 256 entries; larger codes mean nothing here.
      if (wparam >= static_cast<uintptr_t>(Input::key_count)) break;
      const int key = static_cast<int>(wparam);
      KeyPressEvent event(input, key, repeat);
      dispatch_event(event);
      // After the handlers: they still see the state before their key.
      input.set_key_state(key, 1);
      break;
    }
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP: {
      if (wparam >= static_cast<uintptr_t>(Input::key_count)) break;
      const int key = static_cast<int>(wparam);
      KeyReleaseEvent event(input, key);
      dispatch_event(event);
      input.set_key_state(key, 0);
      break;
    }
    case win::WM_CHAR:
    case win::WM_SYSCHAR: {
      // The window layer delivers UTF-16 units; controls work in the 8-bit
      // code page. A unit without a byte there is not typed at all.
      unsigned char byte = 0;
      if (wparam > 0xFFFF || !platform::unit_to_cp1251(static_cast<wchar_t>(wparam), byte)) break;
      CharEvent event(input, static_cast<char>(byte), repeat);
      dispatch_event(event);
      break;
    }
    case win::WM_MOUSEHOVER:
      on_hover(x, y);
      break;
    default:
      break;
  }
}

// ---- Dispatch -------------------------------------------------------------------

void ScreenSystem::dispatch_event(events::Event& event) {
  if (!requests_empty()) return;
  Impl& impl = *impl_;
  // A handler may dispatch an event of its own: each dispatch has its list.
  std::vector<VitalityPtr<Control>> list = std::move(impl.interested);
  list.clear();
  events::Event* outer_event = impl.current_event;
  std::vector<VitalityPtr<Control>>* outer_list = impl.collecting;
  impl.current_event = &event;
  impl.collecting = &list;

  if (Kovra::WidgetManager* manager = impl.widget_manager) {
    collect_children(*manager, event, list);
  }
  event.set_handler(nullptr);
  deliver_event(event);

  list.clear();
  impl.collecting = outer_list;
  impl.current_event = outer_event;
  if (impl.interested.capacity() < list.capacity()) impl.interested = std::move(list);
}

void ScreenSystem::collect_interested(Control& control, events::Event& event) {
  const Control_Impl_& widget = control.widget();
  if (widget.disabled || !widget.visible) return;
  std::vector<VitalityPtr<Control>>& list = *impl_->collecting;
  collect_children(widget, event, list);
  if (control.accepts_event(event).get()) list.emplace_back(&control);
}

void ScreenSystem::deliver_event(events::Event& event) {
  std::vector<VitalityPtr<Control>>& list = *impl_->collecting;
  bool handled = false;
  for (size_t i = 0; i < list.size(); ++i) {
    // A control destroyed by an earlier handler is skipped.
    Control* control = list[i].get();
    if (control == nullptr) continue;
    if (control->handle_event(event).get() && !handled) {
      handled = true;
      // A control may destroy itself in its own handler (a button whose
      // click closes its screen): then the event keeps no handler.
      if (list[i].get() != nullptr) event.set_handler(control);
    }
  }
}

// ---- Stack hooks ------------------------------------------------------------------

void ScreenSystem::on_pushed(screens::Screen* screen) { hang_screen(screen, false); }

void ScreenSystem::on_pushed_modal(screens::Screen* screen) { hang_screen(screen, true); }

void ScreenSystem::hang_screen(screens::Screen* screen, bool modal) {
  auto* basic = dynamic_cast<BasicScreen*>(screen);
  if (basic == nullptr) return;
  basic->on_before_show();
  if (impl_->widget_manager != nullptr)
    impl_->widget_manager->AddWidget(&basic->control().widget());
  if (modal) ++impl_->modal_count;
  basic->on_after_show();
}

void ScreenSystem::on_popping() {
  auto* basic = dynamic_cast<BasicScreen*>(top_screen());
  if (basic == nullptr) return;
  if (impl_->widget_manager != nullptr) {
    impl_->widget_manager->RemoveWidget(&basic->control().widget());
  }
  basic->on_before_hide();
  if (basic->is_modal() && impl_->modal_count > 0) --impl_->modal_count;
  basic->on_after_hide();
}

// ---- Tooltips -----------------------------------------------------------------------

std::shared_ptr<Control> ScreenSystem::find_tooltip(Control& control,
                                                    const math::Point2<int>& point) {
  if (!control.is_enabled() || !control.is_visible() || !control.contains(point)) return {};
  const auto& children = control.widget().children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (Control* child = control_of_widget(*it)) {
      if (std::shared_ptr<Control> found = find_tooltip(*child, point)) return found;
    }
  }
  return control.tooltip();
}

std::shared_ptr<Control> ScreenSystem::find_tooltip_at(Kovra::WidgetManager& widget_manager, int x,
                                                       int y) {
  const auto& children = widget_manager.children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Control* control = control_of_widget(*it);
    if (control == nullptr) continue;
    if (std::shared_ptr<Control> found = find_tooltip(*control, {x, y})) return found;
    // Screens below the top one never show tooltips.
    if (dynamic_cast<ScreenControl*>(control) != nullptr) return {};
  }
  return {};
}

void ScreenSystem::place_tooltip(Control& tooltip, int x, int y) {
  const math::Dimensions2<int> size = tooltip.dimensions();
  int app_width = 0;
  if (Kovra::KovraAppBase* app = impl_->app()) {
    app_width = app->width;
  } else if (impl_->widget_manager != nullptr) {
    app_width = impl_->widget_manager->width;
  }
  int left = x - size.width / 2;
  if (left < 0) left = 0;
  if (left + size.width > app_width) left = app_width - size.width;
  // A tooltip wider than the application starts at its left edge.
  if (left < 0) left = 0;
  int top = y - size.height + 2;
  if (top < 0) top = 0;
  // A tooltip may ask to sit elsewhere relative to that place.
  if (const auto* framed = dynamic_cast<const Tooltip*>(&tooltip)) {
    const auto shifted = [](int value, int offset) {
      const int64_t v = int64_t{value} - offset;
      return static_cast<int>(
          std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    left = shifted(left, framed->offset().x);
    top = shifted(top, framed->offset().y);
  }
  tooltip.set_position({left, top});
}

void ScreenSystem::set_tooltip(const std::shared_ptr<Control>& tooltip) {
  // The old tooltip lives until its widget has left the tree.
  std::shared_ptr<Control> old = std::move(impl_->tooltip);
  impl_->tooltip = tooltip;
  if (Kovra::WidgetManager* manager = impl_->widget_manager) {
    manager->RemovePopupWidget();
    if (tooltip) manager->SetPopupWidget(&tooltip->widget());
  }
}

void ScreenSystem::show_tooltip(const std::shared_ptr<Control>& tooltip, int x, int y) {
  set_tooltip(tooltip);
  if (impl_->tooltip) place_tooltip(*impl_->tooltip, x, y);
}

void ScreenSystem::hide_tooltip() {
  if (!impl_->tooltip) return;
  std::shared_ptr<Control> old = std::move(impl_->tooltip);
  impl_->tooltip.reset();
  if (impl_->widget_manager != nullptr) impl_->widget_manager->RemovePopupWidget();
}

void ScreenSystem::hide_tooltip_outside(const math::Point2<int>& point) {
  if (impl_->tooltip && !impl_->tooltip->contains(point)) hide_tooltip();
}

void ScreenSystem::on_hover(int x, int y) {
  Kovra::WidgetManager* manager = impl_->widget_manager;
  if (manager == nullptr) return;
  // The framework closed the popup (a press outside it, for one).
  if (impl_->tooltip && manager->popupWidget == nullptr) impl_->tooltip.reset();
  if (impl_->tooltip && impl_->tooltip->contains({x, y})) return;
  if (std::shared_ptr<Control> found = find_tooltip_at(*manager, x, y)) {
    show_tooltip(found, x, y);
  } else {
    std::shared_ptr<Control> old = std::move(impl_->tooltip);
    impl_->tooltip.reset();
    manager->RemovePopupWidget();
  }
}

const std::shared_ptr<Control>& ScreenSystem::tooltip() const { return impl_->tooltip; }

// ---- Accessors ----------------------------------------------------------------------

Kovra::WidgetManager* ScreenSystem::widget_manager() const { return impl_->widget_manager; }
ResourceManager* ScreenSystem::resource_manager() const { return impl_->resource_manager; }
Input& ScreenSystem::input() { return impl_->input; }
const Input& ScreenSystem::input() const { return impl_->input; }
int ScreenSystem::modal_count() const { return impl_->modal_count; }
events::Event* ScreenSystem::current_event() const { return impl_->current_event; }

int ScreenSystem::cursor_kind() const {
  Kovra::KovraAppBase* app = impl_->app();
  return app != nullptr ? static_cast<int>(app->GetCursorKind()) : 0;
}

void ScreenSystem::set_cursor_kind(int kind) {
  Kovra::KovraAppBase* app = impl_->app();
  if (app != nullptr && cursor_kind() != kind) app->SetCursorKind(kind);
}

void ScreenSystem::set_cursor_override(bool restore) {
  if (restore) {
    set_cursor_kind(impl_->saved_cursor_kind);
  } else {
    impl_->saved_cursor_kind = cursor_kind();
    set_cursor_kind(override_cursor_kind);
  }
}

void ScreenSystem::switch_screen_mode(bool windowed, bool three_d) {
  if (Kovra::KovraAppBase* app = impl_->app()) app->SwitchScreenMode(windowed, three_d, false);
}

void ScreenSystem::set_custom_cursors(bool enabled) {
  if (Kovra::KovraAppBase* app = impl_->app()) app->SetCustomCursorsEnabled(enabled);
}

bool ScreenSystem::custom_cursors() const {
  Kovra::KovraAppBase* app = impl_->app();
  return app != nullptr && app->customCursorsEnabled;
}

bool ScreenSystem::is_3d_supported() const {
  Kovra::KovraAppBase* app = impl_->app();
  return app != nullptr && app->Is3DSupported();
}

bool ScreenSystem::is_3d_active() const {
  Kovra::KovraAppBase* app = impl_->app();
  return app != nullptr && app->Is3DActive();
}

}  // namespace halvo::mobrin
