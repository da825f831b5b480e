#pragma once
// Keyframe interpolators: keys ordered by time, unique by time (the first
// key of a time stays), answering the value at any time by blending the two
// keys around it (linear) or holding the last key reached (discrete).
//
// The keys live in a sorted vector: lookups are one binary search with no
// allocation, and a record is read in one pass and sorted once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "halvo/g/Keys.h"
#include "halvo/stream.h"

namespace halvo::g {

namespace detail {

// The keys of an interpolator and the two range times stored with them.
template <class K>
class KeySet {
 public:
  using Key = K;
  using Value = typename K::value_type;

  // The largest finite float and the smallest positive normal one.
  static constexpr float no_first_time = 3.4028235e38f;
  static constexpr float no_last_time = 1.1754944e-38f;

  const std::vector<K>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  size_t size() const { return keys_.size(); }

  // Adds the key unless one of the same time is present (or its time is not
  // finite); true when added.
  bool insert(const K& key) {
    if (!std::isfinite(key.time)) return false;
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (at != keys_.end() && !(key < *at)) return false;
    keys_.insert(at, key);
    return true;
  }
  void clear() { keys_.clear(); }

  // The range as stored in the record; reading keys does not recompute it.
  float first_time() const { return first_time_; }
  float last_time() const { return last_time_; }
  void set_first_time(float value) { first_time_ = value; }
  void set_last_time(float value) { last_time_ = value; }

 protected:
  // The first key later than t, as an index (size() when none).
  size_t upper_index(float t) const {
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                       [](float time, const K& key) { return time < key.time; });
    return static_cast<size_t>(next - keys_.begin());
  }

  void write_keys(io::OStream& out) const {
    out << first_time_ << last_time_ << static_cast<int32_t>(keys_.size());
    for (const K& key : keys_) {
      if (!out.good()) return;
      out << key;
    }
  }

  // The range, the count and the keys. Keys are added to those present, the
  // first of a time staying; keys whose time is not finite are dropped
  // (they could not be ordered). Stops at the first failure of the stream,
  // keeping the keys read until then.
  void read_keys(io::IStream& in) {
    in >> first_time_ >> last_time_;
    int32_t count = 0;
    in >> count;
    if (!in.good() || !io::detail::check_count(in, count, key_record_size<K>(), "key count"))
      return;
    std::vector<K> merged = keys_;
    const size_t limit = static_cast<size_t>(io::detail::reserve_limit / sizeof(K));
    merged.reserve(merged.size() + std::min(static_cast<size_t>(count), limit));
    for (int32_t i = 0; i < count; ++i) {
      K key;
      in >> key;
      if (!in.good()) break;
      if (std::isfinite(key.time)) merged.push_back(key);
    }
    // Stable: of the keys of one time, the one present or read first stays.
    std::stable_sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end(),
                             [](const K& a, const K& b) { return !(a < b) && !(b < a); }),
                 merged.end());
    keys_.swap(merged);
  }

  std::vector<K> keys_;
  float first_time_ = no_first_time;
  float last_time_ = no_last_time;
};

}  // namespace detail

template <class K>
class LinearInterpolator : public io::Object, public detail::KeySet<K> {
 public:
  using Value = typename K::value_type;
  // Record tags: version 0 and 1; any other first int32 is no tag.
  static constexpr int32_t tag_version0 = -256;
  static constexpr int32_t tag_version1 = -255;

  LinearInterpolator() = default;
  LinearInterpolator(const LinearInterpolator&) = default;
  LinearInterpolator& operator=(const LinearInterpolator&) = default;
  ~LinearInterpolator() override = default;

  void write(io::OStream& out) const override {
    out << tag_version1;
    if (out.good()) this->write_keys(out);
  }

  void read(io::IStream& in) override {
    int32_t tag = 0;
    in >> tag;
    if (!in.good()) return;
    if (tag == tag_version1) {
      this->keys_.clear();
    } else if (tag != tag_version0) {
      // An untagged record: those four bytes were its first time.
      if (in.seek(-4, std::ios_base::cur) == -1) {
        in.format_error("Cannot step back over an untagged interpolator record.");
        return;
      }
    }
    this->read_keys(in);
  }

  // The value at t: the first key's before it, the last key's from the last
  // on, else the blend of the two keys around t. Never called without keys.
  Value evaluate(float t) const {
    const auto& keys = this->keys_;
    const size_t next = this->upper_index(t);
    if (next == 0) return keys.front().value;
    if (next == keys.size()) return keys.back().value;
    const K& k0 = keys[next - 1];
    const K& k1 = keys[next];
    const float a = (t - k0.time) / (k1.time - k0.time);
    return blend_values(k0.value, k1.value, a);
  }
};

template <class K>
class DiscreteInterpolator : public io::Object, public detail::KeySet<K> {
 public:
  using Value = typename K::value_type;

  DiscreteInterpolator() = default;
  DiscreteInterpolator(const DiscreteInterpolator&) = default;
  DiscreteInterpolator& operator=(const DiscreteInterpolator&) = default;
  ~DiscreteInterpolator() override = default;

  // A version byte (0), then the range and the keys.
  void write(io::OStream& out) const override {
    out << uint8_t{0};
    if (out.good()) this->write_keys(out);
  }

  void read(io::IStream& in) override {
    uint8_t version = 0;
    in >> version;  // every version has the same layout
    if (in.good()) this->read_keys(in);
  }

  // The value of the last key at or before t; the first key's before it.
  // Never called without keys.
  Value evaluate(float t) const {
    const auto& keys = this->keys_;
    const size_t next = this->upper_index(t);
    if (next == 0) return keys.front().value;
    return keys[next - 1].value;
  }
};

}  // namespace halvo::g
