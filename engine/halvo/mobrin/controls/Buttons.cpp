/*
 * Turns mouse events into hover and press states for buttons, and picks the picture that belongs
 * to each state. BasicButton's event handler keeps two flags, active (the pointer is over the
 * button) and selected (it is pressed), and reports changes through four virtual hooks. The base
 * hooks play sounds and run the activation callback; the image, text and check buttons override
 * them, call the base first, then choose their current picture for on_draw. Callbacks may destroy
 * the button, so code that goes on after one tests a VitalityPtr before touching members.
 */
#include "halvo/mobrin/controls/Buttons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/Rect.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Vitality.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

namespace {

constexpr int kPointerCursor = 0;
constexpr int kHandCursor = 1;

// With no application object this reports the pointer kind and the setter below does nothing, so
// buttons can be used without an app.
int app_cursor_kind() {
  return Kovra::gKovraApp != nullptr ? static_cast<int>(Kovra::gKovraApp->GetCursorKind())
                                     : kPointerCursor;
}

void set_app_cursor_kind(int kind) {
  if (Kovra::gKovraApp != nullptr) Kovra::gKovraApp->SetCursorKind(kind);
}

// Runs a base hook; false when a callback in it destroyed the button.
template <class Hook>
bool survives(Control* button, Hook hook) {
  // The watcher must exist before the hook runs, since afterwards the raw pointer may be stale. A
  // caller that gets false has to return at once without touching a member.
  const VitalityPtr<Control> self(button);
  hook();
  return self.alive();
}

}  // namespace

// ---- BasicButton -------------------------------------------------------------------

struct BasicButton::Private {
  Callback on_click;
  // Receives true when the pointer enters and false when it leaves.
  ActivationCallback on_activation;
  // Set by a press and kept while the pointer wanders off the button, so that the release can
  // still be matched to its press.
  bool selected = false;
  // Result of the last position event: the pointer was inside and no handler had taken the event.
  bool active = false;
  MaskPtr input_mask;
  std::string sound_template;
  SoundPlayer sound_player;
  // When true, handle_event switches the application cursor itself.
  bool own_cursor = false;
  // This button put up the hand and still has to put the pointer back.
  bool hand_shown = false;
};

BasicButton::BasicButton() : d_(std::make_unique<Private>()) { set_hand_cursor(true); }

// With an empty skin path nothing is read from the skin: the button has no mask and no sound until
// the setters supply them.
BasicButton::BasicButton(Control& parent, const std::string& skin_path)
    : Control(parent, skin_path), d_(std::make_unique<Private>()) {
  if (!skin_path.empty()) {
    Skin& layout_skin = skin();
    // The button keeps its own copy: the resource may be unloaded.
    if (Kovra::MemoryImage* mask = layout_skin.find_image(skin_path + "/input_mask"))
      d_->input_mask = std::make_shared<Kovra::MemoryImage>(*mask);
    const std::string sound_node = skin_path + "/sound";
    if (layout_skin.value_exist(sound_node, "path"))
      d_->sound_template = layout_skin.path(sound_node);
  }
  set_hand_cursor(true);
}

// Destroyed under the pointer, the button would otherwise leave its hand cursor on screen with
// nobody to take it down.
BasicButton::~BasicButton() { reset_cursor_(); }

// Without a mask the base class's test decides. With one, a point hits only where it lies in both
// the button and the mask and the mask pixel is not fully transparent.
bool BasicButton::contains(const Point& point) const {
  Kovra::MemoryImage* mask = d_->input_mask.get();
  if (mask == nullptr) return Control::contains(point);
  const Point origin = absolute_position();
  const Dimensions size = dimensions();
  // The subtraction is done in 64 bits so that extreme coordinates cannot overflow an int.
  const int64_t local_x = int64_t{point.x} - origin.x;
  const int64_t local_y = int64_t{point.y} - origin.y;
  if (local_x < 0 || local_y < 0 || local_x >= size.width || local_y >= size.height) return false;
  // The mask lies over the button from its top-left corner; where it is
  // smaller than the button there is nothing to hit.
  const int mask_width = mask->GetWidth();
  const int mask_height = mask->GetHeight();
  if (local_x >= mask_width || local_y >= mask_height) return false;
  const uint32_t* bits = mask->GetBits();
  if (bits == nullptr) return false;
  // Rows are packed with no padding. For a button at (100, 50) with a mask 40 pixels wide, the
  // point (103, 52) is local (3, 2) and reads entry 2 * 40 + 3 = 83.
  const uint32_t pixel = bits[static_cast<size_t>(local_y) * static_cast<size_t>(mask_width) +
                              static_cast<size_t>(local_x)];
  // Alpha is the top byte, and even the faintest value counts: 0x01000000 gives 1, a hit, while
  // 0x00FFFFFF gives 0, a miss.
  return (pixel >> 24) != 0;
}

