/*
 * Turns a time into a texture index or a texture matrix and hands the result to a Material. Both
 * kinds of controller work through apply(): it maps the time with local_time(), evaluates the
 * animation or the five keyed channels, and sets the result on the target. Each read() takes
 * fields in the order its write() put them out, so the two must change together. The controllers
 * load the base record first and set their time range last, from the data just read.
 */
#include "halvo/mobrin/a3d/TextureControllers.h"

#include <algorithm>
#include <cmath>

#include "halvo/RefsIo.h"
#include "halvo/mobrin/a3d/Material.h"

namespace halvo::mobrin::a3d {

// ---- Texture animations ------------------------------------------------------------

TextureAnimation::~TextureAnimation() = default;
void TextureAnimation::write(io::OStream&) const {}
void TextureAnimation::read(io::IStream&) {}

TextureSequence::~TextureSequence() = default;

void TextureSequence::write(io::OStream& out) const {
  out << int32_t{0} << frame_duration_ << sequence_start_ << frame_count_;
}

void TextureSequence::read(io::IStream& in) {
  int32_t version = 0;
  in >> version;  // every version has the same layout
  in >> frame_duration_ >> sequence_start_ >> frame_count_;
}

int32_t TextureSequence::texture_index_at(float t) const {
  // Also catches zero and negative counts, so the clamp to frame_count_ - 1 below cannot yield a
  // negative index.
  if (frame_count_ <= 1) return 0;
  // A zero duration or a time far out saturates rather than overflowing;
  // NaN gives the first frame.
  const int32_t frame = g::saturate_to_int((t - sequence_start_) / frame_duration_);
  // With start 1, duration 0.5 and 4 frames, t = 2.2 gives frame 2, t = 9 gives 16 and is held at
  // 3, and t = 0 gives -2 and is held at 0.
  if (frame >= frame_count_) return frame_count_ - 1;
  if (frame < 0) return 0;
  return frame;
}

float TextureSequence::animation_end_time() const {
  // Ten frames of 0.5 starting at 2 end at 7.
  return static_cast<float>(frame_count_) * frame_duration_ + sequence_start_;
}

TextureSwitcher::~TextureSwitcher() = default;

void TextureSwitcher::write(io::OStream& out) const {
  // The version is one byte here but an int32 in TextureSequence; the widths are part of the
  // record.
  out << uint8_t{0} << switcher_end_ << texture_names_;
  if (!out.good()) return;
  switch_keys_.write(out);
  out << texture_count_;
}

void TextureSwitcher::read(io::IStream& in) {
  uint8_t version = 0;
  in >> version;  // every version has the same layout
  in >> switcher_end_ >> texture_names_;
  // On a failed stream the keys and the texture count keep their previous values.
  if (!in.good()) return;
  switch_keys_.read(in);
  in >> texture_count_;
}

int32_t TextureSwitcher::texture_index_at(float t) const {
  // With at least one texture the upper clamp stays at 0 or above: for a count of 3, key value 5
  // gives 2 and -1 gives 0.
  if (switch_keys_.empty() || texture_count_ <= 0) return 0;
  const int32_t key = switch_keys_.evaluate(t);
  if (key >= texture_count_) return texture_count_ - 1;
  if (key < 0) return 0;
  return key;
}

void TextureSwitcher::add_key(float time, int32_t index) {
  // Key takes the index first and the time second, the reverse of this method's parameters.
  switch_keys_.insert(Keys::Key(index, time));
  switch_keys_.set_last_time(time);
  // front() needs at least one key, hence the check.
  if (!switch_keys_.empty()) switch_keys_.set_first_time(switch_keys_.keys().front().time);
}

void TextureSwitcher::clear() {
  // The texture names and switcher_end_ are left as they are.
  texture_count_ = 0;
  switch_keys_.clear();
  switch_keys_.set_first_time(0.0f);
  switch_keys_.set_last_time(0.0f);
}

// ---- The texture animation controller -------------------------------------------------

TextureAnimationController::~TextureAnimationController() = default;

void TextureAnimationController::write(io::OStream& out) const {
  Controller::write(out);
  if (out.good()) out << animation_;
}

void TextureAnimationController::read(io::IStream& in) {
  Controller::read(in);
  if (!in.good()) return;
  in >> animation_;
  // Runs after Controller::read, so the animation's range overrides any range set there. A null
  // animation leaves the controller's range alone.
  if (animation_) {
    set_start_time(animation_->animation_start_time());
    set_end_time(animation_->animation_end_time());
  }
}

void TextureAnimationController::apply(float t) {
  if (!enabled() || !animation_) return;
  // The cast gives null for a null target as well as for one of another type.
  auto* material = dynamic_cast<Material*>(target());
  if (!material) return;
  material->set_texture_index(animation_->texture_index_at(local_time(t)));
}

// ---- Texture transformation controllers ---------------------------------------------

namespace detail {

template <class Interpolator>
TextureTransformationBase<Interpolator>::~TextureTransformationBase() = default;

template <class Interpolator>
void TextureTransformationBase<Interpolator>::write(io::OStream& out) const {
  Controller::write(out);
  for (const Keys& keys : keys_) {
    if (!out.good()) return;
    keys.write(out);
  }
  for (float value : defaults_) out << value;
}

template <class Interpolator>
void TextureTransformationBase<Interpolator>::read(io::IStream& in) {
  Controller::read(in);
  for (Keys& keys : keys_) {
    // Leaving here skips compute_range(), so the key range and the controller's times are not
    // recomputed from partly read keys.
    if (!in.good()) return;
    keys.read(in);
  }
  for (float& value : defaults_) in >> value;
  compute_range();
}

template <class Interpolator>
float TextureTransformationBase<Interpolator>::value_at(int channel, float x) const {
  // The channel indexes both arrays unchecked and must be 0 to 4.
  const Keys& keys = keys_[channel];
  return keys.empty() ? defaults_[channel] : keys.evaluate(x);
}

// Without rotation this comes to u' = (u - offset_u - 0.5) * scale_u + 0.5. For offset 0.25 and
// scale 2, u = 0.5 becomes -0.25, then -0.5, then 0.
template <class Interpolator>
void TextureTransformationBase<Interpolator>::compute_texture_matrix(Matrix4& out,
                                                                     float local) const {
  const float offset_u = value_at(index(TextureChannel::offset_u), local);
  const float offset_v = value_at(index(TextureChannel::offset_v), local);
  const float scale_u = value_at(index(TextureChannel::scale_u), local);
  const float scale_v = value_at(index(TextureChannel::scale_v), local);
  const float angle = value_at(index(TextureChannel::rotation_angle), local);
  // Coordinates enter as (u, v, 1, 1): the third row carries their
  // translation. Move to the centre, turn and scale there, move back.
  out.set_identity();
  out.set(2, 0, -offset_u - 0.5f);
  out.set(2, 1, -offset_v - 0.5f);
  // A zero angle would only multiply by the identity, so the sine and cosine are skipped. The
  // angle is in radians, as std::cos takes it.
  if (angle != 0.0f) {
    const float a = -angle;
    const float c = std::cos(a), s = std::sin(a);
    Matrix3 turn;
    turn.set_all({c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f});
    out.post_rotate(turn);
  }
  if (scale_u != 1.0f || scale_v != 1.0f) out.post_scale(Row4(scale_u, scale_v, 1.0f, 1.0f));
  // Added to what the row holds now, because the rotation and scaling have already changed the
  // translation; writing 0.5 alone would lose the offset.
  out.set(2, 0, out.at(2, 0) + 0.5f);
  out.set(2, 1, out.at(2, 1) + 0.5f);
}

template <class Interpolator>
void TextureTransformationBase<Interpolator>::apply(float t) {
  if (!enabled()) return;
  auto* material = dynamic_cast<Material*>(target());
  if (!material) return;
  // The result stays in matrix_, which is what matrix() returns until the next apply.
  compute_texture_matrix(matrix_, local_time(t));
  material->set_texture_matrix(matrix_);
}

template <class Interpolator>
void TextureTransformationBase<Interpolator>::compute_range() {
  // Two channels keyed over 2 to 5 and 1 to 4 give 1 to 5. Channels without keys take part too,
  // with whatever first and last time they report.
  float low = 100000.0f;
  float high = 0.0f;
  for (const Keys& keys : keys_) {
    low = std::min(low, keys.first_time());
    high = std::max(high, keys.last_time());
  }
  key_range_start_ = low;
  key_range_end_ = high;
  set_start_time(low);
  set_end_time(high);
}

// Any key makes this false, even one that holds an identity value. The defaults are compared
// exactly, in TextureChannel order.
template <class Interpolator>
bool TextureTransformationBase<Interpolator>::is_identity() const {
  for (const Keys& keys : keys_) {
    if (!keys.empty()) return false;
  }
  return defaults_[0] == 0.0f && defaults_[1] == 0.0f && defaults_[2] == 1.0f &&
         defaults_[3] == 1.0f && defaults_[4] == 0.0f;
}

// The member bodies are visible only here and the header declares these instances extern, so a
// further interpolator type needs its own line here to link.
template class TextureTransformationBase<g::LinearInterpolator<g::LinearKey<float>>>;
template class TextureTransformationBase<g::DiscreteInterpolator<g::DiscreteKey<float>>>;

}  // namespace detail

TextureTransformationController::~TextureTransformationController() = default;
DiscreteTextureTransformationController::~DiscreteTextureTransformationController() = default;

}  // namespace halvo::mobrin::a3d
