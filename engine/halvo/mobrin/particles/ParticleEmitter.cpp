/*
 * Simulates and draws the particles of one emitter. update turns elapsed time into steps; step
 * ages the emitter, moves the live particles, drops the expired ones and calls emit for new ones,
 * and draw paints what is left. The live particles fill the first count_ slots of a fixed array in
 * no lasting order. age_ decides whether anything is emitted: negative constants mean stopped or
 * endless, other values are seconds since the start. The random functions share one seed among
 * emitters, so the order of draws affects the effects that follow.
 */
#include "halvo/mobrin/particles/ParticleEmitter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/MersenneTwister.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"

namespace halvo::mobrin {

namespace {

// Main thread only, as every emitter.
uint32_t g_seed = 0;
bool g_seeded = false;

constexpr float kHalfPi = 1.5707964f;
// The float nearest 1/65535.
constexpr float kInv65535 = 1.0f / 65535.0f;

uint32_t next_seed() {
  g_seed = g_seed * 214013u + 2531011u;
  return g_seed;
}

// Drawn positions are truncated to int: far outside the screen (or not a
// number) a particle is skipped instead.
bool drawable_coordinate(float v) { return std::fabs(v) < 1.0e9f; }

}  // namespace

void random_seed(uint32_t value) {
  g_seed = value != 0 ? value : Kovra::GlobalMersenneTwister().Next();
  g_seeded = true;
}

// The upper 16 bits are used since the low bits of such a generator repeat after short cycles. b
// may lie below a: the result then runs from a down to b, which shrinking or fading particles rely
// on.
float random_float(float a, float b) {
  const uint32_t draw = next_seed() >> 16;
  // In extended precision, rounded to float once at the end.
  const long double low = a;
  const long double value = low + static_cast<long double>(draw) *
                                      static_cast<long double>(kInv65535) *
                                      (static_cast<long double>(b) - low);
  // k lies a hair below 1/65535, so the result stays within [a, b].
  return static_cast<float>(value);
}

// The span is computed unsigned so that a wide range cannot overflow. With a = -2 and b = 3 it is
// 6, the remainder is 0 to 5 and the result -2 to 3.
int random_int(int a, int b) {
  const uint32_t seed = next_seed();
  const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
  const uint32_t mixed = (seed >> 15) ^ seed;
  // The full int range leaves nothing to reduce.
  return static_cast<int>(static_cast<uint32_t>(a) + (span != 0 ? mixed % span : mixed));
}

namespace detail {
void forget_random_seed_for_tests() { g_seeded = false; }
}  // namespace detail

ParticleVector ParticleVector::normalized() const {
  const float v = dot(*this);
  // The shifted bit pattern is a rough 1/sqrt(v), which the line after it refines. The length
  // comes out close to 1, not exactly 1.
  float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(v) >> 1));
  y = y * (1.5f - 0.4999f * v * y * y);
  return *this * y;
}

float ParticleVector::angle() const { return std::atan2(y, x); }