// Offered only while the pointer is over the button, so a masked button shows none over its
// transparent parts.
Control::ControlPtr BasicButton::tooltip() const {
  return d_->active ? Control::tooltip() : ControlPtr();
}

EventInterest BasicButton::accepts_event(const events::Event& event) {
  return EventInterest(event.is_mouse());
}

// A usual click runs as follows: a position event inside sets active, a press sets selected, and a
// release inside runs on_deselected, then on_click, then clears selected. If the pointer leaves
// before the release, active falls at once but selected stays; the release then ends the press
// without a click.
EventHandled BasicButton::handle_event(events::Event& event) {
  const CursorEvent* cursor = event.as_cursor();
  if (cursor == nullptr) return EventHandled();
  // An event that already has a handler counts as being outside for hover and is refused for a
  // press, so overlapping buttons do not both react.
  const bool taken = event.handler() != nullptr;
  // Worked out once, before any callback runs: a hook that moves or resizes the button does not
  // change the outcome of this event.
  const bool inside = contains(cursor->position());
  // The callbacks below may destroy this button.
  const VitalityPtr<Control> self(this);

  if (event.kind() == EventKind::position) {
    EventHandled handled;
    if (inside && !taken) {
      if (!d_->active) {
        // Set before the hook, because the overrides and state() read the flag while the hook
        // runs. The same holds for clearing it on the way out.
        d_->active = true;
        on_activated();
        if (!self.alive()) return EventHandled(true);
      }
      handled.set(true);
    } else if (d_->active) {
      d_->active = false;
      on_deactivated();
      // Leaving does not claim the event, so a control now under the pointer can still take it.
      if (!self.alive()) return handled;
    }
    if (d_->own_cursor) {
      // Only a button that put up the hand takes it down; hand_shown keeps the others from
      // resetting the cursor on every move.
      if (taken) {
        if (d_->hand_shown) {
          set_app_cursor_kind(kPointerCursor);
          d_->hand_shown = false;
        }
      } else if (inside) {
        // The flag alone is not enough: other code may have changed the application cursor since,
        // so the real kind is compared too and the hand is put up again if needed.
        if (!(d_->hand_shown && app_cursor_kind() == kHandCursor)) {
          set_app_cursor_kind(kHandCursor);
          d_->hand_shown = true;
        }
      } else if (d_->hand_shown) {
        set_app_cursor_kind(kPointerCursor);
        d_->hand_shown = false;
      }
    }
    return handled;
  }

  if (event.kind() == EventKind::select_press) {
    if (taken || !inside) return EventHandled();
    // A press that finds the button still pressed (its release was lost)
    // releases it instead.
    const bool was_selected = d_->selected;
    // Changed before the hook so that overrides asking is_selected() see the new value. Nothing
    // after the hook touches a member, so no survival test is needed here.
    d_->selected = !was_selected;
    if (was_selected)
      on_deselected();
    else
      on_selected();
    return EventHandled(true);
  }

  if (event.kind() == EventKind::select_release) {
    // Only the button that took the press reacts. It does so even when the release is outside or
    // already taken, since otherwise it would stay pressed.
    if (!d_->selected) return EventHandled();
    on_deselected();
    if (!self.alive()) return EventHandled(true);
    // The hook comes before the click, so a click callback on a check button already sees the new
    // check mark.
    if (inside && d_->on_click) {
      // A copy: the callback may replace itself.
      const Callback click = d_->on_click;
      click();
      if (!self.alive()) return EventHandled(true);
    }
    // Cleared last: during on_deselected and the click callback is_selected() is still true. An
    // override must therefore not use it to find out whether the press has ended.
    d_->selected = false;
    return EventHandled(true);
  }
  return EventHandled();
}

