#pragma once
// The on-screen side of the circles puzzle. The base keeps the puzzle's
// state and guards opening and closing by it; what the puzzle shows and how
// it plays is the derived control's business.
#include <cstdint>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"

namespace halvo::orlen_vale {

class CirclesSceneObject;

// Where the puzzle lies on the screen: its top-left corner and its size.
struct CirclesArea {
  halvo::math::Point2<int> position;
  halvo::math::Dimensions2<int> size;
};

// Control brings the liveness token (VitalityInformer) with it.
class BaseCirclesControl : public halvo::mobrin::Control {
 public:
  // The puzzle's states.
  enum State : int32_t { closed = 0, opening = 1, closing = 2, opened = 3 };

  BaseCirclesControl() = default;

  virtual CirclesArea area() const = 0;
  virtual void on_open() = 0;
  virtual void on_close() = 0;

  // on_open, unless the puzzle is already opening or open.
  void open();
  // on_close, unless the puzzle is already closed or closing.
  void close();

  int32_t state() const { return state_; }
  void set_state(int32_t state) { state_ = state; }

 private:
  int32_t state_ = closed;
};

// The circles object's control: a fixed 50 x 50 area at the origin whose
// opening and closing show nothing yet.
class CirclesControl : public BaseCirclesControl {
 public:
  explicit CirclesControl(CirclesSceneObject* owner) : owner_(owner) {}

  CirclesArea area() const override;
  void on_open() override;
  void on_close() override;

  CirclesSceneObject* owner() const { return owner_; }

 private:
  CirclesSceneObject* owner_ = nullptr;
};

}  // namespace halvo::orlen_vale
