#pragma once
// The float controller: one linear interpolator (shared between copies, never
// changed after reading) and a default value for when it is missing or empty.
// MethodLinearController passes the value to a setter of its target.
#include "halvo/Refs.h"
#include "halvo/g/Controller.h"
#include "halvo/g/Interpolators.h"

namespace halvo::g {

template <class T>
class LinearController;

template <>
class LinearController<float> : public Controller {
 public:
  using Interpolator = LinearInterpolator<LinearKey<float>>;

  LinearController() = default;
  // Shares the source's interpolator.
  LinearController(const LinearController& other) = default;
  LinearController& operator=(const LinearController&) = delete;
  ~LinearController() override;

  // The controller record, a version byte (0), the interpolator as a counted
  // reference, the default value.
  void write(io::OStream& out) const override;
  // The same; then the range is recomputed from the keys.
  void read(io::IStream& in) override;
  // Evaluates at the local time of t and passes the value to set_value.
  void apply(float t) override;
  virtual void set_value(const float& value) = 0;

  // The range of the interpolator's keys (start 3.4028235e38 and end 0
  // without one) becomes the controller's time range.
  void compute_range();

  const Refs<Interpolator>& interpolator() const { return interpolator_; }
  void set_interpolator(const Refs<Interpolator>& interpolator) { interpolator_ = interpolator; }
  float default_value() const { return default_value_; }
  void set_default_value(float value) { default_value_ = value; }
  float key_range_start() const { return key_range_start_; }
  float key_range_end() const { return key_range_end_; }

 private:
  Refs<Interpolator> interpolator_;
  float default_value_ = 0.0f;
  float key_range_start_ = 0.0f;
  float key_range_end_ = 1.0f;
};

// Calls Setter on the target taken as a C. A target of another class is
// left alone: a controller placed in the list of the wrong kind of object
// (a damaged file can do that) does nothing.
template <class C, class V, void (C::*Setter)(V)>
class MethodLinearController : public LinearController<V> {
 public:
  MethodLinearController() = default;
  MethodLinearController(const MethodLinearController&) = default;
  MethodLinearController& operator=(const MethodLinearController&) = delete;
  ~MethodLinearController() override = default;

  void set_value(const V& value) override {
    if (C* target = dynamic_cast<C*>(this->target())) (target->*Setter)(value);
  }
};

}  // namespace halvo::g
