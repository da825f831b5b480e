#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

#include <algorithm>
#include <utility>

namespace halvo::orlen_vale {

namespace {
// Within 0..1; no number counts as 0.
float unit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }
}  // namespace

AlphaFaderImageRenderable::AlphaFaderImageRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                                     int32_t deep_level, float start_alpha,
                                                     float end_alpha, float duration)
    : ImageRenderable(std::move(image), deep_level),
      start_alpha_(unit(start_alpha)),
      end_alpha_(unit(end_alpha)),
      duration_(duration),
      remaining_(duration) {
  set_alpha(start_alpha_);
}

AlphaFaderImageRenderable::~AlphaFaderImageRenderable() = default;

void AlphaFaderImageRenderable::update(float seconds) {
  // The layers may still step a removed fader before they drop it: it has
  // ended already.
  if (is_removed()) return;
  remaining_ -= seconds;
  // Written so that a duration or step that is no number ends the fade
  // rather than fading to no number for ever.
  if (!(remaining_ > 0.0f) || !(duration_ > 0.0f)) {
    set_alpha(end_alpha_);
    if (on_finished_) {
      const auto finished = std::move(on_finished_);
      on_finished_ = nullptr;
      finished();
    }
    remove();
    return;
  }
  set_alpha(start_alpha_ + (end_alpha_ - start_alpha_) * (1.0f - remaining_ / duration_));
}

}  // namespace halvo::orlen_vale
