/*
 * Draws one picture that comes from either of two sources: looked up by name when draw() finds
 * image_ empty, or handed in through set_picture(). Either way the picture's size goes to the
 * holder. image_ decides which is shown: set_image() empties it so that the name counts again,
 * while set_picture() replaces it and leaves the name stored.
 */
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"

#include <algorithm>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

using properties::make_property_value_updater;

DialogPageImageSpot::DialogPageImageSpot(DialogResources* resources, mobrin::Control* owner,
                                         const std::string& spot_path,
                                         const std::string& manager_id)
    : resources_(resources), rectangle_(std::make_unique<mobrin::BasicSpot>()) {
  holder_ = std::make_unique<mobrin::PropertySpotHolder>(rectangle_.get(), owner, spot_path,
                                                         manager_id, false);
  read_base_properties(*holder_, false);
  holder_->get_string("image", std::string(),
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& name) { set_image(name); }));
  read_position(*holder_);
}

// The holder's updater writes image_name_ and image_, which are declared after it and would
// otherwise be destroyed first.
DialogPageImageSpot::~DialogPageImageSpot() { holder_.reset(); }

void DialogPageImageSpot::set_image(const std::string& name) {
  image_name_ = name;
  image_.reset();
}

void DialogPageImageSpot::set_picture(std::shared_ptr<Kovra::MemoryImage> picture) {
  image_ = std::move(picture);
  // A null picture keeps the old dimensions, and the next draw falls back to the named one.
  if (image_) take_size_of_(*image_);
}

void DialogPageImageSpot::take_size_of_(const Kovra::MemoryImage& picture) {
  holder_->set_dimensions(math::Dimensions2<int>(picture.GetWidth(), picture.GetHeight()));
}

std::shared_ptr<Kovra::MemoryImage> DialogPageImageSpot::render() {
  std::shared_ptr<Kovra::MemoryImage> picture =
      resources_ != nullptr ? resources_->image(image_name_, common_resource()) : nullptr;
  if (picture) take_size_of_(*picture);
  return picture;
}

void DialogPageImageSpot::draw(Kovra::Graphics& g) {
  if (!image_) image_ = render();
  // Tested after the fetch, so the dimensions are set even while the spot is invisible.
  if (!image_ || !(alpha() > 0.0f)) return;
  mobrin::draw_image_alpha(image_.get(), &g, static_cast<float>(position().x),
                           static_cast<float>(position().y), std::min(alpha(), 1.0f), 0);
}

}  // namespace halvo::mobrin_game::gui