float ParticleVector::angle(const ParticleVector& other) const {
  const float cosine = normalized().dot(other.normalized());
  // The approximate lengths can push the cosine slightly past 1, where acos would give NaN.
  return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

ParticleVector ParticleVector::rotated(float radians) const {
  const float c = std::cos(radians), s = std::sin(radians);
  return {x * c - y * s, x * s + y * c};
}

void ParticleBounds::extend(float x, float y) {
  if (empty) {
    min_x = max_x = x;
    min_y = max_y = y;
    empty = false;
    return;
  }
  min_x = std::min(min_x, x);
  max_x = std::max(max_x, x);
  min_y = std::min(min_y, y);
  max_y = std::max(max_y, y);
}

bool ParticleBounds::contains(float x, float y) const {
  return min_x <= x && x < max_x && min_y <= y && y < max_y;
}

// Twice the distance of the centres is compared with the sum of the widths, which saves halving.
// Boxes that just touch do not count: 0..10 and 10..20 give 20 < 20.
bool ParticleBounds::intersects(const ParticleBounds& other) const {
  return std::fabs((min_x + max_x) - (other.min_x + other.max_x)) <
             (max_x - min_x) + (other.max_x - other.min_x) &&
         std::fabs((min_y + max_y) - (other.min_y + other.max_y)) <
             (max_y - min_y) + (other.max_y - other.min_y);
}

ParticleEmitter::ParticleEmitter(const ParticleDescription& description,
                                 const Kovra::SharedImageHandle& image, float fps)
    : description_(description), image_(image) {
  // A step that is not positive would never drain the accumulator.
  if (std::isfinite(fps) && fps > 0.0f) step_length_ = 1.0f / fps;
  if (!g_seeded) random_seed(0);
}

ParticleEmitter::ParticleEmitter(const std::string& path, const Kovra::SharedImageHandle& image,
                                 float fps)
    : ParticleEmitter(load_particle_description(path), image, fps) {}

// With 10 steps a second, update(0.35) runs one step of 0.1 and then takes three steps' worth off
// the accumulator, leaving about 0.05 for the next call.
void ParticleEmitter::update(float seconds) {
  if (!(seconds >= 0.0f) || !std::isfinite(seconds)) return;
  if (step_length_ == 0.0f) {
    step(seconds);
    return;
  }
  accumulator_ += seconds;
  if (!(accumulator_ >= step_length_)) return;
  step(step_length_);
  // Whole steps beyond the first are dropped. They are taken off one at a
  // time, as plain sums would; a long pause is cut at once instead, so that
  // it cannot keep the loop turning.
  for (int i = 0; i < 64 && accumulator_ >= step_length_; ++i) accumulator_ -= step_length_;
  if (accumulator_ >= step_length_)
    accumulator_ = std::isfinite(accumulator_) ? std::fmod(accumulator_, step_length_) : 0.0f;
}

void ParticleEmitter::step(float dt) {
  if (!(dt >= 0.0f) || !std::isfinite(dt)) return;
  if (age_ >= 0.0f) {
    age_ += dt;
    if (description_.lifetime <= age_) age_ = kStopped;
  }
  if (track_bounds_) bounds_.clear();

  const ParticleVector centre{cur_x_, cur_y_};
  for (int i = 0; i < count_;) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.lifetime <= p.age) {
      // The last particle takes the slot and is stepped next.
      --count_;
      p = particles_[count_];
      continue;
    }
    const ParticleVector n = (ParticleVector{p.x, p.y} - centre).normalized();
    const ParticleVector accel =
        n * p.radial_accel + ParticleVector{-n.y, n.x} * p.tangential_accel;
    p.vx += accel.x * dt;
    p.vy += accel.y * dt;
    p.vy += p.gravity * dt;
    // Velocity is a distance per step and is not multiplied by dt, unlike the accelerations, so
    // the step rate also sets how fast particles travel.
    p.x += p.vx;
    p.y += p.vy;
    p.spin += p.spin_delta * dt;
    p.size += p.size_delta * dt;
    p.color += p.color_delta.scaled(dt);
    if (track_bounds_) bounds_.extend(p.x, p.y);
    ++i;
  }

  if (age_ != kStopped) {
    // The fraction is carried over: 30 particles a second at dt 0.25 need 7.5, so 7 are emitted
    // now and 8 in the next step.
    const float needed = static_cast<float>(description_.emission_rate) * dt + residue_;
    const float whole = std::trunc(needed);
    residue_ = std::isfinite(needed) ? needed - whole : 0.0f;
    // Whole particles that do not fit are not carried over.
    int count = 0;
    if (whole >= static_cast<float>(kMaxParticles))
      count = kMaxParticles;
    else if (whole > 0.0f)
      count = static_cast<int>(whole);
    emit(count);
  }
  // Done after emitting, since emit spreads particles between the two positions; if the emitter
  // then stands still, the next ones start around one point.
  prev_x_ = cur_x_;
  prev_y_ = cur_y_;
}

void ParticleEmitter::emit(int count) {
  const ParticleDescription& d = description_;
  for (int k = 0; k < count && count_ < kMaxParticles; ++k) {
    Particle& p = particles_[count_];
    // The draws are taken in a fixed order, so one seed gives one effect.
    p.age = 0.0f;
    p.lifetime = random_float(d.particle_life_min, d.particle_life_max);

    // One draw serves both axes, so the particle lies on the straight line between the positions
    // before the scatter below moves it.
    const float along = random_float(0.0f, 1.0f);
    p.x = prev_x_ + (cur_x_ - prev_x_) * along;
    p.y = prev_y_ + (cur_y_ - prev_y_) * along;
    p.x += random_float(-2.0f, 2.0f);
    p.y += random_float(-2.0f, 2.0f);

    // Screen y grows downwards, so the quarter turn taken off makes direction 0 point up. Half the
    // spread is taken off next to centre the cone on the direction.
    float angle = d.direction - kHalfPi + random_float(0.0f, d.spread);
    angle -= d.spread / 2.0f;
    // The vector points back along the movement and the added quarter turn cancels the one above,
    // so direction 0 trails behind the emitter.
    if (d.relative != 0)
      angle += ParticleVector{prev_x_ - cur_x_, prev_y_ - cur_y_}.angle() + kHalfPi;
    const float speed = random_float(d.speed_min, d.speed_max);
    p.vx = std::cos(angle) * speed;
    p.vy = std::sin(angle) * speed;

    p.gravity = random_float(d.gravity_min, d.gravity_max);
    p.radial_accel = random_float(d.radial_accel_min, d.radial_accel_max);
    p.tangential_accel = random_float(d.tangential_accel_min, d.tangential_accel_max);

    // The variation sets how far towards the end value a particle may be born: start 1, end 3 and
    // variation 0.5 give 1 to 2. The delta then brings it to the end value as its life runs out. A
    // lifetime of 0 makes the delta infinite or NaN, but step removes such a particle before
    // applying it.
    p.size =
        random_float(d.size_start, d.size_start + (d.size_end - d.size_start) * d.size_variation);
    p.size_delta = (d.size_end - p.size) / p.lifetime;
    p.spin =
        random_float(d.spin_start, d.spin_start + (d.spin_end - d.spin_start) * d.spin_variation);
    p.spin_delta = (d.spin_end - p.spin) / p.lifetime;

    const auto channel = [&](float birth, float death, float variation, float* value,
                             float* change) {
      *value = random_float(birth, birth + (death - birth) * variation);
      *change = (death - *value) / p.lifetime;
    };
    const ParticleColor& b = d.color_start;
    const ParticleColor& e = d.color_end;
    channel(b.red, e.red, d.color_variation, &p.color.red, &p.color_delta.red);
    channel(b.green, e.green, d.color_variation, &p.color.green, &p.color_delta.green);
    channel(b.blue, e.blue, d.color_variation, &p.color.blue, &p.color_delta.blue);
    channel(b.alpha, e.alpha, d.alpha_variation, &p.color.alpha, &p.color_delta.alpha);

    if (track_bounds_) bounds_.extend(p.x, p.y);
    ++count_;
  }
}

