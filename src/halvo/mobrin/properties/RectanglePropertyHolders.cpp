/*
 * Ties a control's rectangle to two text properties. The stored position is read from the property
 * set, while size and absolute position come from the control itself; the setters write only the
 * properties and never touch the control directly. Reads and writes go through read_pair_ and
 * write_pair_, which look up the set and the property on each call and so tolerate an unbound
 * holder. The control pointer is used unchecked, so it must be valid whenever the control is
 * queried.
 */
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

#include <vector>

#include "halvo/math/Conversions.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

namespace {

// The seam for the designers' visual-holder overlay: a holder registers
// from the end of its construction to the start of its destruction, and
// only when the overlay exists. No overlay exists in this build, so both
// do nothing; the overlay's code fills them in.
void register_with_overlay_(RectanglePropertyHolderBase* /*holder*/) {}
void unregister_from_overlay_(RectanglePropertyHolderBase* /*holder*/) {}

}  // namespace

// ---- RectanglePropertyHolderBase ------------------------------------------------

RectanglePropertyHolderBase::RectanglePropertyHolderBase(const std::string& path, bool common)
    : MobrinPropertyHolder(path, common) {}

RectanglePropertyHolderBase::RectanglePropertyHolderBase(const std::string& path,
                                                         const std::string& manager_id)
    : MobrinPropertyHolder(path, manager_id) {}

RectanglePropertyHolderBase::RectanglePropertyHolderBase(const std::string& path)
    : MobrinPropertyHolder(path, std::string(lang_property_manager_id)) {}

RectanglePropertyHolderBase::~RectanglePropertyHolderBase() = default;

// The outputs are assigned only on success, so a caller can preset its fallback. Integers past the
// second are ignored: 10, 20, 30 gives 10 and 20.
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
  // Replaces the whole value, so integers after the second are lost. Point2 only does the
  // formatting, for sizes too: width goes first, height second.
  property->set_value(math::to_string(math::Point2<int>(first, second)));
}

// ---- ControlPropertyHolder ----------------------------------------------------------

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path)
    : RectanglePropertyHolderBase(path), control_(control) {
  // Done here and not in the base constructor, where the pure virtuals have no overrides yet.
  register_with_overlay_(this);
}

ControlPropertyHolder::ControlPropertyHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolderBase(path, manager_id), control_(control) {
  register_with_overlay_(this);
}

// This body runs before the base destructor, while the overrides can still be called.
ControlPropertyHolder::~ControlPropertyHolder() { unregister_from_overlay_(this); }

ControlPropertyHolder::Point ControlPropertyHolder::position() const {
  // Stays (0, 0) when read_pair_ fails, which is why its result can be dropped.
  Point point(0, 0);
  read_pair_("position", point.x, point.y);
  return point;
}

ControlPropertyHolder::Dimensions ControlPropertyHolder::dimensions() const {
  return control_->dimensions();
}

void ControlPropertyHolder::set_position(const Point& point) {
  write_pair_("position", point.x, point.y);
}

void ControlPropertyHolder::set_dimensions(const Dimensions& dimensions) {
  write_pair_("dimensions", dimensions.width, dimensions.height);
}

ControlPropertyHolder::Point ControlPropertyHolder::absolute_position() const {
  return control_->absolute_position();
}

bool ControlPropertyHolder::is_visually_editable() const {
  // The screen is looked at only for a control that is both editable and visible.
  return control_->is_visually_editable() && control_->is_visible() && is_on_top_screen(*control_);
}

}  // namespace halvo::mobrin
