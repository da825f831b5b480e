#include "halvo/g/Controller.h"

#include <cmath>

#include "halvo/CopyContext.h"
#include "halvo/RefsIo.h"

namespace halvo::g {

Controller::Controller(const Controller& other)
    : io::Object(other),
      target_(nullptr),
      enabled_(other.enabled_),
      finished_(other.finished_),
      mode_(other.mode_),
      start_time_(other.start_time_),
      end_time_(other.end_time_),
      time_offset_(other.time_offset_),
      speed_(other.speed_),
      current_time_(other.current_time_) {
  if (other.target_) {
    if (const CopyContext* context = CopyContext::current())
      target_ = context->copy_of(other.target_);
  }
}

Controller::~Controller() = default;

void Controller::write(io::OStream& out) const {
  out << tag_written << enabled_ << finished_;
  // The target is never stored: its owner sets it before every apply.
  out.write_object(nullptr, "", false);
  out << mode_ << start_time_ << end_time_ << time_offset_ << speed_;
}

namespace {
// The target reference of a record. It is not kept (the owner sets the
// target before every apply); an object this reference made, and that
// nothing else holds, goes again at once rather than leaking.
void skip_target(io::IStream& in) {
  if (!in.registry()) in.create_default_registry();
  bool created = false;
  io::Object* object = in.read_object(nullptr, nullptr, &created);
  io::detail::drop_unclaimed(in, object, created);
}
}  // namespace

void Controller::read(io::IStream& in) {
  uint16_t tag = 0;
  in >> tag;
  if (!in.good()) return;
  if (tag < tag_base) {
    if (in.seek(-2, std::ios_base::cur) == -1) {
      in.format_error("Cannot step back over an untagged controller record.");
      return;
    }
    tag = tag_base;
  }
  if (tag == tag_base) {
    int32_t enabled = 0;
    in >> enabled;
    if (!in.good()) return;
    enabled_ = enabled != 0;
    skip_target(in);
    return;
  }
  in >> enabled_;
  if (tag >= 0xFF02) {
    in >> finished_;
  } else {
    finished_ = false;
  }
  if (!in.good()) return;
  skip_target(in);
  if (!in.good()) return;
  in >> mode_ >> start_time_ >> end_time_ >> time_offset_ >> speed_;
}

float Controller::local_time(float t) {
  if (!enabled_) return current_time_;
  const float u = t * speed_ + time_offset_;
  current_time_ = u;
  if (mode_ != clamp && end_time_ != std::numeric_limits<float>::infinity()) {
    const float length = end_time_ - start_time_;
    if (!(length > 0.0f)) {
      current_time_ = start_time_;
      return current_time_;
    }
    const float c = (u - start_time_) / length;
    const float f = std::floor(c);
    const float r = c - f;  // exact: the fraction bits of c
    // The parity of f, taken without converting a possibly huge float to int.
    const bool odd = std::fmod(f, 2.0f) != 0.0f;
    if (mode_ == loop || !odd) {
      current_time_ = r * length + start_time_;
    } else {
      current_time_ = end_time_ - r * length;
    }
    return current_time_;
  }
  if (u < start_time_) current_time_ = start_time_;
  if (current_time_ > end_time_) current_time_ = end_time_;
  return current_time_;
}

}  // namespace halvo::g
