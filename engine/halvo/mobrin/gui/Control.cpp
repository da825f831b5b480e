/*
 * Turns the framework's widget calls into control operations and keeps the control tree and the
 * widget tree in step. Update, draw and mouse calls arrive at the widget and go on to its owner.
 * Position, size, visibility and enabled state are stored in the widget; the setters compare,
 * write and then run the matching hook. Construction reads the layout from the skin and may leave
 * updaters that call the same setters later. Destruction unlinks parent and children before the
 * widget is released.
 */
#include "halvo/mobrin/gui/Control.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

// ---- The widget side -------------------------------------------------------------

Control_Impl_::Control_Impl_(Control& owner_control, const std::string& path)
    : owner(owner_control), skin_path(path) {}

// The holder goes first: its updaters call the control.
Control_Impl_::~Control_Impl_() {
  property_holder.reset();
  input_mask.reset();
  tooltip.reset();
}

void Control_Impl_::Update() {
  Kovra::Widget::Update();
  // A disabled control still gets the framework's own update above, but its owner receives no
  // time.
  if (disabled) return;
  ProfileScope scope("Control_Impl_::Update()");
  // Milliseconds per frame, 10 while the widget has no manager or app. A frame time of 20 hands
  // 0.02 seconds to the owner.
  int step_ms = 10;
  if (manager != nullptr && manager->app != nullptr) step_ms = manager->app->frameTimeMs;
  owner.update(static_cast<float>(step_ms) / 1000.0f);
}

void Control_Impl_::Draw(Kovra::Graphics* g) {
  if (g == nullptr) return;
  ProfileScope scope("Control_Impl_::Draw()");
  owner.on_draw(*g);
}

void Control_Impl_::MouseEnter() { owner.on_mouse_enter(); }
void Control_Impl_::MouseLeave() { owner.on_mouse_leave(); }
void Control_Impl_::MouseMove(int px, int py) { owner.on_mouse_move(px, py); }

void Control_Impl_::MouseDown(int px, int py, int button, int clickCount) {
  if (button == 0) {
    // The second press of a double click arrives with count 2 and calls the double-click hook
    // instead of the button-down hook. Other counts and buttons are dropped.
    if (clickCount == 1)
      owner.on_left_button_down(px, py);
    else if (clickCount == 2)
      owner.on_left_double_click(px, py);
  } else if (button == 1) {
    if (clickCount == 1)
      owner.on_right_button_down(px, py);
    else if (clickCount == 2)
      owner.on_right_double_click(px, py);
  }
}

void Control_Impl_::MouseUp(int px, int py, int button, int clickCount) {
  // A release with any count but 1 reaches no hook, so a control must not wait for a button-up to
  // complete a double click.
  if (clickCount != 1) return;
  if (button == 0)
    owner.on_left_button_up(px, py);
  else if (button == 1)
    owner.on_right_button_up(px, py);
}

// ---- Construction ------------------------------------------------------------------

Control::Control() : impl_(std::make_unique<Control_Impl_>(*this, std::string())) {}

Control::Control(const std::string& skin_path)
    : impl_(std::make_unique<Control_Impl_>(*this, skin_path)) {
  // The setters run here while only the Control part exists, so a derived class's adjust and
  // changed hooks are not called for the initial layout.
  load_layout_();
}

Control::Control(Control& parent, const std::string& skin_path) : Control(skin_path) {
  // The parent's on_child_added runs before the derived part of this control is built, so it must
  // not depend on the child's overrides.
  parent.add_child(*this);
}

Control::~Control() {
  detach_from_parent();
  // A widget still in the tree (a root added to the manager directly)
  // must not be left there dangling.
  if (impl_->parent != nullptr) impl_->parent->RemoveWidget(impl_.get());
  // Children outlive their parent; they must not keep pointers to it.
  const std::vector<Kovra::Widget*> children(impl_->children.begin(), impl_->children.end());
  // Walks the copy because RemoveWidget takes entries out of the list itself. A child that is a
  // plain framework widget has no parent_control to clear but is unlinked all the same.
  for (Kovra::Widget* child : children) {
    if (auto* child_impl = dynamic_cast<Control_Impl_*>(child))
      child_impl->parent_control = nullptr;
    impl_->RemoveWidget(child);
  }
  impl_.reset();
}

