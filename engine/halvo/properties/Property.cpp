/*
 * Changes a property's text or transient flag, then reports it through the owner set, if any.
 */
#include "halvo/properties/Property.h"

#include <utility>

#include "halvo/properties/Properties.h"
#include "halvo/properties/PropertyManager.h"

namespace halvo::properties {

Property::Property(std::string name, std::string value)
    : name_(std::move(name)), value_(std::move(value)) {}

void Property::set_value(const std::string& text) {
  if (text == value_) return;
  // Stored before the call because propagate reads the new text from the property; a base link's
  // old text names the base to detach.
  std::string old_value = std::exchange(value_, text);
  // Callbacks may free this property, so no member is touched afterwards.
  if (owner_) owner_->on_property_changed(*this, old_value);
}

void Property::set_transient() {
  transient_ = true;
  if (owner_) owner_->mark_modified();
}

bool Property::is_transient() const { return transient_ || (owner_ && owner_->is_transient()); }

}  // namespace halvo::properties
