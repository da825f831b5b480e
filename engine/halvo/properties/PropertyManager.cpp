#include "halvo/properties/PropertyManager.h"

#include <cstdint>
#include <ios>
#include <utility>
#include <vector>

#include "halvo/FileStream.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyHolder.h"
#include "halvo/stream.h"
#include "platform/fs.h"

namespace halvo::properties {

namespace {

// Calls f for every listener, from a snapshot; one removed by an earlier
// call is not called.
template <class F>
void tell(const std::set<PropertyManagerEvents*>& listeners, F f) {
  const std::vector<PropertyManagerEvents*> snapshot(listeners.begin(), listeners.end());
  for (PropertyManagerEvents* listener : snapshot)
    if (listeners.count(listener)) f(*listener);
}

// The fewest bytes a set and a pair take in the file: their int32 counts
// and lengths.
constexpr int64_t min_set_bytes = 8;
constexpr int64_t min_pair_bytes = 8;

}  // namespace

// ---- PropertyManagerEvents ----------------------------------------------------------

PropertyManagerEvents::~PropertyManagerEvents() = default;
void PropertyManagerEvents::on_properties_added(Properties*) {}
void PropertyManagerEvents::on_property_changed(Property*) {}
void PropertyManagerEvents::on_holder_added(PropertyHolder*) {}
void PropertyManagerEvents::on_holder_removed(PropertyHolder*) {}

// ---- PropertyManager ----------------------------------------------------------------

PropertyManager::PropertyManager() = default;

PropertyManager::~PropertyManager() {
  if (!saving_disabled_ && modified_ && !file_name_.empty()) {
    try {
      write_set_file(file_name_);
    } catch (...) {
      // A destructor reports nothing; the old file is still there.
    }
  }
  drop_all_properties();
  // Holders may outlive their manager: they are left unbound and without
  // it, so that they never reach it again.
  for (PropertyHolder* holder : holders_) holder->forget_manager();
  holders_.clear();
  listeners_.clear();
}

Properties* PropertyManager::find_properties(const std::string& name) const {
  const auto it = sets_.find(name);
  return it == sets_.end() ? nullptr : it->second.get();
}

Properties* PropertyManager::add_properties(const std::string& name) {
  auto set = std::make_shared<Properties>(name);
  Properties* result = set.get();
  add_properties_set(std::move(set));
  return result;
}

void PropertyManager::add_properties_set(PropertiesPtr set) {
  if (!set) return;
  if (PropertyManager* previous = set->manager_) previous->remove_properties(set->name());
  // Another set stored under the name would be orphaned with its holders
  // still bound to it.
  if (sets_.count(set->name())) remove_properties(set->name());
  set->manager_ = this;
  Properties* added = set.get();
  sets_.emplace(set->name(), std::move(set));
  modified_ = true;
  tell(listeners_,
       [added](PropertyManagerEvents& listener) { listener.on_properties_added(added); });
}

void PropertyManager::remove_properties(const std::string& name) {
  const auto it = sets_.find(name);
  if (it == sets_.end()) return;
  const PropertiesPtr keep = it->second;
  detach_set(*keep);
  sets_.erase(it);
  modified_ = true;
}

void PropertyManager::detach_set(Properties& set) {
  for (PropertyHolder* holder : holders_)
    if (holder->properties() == &set) holder->unbind();
  const std::vector<Properties*> derived(set.derived_.begin(), set.derived_.end());
  for (Properties* each : derived)
    if (each != &set) each->remove_base(set.name());
  set.derived_.clear();
  const auto bases = set.bases_by_name_;
  for (const auto& [name, base] : bases) set.remove_base(name);
  set.bases_.clear();
  set.bases_by_name_.clear();
  // The updaters belong to holders that are unbound now and must not be
  // called again.
  set.updaters_.clear();
  set.manager_ = nullptr;
}

void PropertyManager::drop_all_properties() {
  for (const auto& [name, set] : sets_) detach_set(*set);
  // The sets go only once no links between them are left.
  sets_.clear();
}

void PropertyManager::register_holder(PropertyHolder* holder) {
  holders_.insert(holder);
  tell(listeners_, [holder](PropertyManagerEvents& listener) { listener.on_holder_added(holder); });
}

void PropertyManager::unregister_holder(PropertyHolder* holder) {
  holders_.erase(holder);
  tell(listeners_,
       [holder](PropertyManagerEvents& listener) { listener.on_holder_removed(holder); });
}

void PropertyManager::add_listener(PropertyManagerEvents* listener) {
  if (listener) listeners_.insert(listener);
}

void PropertyManager::remove_listener(PropertyManagerEvents* listener) {
  listeners_.erase(listener);
}

void PropertyManager::on_property_changed(Property* property) {
  tell(listeners_,
       [property](PropertyManagerEvents& listener) { listener.on_property_changed(property); });
  modified_ = true;
}

void PropertyManager::load_file(const std::string& file_name) {
  file_name_ = file_name;
  drop_all_properties();
  load(file_name);
  modified_ = false;
}

void PropertyManager::save_if_modified() {
  if (saving_disabled_ || !modified_ || file_name_.empty()) return;
  save(file_name_);
  modified_ = false;
}

// ---- The binary set file ----------------------------------------------------------------
// The object stream header, an int32 0, the int32 number of sets, then per
// set in name order: its name, the int32 number of pairs, and the name and
// value of every property that is not transient, in the set's order.

void PropertyManager::save(const std::string& file_name) { write_set_file(file_name); }

void PropertyManager::write_set_file(const std::string& file_name) const {
  // A file the user made read-only stays as it is.
  if (const auto attributes = platform::fs::attributes(file_name);
      attributes && attributes->read_only)
    return;
  create_directories(file_name.c_str());
  // Written beside the file and moved over it when complete, so a failed
  // write never costs the old content.
  const std::string temp_name = file_name + ".tmp";
  bool written = false;
  {
    io::OFStream out;
    out.open(temp_name.c_str(), std::ios_base::out | std::ios_base::trunc, 0);
    if (!out.is_open()) return;
    out << int32_t{0} << static_cast<int32_t>(sets_.size());
    for (const auto& [name, set] : sets_) {
      if (!out.good()) break;
      out << name;
      const Properties::PropertyList& list = set->property_list();
      int32_t pairs = 0;
      for (const Property* property : list)
        if (!property->is_transient()) ++pairs;
      out << pairs;
      for (const Property* property : list) {
        if (property->is_transient()) continue;
        if (!out.good()) break;
        out << property->name() << property->value();
      }
    }
    written = out.good();
    out.close();
    written = written && out.good();
  }
  if (!written || !platform::fs::replace(temp_name, file_name)) {
    platform::fs::delete_file(temp_name);
    log(log_channels::io_error(), "Cannot write the property set file ") << "'" << file_name << "'";
  }
}

void PropertyManager::load(const std::string& file_name) {
  // A folder opens for reading but is no file to judge.
  if (const auto attributes = platform::fs::attributes(file_name);
      !attributes || attributes->is_directory)
    return;
  const bool was_modified = modified_;
  bool damaged = false;
  {
    io::IFStream in;
    in.open(file_name.c_str(), std::ios_base::in, 0);
    if (!in.is_open()) return;
    // Without the stream header this is no set file (the stream would take
    // it for a headerless one).
    damaged = in.header_length() == 0;
    int32_t reserved = 0, set_count = 0;
    if (!damaged) in >> reserved >> set_count;
    if (in.good() && set_count > 0 &&
        !io::detail::check_count(in, set_count, min_set_bytes, "set count"))
      damaged = true;
    for (int32_t i = 0; !damaged && in.good() && i < set_count; ++i) {
      std::string name;
      in >> name;
      if (!in.good()) break;
      auto set = std::make_shared<Properties>(name);
      // A set of the same name goes properly, unbinding its holders.
      if (sets_.count(name)) remove_properties(name);
      set->manager_ = this;
      Properties& added = *set;
      sets_.emplace(name, std::move(set));
      int32_t pair_count = 0;
      in >> pair_count;
      if (in.good() && pair_count > 0 &&
          !io::detail::check_count(in, pair_count, min_pair_bytes, "pair count"))
        break;
      for (int32_t j = 0; in.good() && j < pair_count; ++j) {
        std::string property_name, value;
        in >> property_name >> value;
        if (!in.good()) break;
        added.add_property(std::make_shared<Property>(std::move(property_name), std::move(value)));
      }
    }
    damaged = damaged || !in.good();
    in.close();
  }
  if (damaged) {
    drop_all_properties();
    // Kept for a look, never deleted; a later damaged file replaces an
    // older ".bad".
    const std::string bad_name = file_name + ".bad";
    const bool kept = platform::fs::replace(file_name, bad_name);
    log(log_channels::io_error(), "Damaged property set file ")
        << "'" << file_name << "'" << (kept ? " renamed to '" + bad_name + "'" : " left in place");
  }
  modified_ = was_modified;
}

}  // namespace halvo::properties