void BasicButton::on_visibility_changed() {
  Control::on_visibility_changed();
  // Hiding gives the cursor back at once instead of waiting for the next position event. Disabling
  // does the same below.
  if (!is_visible()) reset_cursor_();
}

void BasicButton::on_enabled_changed() {
  Control::on_enabled_changed();
  if (!is_enabled()) reset_cursor_();
}

void BasicButton::reset_cursor_() {
  if (!d_->own_cursor || !d_->hand_shown) return;
  set_app_cursor_kind(kPointerCursor);
  d_->hand_shown = false;
}

void BasicButton::on_selected() { play_state_sound("selected"); }
void BasicButton::on_deselected() { play_state_sound("deselected"); }

// The sound comes first, and a custom sound player may destroy the button, hence the test before
// the callback. The callback is called through a copy because it may replace itself.
void BasicButton::on_activated() {
  const VitalityPtr<Control> self(this);
  play_state_sound("activated");
  if (self.alive() && d_->on_activation) {
    const ActivationCallback callback = d_->on_activation;
    callback(true);
  }
}

void BasicButton::on_deactivated() {
  const VitalityPtr<Control> self(this);
  play_state_sound("deactivated");
  if (self.alive() && d_->on_activation) {
    const ActivationCallback callback = d_->on_activation;
    callback(false);
  }
}

void BasicButton::set_on_click(Callback callback) { d_->on_click = std::move(callback); }
void BasicButton::set_on_activation(ActivationCallback callback) {
  d_->on_activation = std::move(callback);
}
void BasicButton::set_sound(const std::string& sound_template) {
  d_->sound_template = sound_template;
}
void BasicButton::set_sound_player(SoundPlayer player) { d_->sound_player = std::move(player); }

// Shares the given image instead of copying it, unlike the constructor, so later changes to its
// pixels change the hit area. An empty pointer returns to the base class's hit test.
void BasicButton::set_input_mask(const MaskPtr& mask) {
  if (mask)
    use_custom_cursor();
  else
    set_hand_cursor(true);
  d_->input_mask = mask;
}

// Drops the base class's hand cursor first, so that only handle_event's own switching is left in
// charge.
void BasicButton::use_custom_cursor() {
  clear_hand_cursor();
  d_->own_cursor = true;
}

// The order is the priority: a disabled button reports disabled whatever its flags say, and a
// pressed one under the pointer, which has both flags set, reports selected.
BasicButton::State BasicButton::state() const {
  if (!is_enabled()) return disabled;
  if (d_->selected) return selected;
  if (d_->active) return active;
  return normal;
}

bool BasicButton::is_selected() const { return d_->selected; }
bool BasicButton::is_active() const { return d_->active; }

// Presses or releases from code. Unlike the mouse path, the click runs on pressing rather than on
// release, and releasing runs no click. Setting the value it already has does nothing, which also
// stops a callback that repeats the call from looping.
void BasicButton::set_selected(bool selected_now) {
  if (selected_now == d_->selected) return;
  d_->selected = selected_now;
  if (!selected_now) {
    on_deselected();
    return;
  }
  const VitalityPtr<Control> self(this);
  on_selected();
  if (self.alive() && d_->on_click) {
    const Callback click = d_->on_click;
    click();
  }
}

// Fills the state word into the template: "ui/%state%.ogg" with "activated" gives
// "ui/activated.ogg". An empty template means silence, even when a custom player is set.
void BasicButton::play_state_sound(const std::string& state_word) {
  if (d_->sound_template.empty()) return;
  const std::string path = replace_keys(d_->sound_template, {{"%state%", state_word}});
  if (d_->sound_player) {
    const SoundPlayer player = d_->sound_player;
    player(path);
  } else {
    play_sound(path, false, false);
  }
}

// ---- ImagePushButton ---------------------------------------------------------------

ImagePushButton::ImagePushButton() = default;

