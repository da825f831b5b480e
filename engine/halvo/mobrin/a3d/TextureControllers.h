#pragma once
// The controllers a material keeps for its texture: one picks the texture
// image over time from a texture animation (a flip-book sequence or keyed
// switches); two build the texture matrix from an animated offset, scale and
// rotation (blended between keys, or held from key to key).
//
// Each drives only a Material: applied to any other target it does nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halvo/g/Controller.h"
#include "halvo/g/Interpolators.h"
#include "halvo/g/Keys.h"
#include "halvo/mobrin/a3d/Matrix.h"

namespace halvo::mobrin::a3d {

// A texture index as a function of time.
class TextureAnimation : public io::Object {
 public:
  TextureAnimation() = default;
  TextureAnimation(const TextureAnimation&) = default;
  TextureAnimation& operator=(const TextureAnimation&) = default;
  ~TextureAnimation() override;

  // The base has no data of its own.
  void write(io::OStream& out) const override;
  void read(io::IStream& in) override;

  // Never negative, and never beyond the animation's own count.
  virtual int32_t texture_index_at(float t) const = 0;
  virtual float animation_start_time() const = 0;
  virtual float animation_end_time() const = 0;
};

// Frames of equal length from a start time.
class TextureSequence : public TextureAnimation {
 public:
  TextureSequence() = default;
  TextureSequence(const TextureSequence&) = default;
  TextureSequence& operator=(const TextureSequence&) = default;
  ~TextureSequence() override;

  // int32 version (0, not looked at), frame duration, start, frame count.
  void write(io::OStream& out) const override;
  void read(io::IStream& in) override;

  // The frame at t, held at the first before the start and at the last
  // after the end; 0 with fewer than two frames.
  int32_t texture_index_at(float t) const override;
  float animation_start_time() const override { return sequence_start_; }
  // frame count x frame duration + start.
  float animation_end_time() const override;

  int32_t frame_count() const { return frame_count_; }
  void set_frame_count(int32_t value) { frame_count_ = value; }
  float frame_duration() const { return frame_duration_; }
  void set_frame_duration(float value) { frame_duration_ = value; }
  float sequence_start() const { return sequence_start_; }
  void set_sequence_start(float value) { sequence_start_ = value; }
  // Frames per second: the inverse of the frame duration.
  float fps() const { return 1.0f / frame_duration_; }
  void set_fps(float fps) { frame_duration_ = 1.0f / fps; }

 private:
  int32_t frame_count_ = 0;
  float frame_duration_ = 0.033f;
  float sequence_start_ = 0.0f;
};

// A texture index held from key to key.
class TextureSwitcher : public TextureAnimation {
 public:
  using Keys = g::DiscreteInterpolator<g::DiscreteKey<int>>;

  TextureSwitcher() = default;
  TextureSwitcher(const TextureSwitcher&) = default;
  TextureSwitcher& operator=(const TextureSwitcher&) = default;
  ~TextureSwitcher() override;

  // A version byte (0, not looked at), the end time, the texture names, the
  // keys (inline) and the texture count.
  void write(io::OStream& out) const override;
  void read(io::IStream& in) override;

  // The key's index at t, clamped to [0, texture count - 1]; 0 without keys
  // or textures.
  int32_t texture_index_at(float t) const override;
  float animation_start_time() const override { return 0.0f; }
  float animation_end_time() const override { return switcher_end_; }

  // Adds a key (a time already keyed keeps its first index); the keys' range
  // runs from the first key to this one.
  void add_key(float time, int32_t index);
  // No keys, no textures, range 0 to 0.
  void clear();

  const Keys& switch_keys() const { return switch_keys_; }
  int32_t texture_count() const { return texture_count_; }
  void set_texture_count(int32_t value) { texture_count_ = value; }
  float switcher_end() const { return switcher_end_; }
  void set_switcher_end(float value) { switcher_end_ = value; }
  // Kept and copied with the switcher; the runtime does not read them.
  const std::vector<std::string>& texture_names() const { return texture_names_; }
  void set_texture_names(std::vector<std::string> names) { texture_names_ = std::move(names); }

 private:
  std::vector<std::string> texture_names_;
  int32_t texture_count_ = 0;
  Keys switch_keys_;
  float switcher_end_ = 1e12f;
};

// Sets its material's texture index from a texture animation.
class TextureAnimationController : public g::Controller {
 public:
  TextureAnimationController() = default;
  // Shares the source's texture animation.
  TextureAnimationController(const TextureAnimationController&) = default;
  TextureAnimationController& operator=(const TextureAnimationController&) = delete;
  ~TextureAnimationController() override;

