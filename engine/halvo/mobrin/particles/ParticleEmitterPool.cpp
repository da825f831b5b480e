/*
 * Owns a set of running emitters and advances them together in fixed steps of kStep, deleting each
 * one that has stopped and has no particles left. The emitters fill the first count_ slots without
 * gaps. The pointer add_emitter returns stays owned by the pool and is valid until the emitter is
 * removed, which update may do; contains tells whether it is still held.
 */
#include "halvo/mobrin/particles/ParticleEmitterPool.h"

#include <cmath>
#include <utility>

namespace halvo::mobrin {

ParticleEmitterPool::ParticleEmitterPool(float fps) : fps_(fps) {}

ParticleEmitterPool::~ParticleEmitterPool() = default;

ParticleEmitter* ParticleEmitterPool::add_emitter(const Kovra::SharedImageHandle& image,
                                                  const ParticleDescription& description, float x,
                                                  float y) {
  if (count_ >= kMaxEmitters) return nullptr;
  auto emitter = std::make_unique<ParticleEmitter>(description, image, fps_);
  emitter->set_additive(!description.normal_blending());
  emitter->start_at(x, y);
  emitter->set_offset(offset_x_, offset_y_);
  emitters_[count_] = std::move(emitter);
  return emitters_[count_++].get();
}

void ParticleEmitterPool::update(float seconds) {
  if (!(seconds >= 0.0f) || !std::isfinite(seconds)) return;
  accumulated_ += seconds;
  // Caps the backlog at one second, so that a long pause cannot cause a long run of steps.
  if (accumulated_ > 1.0f) accumulated_ = 1.0f;
  while (accumulated_ >= kStep) {
    accumulated_ -= kStep;
    for (int i = 0; i < count_;) {
      ParticleEmitter& emitter = *emitters_[i];
      emitter.update(kStep);
      if (emitter.is_spent()) {
        // The emitter moved into the slot is updated in this same pass.
        remove_at(i);
        continue;
      }
      ++i;
    }
  }
}

void ParticleEmitterPool::draw(Kovra::Graphics& graphics) {
  for (int i = 0; i < count_; ++i) emitters_[i]->draw(graphics);
}

bool ParticleEmitterPool::contains(const ParticleEmitter* emitter) const {
  if (emitter == nullptr) return false;
  for (int i = 0; i < count_; ++i)
    if (emitters_[i].get() == emitter) return true;
  return false;
}

void ParticleEmitterPool::set_offset(float x, float y) {
  offset_x_ = x;
  offset_y_ = y;
  for (int i = 0; i < count_; ++i) emitters_[i]->set_offset(x, y);
}

void ParticleEmitterPool::remove_emitter(const ParticleEmitter* emitter) {
  for (int i = 0; i < count_; ++i) {
    if (emitters_[i].get() == emitter) {
      remove_at(i);
      return;
    }
  }
}

void ParticleEmitterPool::remove_all() {
  for (int i = 0; i < count_; ++i) emitters_[i].reset();
  count_ = 0;
}

void ParticleEmitterPool::clear() { remove_all(); }

// The last emitter fills the gap, so removal also changes the drawing order: removing slot 1 of 4
// moves slot 3 there. Pointers to the moved emitter stay valid, as just its unique_ptr changes
// place.
void ParticleEmitterPool::remove_at(int index) {
  emitters_[index].reset();
  --count_;
  if (index != count_) emitters_[index] = std::move(emitters_[count_]);
}

}  // namespace halvo::mobrin