// The images are raw pointers that belong to the skin, so they have to outlive the button's use of
// them. One that is not found stays null and draws nothing in its state.
ImagePushButton::ImagePushButton(Control& parent, const std::string& skin_path)
    : BasicButton(parent, skin_path) {
  if (skin_path.empty()) return;
  Skin& layout_skin = skin();
  normal_ = layout_skin.find_image(skin_path + "/normal");
  active_ = layout_skin.find_image(skin_path + "/active");
  selected_ = layout_skin.find_image(skin_path + "/selected");
  disabled_ = layout_skin.find_image(skin_path + "/disabled");
  current_ = normal_;
}

ImagePushButton::~ImagePushButton() = default;

bool ImagePushButton::is_visually_editable() const { return true; }

void ImagePushButton::on_draw(Kovra::Graphics& graphics) {
  // Chosen at draw time, so current_ keeps following the hooks while the button is disabled.
  // Without a disabled image the current one is drawn.
  Kovra::Image* image = (!is_enabled() && disabled_ != nullptr) ? disabled_ : current_;
  if (image == nullptr) return;
  const Dimensions size = dimensions();
  draw_image_stretched(image, &graphics, 0, 0, size.width, size.height);
}

void ImagePushButton::show_(Kovra::Image* image) {
  current_ = image;
  mark_dirty();
}

void ImagePushButton::on_selected() {
  if (!survives(this, [this] { BasicButton::on_selected(); })) return;
  show_(selected_);
}

// A release over the button goes back to the hover picture, one elsewhere to the normal picture.
void ImagePushButton::on_deselected() {
  if (!survives(this, [this] { BasicButton::on_deselected(); })) return;
  show_(is_active() ? active_ : normal_);
}

// Coming back with the button still pressed restores the pressed picture, which on_deactivated had
// replaced with the normal one.
void ImagePushButton::on_activated() {
  if (!survives(this, [this] { BasicButton::on_activated(); })) return;
  show_(is_selected() ? selected_ : active_);
}

void ImagePushButton::on_deactivated() {
  if (!survives(this, [this] { BasicButton::on_deactivated(); })) return;
  show_(normal_);
}

// Shown immediately, whatever the state. The three setters below only store the pointer: active
// and selected images appear when a hook next picks them, the disabled one at the next draw while
// disabled.
void ImagePushButton::set_normal_image(Kovra::Image* image) {
  normal_ = image;
  show_(image);
}
void ImagePushButton::set_active_image(Kovra::Image* image) { active_ = image; }
void ImagePushButton::set_selected_image(Kovra::Image* image) { selected_ = image; }
void ImagePushButton::set_disabled_image(Kovra::Image* image) { disabled_ = image; }
Kovra::Image* ImagePushButton::current_image() const { return current_; }

// ---- StringPushButton --------------------------------------------------------------

struct StringPushButton::Labels {
  std::unique_ptr<Kovra::MemoryImage> normal;
  std::unique_ptr<Kovra::MemoryImage> active;
  std::unique_ptr<Kovra::MemoryImage> selected;
  std::unique_ptr<Kovra::MemoryImage> disabled;
  // Points into one of the four images above, or is null before the first rendering.
  Kovra::MemoryImage* current = nullptr;
  Kovra::Font* normal_font = nullptr;
  Kovra::Font* active_font = nullptr;
  Kovra::Font* disabled_font = nullptr;
  Kovra::Color normal_color;
  Kovra::Color active_color;
  Kovra::Color disabled_color;
  float select_scale = 0.95f;
  std::wstring label;
};

// Starts with no font and therefore no images: nothing is drawn until set_normal_font is called.
StringPushButton::StringPushButton(Control& parent)
    : BasicButton(parent, std::string()), d_(std::make_unique<Labels>()) {
  use_custom_cursor();
}

StringPushButton::StringPushButton(Control& parent, const std::string& skin_path)
    : BasicButton(parent, skin_path), d_(std::make_unique<Labels>()) {
  use_custom_cursor();
  read_style_(skin_path);
  d_->label = skin().text(skin_path);
  render_();
}

StringPushButton::StringPushButton(Control& parent, const std::string& skin_path,
                                   const std::string& style_path)
    : StringPushButton(parent, skin_path, style_path, skin_path) {}

