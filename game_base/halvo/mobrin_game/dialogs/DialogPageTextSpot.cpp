/*
 * Draws a localised text by way of a cached image. The constructor ties two property holders to
 * the setters, and each setter changes the engine text spot and drops the image. The next draw
 * renders the text anew and then blends that image at the page spot's own position and opacity, so
 * a fade never needs the text laid out again.
 */
#include "halvo/mobrin_game/dialogs/DialogPageTextSpot.h"

#include <algorithm>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

using properties::make_property_value_updater;

DialogPageTextSpot::DialogPageTextSpot(DialogResources* resources, mobrin::Control* owner,
                                       const std::string& spot_path, const std::string& manager_id)
    : resources_(resources), spot_path_(spot_path), text_(std::make_unique<mobrin::TextSpot>()) {
  holder_ = std::make_unique<mobrin::PropertySpotHolder>(text_.get(), owner, spot_path, manager_id,
                                                         false);
  lang_holder_ =
      std::make_unique<mobrin::MobrinPropertyHolder>(spot_path, mobrin::lang_property_manager_id);

  using Dimensions = math::Dimensions2<int>;
  // Read before the font, because set_font passes common_resource() to the font lookup.
  read_base_properties(*holder_, true);
  lang_holder_->get_string("font", std::string(),
                           make_property_value_updater<const std::string&>(
                               [this](const std::string& name) { set_font(name); }));
  lang_holder_->get_color("color", Kovra::Color(0, 0, 0, 255),
                          make_property_value_updater<const Kovra::Color&>(
                              [this](const Kovra::Color& c) { set_color(c); }));
  holder_->get_string("text_key", std::string(),
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& key) { set_text_key(key); }));
  holder_->get_dimensions("dimensions", Dimensions(50, 50),
                          make_property_value_updater<const Dimensions&>(
                              [this](const Dimensions& d) { set_dimensions(d); }));
  read_position(*holder_);
  text_->set_horizontal_alignment(1);
  text_->set_vertical_alignment(1);
}

DialogPageTextSpot::~DialogPageTextSpot() {
  // The holders go while the text spot and image are still alive: the updaters capture this object
  // and the spot holder has a plain pointer to the text spot.
  lang_holder_.reset();
  holder_.reset();
}

void DialogPageTextSpot::set_font(const std::string& name) {
  font_ = resources_ != nullptr ? resources_->font(name, common_resource()) : nullptr;
  // The text spot gets a plain pointer, so font_ must hold the font for as long as it is set
  // there. Without resources the font is null.
  text_->set_font(font_.get());
  image_.reset();
}

void DialogPageTextSpot::set_color(const Kovra::Color& color) {
  text_->set_color(color);
  image_.reset();
}

void DialogPageTextSpot::set_text_key(const std::string& key) {
  text_->set_text(mobrin::skin().text(key));
  image_.reset();
}

void DialogPageTextSpot::set_dimensions(const math::Dimensions2<int>& dimensions) {
  text_->set_dimensions(held_dimensions(dimensions, "text box", spot_path_));
  image_.reset();
}

std::shared_ptr<Kovra::MemoryImage> DialogPageTextSpot::render() {
  // The box may also have been sized by the rectangle's holder directly.
  const math::Dimensions2<int> box = held_dimensions(text_->dimensions(), "text box", spot_path_);
  // Written back so that the layout and the image share one size: a box of 5000 by 20 becomes 4096
  // by 20 in both.
  if (box != text_->dimensions()) text_->set_dimensions(box);
  if (box.width == 0 || box.height == 0) return nullptr;
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(box.width, box.height);
  image->ClearPixels();
  Kovra::Graphics g(image.get());
  // The image's origin is the box's corner, so the text is drawn from (0, 0) and the spot's real
  // place is put back afterwards. At (120, 40) it would be shifted by that much inside the image.
  const math::Point2<int> place = text_->position();
  text_->set_position(math::Point2<int>(0, 0));
  text_->draw(g);
  text_->set_position(place);
  return image;
}

void DialogPageTextSpot::draw(Kovra::Graphics& g) {
  // A box with an empty side yields no image, so rendering is tried again at each draw until the
  // box has an area.
  if (!image_) image_ = render();
  if (!image_ || !(alpha() > 0.0f)) return;
  mobrin::draw_image_alpha(image_.get(), &g, static_cast<float>(position().x),
                           static_cast<float>(position().y), std::min(alpha(), 1.0f), 0);
}

}  // namespace halvo::mobrin_game::gui