void ParticleEmitter::set_position(float x, float y, bool carry_particles) {
  if (carry_particles) {
    const float dx = x - cur_x_, dy = y - cur_y_;
    for (int i = 0; i < count_; ++i) {
      particles_[i].x += dx;
      particles_[i].y += dy;
    }
    prev_x_ += dx;
    prev_y_ += dy;
  } else if (age_ == kStopped) {
    prev_x_ = x;
    prev_y_ = y;
  } else {
    prev_x_ = cur_x_;
    prev_y_ = cur_y_;
  }
  cur_x_ = x;
  cur_y_ = y;
}

void ParticleEmitter::start() {
  age_ = description_.lifetime == kEndless ? kEndless : 0.0f;
  accumulator_ = 0.0f;
}

void ParticleEmitter::halt(bool clear_particles) {
  age_ = kStopped;
  if (clear_particles) {
    count_ = 0;
    bounds_.clear();
  }
}

// halt comes first so that set_position sees a stopped emitter and moves the previous position
// too; otherwise new particles would be strewn from the old place to the new one. Particles still
// alive stay where they are.
void ParticleEmitter::start_at(float x, float y) {
  halt(false);
  set_position(x, y, false);
  start();
}

void ParticleEmitter::draw(Kovra::Graphics& graphics) {
  Kovra::Image* image = image_.GetMemoryImage();
  if (image == nullptr || count_ == 0) return;

  const int saved_mode = graphics.GetDrawMode();
  if (additive_ && saved_mode == 0)
    graphics.SetDrawMode(1);
  else if (!additive_ && saved_mode == 1)
    graphics.SetDrawMode(0);
  const bool saved_colorize = graphics.GetColorizeImages();
  const Kovra::Color saved_color = graphics.GetColor();
  graphics.SetColorizeImages(true);

  const bool through_3d = Kovra::gImageHost != nullptr && Kovra::gImageHost->Is3DActive();
  // Centred on both axes, so that images that are not square sit on the
  // particle too.
  const float half_width = static_cast<float>(image->GetWidth()) * 0.5f;
  const float half_height = static_cast<float>(image->GetHeight()) * 0.5f;
  for (int i = 0; i < count_; ++i) {
    const Particle& p = particles_[i];
    const float x = p.x + offset_x_;
    const float y = p.y + offset_y_;
    // The angle is the current spin times the age, not a running sum, so a changing spin also
    // alters the turn already made.
    const float rotation = p.spin * p.age;
    if (!std::isfinite(rotation)) continue;
    graphics.SetColor(Kovra::Color(p.color.to_argb()));
    if (through_3d) {
      if (!drawable_coordinate(x) || !drawable_coordinate(y) || !std::isfinite(p.size)) continue;
      Kovra::Transform2D transform;
      transform.RotateRad(rotation);
      transform.Scale(p.size, p.size);
      graphics.DrawImageTransformF(image, transform, x, y);
    } else {
      // Without 3D the image is drawn at its own size, and p.size has no effect.
      const float left = x - half_width;
      const float top = y - half_height;
      if (!drawable_coordinate(left) || !drawable_coordinate(top)) continue;
      graphics.DrawImageRotated(image, static_cast<int>(left), static_cast<int>(top), rotation,
                                static_cast<int>(half_width), static_cast<int>(half_height));
    }
  }

  graphics.SetColor(saved_color);
  graphics.SetColorizeImages(saved_colorize);
  graphics.SetDrawMode(saved_mode);
}

}  // namespace halvo::mobrin
