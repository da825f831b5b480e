#pragma once
// Shared pieces of the keyframe tests: float bytes for golden records, two
// controlled objects of different classes with a float setter each, the
// setter controllers over them, a controller that records its calls, all
// registered under literal names, and a count of the live objects of these
// classes (every test ends with none).
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "halvo/AbstractFactory.h"
#include "halvo/g/ControlledObj.h"
#include "halvo/g/LinearController.h"
#include "core/stream_test_support.h"

namespace keyframe_test {

using halvo_test::header;
using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;

inline std::string f32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}
inline std::string u16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// Objects of the classes below that are alive.
inline int live = 0;

struct Counted {
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  ~Counted() { --live; }
};

// A controlled object with an alpha, as a material.
class Glass : public halvo::g::ControlledObj {
 public:
  void set_alpha(float value) { alphas.push_back(value); }
  std::vector<float> alphas;

 private:
  Counted counted_;
};

// Another controlled object with a float setter, as a morph.
class Morph : public halvo::g::ControlledObj {
 public:
  void set_morph_time(float value) { times.push_back(value); }
  std::vector<float> times;

 private:
  Counted counted_;
};

class AlphaController : public halvo::g::MethodLinearController<Glass, float, &Glass::set_alpha> {
 private:
  Counted counted_;
};
class MorphController
    : public halvo::g::MethodLinearController<Morph, float, &Morph::set_morph_time> {
 private:
  Counted counted_;
};

// Records every apply: the time, the local time and its target then; an
// optional action runs inside apply (to change the owner's list meanwhile).
class Recorder : public halvo::g::Controller {
 public:
  struct Call {
    float t;
    halvo::io::Object* target;
  };
  void apply(float t) override {
    if (!enabled()) return;
    local_time(t);
    calls.push_back({t, target()});
    if (log) log->push_back(this);
    if (action) action(*this);
  }
  std::vector<Call> calls;
  std::vector<const Recorder*>* log = nullptr;  // shared order of calls
  std::function<void(Recorder&)> action;

 private:
  Counted counted_;
};

namespace names {
constexpr const char* glass = "class keyframe_test::Glass";
constexpr const char* morph = "class keyframe_test::Morph";
constexpr const char* alpha = "class keyframe_test::AlphaController";
constexpr const char* morph_controller = "class keyframe_test::MorphController";
constexpr const char* recorder = "class keyframe_test::Recorder";
constexpr const char* float_keys =
    "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<float> >";
}  // namespace names

inline halvo::Factory<Glass, 3> glass_factory{names::glass};
inline halvo::Factory<Morph, 3> morph_factory{names::morph};
inline halvo::Factory<AlphaController, 3> alpha_factory{names::alpha};
inline halvo::Factory<MorphController, 3> morph_controller_factory{names::morph_controller};
inline halvo::Factory<Recorder, 3> recorder_factory{names::recorder};
inline halvo::Factory<halvo::g::LinearInterpolator<halvo::g::LinearKey<float>>, 3>
    float_keys_factory{names::float_keys};

// The controller record with the values given, as written (version 2).
inline std::string controller_record(bool enabled = true, bool finished = false, int32_t mode = 1,
                                     float start = 0.0f,
                                     float end = std::numeric_limits<float>::infinity(),
                                     float offset = 0.0f, float speed = 1.0f) {
  return u16(0xFF02) + byte(enabled) + byte(finished) + i32(0) + i32(mode) + f32(start) + f32(end) +
         f32(offset) + f32(speed);
}

}  // namespace keyframe_test
