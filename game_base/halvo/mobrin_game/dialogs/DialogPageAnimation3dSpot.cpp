/*
 * Fetches a 3D animation by name when it is first drawn and renders it at the spot's position, at
 * a time counted up by update(). The holder's updater only stores the name; draw() does the
 * lookup, so a missing animation is asked for again at the next draw. animation_ links them: while
 * it is empty, update() leaves time_ at 0, and a new name empties it again.
 */
#include "halvo/mobrin_game/dialogs/DialogPageAnimation3dSpot.h"

#include <cmath>

#include "halvo/math/Box2.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

namespace {

using properties::make_property_value_updater;

// The nearest integer, halves away from zero; what cannot be a size (not a
// number, beyond the int range) becomes 0 for the holding that follows.
int rounded(float value) {
  // Written as a negation so that NaN, for which the comparison is false, also gives 0. The limit
  // keeps lround's result within int: 10.5 gives 11, 2e9 gives 0.
  if (!(std::fabs(value) < 1e9f)) return 0;
  return static_cast<int>(std::lround(value));
}

}  // namespace

DialogPageAnimation3dSpot::DialogPageAnimation3dSpot(DialogResources* resources,
                                                     mobrin::Control* owner,
                                                     const std::string& spot_path,
                                                     const std::string& manager_id)
    : resources_(resources),
      spot_path_(spot_path),
      rectangle_(std::make_unique<mobrin::BasicSpot>()) {
  holder_ = std::make_unique<mobrin::PropertySpotHolder>(rectangle_.get(), owner, spot_path,
                                                         manager_id, false);
  read_base_properties(*holder_, false);
  holder_->get_string("animation", std::string(),
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& name) { set_animation(name); }));
  read_position(*holder_);
}

// The updater captures this, so the holder goes while the members it writes, some declared after
// the holder, still exist.
DialogPageAnimation3dSpot::~DialogPageAnimation3dSpot() { holder_.reset(); }

void DialogPageAnimation3dSpot::update(float seconds) {
  DialogPageSpot::update(seconds);
  if (animation_) time_ += seconds;
}

void DialogPageAnimation3dSpot::set_animation(const std::string& name) {
  animation_name_ = name;
  animation_.reset();
  time_ = 0.0f;
}

void DialogPageAnimation3dSpot::draw(Kovra::Graphics& g) {
  if (!animation_) {
    animation_ =
        resources_ != nullptr ? resources_->animation(animation_name_, common_resource()) : nullptr;
    // The size is taken once per fetch, from the box at time 0, so the outline does not follow the
    // movement.
    if (animation_) {
      const math::Box2 box = animation_->dimensions(0.0f);
      holder_->set_dimensions(
          held_dimensions(math::Dimensions2<int>(rounded(box.width()), rounded(box.height())),
                          "3D animation box", spot_path_));
    }
  }
  // Tested after the fetch, so the time runs even while the spot is fully transparent.
  if (!animation_ || !(alpha() > 0.0f)) return;
  animation_->render_at(g, static_cast<float>(position().x), static_cast<float>(position().y),
                        time_, 1.0f, mobrin::white_with_alpha(alpha()));
}

}  // namespace halvo::mobrin_game::gui
