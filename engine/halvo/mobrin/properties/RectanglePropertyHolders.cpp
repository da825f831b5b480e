/*
 * Keeps an on-screen rectangle as the text of two properties and carries changes of that text to a
 * control or a spot. The setters write to the property and not to the target; the updater bound to
 * the property then moves or resizes the target. A holder enters the overlay while it is being
 * constructed and leaves it in its destructor. The classes built on the plain rectangle depend on
 * an order: the base constructor stores both properties, and then the derived one, its target
 * pointer set, binds the updaters.
 */
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

#include <vector>

#include "halvo/math/Conversions.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

namespace {

constexpr int kDefaultSide = 50;

// Judges each side by itself, so (0, 30) becomes (50, 30). It is applied to defaults alone; sizes
// written later through set_dimensions are stored as given.
RectanglePropertyHolderBase::Dimensions sane_default_dimensions(
    const RectanglePropertyHolderBase::Dimensions& dimensions) {
  return {dimensions.width <= 0 ? kDefaultSide : dimensions.width,
          dimensions.height <= 0 ? kDefaultSide : dimensions.height};
}

// The updater keeps the bare pointer and calls it without a check, so callers test for null before
// they make one. Target can be a class with a set_position that takes a point, which lets controls
// and spots share this.
template <class Target>
properties::PropertyHolder::UpdaterPtr position_updater(Target* target) {
  return properties::make_property_value_updater<const math::Point2<int>&>(
      [target](const math::Point2<int>& point) { target->set_position(point); });
}

template <class Target>
properties::PropertyHolder::UpdaterPtr dimensions_updater(Target* target) {
  return properties::make_property_value_updater<const math::Dimensions2<int>&>(
      [target](const math::Dimensions2<int>& dimensions) { target->set_dimensions(dimensions); });
}

}  // namespace

// ---- RectanglePropertyHolderBase ------------------------------------------------

RectanglePropertyHolderBase::RectanglePropertyHolderBase(const std::string& path, bool common)
    : MobrinPropertyHolder(path, common) {}

RectanglePropertyHolderBase::RectanglePropertyHolderBase(const std::string& path,
                                                         const std::string& manager_id)
    : MobrinPropertyHolder(path, manager_id) {}

// The explicit std::string selects the manager id constructor. A bare character pointer converts
// to bool in preference to std::string, so without an overload of its own it would be taken for
// the common flag.
RectanglePropertyHolderBase::RectanglePropertyHolderBase(const std::string& path)
    : MobrinPropertyHolder(path, std::string(lang_property_manager_id)) {}

// Does not leave the overlay: each class that registers in its constructor has to unregister in
// its own destructor.
RectanglePropertyHolderBase::~RectanglePropertyHolderBase() = default;

// Parses the property's text anew at each call. Both outputs are assigned after the last check, so
// on false they are unchanged; of a list such as 3, 4, 5 the first two are taken and the rest
// ignored.
bool RectanglePropertyHolderBase::read_pair_(const std::string& name, int& first,
                                             int& second) const {
  const properties::Properties* set = properties();
  if (set == nullptr) return false;
  const properties::Property* property = set->find(name);
  if (property == nullptr) return false;
  std::vector<int> values;
  properties::read_int_list(property->value(), values);
  if (values.size() < 2) return false;
  first = values[0];
  second = values[1];
  return true;
}

void RectanglePropertyHolderBase::write_pair_(const std::string& name, int first, int second) {
  properties::Properties* set = properties();
  if (set == nullptr) return;
  properties::Property* property = set->find(name);
  if (property == nullptr) return;
  // Sizes go through the point type too, so both properties are written in the same text form,
  // which read_pair_ reads back.
  property->set_value(math::to_string(math::Point2<int>(first, second)));
}

void RectanglePropertyHolderBase::register_with_overlay_() {
  if (MobrinVisualHoldersManager* overlay = visual_holders_manager()) overlay->add_holder(this);
}

// The overlay is looked up again instead of being remembered, since it may have gone since
// registration. It may also have been made after this holder, in which case it is asked to remove
// one it was never given.
void RectanglePropertyHolderBase::unregister_from_overlay_() {
  if (MobrinVisualHoldersManager* overlay = visual_holders_manager()) overlay->remove_holder(this);
}