void Control::load_layout_() {
  const std::string& path = impl_->skin_path;
  if (path.empty()) return;
  Skin& layout_skin = skin();
  set_position(layout_skin.position(path));
  set_dimensions(layout_skin.dimensions(path));
  impl_->multi_instances = layout_skin.bool_value(path, "multi_instances", false);
  // Multi-instance controls take position and size from the skin once and get no holder, so
  // property_holder() stays null for them.
  if (impl_->multi_instances) return;
  impl_->property_holder = std::make_unique<ControlPropertyHolder>(this, path);
  // The updaters go through the setters, so a changed property also runs the adjust and changed
  // hooks. Those report back to the holder; if it answers with the same value, the setter's
  // equality test ends the exchange.
  impl_->property_holder->get_point("position", position(),
                                    properties::make_property_value_updater<const Point&>(
                                        [this](const Point& point) { set_position(point); }));
  impl_->property_holder->get_dimensions(
      "dimensions", dimensions(),
      properties::make_property_value_updater<const Dimensions&>(
          [this](const Dimensions& size) { set_dimensions(size); }));
}

// ---- Virtual operations: the base behaviour --------------------------------------

bool Control::contains(const Point& point) const {
  // Both corners are in screen coordinates. With x 100 and width 50 the columns 100 to 149 are
  // inside; a width or height of 0 contains nothing.
  const Point origin = absolute_position();
  const Dimensions size = dimensions();
  // 64-bit sums: a control far out must not wrap around.
  auto inside = [](int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h) {
    return px >= x && px < x + w && py >= y && py < y + h;
  };
  if (!inside(point.x, point.y, origin.x, origin.y, size.width, size.height)) return false;
  Kovra::MemoryImage* mask = impl_->input_mask.get();
  if (mask == nullptr) return true;
  // The mask is read unscaled from the control's top left corner. For a control at (100, 40) and a
  // mask 64 wide, the point (105, 42) becomes (5, 2) and reads pixel 2 x 64 + 5 = 133.
  const int64_t local_x = int64_t{point.x} - origin.x;
  const int64_t local_y = int64_t{point.y} - origin.y;
  const int mask_width = mask->GetWidth();
  const int mask_height = mask->GetHeight();
  // The mask may be smaller than the control; this test keeps the index below within its pixels.
  if (!inside(local_x, local_y, 0, 0, mask_width, mask_height)) return false;
  const uint32_t* bits = mask->GetBits();
  if (bits == nullptr) return false;
  const uint32_t pixel = bits[static_cast<size_t>(local_y) * static_cast<size_t>(mask_width) +
                              static_cast<size_t>(local_x)];
  // The top byte is the alpha, and any value above 0 counts: 0x01000000 is inside, 0x00FFFFFF is
  // not.
  return (pixel >> 24) != 0;
}

Control::ControlPtr Control::tooltip() const { return impl_->tooltip; }
bool Control::is_visually_editable() const { return false; }
// An answer built without a value is false, so a plain control neither asks for events nor takes
// them.
EventInterest Control::accepts_event(const events::Event& /*event*/) { return EventInterest(); }
EventHandled Control::handle_event(events::Event& /*event*/) { return EventHandled(); }
void Control::update(float /*seconds*/) {}
void Control::on_draw(Kovra::Graphics& /*graphics*/) {}
void Control::on_child_added() {}
void Control::adjust_position(Point& /*point*/) {}

void Control::on_position_changed() {
  // An override that skips this base call leaves the holder unaware of the move.
  if (impl_->property_holder) impl_->property_holder->on_control_position_changed();
}

void Control::adjust_dimensions(Dimensions& /*dimensions*/) {}

void Control::on_dimensions_changed() {
  if (impl_->property_holder) impl_->property_holder->on_control_dimensions_changed();
}

