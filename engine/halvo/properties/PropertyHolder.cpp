#include "halvo/properties/PropertyHolder.h"

#include <charconv>
#include <memory>

#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyManager.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::properties {

namespace {

// As a text stream writes a float: "%g", six significant digits, never the
// locale's decimal point.
std::string float_text(float value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace

PropertyHolder::PropertyHolder(PropertyManager* manager, const std::string& path)
    : manager_(manager) {
  if (!manager_) return;
  set_ = manager_->find_properties(path);
  if (!set_) set_ = manager_->add_properties(path);
  manager_->register_holder(this);
}

PropertyHolder::PropertyHolder(PropertyManager* manager, PropertyHolder* owner_holder,
                               Properties* set)
    : manager_(manager), owner_holder_(owner_holder) {
  if (!manager_) return;
  // Only the manager's own sets can unbind the holder when they go.
  if (set && set->manager() == manager_) set_ = set;
  manager_->register_holder(this);
}

PropertyHolder::~PropertyHolder() {
  if (set_ && !owner_holder_) set_->remove_updaters(this);
  if (manager_) manager_->unregister_holder(this);
}

const std::string& PropertyHolder::path() const {
  static const std::string empty;
  return set_ ? set_->name() : empty;
}

std::string PropertyHolder::get_string(const std::string& name, const std::string& default_text,
                                       const UpdaterPtr& updater) {
  if (!set_) return default_text;
  Property* property = set_->find(name);
  if (!property) {
    auto made = std::make_shared<Property>(name, default_text);
    property = made.get();
    set_->add_property(std::move(made));
  }
  // Values read on behalf of an owner holder are the owner's too; its
  // updaters live in its set, so they hear a switch of its base link.
  Properties* updater_set = set_;
  PropertyHolder* updater_holder = this;
  if (owner_holder_) {
    updater_set = owner_holder_->properties();
    updater_holder = owner_holder_;
    if (updater_set && !updater_set->find(name))
      updater_set->add_property(std::make_shared<Property>(name, default_text));
  }
  // The value may be let go by a callback; the text returned is the one
  // the updater saw.
  std::string text = property->value();
  if (updater) {
    if (updater_set) updater_set->add_updater(name, updater_holder, updater);
    updater->update(text);
  }
  return text;
}

bool PropertyHolder::get_bool(const std::string& name, bool default_value,
                              const UpdaterPtr& updater) {
  if (!set_) return default_value;
  bool value = default_value;
  conversion::parse(get_string(name, halvo::to_string(default_value), updater), value);
  return value;
}

int PropertyHolder::get_int(const std::string& name, int default_value, const UpdaterPtr& updater) {
  if (!set_) return default_value;
  int value = default_value;
  conversion::parse(get_string(name, std::to_string(default_value), updater), value);
  return value;
}

float PropertyHolder::get_float(const std::string& name, float default_value,
                                const UpdaterPtr& updater) {
  if (!set_) return default_value;
  float value = default_value;
  conversion::parse(get_string(name, float_text(default_value), updater), value);
  return value;
}

Properties* PropertyHolder::attach_base(const std::string& name, const std::string& default_text) {
  if (!set_) return nullptr;
  const std::string link = get_string(name, default_text);
  // A derived holder may unbind in its read.
  if (!set_) return nullptr;
  // A link found only in a base stays that base's; this set gets no base.
  Property* own = set_->find_own(name);
  if (!own) return nullptr;
  own->set_base_link();
  return set_->add_base(link);
}

Properties* PropertyHolder::attach_or_create_base(const std::string& name,
                                                  const std::string& default_text) {
  if (Properties* base = attach_base(name, default_text)) return base;
  if (!set_ || !manager_) return nullptr;
  const Property* own = set_->find_own(name);
  if (!own) return nullptr;
  const std::string link = own->value();
  if (!manager_->find_properties(link)) manager_->add_properties(link);
  return attach_base(name, default_text);
}

}  // namespace halvo::properties