// Three paths with separate jobs: skin_path gives the position, input mask and sound, style_path
// the fonts, colors and scale, and label_path the text. This lets many buttons share one style.
StringPushButton::StringPushButton(Control& parent, const std::string& skin_path,
                                   const std::string& style_path, const std::string& label_path)
    : BasicButton(parent, skin_path), d_(std::make_unique<Labels>()) {
  use_custom_cursor();
  Skin& layout_skin = skin();
  set_position(layout_skin.position(skin_path));
  read_style_(style_path);
  d_->label = layout_skin.text(label_path + "/@label");
  render_();
}

StringPushButton::~StringPushButton() = default;

void StringPushButton::read_style_(const std::string& style_path) {
  Skin& layout_skin = skin();
  // The normal font is required: a missing one fails construction.
  d_->normal_font = layout_skin.font(style_path + "/font");
  // These two fonts are optional. A null one makes render_ fall back to the normal font.
  d_->active_font = layout_skin.find_font(style_path + "/active_font");
  d_->disabled_font = layout_skin.find_font(style_path + "/disabled_font");
  d_->normal_color = layout_skin.color(style_path + "/normal");
  d_->active_color = layout_skin.color(style_path + "/active");
  d_->disabled_color = layout_skin.color(style_path + "/disabled");
  // Without the value the default of 0.95 from Labels stays.
  if (layout_skin.value_exist(style_path, "on_select_scale"))
    d_->select_scale = layout_skin.float_value(style_path, "on_select_scale");
}

namespace {

// A transparent image of the size with the text on the baseline at ascent.
std::unique_ptr<Kovra::MemoryImage> render_label(int width, int height, int ascent,
                                                 Kovra::Font& font, const std::wstring& text,
                                                 const Kovra::Color& color) {
  auto image = std::make_unique<Kovra::MemoryImage>();
  image->Create(width, height);
  Kovra::Graphics g(image.get());
  font.DrawString(&g, 0, ascent, text, color, Kovra::Rect(0, 0, width, height));
  return image;
}

}  // namespace

// Draws all four state images again from the stored style; each style setter ends here. Before
// there is a normal font it does nothing, so setting the label and colors first and the font last
// renders only once.
void StringPushButton::render_() {
  Labels& d = *d_;
  if (d.normal_font == nullptr) return;
  Kovra::Font& normal_font = *d.normal_font;
  // The normal font alone fixes the size and baseline of all the images, so the button does not
  // change size between states. A larger active or disabled font gets no extra room.
  const int width = std::max(normal_font.StringWidth(d.label), 0);
  const int height = std::max(normal_font.GetHeight(), 0);
  const int ascent = normal_font.GetAscent();
  Kovra::Font& active_font = d.active_font != nullptr ? *d.active_font : normal_font;
  Kovra::Font& disabled_font = d.disabled_font != nullptr ? *d.disabled_font : normal_font;
  // The assignments below free the old images, so the pointer into them is dropped first.
  d.current = nullptr;
  d.normal = render_label(width, height, ascent, normal_font, d.label, d.normal_color);
  d.active = render_label(width, height, ascent, active_font, d.label, d.active_color);
  d.disabled = render_label(width, height, ascent, disabled_font, d.label, d.disabled_color);

  d.selected = std::make_unique<Kovra::MemoryImage>();
  d.selected->Create(width, height);
  // A scale that is no number would place the label nowhere sensible.
  if (std::isfinite(d.select_scale)) {
    Kovra::Graphics g(d.selected.get());
    Kovra::Transform2D scale;
    scale.Scale(d.select_scale, d.select_scale);
    // The pressed look is the finished active image, scaled, so that one must be rendered before
    // this. A label of 100 by 20 at scale 0.95 shrinks to 95 by 19 and is placed at (50, 10), the
    // middle of the image.
    g.DrawImageTransform(d.active.get(), scale, static_cast<float>(width) / 2.0f,
                         static_cast<float>(height) / 2.0f);
  }

  // The button takes the size of its text, replacing dimensions set earlier.
  set_dimensions(Dimensions(d.normal->GetWidth(), d.normal->GetHeight()));
  show_(d.normal.get());
}

void StringPushButton::show_(Kovra::MemoryImage* image) {
  d_->current = image;
  mark_dirty();
}

bool StringPushButton::is_visually_editable() const { return true; }

