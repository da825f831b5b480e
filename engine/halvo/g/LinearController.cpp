/*
 * Stores, loads and runs the float controller: apply maps global time to local time, evaluates the
 * interpolator there and hands the result to set_value.
 */
#include "halvo/g/LinearController.h"

#include "halvo/RefsIo.h"

namespace halvo::g {

LinearController<float>::~LinearController() = default;

void LinearController<float>::write(io::OStream& out) const {
  Controller::write(out);
  out << uint8_t{0} << interpolator_ << default_value_;
}

void LinearController<float>::read(io::IStream& in) {
  Controller::read(in);
  if (!in.good()) return;
  uint8_t version = 0;
  in >> version;  // every version has the same layout
  in >> interpolator_;
  in >> default_value_;
  // Overwrites the start and end times Controller::read just loaded, so it must come last.
  compute_range();
}

void LinearController<float>::apply(float t) {
  // Without this, local_time would return the previous time and set_value would still run.
  if (!enabled()) return;
  const float x = local_time(t);
  const float value =
      interpolator_ && !interpolator_->empty() ? interpolator_->evaluate(x) : default_value_;
  set_value(value);
}

void LinearController<float>::compute_range() {
  // Stored times 0.5 and 2 pass through unchanged; a last time of -2 gives end 0.
  float low = 3.4028235e38f;
  float high = 0.0f;
  if (interpolator_) {
    low = std::min(low, interpolator_->first_time());
    high = std::max(high, interpolator_->last_time());
  }
  key_range_start_ = low;
  key_range_end_ = high;
  set_start_time(low);
  set_end_time(high);
}

}  // namespace halvo::g
