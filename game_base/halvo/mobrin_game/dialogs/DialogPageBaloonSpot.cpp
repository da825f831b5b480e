/*
 * Renders a framed text into an image of its own and draws that image so that the pointer's tip
 * meets the centre of a rectangle. What alters the pixels calls invalidate(), which empties image_
 * until draw() calls render(); what only moves the balloon calls update_position(). render() also
 * sets image_size_ and repositions, because a mirrored tip is measured from the far edge. In
 * design mode an editable text supplies the wording, receives font, colour and key from the
 * setters, and is laid over the balloon's text at each render.
 */
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

namespace {

using properties::make_property_value_updater;

// Coordinates are summed in 64 bits and brought back here, so 2147483647 + 100 stays at
// 2147483647.
int clamp_to_int(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

DialogPageBaloonSpotFontLoader::DialogPageBaloonSpotFontLoader(DialogResources* resources,
                                                               DialogPageBaloonSpot* balloon)
    : resources_(resources), balloon_(balloon) {}

DialogPageBaloonSpotFontLoader::~DialogPageBaloonSpotFontLoader() = default;

Kovra::Font* DialogPageBaloonSpotFontLoader::load_font(const std::string& name) {
  // Comes before the lookup, so the balloon is rendered again even when no font is found.
  if (balloon_ != nullptr) balloon_->invalidate();
  if (resources_ == nullptr) return nullptr;
  std::shared_ptr<Kovra::Font> font = resources_->font(name, true);
  if (!font) return nullptr;
  // The caller gets a bare pointer; this shared one keeps the font alive behind it.
  fonts_[name] = font;
  return font.get();
}

DialogPageBaloonSpot::DialogPageBaloonSpot(DialogResources* resources, mobrin::Control* owner,
                                           const std::string& spot_path,
                                           const std::string& manager_id, bool design_mode)
    : resources_(resources),
      spot_path_(spot_path),
      rectangle_(std::make_unique<mobrin::BasicSpot>()) {
  // The holder is bound to rectangle_, the area pointed at, so its "position" and "dimensions" are
  // not the spot's own; update_position() derives the spot's position from them.
  holder_ = std::make_unique<mobrin::PropertySpotHolder>(rectangle_.get(), owner, spot_path,
                                                         manager_id, false);
  lang_holder_ =
      std::make_unique<mobrin::MobrinPropertyHolder>(spot_path, mobrin::lang_property_manager_id);

  // Made before the updaters are registered, since set_font(), set_color() and set_text_key() pass
  // their values on to it.
  if (design_mode) {
    auto loader = std::make_shared<DialogPageBaloonSpotFontLoader>(resources, this);
    design_text_ = std::make_unique<mobrin::TextSpotProp>(
        owner, "for_remove/" + spot_path + "/text_fake", loader, std::string(),
        mobrin::lang_property_manager_id, mobrin::lang_property_manager_id);
    design_text_->set_spot_callback([this] { invalidate(); });
    // Only a stand-in for editing: nothing of it goes into the layout files.
    if (properties::Properties* set = design_text_->rectangle_holder().properties())
      set->set_transient();
    if (properties::Properties* set = design_text_->style_holder().properties())
      set->set_transient();
  }

  using Point = math::Point2<int>;
  using Dimensions = math::Dimensions2<int>;
  // Comes before "font", because set_font() uses the flag at the moment it runs.
  holder_->get_bool("common_resource", true,
                    make_property_value_updater<bool>([this](bool v) { common_resource_ = v; }));
  holder_->get_int("deep_level", 0,
                   make_property_value_updater<int>([this](int level) { set_deep_level(level); }));
  lang_holder_->get_string("font", std::string(),
                           make_property_value_updater<const std::string&>(
                               [this](const std::string& name) { set_font(name); }));
  lang_holder_->get_color("color", Kovra::Color(0, 0, 0, 255),
                          make_property_value_updater<const Kovra::Color&>(
                              [this](const Kovra::Color& c) { set_color(c); }));
  holder_->get_string("text_key", std::string(),
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& key) { set_text_key(key); }));
  // The value is ignored here and in "position" below: update_position() reads the rectangle
  // itself.
  holder_->get_dimensions("dimensions", Dimensions(50, 50),
                          make_property_value_updater<const Dimensions&>(
                              [this](const Dimensions&) { update_position(); }));
  holder_->get_point(
      "position", Point(0, 0),
      make_property_value_updater<const Point&>([this](const Point&) { update_position(); }));
  holder_->get_string("tooltip_base", std::string(),
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& base) { set_tooltip_base(base); }));
  holder_->get_int("min_width", 200,
                   make_property_value_updater<int>([this](int w) { set_min_width(w); }));
  holder_->get_int("max_width", 200,
                   make_property_value_updater<int>([this](int w) { set_max_width(w); }));
  holder_->get_vector("pointer_offset", math::Vector2<int>(0, 0),
                      make_property_value_updater<const math::Vector2<int>&>(
                          [this](const math::Vector2<int>& v) { set_pointer_offset(v); }));
  holder_->get_bool("flip_horizontal", false,
                    make_property_value_updater<bool>([this](bool f) { set_flip_horizontal(f); }));
  holder_->get_bool("flip_vertical", false,
                    make_property_value_updater<bool>([this](bool f) { set_flip_vertical(f); }));
}

