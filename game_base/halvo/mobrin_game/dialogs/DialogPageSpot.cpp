#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

#include "halvo/mobrin_game/dialogs/DialogResources.h"

namespace halvo::mobrin_game::gui {

DialogResources::~DialogResources() = default;
DialogPageActionDispatcher::~DialogPageActionDispatcher() = default;

DialogPageSpot::DialogPageSpot() = default;
DialogPageSpot::~DialogPageSpot() = default;

void DialogPageSpot::update(float seconds) {
  if (!fade_) return;
  fade_->remaining -= seconds;
  if (fade_->remaining <= 0.0f) {
    alpha_ = fade_->to;
    fade_.reset();
    return;
  }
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

}  // namespace halvo::mobrin_game::gui