  // The controller record, then the animation as a shared pointer (one
  // animation shared by several controllers is written once).
  void write(io::OStream& out) const override;
  // The same; then the animation's own range becomes the controller's.
  void read(io::IStream& in) override;
  // Nothing while disabled, without an animation, or for a target that is
  // not a Material.
  void apply(float t) override;

  const std::shared_ptr<TextureAnimation>& animation() const { return animation_; }
  void set_animation(std::shared_ptr<TextureAnimation> animation) {
    animation_ = std::move(animation);
  }

 private:
  std::shared_ptr<TextureAnimation> animation_;
};

// The five animated values of a texture transform, in record order.
enum class TextureChannel : int { offset_u = 0, offset_v, scale_u, scale_v, rotation_angle };
inline constexpr int texture_channel_count = 5;

namespace detail {

// What the two texture transformation controllers share; Interpolator is
// linear or discrete over floats.
template <class Interpolator>
class TextureTransformationBase : public g::Controller {
 public:
  using Keys = Interpolator;

  // Identity defaults (offsets 0, scales 1, angle 0); the matrix the identity.
  TextureTransformationBase() = default;
  TextureTransformationBase(const TextureTransformationBase&) = default;
  TextureTransformationBase& operator=(const TextureTransformationBase&) = delete;
  ~TextureTransformationBase() override;

  // The controller record, the five interpolators inline, the five defaults.
  void write(io::OStream& out) const override;
  // The same; then the range is computed from the keys.
  void read(io::IStream& in) override;
  // Nothing while disabled or for a target that is not a Material;
  // otherwise the matrix at the local time of t goes to the material.
  void apply(float t) override;

  // The texture matrix at a local time: a coordinate is moved by minus the
  // offset, then rotated by minus the angle and scaled about the texture's
  // centre (0.5, 0.5).
  void compute_texture_matrix(Matrix4& out, float local) const;
  // The range of the five interpolators, bounded by start 100000 and end 0,
  // becomes the controller's time range.
  void compute_range();
  // No keys and the identity defaults.
  bool is_identity() const;

  const Keys& keys(TextureChannel channel) const { return keys_[index(channel)]; }
  Keys& keys(TextureChannel channel) { return keys_[index(channel)]; }
  float default_value(TextureChannel channel) const { return defaults_[index(channel)]; }
  void set_default_value(TextureChannel channel, float value) { defaults_[index(channel)] = value; }
  float key_range_start() const { return key_range_start_; }
  float key_range_end() const { return key_range_end_; }
  // The matrix of the last apply (the identity before the first).
  const Matrix4& matrix() const { return matrix_; }

 private:
  static constexpr int index(TextureChannel channel) { return static_cast<int>(channel); }
  // The channel's value at x: its keys' when it has any, else its default.
  float value_at(int channel, float x) const;

  Keys keys_[texture_channel_count];
  float defaults_[texture_channel_count] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
  float key_range_start_ = 0.0f;
  float key_range_end_ = 1.0f;
  Matrix4 matrix_;
};

extern template class TextureTransformationBase<g::LinearInterpolator<g::LinearKey<float>>>;
extern template class TextureTransformationBase<g::DiscreteInterpolator<g::DiscreteKey<float>>>;

}  // namespace detail

// Blends the five values between keys.
class TextureTransformationController
    : public detail::TextureTransformationBase<g::LinearInterpolator<g::LinearKey<float>>> {
 public:
  TextureTransformationController() = default;
  TextureTransformationController(const TextureTransformationController&) = default;
  TextureTransformationController& operator=(const TextureTransformationController&) = delete;
  ~TextureTransformationController() override;
};

// Holds each of the five values from key to key.
class DiscreteTextureTransformationController
    : public detail::TextureTransformationBase<g::DiscreteInterpolator<g::DiscreteKey<float>>> {
 public:
  DiscreteTextureTransformationController() = default;
  DiscreteTextureTransformationController(const DiscreteTextureTransformationController&) = default;
  DiscreteTextureTransformationController& operator=(
      const DiscreteTextureTransformationController&) = delete;
  ~DiscreteTextureTransformationController() override;
};

}  // namespace halvo::mobrin::a3d
