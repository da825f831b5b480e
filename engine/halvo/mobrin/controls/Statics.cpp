/*
 * Draws the passive controls: an image, a text that can appear letter by letter, and a filled
 * rectangle. StaticImage and StaticText leave the drawing to a spot that has to be kept at the
 * control's size, so their constructors and size hooks pass the size on. A text reads its look
 * from the skin or from bound properties, as a process-wide switch says at construction. The
 * reveal moves only when advance_reveal is called with the time passed, after start_reveal has set
 * it up.
 */
#include "halvo/mobrin/controls/Statics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetContainer.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/ImageSpot.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

namespace {

std::atomic<bool> text_property_mode{false};

// A double outside the int range may not be cast, so 3e9 becomes 2147483647 and NaN becomes 0.
int clamp_to_int(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

// ---- BasicStatic -------------------------------------------------------------------

BasicStatic::BasicStatic() = default;
BasicStatic::BasicStatic(const std::string& skin_path) : Control(skin_path) {}
BasicStatic::BasicStatic(Control& parent, const std::string& skin_path)
    : Control(parent, skin_path) {}
BasicStatic::~BasicStatic() = default;

void BasicStatic::set_mouse_transparent(bool transparent) {
  widget().flagsMod =
      transparent ? Kovra::FlagsMod{0, Kovra::FlagMouse} : Kovra::FlagsMod{Kovra::FlagMouse, 0};
}

// ---- StaticImage -------------------------------------------------------------------

struct StaticImage::Impl {
  std::string image_path;
  ImageSpot spot;
  // Keeps an image loaded by file path alive as long as it is shown.
  Skin::ImagePtr loaded;
  float alpha = 1.0f;
};

StaticImage::StaticImage(const std::string& skin_path)
    : BasicStatic(skin_path), impl_(std::make_unique<Impl>()) {
  impl_->image_path = skin_path;
  // A virtual call made while the base is being built does not reach this class, so the size found
  // there has to be given to the spot here.
  impl_->spot.set_dimensions(dimensions());
  load_image_();
}

StaticImage::StaticImage(Control& parent) : StaticImage(parent, std::string()) {}

StaticImage::StaticImage(Control& parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path), impl_(std::make_unique<Impl>()) {
  impl_->image_path = skin_path;
  impl_->spot.set_dimensions(dimensions());
  load_image_();
}

StaticImage::~StaticImage() = default;

bool StaticImage::is_visually_editable() const { return true; }

void StaticImage::on_draw(Kovra::Graphics& graphics) {
  const float alpha = impl_->alpha;
  // Written as a negation so that a NaN alpha also draws nothing.
  if (!(alpha > 0.0f)) return;
  if (alpha >= 1.0f) {
    impl_->spot.draw(graphics);
    return;
  }
  // The spot draws plainly; a tint of white carries the alpha.
  const bool colorize = graphics.GetColorizeImages();
  const Kovra::Color color = graphics.GetColor();
  graphics.SetColorizeImages(true);
  graphics.SetColor(white_with_alpha(alpha));
  impl_->spot.draw(graphics);
  graphics.SetColor(color);
  graphics.SetColorizeImages(colorize);
}

void StaticImage::on_dimensions_changed() {
  BasicStatic::on_dimensions_changed();
  impl_->spot.set_dimensions(dimensions());
}

const std::string& StaticImage::image_path() const { return impl_->image_path; }

void StaticImage::set_image_path(const std::string& path) {
  if (path == impl_->image_path) return;
  impl_->image_path = path;
  load_image_();
}

void StaticImage::load_image_() {
  const std::string& path = impl_->image_path;
  if (path.empty()) return;
  Skin& layout_skin = skin();
  Skin::ImagePtr loaded = layout_skin.path_image(path);
  // An image loaded by file path wins; the skin id is tried only when there is none. If that fails
  // too, the spot is given null.
  Kovra::Image* image = loaded.get();
  if (image == nullptr) image = layout_skin.find_image(path);
  // This may free the image the spot still points to, so the spot must get its new one before
  // anything draws.
  impl_->loaded = std::move(loaded);
  impl_->spot.set_image(image);
  // The control keeps its skin size; the spot draws into it.
  impl_->spot.set_dimensions(dimensions());
}

void StaticImage::set_image(Kovra::Image* image) {
  // Passing the loaded image back in keeps it alive; any other image lets it go.
  if (image != impl_->loaded.get()) impl_->loaded.reset();
  impl_->spot.set_image(image);
  // Unlike a load by path, this makes the control as large as the image; null keeps the size it
  // has.
  if (image != nullptr) set_dimensions(Dimensions(image->GetWidth(), image->GetHeight()));
}

Kovra::Image* StaticImage::image() const { return impl_->spot.image(); }

Control::Dimensions StaticImage::image_dimensions() const { return impl_->spot.image_dimensions(); }

void StaticImage::set_alpha(float alpha) { impl_->alpha = alpha; }

float StaticImage::alpha() const { return impl_->alpha; }

// ---- StaticText --------------------------------------------------------------------

void set_static_text_property_mode(bool on) { text_property_mode = on; }

bool static_text_property_mode() { return text_property_mode; }

// Beside the spot this holds the state of the letter reveal: revealed letters are finished, the
// next count_at_restart letters are fading in, and fraction is elapsed divided by period, the
// progress of the running step.
struct StaticText::Impl {
  TextSpot spot;
  bool reveal_enabled = false;
  int chars_per_step = 0;
  int revealed = 0;
  int count_at_restart = 0;
  float fraction = 0.0f;
  float elapsed = 0.0f;
  float period = 0.0f;
  // Its updaters call the spot, so it goes first.
  std::unique_ptr<PropertyControlHolder> holder;
};

StaticText::StaticText() : impl_(std::make_unique<Impl>()) {}

StaticText::StaticText(const std::string& skin_path)
    : BasicStatic(skin_path), impl_(std::make_unique<Impl>()) {
  load_();
}

StaticText::StaticText(Control& parent) : StaticText(parent, std::string()) {}

StaticText::StaticText(Control& parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path), impl_(std::make_unique<Impl>()) {
  load_();
}

void StaticText::load_() {
  impl_->spot.set_dimensions(dimensions());
  if (skin_path().empty()) return;
  if (static_text_property_mode())
    load_from_properties_();
  else
    load_from_skin_();
}

// Let go here, while the control is still whole, because the holder was given a pointer to it as
// well.
StaticText::~StaticText() { impl_->holder.reset(); }

void StaticText::load_from_skin_() {
  const std::string& path = skin_path();
  Skin& layout_skin = skin();
  const Dimensions size = layout_skin.dimensions(path);
  impl_->spot.set_dimensions(size);
  set_dimensions(size);
  impl_->spot.set_text(layout_skin.text(path));
  try {
    Kovra::Font* font = layout_skin.path_font(path + "/font");
    if (font == nullptr) font = layout_skin.find_font(path + "/font");
    impl_->spot.set_font(font);
  } catch (const std::exception&) {
    // A font named but not to be had leaves the text in the font it has.
  }
  impl_->spot.set_color(layout_skin.color(path));
}

void StaticText::load_from_properties_() {
  impl_->holder = std::make_unique<PropertyControlHolder>(this, skin_path(), false);
  TextSpot* spot = &impl_->spot;
  impl_->holder->get_string(
      "font", std::string(),
      properties::make_property_value_updater<const std::string&>(
          [spot](const std::string& id) { spot->set_font(skin().find_font(id)); }));
  impl_->holder->get_color("color", Kovra::Color(0, 0, 0, 255),
                           properties::make_property_value_updater<const Kovra::Color&>(
                               [spot](const Kovra::Color& color) { spot->set_color(color); }));
  const Dimensions size = impl_->holder->dimensions();
  impl_->spot.set_dimensions(size);
  set_dimensions(size);
}

void StaticText::on_draw(Kovra::Graphics& graphics) { impl_->spot.draw(graphics); }

// The base goes first since it may change the size through the reference; the spot must get the
// final one.
void StaticText::adjust_dimensions(Dimensions& dimensions) {
  BasicStatic::adjust_dimensions(dimensions);
  impl_->spot.set_dimensions(dimensions);
}

void StaticText::set_text(const std::wstring& text) {
  impl_->spot.set_text(text);
  restart_reveal();
}

const std::wstring& StaticText::text() const { return impl_->spot.text(); }

void StaticText::set_font(Kovra::Font* font) { impl_->spot.set_font(font); }

void StaticText::set_color(const Kovra::Color& color) { impl_->spot.set_color(color); }

TextSpot& StaticText::spot() const { return impl_->spot; }

void StaticText::fit_to_text() {
  impl_->spot.set_dimensions(dimensions());
  impl_->spot.fit_to_text();
  set_dimensions(impl_->spot.dimensions());
}

void StaticText::start_reveal(int chars_per_step, float period) {
  // A period of 0 or less (or none at all) would never end a step.
  impl_->reveal_enabled = period > 0.0f;
  // A negative count is held at 0, so letters are never taken back. A NaN period fails the test
  // above and switches the reveal off.
  impl_->chars_per_step = std::max(chars_per_step, 0);
  impl_->period = period;
  restart_reveal();
}

void StaticText::restart_reveal() {
  Impl& d = *impl_;
  if (!d.reveal_enabled) return;
  d.elapsed = 0.0f;
  d.fraction = 0.0f;
  d.revealed = 0;
  d.count_at_restart = d.chars_per_step;
  d.spot.set_visible_chars(0);
  d.spot.set_fading_chars(d.count_at_restart, 0.0f);
}

// With 3 letters a step and a period of 0.5, a call with 1.25 right after a restart leaves a rest
// of 0.25 and ends 2 steps: 6 letters are revealed and the next 3 fade at 0.5.
void StaticText::advance_reveal(float seconds) {
  Impl& d = *impl_;
  // An infinite time would make the remainder NaN and spoil the elapsed time kept for later calls.
  if (!d.reveal_enabled || !std::isfinite(seconds)) return;
  const double period = d.period;
  double elapsed = std::max(static_cast<double>(d.elapsed) + seconds, 0.0);
  // A step ends only once the elapsed time exceeds the period; the steps
  // are counted by division, so a long pause costs no more than a short one.
  if (period < elapsed) {
    double rest = std::fmod(elapsed, period);
    // An exact multiple leaves the last step open at its end: 1.0 with a period of 0.5 ends 1 step
    // and gives a fraction of 1.
    if (rest <= 0.0) rest = period;
    // Rounded because the division can land just beside the whole number.
    const double steps = std::round((elapsed - rest) / period);
    elapsed = rest;
    // Added as doubles and then clamped, so a very long pause cannot overflow the int.
    d.revealed = clamp_to_int(static_cast<double>(d.revealed) + steps * d.chars_per_step);
  }
  d.elapsed = static_cast<float>(elapsed);
  d.fraction = static_cast<float>(elapsed / period);
  d.spot.set_visible_chars(d.revealed);
  d.spot.set_fading_chars(d.count_at_restart, d.fraction);
}

// Fading letters do not count: 7 letters at 3 a step are done when the third step ends and 9 are
// revealed. An empty text is done at once.
bool StaticText::is_revealed() const {
  return static_cast<size_t>(std::max(impl_->revealed, 0)) >= impl_->spot.text().size();
}

int StaticText::revealed_count() const { return impl_->revealed; }

// ---- StaticFillRect ----------------------------------------------------------------

StaticFillRect::StaticFillRect(const std::string& skin_path) : BasicStatic(skin_path) {}
StaticFillRect::StaticFillRect(Control& parent) : BasicStatic(parent, std::string()) {}
StaticFillRect::StaticFillRect(Control& parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path) {}
StaticFillRect::~StaticFillRect() = default;

void StaticFillRect::on_draw(Kovra::Graphics& graphics) {
  graphics.SetDrawMode(0);
  graphics.SetColor(fill_color_);
  // The fill may reach beyond the control.
  graphics.ClearClipRect();
  graphics.FillRect(fill_rect_);
}

void StaticFillRect::on_dimensions_changed() { BasicStatic::on_dimensions_changed(); }

void StaticFillRect::set_fill_color(const Kovra::Color& color) {
  fill_color_ = color;
  widget().MarkAllDirty();
}

void StaticFillRect::set_fill_rect(const Kovra::Rect& rect) {
  fill_rect_ = rect;
  // Only width and height reach the control: a rectangle of 200 by 40 at (10, 5) asks for a 200 by
  // 40 control, and the offset shows only in the drawing.
  set_dimensions(Dimensions(rect.width, rect.height));
  widget().MarkAllDirty();
}

Control::Dimensions StaticFillRect::fill_rect_dimensions() const {
  return Dimensions(fill_rect_.width, fill_rect_.height);
}

}  // namespace halvo::mobrin
