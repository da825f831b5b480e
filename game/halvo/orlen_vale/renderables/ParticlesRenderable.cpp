/*
 * Steps and draws a particle pool whose one emitter can be tied to another renderable. attach()
 * and update() work out the followed place and hand it to set_position(), which keeps position_
 * and the emitter in step. update() then advances the pool and removes the renderable when the
 * pool is idle. The target is held weakly, so once it is destroyed the particles go on from their
 * last place.
 */
#include "halvo/orlen_vale/renderables/ParticlesRenderable.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/particles/ParticleEmitter.h"
#include "halvo/orlen_vale/renderables/RenderableSteps.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace halvo::orlen_vale {

ParticlesRenderable::ParticlesRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                         const halvo::mobrin::ParticleDescription& description,
                                         int32_t deep_level)
    : image_(std::move(image)), pool_(one_step_per_pool_step) {
  set_deep_level(deep_level);
  // The handle only borrows the image, which this renderable keeps.
  Kovra::SharedImageHandle handle;
  handle = image_.get();
  emitter_ = pool_.add_emitter(handle, description, 0.0f, 0.0f);
}

ParticlesRenderable::~ParticlesRenderable() = default;

void ParticlesRenderable::attach(std::weak_ptr<SceneObjectRenderableInterface> target,
                                 const halvo::math::Vector2<int>& offset) {
  target_ = std::move(target);
  offset_ = offset;
  if (const auto live = target_.lock()) {
    const auto at = live->position();
    set_position({saturated_sum(at.x, offset_.x), saturated_sum(at.y, offset_.y)});
  }
}

void ParticlesRenderable::set_position(const halvo::math::Point2<int>& position) {
  position_ = position;
  // The pool may have dropped the emitter by now; position_ is stored all the same.
  if (pool_.contains(emitter_)) {
    emitter_->set_position(static_cast<float>(position.x), static_cast<float>(position.y), false);
  }
}

void ParticlesRenderable::update(float seconds) {
  // A removed target is on its way out: its last place and depth stand.
  if (const auto target = target_.lock(); target && !target->is_removed()) {
    const auto at = target->position();
    // Done before the pool steps, so the step uses this update's place: target (100, 50) with
    // offset (5, -10) gives (105, 40).
    set_position({saturated_sum(at.x, offset_.x), saturated_sum(at.y, offset_.y)});
    set_deep_level(saturated_sum(target->deep_level(), 1));
  }
  pool_.update(seconds);
  if (!pool_.is_busy()) remove();
}

void ParticlesRenderable::draw(Kovra::Graphics& g) {
  // A removed target that is still alive can still hide the particles; a destroyed one cannot.
  if (const auto target = target_.lock()) {
    if (!target->is_visible() || !target->is_ready()) return;
  }
  pool_.draw(g);
}

}  // namespace halvo::orlen_vale
