#include "halvo/mobrin_game/controllers/ImageRenderableTween.h"

#include <utility>

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::mobrin_game {

ImageRenderableTween::ImageRenderableTween(std::weak_ptr<ImageRenderable> target, float duration)
    : target_(std::move(target)), duration_(duration), remaining_(duration) {}

ImageRenderableTween::~ImageRenderableTween() = default;

void ImageRenderableTween::done() {
  // Taken out first: the callback may replace it, and runs only once.
  const std::function<void()> on_done = std::move(on_done_);
  on_done_ = nullptr;
  if (on_done) on_done();
  finish();
}

void ImageRenderableTween::update(float seconds) {
  const std::shared_ptr<ImageRenderable> target = target_.lock();
  if (!target || target->is_removed()) {
    done();
    return;
  }
  remaining_ -= seconds;
  // Not above 0 ends the tween, so a zero duration is never divided by.
  if (!(remaining_ > 0.0f)) {
    apply_end(*target);
    done();
    return;
  }
  apply(*target, 1.0f - remaining_ / duration_);
}

}  // namespace halvo::mobrin_game
