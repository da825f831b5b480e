#pragma once
// What the property tests share: an updater that records the texts it is
// given, and a listener that records what a manager tells it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyHolder.h"
#include "halvo/properties/PropertyManager.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace property_test {

class Recorder : public halvo::properties::PropertyValueUpdaterBase {
 public:
  void update(const std::string& text) override {
    texts.push_back(text);
    if (on_update) on_update(text);
  }
  std::vector<std::string> texts;
  std::function<void(const std::string&)> on_update;
};

inline std::shared_ptr<Recorder> recorder() { return std::make_shared<Recorder>(); }

class Listener : public halvo::properties::PropertyManagerEvents {
 public:
  void on_properties_added(halvo::properties::Properties* set) override {
    events.push_back("added " + set->name());
  }
  void on_property_changed(halvo::properties::Property* property) override {
    events.push_back("changed " + property->name() + "=" + property->value());
  }
  void on_holder_added(halvo::properties::PropertyHolder*) override {
    events.push_back("holder added");
  }
  void on_holder_removed(halvo::properties::PropertyHolder*) override {
    events.push_back("holder removed");
  }
  std::vector<std::string> events;
};

// Adds a property with the value to the set and returns it.
inline halvo::properties::Property* add(halvo::properties::Properties* set, const std::string& name,
                                        const std::string& value) {
  auto property = std::make_shared<halvo::properties::Property>(name, value);
  halvo::properties::Property* result = property.get();
  set->add_property(std::move(property));
  return result;
}

}  // namespace property_test
