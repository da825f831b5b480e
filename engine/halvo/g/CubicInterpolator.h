#pragma once
// A cubic Hermite curve through keys, with Kochanek-Bartels tangents (tension,
// continuity and bias; all 0 give the Catmull-Rom tangent (next - previous)
// / 2). The end tangents can be fixed. Used by the game's arc movers, whose
// saved state carries it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "halvo/stream.h"

namespace halvo::g {

template <class T>
class CubicInterpolator;

template <>
class CubicInterpolator<float> {
 public:
  struct Key {
    float value = 0.0f;
    float time = 0.0f;
    float out_tangent = 0.0f;  // leaving the key
    float in_tangent = 0.0f;   // arriving at the key
  };

  static constexpr int32_t record_version = 1;
  static constexpr int64_t key_record_size = 16;

  // Appends a key; the tangents are computed again before the next value.
  void add_key(float value, float time) {
    keys_.push_back(Key{value, time, 0.0f, 0.0f});
    tangents_computed_ = false;
  }
  // Fixes the first key's out tangent / the last key's in tangent.
  void set_start_tangent(float tangent) {
    start_tangent_ = tangent;
    start_tangent_set_ = true;
    tangents_computed_ = false;
  }
  void set_end_tangent(float tangent) {
    end_tangent_ = tangent;
    end_tangent_set_ = true;
    tangents_computed_ = false;
  }
  void set_shape(float tension, float continuity, float bias) {
    tension_ = tension;
    continuity_ = continuity;
    bias_ = bias;
    tangents_computed_ = false;
  }

  // Sorts the keys by time (stable: keys of one time keep their order) and
  // computes every tangent.
  void compute_tangents() {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
    const size_t n = keys_.size();
    if (n >= 2) {
      keys_[0].out_tangent = start_tangent_set_ ? start_tangent_ : keys_[1].value - keys_[0].value;
      keys_[n - 1].in_tangent =
          end_tangent_set_ ? end_tangent_ : keys_[n - 1].value - keys_[n - 2].value;
      const float t = 1.0f - tension_;
      // Weights of the incoming and the outgoing chord.
      const float out_a = t * (1.0f + bias_) * (1.0f + continuity_) * 0.5f;
      const float out_b = t * (1.0f - bias_) * (1.0f - continuity_) * 0.5f;
      const float in_a = t * (1.0f + bias_) * (1.0f - continuity_) * 0.5f;
      const float in_b = t * (1.0f - bias_) * (1.0f + continuity_) * 0.5f;
      for (size_t i = 1; i + 1 < n; ++i) {
        const float before = keys_[i].value - keys_[i - 1].value;
        const float after = keys_[i + 1].value - keys_[i].value;
        keys_[i].out_tangent = out_a * before + out_b * after;
        keys_[i].in_tangent = in_a * before + in_b * after;
      }
    } else if (n == 1) {
      keys_[0].out_tangent = start_tangent_set_ ? start_tangent_ : 0.0f;
      keys_[0].in_tangent = end_tangent_set_ ? end_tangent_ : 0.0f;
    }
    tangents_computed_ = true;
  }

  // The first key's value before it, the last key's from it on, the Hermite
  // value of the segment around t in between; 0 without keys.
  float value_at(float t) {
    if (!tangents_computed_) compute_tangents();
    if (keys_.empty()) return 0.0f;
    if (!(t >= keys_.front().time)) {
      // Before the first key (a NaN time reads as before too).
      return keys_.front().value;
    }
    if (t >= keys_.back().time) return keys_.back().value;
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                       [](float time, const Key& key) { return time < key.time; });
    const Key& k0 = *(next - 1);
    const Key& k1 = *next;
    const float s = (t - k0.time) / (k1.time - k0.time);
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * k0.value + (s3 - 2.0f * s2 + s) * k0.out_tangent +
           (-2.0f * s3 + 3.0f * s2) * k1.value + (s3 - s2) * k1.in_tangent;
  }

  // int32 version 1, bias, tension, continuity, the keys (int32 count, four
  // floats each), the three flags, the two end tangents.
  void write(io::OStream& out) const {
    out << record_version << bias_ << tension_ << continuity_;
    out << static_cast<int32_t>(keys_.size());
    for (const Key& key : keys_) {
      if (!out.good()) return;
      out << key.value << key.time << key.out_tangent << key.in_tangent;
    }
    out << tangents_computed_ << start_tangent_set_ << end_tangent_set_ << start_tangent_
        << end_tangent_;
  }

  // Replaces this curve with the record's; any other version or a count
  // beyond the bytes left fails the stream, leaving the curve as it was.
  // Keys whose time is not finite are dropped, and the tangents are then
  // computed afresh (the stored ones may belong to the dropped keys).
  void read(io::IStream& in) {
    int32_t version = 0;
    in >> version;
    if (!in.good()) return;
    if (version != record_version) {
      in.format_error("Unknown cubic curve record version.");
      return;
    }
    CubicInterpolator read_curve;
    in >> read_curve.bias_ >> read_curve.tension_ >> read_curve.continuity_;
    const int32_t count = io::detail::read_sequence_count(in, key_record_size);
    if (count < 0 || !in.good()) return;
    read_curve.keys_.reserve(std::min<size_t>(static_cast<size_t>(count), 4096));
    bool dropped = false;
    for (int32_t i = 0; i < count; ++i) {
      Key key;
      in >> key.value >> key.time >> key.out_tangent >> key.in_tangent;
      if (!in.good()) return;
      if (std::isfinite(key.time)) {
        read_curve.keys_.push_back(key);
      } else {
        dropped = true;
      }
    }
    in >> read_curve.tangents_computed_ >> read_curve.start_tangent_set_ >>
        read_curve.end_tangent_set_ >> read_curve.start_tangent_ >> read_curve.end_tangent_;
    if (!in.good()) return;
    // Stored tangents are only trusted for keys that are in order.
    const bool ordered = std::is_sorted(read_curve.keys_.begin(), read_curve.keys_.end(),
                                        [](const Key& a, const Key& b) { return a.time < b.time; });
    if (dropped || !ordered) read_curve.tangents_computed_ = false;
    *this = std::move(read_curve);
  }

  const std::vector<Key>& keys() const { return keys_; }
  bool tangents_computed() const { return tangents_computed_; }
  float tension() const { return tension_; }
  float continuity() const { return continuity_; }
  float bias() const { return bias_; }
  bool start_tangent_set() const { return start_tangent_set_; }
  bool end_tangent_set() const { return end_tangent_set_; }
  float start_tangent() const { return start_tangent_; }
  float end_tangent() const { return end_tangent_; }

 private:
  std::vector<Key> keys_;
  float bias_ = 0.0f;
  float tension_ = 0.0f;
  float continuity_ = 0.0f;
  float start_tangent_ = 0.0f;
  float end_tangent_ = 0.0f;
  bool start_tangent_set_ = false;
  bool end_tangent_set_ = false;
  bool tangents_computed_ = false;
};

}  // namespace halvo::g