void StringPushButton::on_draw(Kovra::Graphics& graphics) {
  Kovra::MemoryImage* image =
      (!is_enabled() && d_->disabled != nullptr) ? d_->disabled.get() : d_->current;
  if (image != nullptr) graphics.DrawImage(image, 0, 0);
}

void StringPushButton::on_selected() {
  if (!survives(this, [this] { BasicButton::on_selected(); })) return;
  show_(d_->selected.get());
}

// Uses the flags as ImagePushButton does, but picks among the rendered images; after set_label or
// a style setter the hooks find the new ones here.
void StringPushButton::on_deselected() {
  if (!survives(this, [this] { BasicButton::on_deselected(); })) return;
  show_(is_active() ? d_->active.get() : d_->normal.get());
}

void StringPushButton::on_activated() {
  if (!survives(this, [this] { BasicButton::on_activated(); })) return;
  show_(is_selected() ? d_->selected.get() : d_->active.get());
}

void StringPushButton::on_deactivated() {
  if (!survives(this, [this] { BasicButton::on_deactivated(); })) return;
  show_(d_->normal.get());
}

void StringPushButton::set_normal_font(Kovra::Font* font) {
  d_->normal_font = font;
  render_();
}
void StringPushButton::set_active_font(Kovra::Font* font) {
  d_->active_font = font;
  render_();
}
void StringPushButton::set_disabled_font(Kovra::Font* font) {
  d_->disabled_font = font;
  render_();
}
void StringPushButton::set_label(const std::wstring& label) {
  d_->label = label;
  render_();
}
void StringPushButton::set_normal_color(const Kovra::Color& color) {
  d_->normal_color = color;
  render_();
}
void StringPushButton::set_active_color(const Kovra::Color& color) {
  d_->active_color = color;
  render_();
}
void StringPushButton::set_disabled_color(const Kovra::Color& color) {
  d_->disabled_color = color;
  render_();
}
void StringPushButton::set_select_scale(float scale) {
  d_->select_scale = scale;
  render_();
}

const std::wstring& StringPushButton::label() const { return d_->label; }
float StringPushButton::select_scale() const { return d_->select_scale; }
Kovra::MemoryImage* StringPushButton::normal_image() const { return d_->normal.get(); }
Kovra::MemoryImage* StringPushButton::active_image() const { return d_->active.get(); }
Kovra::MemoryImage* StringPushButton::selected_image() const { return d_->selected.get(); }
Kovra::MemoryImage* StringPushButton::disabled_image() const { return d_->disabled.get(); }
Kovra::MemoryImage* StringPushButton::current_image() const { return d_->current; }

// ---- ImageCheckButton --------------------------------------------------------------

struct ImageCheckButton::Images {
  // Two sets of four borrowed images, one for each value of checked. As the sets are independent,
  // an image absent from one is not replaced by its partner in the other.
  Kovra::Image* normal = nullptr;
  Kovra::Image* active = nullptr;
  Kovra::Image* selected = nullptr;
  Kovra::Image* disabled = nullptr;
  Kovra::Image* checked_normal = nullptr;
  Kovra::Image* checked_active = nullptr;
  Kovra::Image* checked_selected = nullptr;
  Kovra::Image* checked_disabled = nullptr;
  Kovra::Image* current = nullptr;
  bool checked = false;
  std::function<void(bool)> on_check;
};

ImageCheckButton::ImageCheckButton(Control& parent, const std::string& skin_path)
    : BasicButton(parent, skin_path), d_(std::make_unique<Images>()) {
  if (skin_path.empty()) return;
  Skin& layout_skin = skin();
  Images& d = *d_;
  d.normal = layout_skin.find_image(skin_path + "/normal");
  d.active = layout_skin.find_image(skin_path + "/active");
  d.selected = layout_skin.find_image(skin_path + "/selected");
  d.disabled = layout_skin.find_image(skin_path + "/disabled");
  d.checked_normal = layout_skin.find_image(skin_path + "/checked-normal");
  d.checked_active = layout_skin.find_image(skin_path + "/checked-active");
  d.checked_selected = layout_skin.find_image(skin_path + "/checked-selected");
  d.checked_disabled = layout_skin.find_image(skin_path + "/checked-disabled");
  d.current = d.normal;
}

