/*
 * Leaves a trail by adding a new emitter at the target's centre on each update and letting a
 * shared pool step and draw them all. emitting_ starts true and is only ever cleared, which splits
 * the trail's life in two: first it emits, then it just steps what is left. The target is held
 * weakly, so the trail does not prolong the picture's life.
 */
#include "halvo/orlen_vale/renderables/TakeItemParticlesRenderable.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "framework/display/DDImage.h"
#include "framework/graphics/SharedImage.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/renderables/RenderableSteps.h"

namespace halvo::orlen_vale {

namespace {
// One level below or above, held within int32_t.
int32_t next_level(int32_t level, int32_t by) {
  // Only the exact ends are checked, so `by` must be -1, 0 or 1: level 5 by -1 gives 4, and the
  // lowest level stays as it is.
  if (by < 0 && level == std::numeric_limits<int32_t>::min()) return level;
  if (by > 0 && level == std::numeric_limits<int32_t>::max()) return level;
  return level + by;
}
}  // namespace

TakeItemParticlesRenderable::TakeItemParticlesRenderable(
    const std::shared_ptr<halvo::mobrin_game::GameResources>& resources,
    std::weak_ptr<halvo::mobrin_game::ImageRenderable> target, int32_t layer_mode)
    : target_(std::move(target)),
      layer_mode_(layer_mode),
      pool_(one_step_per_pool_step),
      description_(halvo::mobrin::load_particle_description(psi_folder() + "/take_item.psi")) {
  if (resources) image_ = resources->image("particles/sick_star_2");
  if (!image_) {
    // update() returns at once for a removed trail, so no emitter is started without an image.
    remove();
    return;
  }
  if (const auto live = target_.lock()) live->update(0.0f);
}

TakeItemParticlesRenderable::~TakeItemParticlesRenderable() = default;

void TakeItemParticlesRenderable::update(float seconds) {
  if (is_removed()) return;
  const std::shared_ptr<halvo::mobrin_game::ImageRenderable> target = target_.lock();
  if (!target || target->is_removed()) emitting_ = false;
  // A target that is removed but still alive goes on giving the trail its depth.
  if (target) {
    if (layer_mode_ == below_target) set_deep_level(next_level(target->deep_level(), -1));
    if (layer_mode_ == above_target) set_deep_level(next_level(target->deep_level(), 1));
  }
  if (emitting_) {
    // The handle only borrows the image, which this trail keeps.
    Kovra::SharedImageHandle handle;
    handle = image_.get();
    // emitting_ is still true here only if the target was locked above, so the pointer is not
    // null.
    const auto centre = target->center();
    // A full pool drops the request.
    pool_.add_emitter(handle, description_, centre.x, centre.y);
  }
  pool_.update(seconds);
  if (!emitting_ && !pool_.is_busy()) remove();
}

void TakeItemParticlesRenderable::draw(Kovra::Graphics& g) { pool_.draw(g); }

}  // namespace halvo::orlen_vale