// ---- RectanglePropertyHolder ----------------------------------------------------------

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, bool common)
    : RectanglePropertyHolder(path, Point(0, 0), Dimensions(kDefaultSide, kDefaultSide), common) {}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const std::string& manager_id)
    : RectanglePropertyHolder(path, Point(0, 0), Dimensions(kDefaultSide, kDefaultSide),
                              manager_id) {}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const Point& default_position,
                                                 const Dimensions& default_dimensions, bool common)
    : RectanglePropertyHolderBase(path, common) {
  register_and_store_(default_position, default_dimensions);
}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const Point& default_position,
                                                 const Dimensions& default_dimensions,
                                                 const std::string& manager_id)
    : RectanglePropertyHolderBase(path, manager_id) {
  register_and_store_(default_position, default_dimensions);
}

RectanglePropertyHolder::~RectanglePropertyHolder() { unregister_from_overlay_(); }

// Runs inside the constructor of RectanglePropertyHolder, so a virtual call the overlay makes
// meanwhile reaches this class's versions and not those of a derived holder, whose control or spot
// pointer is not set yet.
void RectanglePropertyHolder::register_and_store_(const Point& default_position,
                                                  const Dimensions& default_dimensions) {
  register_with_overlay_();
  try {
    get_point("position", default_position);
    get_dimensions("dimensions", sane_default_dimensions(default_dimensions));
  } catch (...) {
    // No destructor runs for a holder whose construction fails: the
    // overlay must not keep it.
    unregister_from_overlay_();
    throw;
  }
}

// Nothing is cached in the holder, so the result follows edits made to the property from
// elsewhere.
RectanglePropertyHolder::Point RectanglePropertyHolder::position() const {
  Point point(0, 0);
  if (!read_pair_("position", point.x, point.y)) point = Point(0, 0);
  return point;
}

RectanglePropertyHolder::Dimensions RectanglePropertyHolder::dimensions() const {
  Dimensions dimensions(0, 0);
  if (!read_pair_("dimensions", dimensions.width, dimensions.height)) dimensions = Dimensions(0, 0);
  return dimensions;
}

void RectanglePropertyHolder::set_position(const Point& point) {
  write_pair_("position", point.x, point.y);
}

void RectanglePropertyHolder::set_dimensions(const Dimensions& dimensions) {
  write_pair_("dimensions", dimensions.width, dimensions.height);
}

// There is no owner to add an offset from, so the stored position is itself taken as the screen
// position.
RectanglePropertyHolder::Point RectanglePropertyHolder::absolute_position() const {
  return position();
}

bool RectanglePropertyHolder::is_visually_editable() const { return true; }

// ---- PropertyControlHolder ------------------------------------------------------------

namespace {

// Used in base initializers, where control_ has no value yet, so it works on the constructor's
// argument and must accept null.
RectanglePropertyHolderBase::Point position_of(const Control* control) {
  return control != nullptr ? control->position() : RectanglePropertyHolderBase::Point(0, 0);
}

// A null control gives (0, 0), which sane_default_dimensions then turns into a default of 50 by
// 50.
RectanglePropertyHolderBase::Dimensions dimensions_of(const Control* control) {
  return control != nullptr ? control->dimensions() : RectanglePropertyHolderBase::Dimensions(0, 0);
}

}  // namespace

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path, bool common)
    : RectanglePropertyHolder(path, position_of(control), dimensions_of(control), common),
      control_(control) {
  bind_control_();
}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, position_of(control), dimensions_of(control), manager_id),
      control_(control) {
  bind_control_();
}

PropertyControlHolder::PropertyControlHolder(Control* control, Control* /*owner*/,
                                             const std::string& path, const std::string& manager_id)
    : PropertyControlHolder(control, path, manager_id) {}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const Point& default_position,
                                             const Dimensions& default_dimensions, bool common)
    : RectanglePropertyHolder(path, default_position, default_dimensions, common),
      control_(control) {
  bind_control_();
}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const Point& default_position,
                                             const Dimensions& default_dimensions,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, default_position, default_dimensions, manager_id),
      control_(control) {
  bind_control_();
}

// Called from constructor bodies, after control_ is set. If it throws, the base part is already
// complete, so its destructor runs and takes the holder out of the overlay; no catch is needed
// here.
void PropertyControlHolder::bind_control_() {
  // Without a control there is nothing to move; the properties stay.
  if (control_ == nullptr) return;
  get_point("position", control_->position(), position_updater(control_));
  get_dimensions("dimensions", control_->dimensions(), dimensions_updater(control_));
}