DialogPageBaloonSpot::~DialogPageBaloonSpot() {
  // The design text's loader and callback point back here.
  design_text_.reset();
  // image_ is declared after the holders and would otherwise be destroyed first, leaving updaters
  // that still reset it.
  lang_holder_.reset();
  holder_.reset();
}

void DialogPageBaloonSpot::set_font(const std::string& name) {
  font_ = resources_ != nullptr ? resources_->font(name, common_resource_) : nullptr;
  if (design_text_) design_text_->text_spot()->set_font(font_.get());
  invalidate();
}

void DialogPageBaloonSpot::set_color(const Kovra::Color& color) {
  color_ = color;
  if (design_text_) design_text_->text_spot()->set_color(color);
  invalidate();
}

void DialogPageBaloonSpot::set_text_key(const std::string& key) {
  text_key_ = key;
  // render() takes its wording from the design text when there is one, so the key must reach it
  // too.
  if (design_text_) design_text_->set_text_key(key);
  invalidate();
}

void DialogPageBaloonSpot::set_tooltip_base(const std::string& base) {
  tooltip_base_ = base;
  invalidate();
}

void DialogPageBaloonSpot::set_min_width(int32_t width) {
  min_width_ = held_side(width, "min_width", spot_path_);
  invalidate();
}

void DialogPageBaloonSpot::set_max_width(int32_t width) {
  max_width_ = held_side(width, "max_width", spot_path_);
  invalidate();
}

void DialogPageBaloonSpot::set_pointer_offset(const math::Vector2<int>& offset) {
  pointer_offset_ = offset;
  update_position();
}

void DialogPageBaloonSpot::set_flip_horizontal(bool flip) {
  flip_horizontal_ = flip;
  // The tip changes sides as well, but the render() this leads to calls update_position(), so no
  // call is needed here.
  invalidate();
}

void DialogPageBaloonSpot::set_flip_vertical(bool flip) {
  flip_vertical_ = flip;
  invalidate();
}

void DialogPageBaloonSpot::center_on(const math::Point2<int>& point) {
  const math::Dimensions2<int> size = rectangle_->dimensions();
  // Halves the size just as update_position() does, so an odd size gives the point back exactly: x
  // 100 and width 51 put the left edge at 75, and 75 + 25 is 100 again.
  rectangle_->set_position(math::Point2<int>(clamp_to_int(int64_t{point.x} - size.width / 2),
                                             clamp_to_int(int64_t{point.y} - size.height / 2)));
  // Rendering again is what moves the balloon after the rectangle, through update_position().
  invalidate();
}

void DialogPageBaloonSpot::invalidate() { image_.reset(); }

