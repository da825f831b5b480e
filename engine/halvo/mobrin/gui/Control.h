#pragma once
// The base of every on-screen element of the engine and the game. A control
// owns exactly one framework widget (Control_Impl_) that sits in the widget
// tree, carries the rectangle, visibility and the enabled state, and turns
// the framework's widget calls (update, draw, mouse) into the control's
// virtual operations. Parent and child controls mirror their widgets.
//
// Input reaches a control two ways: the engine's events (accepts_event and
// handle_event, offered by the screen system every tick) and the framework's
// mouse calls on the widget under the cursor. accepts_event only answers:
// the screen system asks it while walking the live widget tree, so it must
// not add, remove, reorder, show, hide, enable or disable controls (nor
// dispatch events); handle_event may do all of these.
//
// Controls are created, used and destroyed on the main thread only.
#include <memory>
#include <string>

#include "framework/widgets/Widget.h"
#include "halvo/Vitality.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"

namespace Kovra {
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {

namespace events {
class Event;
}

class Control;
class Control_Impl_;
class ControlPropertyHolder;

// A control's yes or no to an event, false until set; one type per question
// so the two answers cannot be mixed up.
template <class Question>
class EventAnswer {
 public:
  EventAnswer() = default;
  explicit EventAnswer(bool value) : value_(value) {}
  void clear() { value_ = false; }
  void set(bool value) { value_ = value; }
  bool get() const { return value_; }
  explicit operator bool() const { return value_; }

 private:
  bool value_ = false;
};

// Whether a control wants to see an event.
using EventInterest = EventAnswer<struct EventInterestQuestion>;
// Whether a control took an event.
using EventHandled = EventAnswer<struct EventHandledQuestion>;

class Control : public VitalityInformer {
 public:
  using Point = math::Point2<int>;
  using Dimensions = math::Dimensions2<int>;
  using ControlPtr = std::shared_ptr<Control>;

  // Without skin path: no layout is read, size 0 x 0, no parent.
  Control();
  // Reads the layout of the skin path (position, dimensions, multi_instances
  // and the designers' property holder).
  explicit Control(const std::string& skin_path);
  // As the previous one, then parent.add_child(this).
  Control(Control& parent, const std::string& skin_path);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // ---- Virtual operations, in slot order. ---------------------------------
  // Detaches from the parent, destroys the widget, then marks the liveness
  // token dead. Children are not destroyed.
  virtual ~Control();
  // Hit test; the point in screen coordinates. The left and top edges are
  // inside, the right and bottom ones are not; an input mask's pixels of
  // alpha 0 (and points beyond the mask) are outside.
  virtual bool contains(const Point& point) const;
  virtual ControlPtr tooltip() const;
  virtual bool is_visually_editable() const;
  virtual EventInterest accepts_event(const events::Event& event);
  virtual EventHandled handle_event(events::Event& event);
  virtual void update(float seconds);
  virtual void on_draw(Kovra::Graphics& graphics);
  virtual void on_child_added();
  virtual void adjust_position(Point& point);
  // Derived controls that override these two call the base first.
  virtual void on_position_changed();
  virtual void adjust_dimensions(Dimensions& dimensions);
  virtual void on_dimensions_changed();
  virtual void on_visibility_changed();
  virtual void on_enabled_changed();
  virtual void on_mouse_move(int x, int y);
  virtual void on_mouse_enter();
  virtual void on_mouse_leave();
  virtual void on_left_button_down(int x, int y);
  virtual void on_left_button_up(int x, int y);
  virtual void on_left_double_click(int x, int y);
  virtual void on_right_button_down(int x, int y);
  virtual void on_right_button_up(int x, int y);
  virtual void on_right_double_click(int x, int y);

  // The name later callers use for accepts_event.
  EventInterest wants_event(const events::Event& event) { return accepts_event(event); }

  // ---- Tree. --------------------------------------------------------------
  // Takes the child from its former parent, adds its widget under ours,
  // records us as its parent, then on_child_added.
  void add_child(Control& child);
  void detach_from_parent();
  Control* parent() const;
  Control_Impl_& widget() const { return *impl_; }

  // ---- Geometry. ------------------------------------------------------------
  Point position() const;  // relative to the parent widget
  Point absolute_position() const;
  Dimensions dimensions() const;
  void set_position(const Point& point);
  // Each component clamped to at least 0.
  void set_dimensions(const Dimensions& dimensions);
  void center_in_parent();
  // With both "align" and "position" under the path: the skin position
  // moved left by half ("center") or all ("right") of the width.
  void apply_skin_alignment(const std::string& path);
  void apply_skin_alignment();

  // ---- State. -----------------------------------------------------------------
  void set_visible(bool visible);
  void hide() { set_visible(false); }
  bool is_visible() const;
  void set_enabled(bool enabled);
  void disable() { set_enabled(false); }
  bool is_enabled() const;
  void set_hand_cursor(bool hand);
  void clear_hand_cursor() { set_hand_cursor(false); }
  void mark_dirty();
  const std::string& skin_path() const;
  bool is_multi_instance() const;
  void set_tooltip(const ControlPtr& tooltip);
  // Null removes the mask; otherwise the control keeps its own copy.
  void set_input_mask(Kovra::Image* image);
  // The designers' holder of position and size; null without one.
  ControlPropertyHolder* property_holder() const;

  // ---- Drawing. ---------------------------------------------------------------
  // Draws the control and its children with the control's origin at (x, y)
  // whatever its own position; nothing when hidden. The context's
  // translation and the widget's flags are left as they were.
  void draw_at(Kovra::Graphics& graphics, int x, int y);

 private:
  void load_layout_();

  std::unique_ptr<Control_Impl_> impl_;
};

// The widget of a control: forwards the framework's update, draw and mouse
// calls to the control that owns it.
class Control_Impl_ : public Kovra::Widget {
 public:
  Control_Impl_(Control& owner, const std::string& skin_path);
  ~Control_Impl_() override;

  void Update() override;
  void Draw(Kovra::Graphics* g) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int px, int py) override;
  void MouseDown(int px, int py, int button, int clickCount) override;
  void MouseUp(int px, int py, int button, int clickCount) override;
  using Kovra::Widget::MouseDown;
  using Kovra::Widget::MouseUp;

  Control& owner;
  std::string skin_path;
  Control* parent_control = nullptr;
  std::shared_ptr<Control> tooltip;
  std::unique_ptr<Kovra::MemoryImage> input_mask;
  std::unique_ptr<ControlPropertyHolder> property_holder;
  bool multi_instances = false;
};

// The control a framework widget stands for, or null.
Control* control_of_widget(Kovra::WidgetContainer* widget);
const Control* control_of_widget(const Kovra::WidgetContainer* widget);

// True when the nearest screen root control above the control belongs to
// the screen on top of its screen system; false outside every screen.
bool is_on_top_screen(const Control& control);

}  // namespace halvo::mobrin
