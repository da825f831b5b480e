#pragma once
// Holders of one on-screen rectangle as the two layout properties
// "position" and "dimensions", the form in which the designers' overlay
// moves and resizes things with the mouse.
//
// Every holder made while the process-wide overlay exists registers with it
// until it is destroyed; holders made before the overlay are never shown in
// it. A holder never owns its control or spot and must be destroyed before
// them, since its updaters call them.
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"

namespace halvo::mobrin {

class BasicSpot;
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
  // Where the rectangle's top-left corner is on the screen.
  virtual Point absolute_position() const = 0;
  // Whether the overlay may show and move it now.
  virtual bool is_visually_editable() const = 0;

 protected:
  // The first two integers of the property found by name (bases included);
  // false when the set or the property is missing or holds fewer.
  bool read_pair_(const std::string& name, int& first, int& second) const;
  // "first; second" into the property found by name, so that its updaters
  // and derived sets are told; nothing when it is missing.
  void write_pair_(const std::string& name, int first, int second);
  // With the overlay, when it exists.
  void register_with_overlay_();
  void unregister_from_overlay_();
};

// A plain rectangle: the two properties and nothing bound to them.
class RectanglePropertyHolder : public RectanglePropertyHolderBase {
 public:
  // Defaults (0, 0) and (50, 50).
  RectanglePropertyHolder(const std::string& path, bool common);
  RectanglePropertyHolder(const std::string& path, const std::string& manager_id);
  RectanglePropertyHolder(const std::string& path, const char* manager_id)
      : RectanglePropertyHolder(path, std::string(manager_id)) {}
  // A default width or height of 0 or less becomes 50.
  RectanglePropertyHolder(const std::string& path, const Point& default_position,
                          const Dimensions& default_dimensions, bool common);
  RectanglePropertyHolder(const std::string& path, const Point& default_position,
                          const Dimensions& default_dimensions, const std::string& manager_id);
  RectanglePropertyHolder(const std::string& path, const Point& default_position,
                          const Dimensions& default_dimensions, const char* manager_id)
      : RectanglePropertyHolder(path, default_position, default_dimensions,
                                std::string(manager_id)) {}
  ~RectanglePropertyHolder() override;

  // The stored values; (0, 0) when unbound or unreadable.
  Point position() const override;
  Dimensions dimensions() const override;
  void set_position(const Point& point) override;
  void set_dimensions(const Dimensions& dimensions) override;
  Point absolute_position() const override;
  bool is_visually_editable() const override;

 private:
  void register_and_store_(const Point& default_position, const Dimensions& default_dimensions);
};

// Moves and resizes a control from the two properties: the stored values
// are applied to the control at once and on every change.
class PropertyControlHolder : public RectanglePropertyHolder {
 public:
  // Defaults: the control's current position and size.
  PropertyControlHolder(Control* control, const std::string& path, bool common);
  PropertyControlHolder(Control* control, const std::string& path, const std::string& manager_id);
  PropertyControlHolder(Control* control, const std::string& path, const char* manager_id)
      : PropertyControlHolder(control, path, std::string(manager_id)) {}
  // The control's owner is accepted for the callers that name it; the
  // holder does not use it.
  PropertyControlHolder(Control* control, Control* owner, const std::string& path,
                        const std::string& manager_id);
  PropertyControlHolder(Control* control, Control* owner, const std::string& path,
                        const char* manager_id)
      : PropertyControlHolder(control, owner, path, std::string(manager_id)) {}
  PropertyControlHolder(Control* control, const std::string& path, const Point& default_position,
                        const Dimensions& default_dimensions, bool common);
  PropertyControlHolder(Control* control, const std::string& path, const Point& default_position,
                        const Dimensions& default_dimensions, const std::string& manager_id);
  PropertyControlHolder(Control* control, const std::string& path, const Point& default_position,
                        const Dimensions& default_dimensions, const char* manager_id)
      : PropertyControlHolder(control, path, default_position, default_dimensions,
                              std::string(manager_id)) {}

  Point absolute_position() const override;
  // The control is visible and on the top screen.
  bool is_visually_editable() const override;

  Control* control() const { return control_; }

 private:
  void bind_control_();

  Control* control_;
};

// Moves and resizes a spot inside its owner control; with the position-only
// flag the size is stored but not applied to the spot.
class PropertySpotHolder : public RectanglePropertyHolder {
 public:
  // Defaults (0, 0) and (50, 50), whatever the spot's own rectangle.
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path, bool position_only,
                     bool common);
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                     const std::string& manager_id, bool position_only);
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                     const char* manager_id, bool position_only)
      : PropertySpotHolder(spot, owner, path, std::string(manager_id), position_only) {}
  // The same with the flag before the manager id, the order other callers
  // use.
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path, bool position_only,
                     const std::string& manager_id)
      : PropertySpotHolder(spot, owner, path, manager_id, position_only) {}
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path, bool position_only,
                     const char* manager_id)
      : PropertySpotHolder(spot, owner, path, std::string(manager_id), position_only) {}
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                     const Point& default_position, const Dimensions& default_dimensions,
                     bool position_only, const std::string& manager_id);
  PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                     const Point& default_position, const Dimensions& default_dimensions,
                     bool position_only, const char* manager_id)
      : PropertySpotHolder(spot, owner, path, default_position, default_dimensions, position_only,
                           std::string(manager_id)) {}

  // The owner control's screen position plus the spot's own position.
  Point absolute_position() const override;
  // The owner control is on the top screen.
  bool is_visually_editable() const override;

  BasicSpot* spot() const { return spot_; }
  Control* owner() const { return owner_; }

 private:
  void bind_spot_(bool position_only);

  BasicSpot* spot_;
  Control* owner_;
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
