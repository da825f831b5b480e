#pragma once
// A keyframe controller turns the animation's global time into its own local
// time (speed, offset, and clamping, looping or ping-pong over its range),
// evaluates its keys there and drives the object it controls, its target.
#include <cstdint>
#include <limits>

#include "halvo/stream.h"

namespace halvo::g {

class Controller : public io::Object {
 public:
  // How local time behaves beyond the range; any value other than clamp and
  // loop runs back and forth.
  enum Mode : int32_t { clamp = 0, loop = 1, ping_pong = 2 };

  // The record's leading uint16 tag is this plus the version; smaller values
  // begin an untagged version-0 record.
  static constexpr uint16_t tag_base = 0xFF00;
  static constexpr uint16_t tag_written = 0xFF02;

  Controller() = default;
  // All fields, except that the target is the copy of the source's target
  // recorded in the current copy context (null when there is none): nothing
  // is cloned only to be a target, since the owner sets the target before
  // every apply.
  Controller(const Controller& other);
  Controller& operator=(const Controller&) = delete;
  ~Controller() override;

  void write(io::OStream& out) const override;
  void read(io::IStream& in) override;

  // Computes the local time of t and drives the target; nothing while
  // disabled.
  virtual void apply(float t) = 0;
  // Whether the controller drives something beyond its target's values; no
  // controller of the animation runtime does.
  virtual bool has_side_effects() const { return false; }

  // The local time at global time t, stored as current_time; the previous
  // one, unchanged, while disabled.
  float local_time(float t);

  io::Object* target() const { return target_; }
  void set_target(io::Object* target) { target_ = target; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool value) { enabled_ = value; }
  bool finished() const { return finished_; }
  void set_finished(bool value) { finished_ = value; }
  int32_t mode() const { return mode_; }
  void set_mode(int32_t value) { mode_ = value; }
  float start_time() const { return start_time_; }
  void set_start_time(float value) { start_time_ = value; }
  float end_time() const { return end_time_; }
  void set_end_time(float value) { end_time_ = value; }
  float time_offset() const { return time_offset_; }
  void set_time_offset(float value) { time_offset_ = value; }
  float speed() const { return speed_; }
  void set_speed(float value) { speed_ = value; }
  float current_time() const { return current_time_; }

 private:
  io::Object* target_ = nullptr;  // not owned
  bool enabled_ = true;
  bool finished_ = false;
  int32_t mode_ = loop;
  float start_time_ = 0.0f;
  float end_time_ = std::numeric_limits<float>::infinity();
  float time_offset_ = 0.0f;
  float speed_ = 1.0f;
  float current_time_ = 0.0f;
};

}  // namespace halvo::g
