#pragma once
// A 2D particle emitter: up to 500 particles simulated in screen space from a
// particle description, each drawn as one image, tinted and rotated (and,
// with 3D acceleration, scaled). Main thread only; nothing is allocated
// while simulating or drawing.
#include <cstdint>
#include <string>

#include "framework/graphics/SharedImage.h"
#include "halvo/mobrin/particles/ParticleDescription.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin {

// The particles' random generator: one process-wide 32-bit seed advanced by
// seed * 214013 + 2531011, shared by every emitter.
// Sets the seed; 0 takes one from the framework's random generator (so a
// played-back demo repeats the effects). Any call counts as seeded, so the
// first emitter keeps a seed set before it.
void random_seed(uint32_t value);
// a + (seed >> 16) * k * (b - a), k the float nearest 1/65535; within [a, b].
float random_float(float a, float b);
// a + ((seed >> 15) ^ seed) mod (b - a + 1), unsigned.
int random_int(int a, int b);

struct ParticleVector {
  float x = 0.0f;
  float y = 0.0f;

  ParticleVector operator-(const ParticleVector& o) const { return {x - o.x, y - o.y}; }
  ParticleVector operator+(const ParticleVector& o) const { return {x + o.x, y + o.y}; }
  ParticleVector operator*(float s) const { return {x * s, y * s}; }
  ParticleVector& operator+=(const ParticleVector& o) {
    x += o.x, y += o.y;
    return *this;
  }
  ParticleVector& operator*=(float s) {
    x *= s, y *= s;
    return *this;
  }
  float dot(const ParticleVector& o) const { return x * o.x + y * o.y; }
  // Scaled by the fast inverse square root of its squared length (one
  // Newton step); the zero vector stays zero.
  ParticleVector normalized() const;
  // atan2(y, x).
  float angle() const;
  // The angle between the two directions (arccosine of the normalised dot).
  float angle(const ParticleVector& other) const;
  ParticleVector rotated(float radians) const;
};

// The box of the particle positions.
struct ParticleBounds {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  bool empty = true;

  void clear() { empty = true; }
  void extend(float x, float y);
  // min <= coordinate < max on both axes.
  bool contains(float x, float y) const;
  bool intersects(const ParticleBounds& other) const;
};

class ParticleEmitter {
 public:
  static constexpr int kMaxParticles = 500;
  // Emitter ages below 0.
  static constexpr float kStopped = -2.0f;
  static constexpr float kEndless = -1.0f;

  struct Particle {
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;  // added to the position once per step
    float gravity = 0.0f;
    float radial_accel = 0.0f;
    float tangential_accel = 0.0f;
    float spin = 0.0f;
    float spin_delta = 0.0f;  // per second
    float size = 0.0f;
    float size_delta = 0.0f;  // per second
    ParticleColor color;
    ParticleColor color_delta;  // per second
    float age = 0.0f;
    float lifetime = 0.0f;
  };

  // Stopped, no particles. fps 0 (or one that is not a positive finite
  // number) makes the emitter unstepped: each update is one step. The image
  // is held by its handle for the emitter's life. Seeds the random generator
  // when nothing has seeded it yet.
  ParticleEmitter(const ParticleDescription& description, const Kovra::SharedImageHandle& image,
                  float fps);
  // Reads the description from a file as load_particle_description does.
  ParticleEmitter(const std::string& path, const Kovra::SharedImageHandle& image, float fps);
  // The whole state, particles included; the copy holds the image too.
  ParticleEmitter(const ParticleEmitter& other) = default;
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;

  // Fixed steps of 1/fps, at most one per call (surplus whole steps are
  // dropped); unstepped, one step of the given length. Negative or
  // non-finite times are ignored, as by step.
  void update(float seconds);
  void step(float dt);

  // With carry_particles the live particles and the previous position move
  // along; without, the next step spreads new particles along the way from
  // the old position (from the new one when the emitter is stopped).
  void set_position(float x, float y, bool carry_particles);
  void start();
  void halt(bool clear_particles);
  void start_at(float x, float y);
  void set_offset(float x, float y) { offset_x_ = x, offset_y_ = y; }

  void set_additive(bool additive) { additive_ = additive; }
  bool additive() const { return additive_; }
  void set_track_bounds(bool track) { track_bounds_ = track; }
  const ParticleBounds& bounds() const { return bounds_; }

  float age() const { return age_; }
  int particle_count() const { return count_; }
  // A live particle, 0 <= index < particle_count().
  const Particle& particle(int index) const { return particles_[index]; }
  const ParticleDescription& description() const { return description_; }
  // Stopped and without live particles.
  bool is_spent() const { return age_ == kStopped && count_ == 0; }

  void draw(Kovra::Graphics& graphics);

 private:
  void emit(int count);

  ParticleDescription description_;
  Kovra::SharedImageHandle image_;
  bool additive_ = false;
  float step_length_ = 0.0f;
  float accumulator_ = 0.0f;
  float age_ = kStopped;
  float residue_ = 0.0f;
  float prev_x_ = 0.0f, prev_y_ = 0.0f;
  float cur_x_ = 0.0f, cur_y_ = 0.0f;
  float offset_x_ = 0.0f, offset_y_ = 0.0f;
  int count_ = 0;
  ParticleBounds bounds_;
  bool track_bounds_ = false;
  Particle particles_[kMaxParticles];
};

namespace detail {
// Tests: forgets that the generator was seeded, so that the next emitter
// seeds it again.
void forget_random_seed_for_tests();
}  // namespace detail

}  // namespace halvo::mobrin