void Control::on_visibility_changed() {}
void Control::on_enabled_changed() {}
void Control::on_mouse_move(int /*x*/, int /*y*/) {}
void Control::on_mouse_enter() {}
void Control::on_mouse_leave() {}
void Control::on_left_button_down(int /*x*/, int /*y*/) {}
void Control::on_left_button_up(int /*x*/, int /*y*/) {}
void Control::on_left_double_click(int /*x*/, int /*y*/) {}
void Control::on_right_button_down(int /*x*/, int /*y*/) {}
void Control::on_right_button_up(int /*x*/, int /*y*/) {}
void Control::on_right_double_click(int /*x*/, int /*y*/) {}

// ---- Tree --------------------------------------------------------------------------

void Control::add_child(Control& child) {
  if (&child == this) return;
  // A child already under this control is taken out and added again, and on_child_added runs
  // again.
  child.detach_from_parent();
  impl_->AddWidget(child.impl_.get());
  child.impl_->parent_control = this;
  on_child_added();
}

void Control::detach_from_parent() {
  Control* parent_control = impl_->parent_control;
  // Follows parent_control, which a root added straight to the manager does not have; the
  // destructor handles that case itself.
  if (parent_control == nullptr) return;
  parent_control->impl_->RemoveWidget(impl_.get());
  impl_->parent_control = nullptr;
}

Control* Control::parent() const { return impl_->parent_control; }

// ---- Geometry ----------------------------------------------------------------------

Control::Point Control::position() const { return Point(impl_->x, impl_->y); }

Control::Point Control::absolute_position() const {
  const Kovra::Point p = impl_->GetAbsPos();
  return Point(p.x, p.y);
}

Control::Dimensions Control::dimensions() const { return Dimensions(impl_->width, impl_->height); }

void Control::set_position(const Point& point) {
  if (point == position()) return;
  Point adjusted = point;
  adjust_position(adjusted);
  // Catches an adjustment that leads back to the current place: at x 0, a request for -5 that
  // adjust_position limits to 0 causes no Move and no hook.
  if (adjusted == position()) return;
  impl_->Move(adjusted.x, adjusted.y);
  on_position_changed();
}

void Control::set_dimensions(const Dimensions& requested) {
  Dimensions size(std::max(requested.width, 0), std::max(requested.height, 0));
  if (size == dimensions()) return;
  // Runs after the clamp, and its result is not clamped again, so an override must keep both
  // components at 0 or more.
  adjust_dimensions(size);
  if (size == dimensions()) return;
  impl_->Resize(impl_->x, impl_->y, size.width, size.height);
  on_dimensions_changed();
}

void Control::center_in_parent() {
  const Control* parent_control = impl_->parent_control;
  if (parent_control == nullptr) return;
  const Dimensions outer = parent_control->dimensions();
  const Dimensions own = dimensions();
  // An outer width of 800 and an own width of 300 give x 250. A control larger than its parent
  // gets a negative position and overhangs both sides.
  set_position(Point((outer.width - own.width) / 2, (outer.height - own.height) / 2));
}

void Control::apply_skin_alignment(const std::string& path) {
  Skin& layout_skin = skin();
  // Without both values the control stays where it is.
  if (!layout_skin.value_exist(path, "align") || !layout_skin.value_exist(path, "position")) return;
  const std::string align = layout_skin.string_value(path, "align", "");
  // Starts from the skin position, not the current one, so repeated calls do not add up. With x
  // 400 and width 101, "center" gives 350 and "right" 299. The width is the current one, so call
  // this again after a resize.
  Point point = layout_skin.position(path);
  const int width = dimensions().width;
  if (align == "center")
    point.x -= width / 2;
  else if (align == "right")
    point.x -= width;
  set_position(point);
}

void Control::apply_skin_alignment() { apply_skin_alignment(impl_->skin_path); }

// ---- State -------------------------------------------------------------------------

void Control::set_visible(bool visible) {
  if (visible == impl_->visible) return;
  impl_->SetVisible(visible);
  on_visibility_changed();
}

bool Control::is_visible() const { return impl_->visible; }

