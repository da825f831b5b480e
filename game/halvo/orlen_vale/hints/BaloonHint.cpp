/*
 * Runs the balloon as a pending flag plus a timed show: request_show sets the flag, and update
 * starts the show once no earlier one is counting down. The picture is fetched at that moment with
 * the session's game resources, and the show takes its position and display time.
 */
#include "halvo/orlen_vale/hints/BaloonHint.h"

#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

// What hide_soon leaves of a show: its fade-out.
constexpr float hide_soon_seconds = 0.5f;
constexpr float default_time_to_hint_remove = 20.0f;

// Read before the picture's inputs, as the property set lists them.
float read_time_to_hint_remove(halvo::mobrin::MobrinPropertyHolder& holder, float* field) {
  return holder.get_float("time_to_hint_remove", default_time_to_hint_remove,
                          halvo::properties::make_property_value_updater<float>(
                              [field](float value) { *field = value; }));
}

}  // namespace

// The holder must be built before the time and the picture settings that read from it, so it stays
// declared above them.
BaloonHint::BaloonHint(halvo::mobrin_game::logic::BaseGameSession* session,
                       const std::string& property_path)
    : session_(session),
      holder_(property_path, halvo::mobrin::common_property_manager_id),
      time_to_hint_remove_(read_time_to_hint_remove(holder_, &time_to_hint_remove_)),
      picture_(holder_) {}

BaloonHint::~BaloonHint() = default;

void BaloonHint::update(float seconds) {
  if (!show_.count_down(seconds) && show_requested_) {
    // Cleared before the picture is checked: a request that finds no picture is dropped, not
    // retried at the next update.
    show_requested_ = false;
    const auto* resources = session_ != nullptr ? session_->game_resources().get() : nullptr;
    if (const auto& picture = picture_.picture(resources))
      show_.start(session_, picture, picture_.position(), time_to_hint_remove_);
  }
  show_.run_fades(seconds);
}

void BaloonHint::request_show() { show_requested_ = true; }

void BaloonHint::hide_soon() { show_.shorten(hide_soon_seconds); }

}  // namespace halvo::orlen_vale