PropertyControlHolder::Point PropertyControlHolder::absolute_position() const {
  return control_ != nullptr ? control_->absolute_position() : position();
}

// The null test comes first because the later ones dereference the control. A holder without a
// control is therefore not editable, unlike the plain rectangle.
bool PropertyControlHolder::is_visually_editable() const {
  return control_ != nullptr && control_->is_visible() && is_on_top_screen(*control_);
}

// ---- PropertySpotHolder ---------------------------------------------------------------

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                                       bool position_only, bool common)
    : RectanglePropertyHolder(path, common), spot_(spot), owner_(owner) {
  bind_spot_(position_only);
}

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                                       const std::string& manager_id, bool position_only)
    : RectanglePropertyHolder(path, manager_id), spot_(spot), owner_(owner) {
  bind_spot_(position_only);
}

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* owner, const std::string& path,
                                       const Point& default_position,
                                       const Dimensions& default_dimensions, bool position_only,
                                       const std::string& manager_id)
    : RectanglePropertyHolder(path, default_position, default_dimensions, manager_id),
      spot_(spot),
      owner_(owner) {
  bind_spot_(position_only);
}

// The base constructor has stored both properties by now, so the spot's own rectangle passed here
// does not replace those defaults. With position_only the dimensions property still exists and
// dimensions() reads it, but no updater links it to the spot.
void PropertySpotHolder::bind_spot_(bool position_only) {
  if (spot_ == nullptr) return;
  get_point("position", spot_->position(), position_updater(spot_));
  if (!position_only) get_dimensions("dimensions", spot_->dimensions(), dimensions_updater(spot_));
}

// With the owner at (100, 40) and the spot at (15, 5) the result is (115, 45). Without an owner
// the offset is (0, 0); without a spot the stored position is added instead.
PropertySpotHolder::Point PropertySpotHolder::absolute_position() const {
  Point point = owner_ != nullptr ? owner_->absolute_position() : Point(0, 0);
  const Point own = spot_ != nullptr ? spot_->position() : position();
  return Point(point.x + own.x, point.y + own.y);
}

// Depends on the owner alone: a holder whose spot is null can still be editable.
bool PropertySpotHolder::is_visually_editable() const {
  return owner_ != nullptr && is_on_top_screen(*owner_);
}

// ---- ControlPropertyHolder ----------------------------------------------------------

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path)
    : RectanglePropertyHolderBase(path), control_(control) {
  // Registration comes last, when control_ is set, so the overlay can query the holder at once and
  // no later step can fail and leave it registered. The properties are not created here; until
  // they exist the setters do nothing.
  register_with_overlay_();
}

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolderBase(path, manager_id), control_(control) {
  register_with_overlay_();
}

ControlPropertyHolder::~ControlPropertyHolder() { unregister_from_overlay_(); }

ControlPropertyHolder::Point ControlPropertyHolder::position() const {
  Point point(0, 0);
  if (!read_pair_("position", point.x, point.y)) point = Point(0, 0);
  return point;
}

// Differs from position(), which reads the property: without a control this gives (0, 0) even when
// a size is stored, and after set_dimensions it need not return the size just written.
ControlPropertyHolder::Dimensions ControlPropertyHolder::dimensions() const {
  return control_ != nullptr ? control_->dimensions() : Dimensions(0, 0);
}

// The control is not called from here; it moves when the updater it bound to the property runs.
void ControlPropertyHolder::set_position(const Point& point) {
  write_pair_("position", point.x, point.y);
}

void ControlPropertyHolder::set_dimensions(const Dimensions& dimensions) {
  write_pair_("dimensions", dimensions.width, dimensions.height);
}

ControlPropertyHolder::Point ControlPropertyHolder::absolute_position() const {
  return control_ != nullptr ? control_->absolute_position() : position();
}

// Evaluated left to right, so a null control ends the test with false before it is dereferenced.
bool ControlPropertyHolder::is_visually_editable() const {
  return control_ != nullptr && control_->is_visually_editable() && control_->is_visible() &&
         is_on_top_screen(*control_);
}

}  // namespace halvo::mobrin
