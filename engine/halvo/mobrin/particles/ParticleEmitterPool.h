#pragma once
// A pool of up to 100 particle emitters, stepped together in fixed steps of
// 0.01 s whatever the frame time; spent emitters are deleted. Main thread
// only.
#include <array>
#include <memory>

#include "halvo/mobrin/particles/ParticleEmitter.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin {

class ParticleEmitterPool {
 public:
  static constexpr int kMaxEmitters = 100;
  // The single-precision 0.01.
  static constexpr float kStep = 0.01f;

  // fps is handed to every new emitter; 0 makes each pool step one emitter
  // step.
  explicit ParticleEmitterPool(float fps);
  ~ParticleEmitterPool();
  ParticleEmitterPool(const ParticleEmitterPool&) = delete;
  ParticleEmitterPool& operator=(const ParticleEmitterPool&) = delete;

  // A new emitter started at (x, y), drawing the image; additive unless bit
  // 17 of the description's blend word is set. Null when the pool is full.
  // The pointer is the pool's: it dies when the emitter is spent or removed,
  // so a holder checks it with contains() before each use.
  ParticleEmitter* add_emitter(const Kovra::SharedImageHandle& image,
                               const ParticleDescription& description, float x, float y);
  // Adds the time (negative or non-finite times are ignored), at most 1 s
  // of it, and runs one step for each whole 0.01 s.
  void update(float seconds);
  void draw(Kovra::Graphics& graphics);

  bool is_busy() const { return count_ > 0; }
  bool contains(const ParticleEmitter* emitter) const;
  int emitter_count() const { return count_; }
  // 0 <= index < emitter_count().
  ParticleEmitter* emitter(int index) const { return emitters_[index].get(); }
  void set_offset(float x, float y);
  // An emitter not in the pool changes nothing.
  void remove_emitter(const ParticleEmitter* emitter);
  void remove_all();
  // The same as remove_all: the pool is empty afterwards.
  void clear();

 private:
  // Deletes the emitter in the slot; the last one takes its place.
  void remove_at(int index);

  float accumulated_ = 0.0f;
  float fps_;
  int count_ = 0;
  float offset_x_ = 0.0f;
  float offset_y_ = 0.0f;
  std::array<std::unique_ptr<ParticleEmitter>, kMaxEmitters> emitters_;
};

}  // namespace halvo::mobrin