void Control::set_enabled(bool enabled) {
  // The widget stores the opposite flag, hence the negation here and below.
  if (enabled == !impl_->disabled) return;
  impl_->SetDisabled(!enabled);
  on_enabled_changed();
}

bool Control::is_enabled() const { return !impl_->disabled; }

void Control::set_hand_cursor(bool hand) { impl_->handCursor = hand; }

void Control::mark_dirty() { impl_->MarkDirty(); }

const std::string& Control::skin_path() const { return impl_->skin_path; }

bool Control::is_multi_instance() const { return impl_->multi_instances; }

void Control::set_tooltip(const ControlPtr& tooltip) { impl_->tooltip = tooltip; }

void Control::set_input_mask(Kovra::Image* image) {
  if (image == nullptr) {
    impl_->input_mask.reset();
    return;
  }
  // The image is drawn into a memory image because contains() needs pixels it can read by index.
  // The old mask stays in place until the new one is complete.
  auto copy = std::make_unique<Kovra::MemoryImage>();
  copy->Create(image->GetWidth(), image->GetHeight());
  {
    // The inner block ends the drawing context before the copy is moved into the widget.
    Kovra::Graphics g(copy.get());
    g.DrawImage(image, 0, 0);
  }
  impl_->input_mask = std::move(copy);
}

ControlPropertyHolder* Control::property_holder() const { return impl_->property_holder.get(); }

// ---- Drawing -----------------------------------------------------------------------

void Control::draw_at(Kovra::Graphics& graphics, int x, int y) {
  if (!is_visible()) return;
  Kovra::ModalFlags flags;
  if (impl_->manager != nullptr) {
    impl_->manager->InitModalFlags(flags);
  } else {
    // Without a manager there are no modal flags to ask for, so both sets get the same full list
    // and the control draws as if nothing covered it.
    flags.isOver = true;
    flags.overFlags = Kovra::FlagUpdate | Kovra::FlagMarkDirty | Kovra::FlagDraw | Kovra::FlagClip |
                      Kovra::FlagMouse | Kovra::FlagFocus;
    flags.underFlags = flags.overFlags;
  }
  const Kovra::FlagsMod saved_mod = impl_->flagsMod;
  // Forces drawing for this call even if the widget's own flag changes had switched it off.
  impl_->flagsMod.addFlags |= Kovra::FlagDraw;
  impl_->flagsMod.removeFlags &= ~Kovra::FlagDraw;
  const bool saved_fast_stretch = graphics.GetFastStretch();
  const float saved_x = graphics.transX;
  const float saved_y = graphics.transY;
  // Assigned rather than added, so a translation the caller already had does not shift the result.
  graphics.transX = static_cast<float>(x);
  graphics.transY = static_cast<float>(y);
  impl_->DrawAll(&flags, &graphics);
  graphics.transX = saved_x;
  graphics.transY = saved_y;
  graphics.SetFastStretch(saved_fast_stretch);
  impl_->flagsMod = saved_mod;
}

// ---- Free functions ----------------------------------------------------------------

Control* control_of_widget(Kovra::WidgetContainer* widget) {
  // The cast gives null for a null pointer and for a framework widget that is no control.
  auto* impl = dynamic_cast<Control_Impl_*>(widget);
  return impl == nullptr ? nullptr : &impl->owner;
}

const Control* control_of_widget(const Kovra::WidgetContainer* widget) {
  const auto* impl = dynamic_cast<const Control_Impl_*>(widget);
  return impl == nullptr ? nullptr : &impl->owner;
}

bool is_on_top_screen(const Control& control) {
  // Starts at the control itself, so a ScreenControl answers for itself. The walk follows widget
  // parents, which lets it pass through plain widgets, and the first ScreenControl met decides.
  for (const Kovra::WidgetContainer* node = &control.widget(); node != nullptr;
       node = node->parent) {
    const auto* root = dynamic_cast<const ScreenControl*>(control_of_widget(node));
    if (root != nullptr) return root->is_screen_on_top();
  }
  return false;
}

}  // namespace halvo::mobrin
