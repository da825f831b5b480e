#pragma once
// Holders of one on-screen rectangle as the two layout properties
// "position" and "dimensions", the form in which the designers' overlay
// moves and resizes things with the mouse.
//
// The overlay does not exist in this build yet: the holders are made and
// answer the overlay's questions, and registering with it is left to the
// overlay's own code (see register_with_overlay_ in the source).
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"

namespace halvo::mobrin {

class Control;

class RectanglePropertyHolderBase : public MobrinPropertyHolder {
 public:
  using Point = math::Point2<int>;
  using Dimensions = math::Dimensions2<int>;

  RectanglePropertyHolderBase(const std::string& path, bool common);
  RectanglePropertyHolderBase(const std::string& path, const std::string& manager_id);
  RectanglePropertyHolderBase(const std::string& path, const char* manager_id)
      : RectanglePropertyHolderBase(path, std::string(manager_id)) {}
  // The language manager.
  explicit RectanglePropertyHolderBase(const std::string& path);
  ~RectanglePropertyHolderBase() override;

  virtual Point position() const = 0;
  virtual Dimensions dimensions() const = 0;
  virtual void set_position(const Point& point) = 0;
  virtual void set_dimensions(const Dimensions& dimensions) = 0;
  virtual Point absolute_position() const = 0;
  virtual bool is_visually_editable() const = 0;

 protected:
  // The first two integers of the property found by name (bases included);
  // false when the set or the property is missing or holds fewer.
  bool read_pair_(const std::string& name, int& first, int& second) const;
  // "first; second" into the property found by name, so that its updaters
  // and derived sets are told; nothing when it is missing.
  void write_pair_(const std::string& name, int first, int second);
};

// The holder every control built from a skin path owns; the control reads
// "position" and "dimensions" through it with updaters bound to its own
// setters.
class ControlPropertyHolder : public RectanglePropertyHolderBase {
 public:
  ControlPropertyHolder(Control* control, const std::string& path);
  ControlPropertyHolder(Control* control, const std::string& path, const std::string& manager_id);
  ~ControlPropertyHolder() override;

  // The stored position; (0, 0) when unbound or unreadable.
  Point position() const override;
  // The control's own size (it may have adjusted the stored one).
  Dimensions dimensions() const override;
  void set_position(const Point& point) override;
  void set_dimensions(const Dimensions& dimensions) override;
  Point absolute_position() const override;
  // The control is editable by kind, visible and on the top screen.
  bool is_visually_editable() const override;

  // Told by the control after its position or size changed.
  void on_control_position_changed() {}
  void on_control_dimensions_changed() {}

  Control* control() const { return control_; }

 private:
  Control* control_;
};

}  // namespace halvo::mobrin