ImageCheckButton::~ImageCheckButton() = default;

bool ImageCheckButton::is_visually_editable() const { return true; }

void ImageCheckButton::on_draw(Kovra::Graphics& graphics) {
  const Images& d = *d_;
  Kovra::Image* image = d.current;
  if (!is_enabled()) {
    // The set follows the check mark, so a disabled button still shows whether it is checked. If
    // that image is absent, the current one is drawn.
    Kovra::Image* disabled_image = d.checked ? d.checked_disabled : d.disabled;
    if (disabled_image != nullptr) image = disabled_image;
  }
  if (image != nullptr) graphics.DrawImage(image, 0, 0);
}

void ImageCheckButton::on_selected() {
  if (!survives(this, [this] { BasicButton::on_selected(); })) return;
  d_->current = d_->checked ? d_->checked_selected : d_->selected;
  mark_dirty();
}

// This is where a click flips the check mark. Released over the button, an unchecked one goes
// through set_checked(true), which shows checked_active and calls on_check(true). Released
// elsewhere, it keeps its mark and returns to the normal picture of its set.
void ImageCheckButton::on_deselected() {
  if (!survives(this, [this] { BasicButton::on_deselected(); })) return;
  if (is_active()) {
    // on_check may destroy the button inside this call, so the return below must stay free of
    // member access; handle_event makes its own test afterwards.
    set_checked(!d_->checked);
    return;
  }
  d_->current = d_->checked ? d_->checked_normal : d_->normal;
  mark_dirty();
}

void ImageCheckButton::on_activated() {
  if (!survives(this, [this] { BasicButton::on_activated(); })) return;
  Images& d = *d_;
  if (d.checked)
    d.current = is_selected() ? d.checked_selected : d.checked_active;
  else
    d.current = is_selected() ? d.selected : d.active;
  mark_dirty();
}

void ImageCheckButton::on_deactivated() {
  if (!survives(this, [this] { BasicButton::on_deactivated(); })) return;
  d_->current = d_->checked ? d_->checked_normal : d_->normal;
  mark_dirty();
}

// Serves both clicks and calls from code, and on_check hears of both. An unchanged value returns
// early, so a callback that sets the same value again does not recurse.
void ImageCheckButton::set_checked(bool checked) {
  Images& d = *d_;
  if (checked == d.checked) return;
  d.checked = checked;
  if (checked)
    d.current = is_active() ? d.checked_active : d.checked_normal;
  else
    d.current = is_active() ? d.active : d.normal;
  mark_dirty();
  // Runs last, after the flag and picture are updated, so the callback sees the new state and may
  // destroy the button. The copy lets it replace itself.
  if (d.on_check) {
    const std::function<void(bool)> callback = d.on_check;
    callback(checked);
  }
}

bool ImageCheckButton::is_checked() const { return d_->checked; }
void ImageCheckButton::set_on_check(std::function<void(bool)> callback) {
  d_->on_check = std::move(callback);
}

// Becomes the current picture only if there is none yet, so a picture chosen by a hook is not
// overwritten. The other setters store their image for the next hook or, for the disabled ones,
// the next draw.
void ImageCheckButton::set_normal_image(Kovra::Image* image) {
  d_->normal = image;
  if (d_->current == nullptr) d_->current = image;
}
void ImageCheckButton::set_active_image(Kovra::Image* image) { d_->active = image; }
void ImageCheckButton::set_selected_image(Kovra::Image* image) { d_->selected = image; }
void ImageCheckButton::set_disabled_image(Kovra::Image* image) { d_->disabled = image; }
void ImageCheckButton::set_checked_normal_image(Kovra::Image* image) { d_->checked_normal = image; }
void ImageCheckButton::set_checked_active_image(Kovra::Image* image) { d_->checked_active = image; }
void ImageCheckButton::set_checked_selected_image(Kovra::Image* image) {
  d_->checked_selected = image;
}
void ImageCheckButton::set_checked_disabled_image(Kovra::Image* image) {
  d_->checked_disabled = image;
}
Kovra::Image* ImageCheckButton::current_image() const { return d_->current; }

}  // namespace halvo::mobrin