void DialogPageBaloonSpot::update_position() {
  const math::Point2<int> r = rectangle_->position();
  const math::Dimensions2<int> d = rectangle_->dimensions();
  const int64_t cx = int64_t{r.x} + d.width / 2;
  const int64_t cy = int64_t{r.y} + d.height / 2;
  // A mirrored tip is measured from the opposite edge: offset 20 in an image 200 wide lies at 180.
  // image_size_ is 0 x 0 before the first render, so render() calls this function again once the
  // size is known.
  const int64_t tip_x =
      flip_horizontal_ ? int64_t{image_size_.width} - pointer_offset_.x : pointer_offset_.x;
  const int64_t tip_y =
      flip_vertical_ ? int64_t{image_size_.height} - pointer_offset_.y : pointer_offset_.y;
  // With the centre at 125, 125 and the tip at 20, 80, the image starts at 105, 45.
  set_position(math::Point2<int>(clamp_to_int(cx - tip_x), clamp_to_int(cy - tip_y)));
}

std::shared_ptr<Kovra::MemoryImage> DialogPageBaloonSpot::render() {
  if (tooltip_base_.empty()) return nullptr;

  mobrin::MobrinPropertyHolder frame_holder(tooltip_base_, mobrin::common_property_manager_id);
  auto tooltip = std::make_shared<mobrin::Tooltip>(tooltip_base_);
  // Read without an updater, so each render uses the name that holds at that moment.
  const std::string frame_name = frame_holder.get_string("frame_image", std::string());
  // The tooltip only borrows the frame: it must outlive the drawing below.
  const std::shared_ptr<Kovra::MemoryImage> frame =
      resources_ != nullptr ? resources_->image(frame_name, common_resource_) : nullptr;
  if (frame) tooltip->set_frame_image(frame.get());
  if (flip_horizontal_) tooltip->flip_horizontal();
  if (flip_vertical_) tooltip->flip_vertical();

  auto content = std::make_shared<mobrin::StaticText>();
  content->spot().set_horizontal_alignment(1);
  content->spot().set_vertical_alignment(1);
  content->set_dimensions(math::Dimensions2<int>(max_width_, 0));
  content->set_font(font_.get());
  content->set_color(color_);
  content->set_text(design_text_ ? design_text_->text_spot()->text()
                                 : mobrin::skin().text(text_key_));
  content->fit_to_text();
  math::Dimensions2<int> fitted = content->dimensions();
  // Applied after fitting, so the minimum wins over a smaller maximum: a text fitted to 60 becomes
  // 100 wide with min_width 100, and 300 wide with min_width 300 even if max_width is 200.
  if (fitted.width < min_width_) fitted.width = min_width_;
  content->set_dimensions(held_dimensions(fitted, "balloon text", spot_path_));
  tooltip->set_content(content);

  // Must come before update_position(), which mirrors the tip within this size, and before the
  // image is created with it.
  image_size_ = held_dimensions(tooltip->dimensions(), "balloon image", spot_path_);
  update_position();

  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(image_size_.width, image_size_.height);
  image->ClearPixels();
  Kovra::Graphics g(image.get());
  tooltip->draw_at(g, 0, 0);
  if (design_text_) {
    // Over the text, so that designers click on what they edit.
    const math::Point2<int> inside = content->position();
    mobrin::PropertySpotHolder& place = design_text_->rectangle_holder();
    // The content's position counts from the balloon's corner, so the balloon's position, already
    // updated above, is added: 12, 10 inside a balloon at 105, 45 gives 117, 55.
    place.set_position(math::Point2<int>(clamp_to_int(int64_t{inside.x} + position().x),
                                         clamp_to_int(int64_t{inside.y} + position().y)));
    place.set_dimensions(content->dimensions());
  }
  return image;
}

void DialogPageBaloonSpot::draw(Kovra::Graphics& g) {
  // Assigned after render() returns, so an invalidate() during it cannot drop the new image.
  // Without a tooltip base it stays empty and nothing is drawn.
  if (!image_) image_ = render();
  if (!image_ || !(alpha() > 0.0f)) return;
  // position() is read only now because render() may have moved the balloon; alpha is capped at 1,
  // as start_fade() accepts larger values.
  mobrin::draw_image_alpha(image_.get(), &g, static_cast<float>(position().x),
                           static_cast<float>(position().y), std::min(alpha(), 1.0f), 0);
}

}  // namespace halvo::mobrin_game::gui
