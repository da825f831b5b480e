/*
 * Holds what the page spots share: the fade of their alpha, limits on sizes and the reading of
 * common properties. start_fade() records both ends and the duration, and update() turns the time
 * left into alpha_ until the fade is over. Subclass constructors pass their own holder to the two
 * read functions, whose updaters write into this object, so the holder must be released before it.
 */
#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

#include <algorithm>

#include "halvo/Log.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

namespace {

LogChannel& dialogs_log() {
  // Made at first use and never destroyed, so it can still be logged to while statics are torn
  // down at exit.
  static LogChannel& channel = *new LogChannel("MobrinGame.dialogs", log_kind::warning, 0);
  return channel;
}

}  // namespace

DialogResources::~DialogResources() = default;
DialogPageActionDispatcher::~DialogPageActionDispatcher() = default;

DialogPageSpot::DialogPageSpot() = default;
DialogPageSpot::~DialogPageSpot() = default;

void DialogPageSpot::update(float seconds) {
  if (!fade_) return;
  fade_->remaining -= seconds;
  if (fade_->remaining <= 0.0f) {
    // Sets the end value exactly, since a long frame can overshoot it.
    alpha_ = fade_->to;
    fade_.reset();
    return;
  }
  // From 0 to 1 over 2 seconds, 0.5 seconds in: 1.5 remain, so alpha is 1 - 0.75 = 0.25.
  // start_fade() stores no duration of 0 or less, so the division holds.
  alpha_ = fade_->from + (fade_->to - fade_->from) * (1.0f - fade_->remaining / fade_->duration);
}

void DialogPageSpot::start_fade(float from, float to, float seconds) {
  if (seconds <= 0.0f) {
    alpha_ = to;
    return;
  }
  alpha_ = from;
  fade_ = Fade{seconds, seconds, from, to};
}

int DialogPageSpot::held_side(int value, const char* what, const std::string& path) {
  // -5 becomes 0 and 5000 becomes 4096; only a changed value is logged.
  const int held = std::clamp(value, 0, kMaxSide);
  if (held != value)
    log(dialogs_log(), "dialog spot ")
        << path << ": " << what << " " << value << " held to " << held;
  return held;
}

math::Dimensions2<int> DialogPageSpot::held_dimensions(const math::Dimensions2<int>& value,
                                                       const char* what, const std::string& path) {
  return math::Dimensions2<int>(held_side(value.width, what, path),
                                held_side(value.height, what, path));
}

void DialogPageSpot::read_base_properties(mobrin::PropertySpotHolder& holder, bool common_default) {
  using properties::make_property_value_updater;
  holder.get_bool("common_resource", common_default,
                  make_property_value_updater<bool>([this](bool v) { common_resource_ = v; }));
  holder.get_int("deep_level", 0,
                 make_property_value_updater<int>([this](int level) { set_deep_level(level); }));
}

// Kept apart from the base properties because a balloon's "position" places its rectangle instead.
void DialogPageSpot::read_position(mobrin::PropertySpotHolder& holder) {
  using Point = math::Point2<int>;
  holder.get_point("position", Point(0, 0),
                   properties::make_property_value_updater<const Point&>(
                       [this](const Point& p) { set_position(p); }));
}

}  // namespace halvo::mobrin_game::gui
