/*
 * Connects an optional property window, loaded from a dynamic library in design mode only, with
 * the layout managers. PropertyWndCallback listens to each manager, keeps a list of their sets and
 * a count of the holders bound to each set, and passes changes on to the window once one is
 * attached. PropertyWindow is the front: its operations call load() first, which adopts new
 * managers and tries the library once, and they do nothing when there is no window. Sets are
 * watched through weak pointers, since they can vanish at any time.
 */
#include "halvo/mobrin/properties/PropertyWindow.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyHolder.h"
#include "halvo/properties/PropertyValueSelecter.h"
#include "platform/dynamic_library.h"

namespace halvo::mobrin {

namespace {

using properties::Properties;
using properties::PropertyHolder;
using ManagerPtr = std::shared_ptr<MobrinPropertyManager>;

// The registry's managers in the order of their ids.
std::vector<ManagerPtr> current_managers() {
  const PropertyManagerRegistry* registry = property_manager_registry();
  if (registry == nullptr) return {};
  std::vector<ManagerPtr> managers;
  for (auto& entry : registry->managers()) {
    if (entry.second) managers.push_back(std::move(entry.second));
  }
  return managers;
}

// Compares ownership, not addresses, which works for expired pointers too. A new object at the
// address of a dead one therefore counts as different. Two empty pointers count as the same.
template <class T>
bool same_object(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// A set the window may still see: alive and kept by a manager.
bool set_in_a_manager(const std::weak_ptr<Properties>& alive) {
  // Both tests are needed: another owner can keep a set alive after its manager has let it go.
  const std::shared_ptr<Properties> set = alive.lock();
  return set != nullptr && set->manager() != nullptr;
}

std::unique_ptr<PropertyWindow>& front_pointer() {
  static std::unique_ptr<PropertyWindow> front;
  return front;
}

}  // namespace

// ---- PropertyWndCallback -------------------------------------------------------------

PropertyWndCallback::PropertyWndCallback() { adopt_new_managers(); }

// Managers may already be gone, so each is locked first; the lock also keeps it alive during the
// call.
PropertyWndCallback::~PropertyWndCallback() {
  for (const ListenedManager& listened : managers_) {
    if (const ManagerPtr manager = listened.alive.lock()) manager->remove_listener(this);
  }
}

void PropertyWndCallback::adopt_new_managers() {
  for (const ManagerPtr& manager : current_managers()) {
    const std::weak_ptr<MobrinPropertyManager> weak = manager;
    const bool listened =
        std::any_of(managers_.begin(), managers_.end(),
                    [&](const ListenedManager& known) { return same_object(known.alive, weak); });
    if (!listened) adopt_(manager);
  }
  // Managers that are gone leave nothing to unregister from.
  std::erase_if(managers_, [](const ListenedManager& known) { return known.alive.expired(); });
}

// Takes in what the manager already holds, sets and then holders, before listening for later
// additions.
void PropertyWndCallback::adopt_(const ManagerPtr& manager) {
  managers_.push_back({manager});
  for (const auto& entry : manager->properties_map()) {
    // append_set_ gives no result, so growth of the list tells whether the set was new; a known or
    // unwatchable set is not announced.
    const size_t before = sets_.size();
    append_set_(entry.second.get());
    // A window already attached learns of the sets of a manager that came
    // later as if they were just added.
    if (window_ != nullptr && sets_.size() != before) window_->on_set_added(entry.second.get());
  }
  for (PropertyHolder* holder : manager->holders()) count_holder_(holder);
  manager->add_listener(this);
}

// Erasing closes the gaps in sets_, so an index taken before a refresh may name another set
// afterwards.
void PropertyWndCallback::refresh_() {
  adopt_new_managers();
  std::erase_if(sets_, [](const SetEntry& entry) { return !set_in_a_manager(entry.alive); });
}

void PropertyWndCallback::append_set_(Properties* set) {
  if (set == nullptr) return;
  std::weak_ptr<Properties> alive = set->weak_from_this();
  // Only sets a manager keeps can be watched for their end.
  if (alive.expired()) return;
  // Matched by ownership, so a new set at the address of a dead, not yet pruned one still gets its
  // own entry.
  const bool known = std::any_of(sets_.begin(), sets_.end(), [&](const SetEntry& entry) {
    return same_object(entry.alive, alive);
  });
  if (!known) sets_.push_back({set, std::move(alive)});
}

// The pointer is only compared, never followed, so a stale one from the window can be tested. The
// refresh comes first so that entries of vanished sets cannot match it.
bool PropertyWndCallback::knows_set(const Properties* set) {
  if (set == nullptr) return false;
  refresh_();
  return std::any_of(sets_.begin(), sets_.end(),
                     [set](const SetEntry& entry) { return entry.set == set; });
}

void PropertyWndCallback::count_holder_(PropertyHolder* holder) {
  if (holder == nullptr) return;
  // A holder seen again (its address reused without a removal) starts over.
  release_holder_(holder);
  Properties* set = holder->properties();
  if (set == nullptr) return;
  std::weak_ptr<Properties> alive = set->weak_from_this();
  if (alive.expired()) return;
  HeldCount& held = held_[set];
  // A fresh entry holds an empty weak pointer, which differs from the set's, so it starts at 0
  // here. So does an entry left by an earlier set at the same address.
  if (!same_object(held.alive, alive) || held.alive.expired()) held = HeldCount{alive, 0};
  ++held.count;
  holder_sets_[holder] = std::move(alive);
}

void PropertyWndCallback::release_holder_(PropertyHolder* holder) {
  const auto record = holder_sets_.find(holder);
  if (record == holder_sets_.end()) return;
  // Taken before the record is erased. If the set is already dead its count is left alone: is_held
  // drops such an entry, or count_holder_ resets it.
  const std::shared_ptr<Properties> set = record->second.lock();
  const std::weak_ptr<Properties> bound = record->second;
  holder_sets_.erase(record);
  if (set == nullptr) return;
  const auto held = held_.find(set.get());
  // Only the count of the very set it was bound to, not of a later set at
  // the same address.
  if (held == held_.end() || !same_object(held->second.alive, bound)) return;
  // With two holders on a set, the first release leaves 1 and the second erases the entry, so
  // held_ keeps no zero counts.
  if (--held->second.count <= 0) held_.erase(held);
}

int PropertyWndCallback::set_count() {
  refresh_();
  return static_cast<int>(sets_.size());
}

Properties* PropertyWndCallback::set_at(int index) {
  // Refreshes only when the slot is out of range or its set has gone, so a walk from 0 to
  // set_count() - 1 keeps its indices while the sets stay. With three live sets, index 3
  // refreshes, is still out of range and throws.
  const auto usable = [&] {
    return index >= 0 && static_cast<size_t>(index) < sets_.size() &&
           set_in_a_manager(sets_[static_cast<size_t>(index)].alive);
  };
  if (!usable()) refresh_();
  if (index < 0 || static_cast<size_t>(index) >= sets_.size())
    throw std::out_of_range("property set index out of range");
  return sets_[static_cast<size_t>(index)].set;
}

bool PropertyWndCallback::is_held(Properties* set) {
  const auto held = held_.find(set);
  if (held == held_.end()) return false;
  // The entry outlived its set, so its count says nothing about a set that now has the same
  // address.
  if (!set_in_a_manager(held->second.alive) || held->second.alive.lock().get() != set) {
    held_.erase(held);
    return false;
  }
  return held->second.count > 0;
}

properties::PropertyValueSelecter* PropertyWndCallback::value_selecter(const std::string& path,
                                                                       const std::string& name) {
  const std::shared_ptr<ValueSelecterRegistry> registry = value_selecter_registry();
  if (registry == nullptr) return nullptr;
  return registry->find(path, name).get();
}

void PropertyWndCallback::set_value(properties::Property* property, const std::string& value) {
  if (property != nullptr) property->set_value(value);
}

// Copies each set whose name begins with the source prefix to the same name under the target
// prefix. Language sets stay in the language manager; the others go to the first other manager
// that has a set under the target prefix. When no such manager exists nothing is copied, language
// sets included.
void PropertyWndCallback::copy_sets(const std::string& source_prefix,
                                    const std::string& target_prefix) {
  refresh_();
  // A name shorter than the prefix does not match; an empty prefix matches every name.
  const auto begins_with = [](const std::string& name, const std::string& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
  };
  properties::PropertyManager* language = lang_property_manager();

  // Strong references, collected before any copying: new sets reach append_set_ through the
  // listener and would disturb a walk over sets_.
  std::vector<std::shared_ptr<Properties>> sources;
  properties::PropertyManager* target = nullptr;
  for (const SetEntry& entry : sets_) {
    std::shared_ptr<Properties> set = entry.alive.lock();
    if (set == nullptr) continue;
    if (begins_with(set->name(), source_prefix)) sources.push_back(set);
    if (target == nullptr && begins_with(set->name(), target_prefix) && set->manager() != language)
      target = set->manager();
  }
  if (target == nullptr) return;

  for (const std::shared_ptr<Properties>& source : sources) {
    properties::PropertyManager* manager = source->manager();
    if (manager == nullptr) continue;  // removed by an earlier copy's updater
    if (manager != language) manager = target;
    // With prefixes "menu/a" and "menu/b", "menu/a/ok" loses its first 6 characters and becomes
    // "menu/b/ok".
    const std::string name = target_prefix + source->name().substr(source_prefix.size());
    // The values first: writing may reach updaters that change the source.
    std::vector<std::pair<std::string, std::string>> values;
    for (const properties::Property* property : source->property_list())
      values.emplace_back(property->name(), property->value());

    // The plain base holder, because MobrinPropertyHolder's get_string would move values between
    // the common and language managers.
    PropertyHolder holder(manager, name);
    for (const auto& [property_name, value] : values) {
      // Asked again for each value, since an updater may take the set away in the middle of the
      // copy.
      Properties* copy = holder.properties();
      if (copy == nullptr) break;
      // An existing value is overwritten; a missing one is created by passing the copied text as
      // the default.
      if (properties::Property* existing = copy->find_own(property_name))
        existing->set_value(value);
      else
        holder.get_string(property_name, value);
    }
  }
}

void PropertyWndCallback::remove_sets(const std::string& name) {
  refresh_();
  // Follows the raw set pointers, which is why the refresh comes first and the managers drop their
  // sets only afterwards. The name must match in full; it is not a prefix.
  std::erase_if(sets_, [&](const SetEntry& entry) { return entry.set->name() == name; });
  for (const ManagerPtr& manager : current_managers()) manager->remove_properties(name);
}

// The refresh adopts new managers first, though the saving itself walks the registry's current
// list.
void PropertyWndCallback::save_all() {
  refresh_();
  for (const ManagerPtr& manager : current_managers()) manager->save_if_modified();
}

// The list is updated before the window hears of the set, so a window that asks back at once finds
// it there.
void PropertyWndCallback::on_properties_added(Properties* set) {
  append_set_(set);
  if (window_ != nullptr) window_->on_set_added(set);
}

void PropertyWndCallback::on_property_changed(properties::Property* property) {
  if (window_ != nullptr) window_->on_property_changed(property);
}

void PropertyWndCallback::on_holder_added(PropertyHolder* holder) {
  count_holder_(holder);
  if (window_ != nullptr) window_->on_holder_added(holder);
}

// The count drops first, so is_held already gives the new answer when the window is told.
void PropertyWndCallback::on_holder_removed(PropertyHolder* holder) {
  release_holder_(holder);
  if (window_ != nullptr) window_->on_holder_removed(holder);
}

// ---- PropertyWindow ------------------------------------------------------------------

struct PropertyWindow::Library {
  platform::DynamicLibrary library;
};

PropertyWindow& PropertyWindow::instance() {
  std::unique_ptr<PropertyWindow>& front = front_pointer();
  if (front == nullptr) front.reset(new PropertyWindow());
  return *front;
}

void PropertyWindow::release() {
  // Moved out first, so that nothing reaches a front half destroyed.
  std::unique_ptr<PropertyWindow> front = std::move(front_pointer());
}

PropertyWindow* PropertyWindow::existing() { return front_pointer().get(); }

PropertyWindow::PropertyWindow() : library_(std::make_unique<Library>()) {}

// The order matters: callback_ stops calling the window, the window forgets the callback, and
// entry_ is cleared before unloading removes the code it points to. The callback_ member leaves
// the managers only after this body.
PropertyWindow::~PropertyWindow() {
  if (library_->library.is_loaded()) {
    callback_.set_window(nullptr);
    if (prop_wnd::PropertyWndInterface* window = interface_()) window->set_callback(nullptr);
    entry_ = nullptr;
    library_->library.unload();
  }
}

// Asks the library anew each time instead of keeping the pointer; null before loading or when the
// entry function was not found.
prop_wnd::PropertyWndInterface* PropertyWindow::interface_() const {
  return entry_ != nullptr ? entry_() : nullptr;
}

void PropertyWindow::load() {
  // Runs on every call, before the early returns, so managers registered since the last call are
  // listened to even when no library is loaded.
  callback_.adopt_new_managers();
  if (load_attempted_) return;
  // Outside design mode nothing is loaded from disk at all.
  if (!config_design_mode()) return;
  // Set only once design mode is on: calls made before that do not use up the single attempt,
  // while a failed load is not tried again.
  load_attempted_ = true;
  library_->library = platform::DynamicLibrary::load_beside_program(prop_wnd::library_name);
  if (!library_->library.is_loaded()) return;
  entry_ = library_->library.function<prop_wnd::InterfaceEntry>(prop_wnd::interface_entry_name);
  prop_wnd::PropertyWndInterface* window = interface_();
  if (window == nullptr) return;
  // The window receives its callback before callback_ begins to forward events to it.
  window->set_callback(&callback_);
  callback_.set_window(window);
}

// Not a plain query: in design mode the first call loads the library.
bool PropertyWindow::is_available() {
  load();
  return interface_() != nullptr;
}

void PropertyWindow::show() {
  load();
  if (prop_wnd::PropertyWndInterface* window = interface_()) {
    shown_ = true;
    window->show();
  }
}

void PropertyWindow::hide() {
  load();
  if (prop_wnd::PropertyWndInterface* window = interface_()) {
    shown_ = false;
    window->hide();
  }
}

bool PropertyWindow::selected_sets(std::vector<Properties*>& sets) {
  load();
  prop_wnd::PropertyWndInterface* window = interface_();
  if (window == nullptr) return false;
  const prop_wnd::SetList* selected = window->selected_sets();
  if (selected == nullptr) return false;
  // A copy at once: the window's array lasts only until its next call.
  const prop_wnd::SetList copy = *selected;
  bool appended = false;
  for (Properties* set : copy) {
    // The window may still list sets that have since gone; these are skipped without being
    // followed. The caller's vector is appended to, not cleared, and the result is true only when
    // something was added.
    if (!callback_.knows_set(set)) continue;
    sets.push_back(set);
    appended = true;
  }
  return appended;
}

// Shows the set together with its twin, the set of the same name in the other application manager,
// so both can be edited at once.
void PropertyWindow::edit_holder(Properties* set, int screen_x, int screen_y) {
  load();
  prop_wnd::PropertyWndInterface* window = interface_();
  if (window == nullptr || set == nullptr) return;
  prop_wnd::SetList list{set};
  properties::PropertyManager* common = common_property_manager();
  // A set of the common manager looks for its twin in the language manager; any other set, a level
  // file's included, looks in the common one.
  properties::PropertyManager* other = set->manager() == common ? lang_property_manager() : common;
  if (other != nullptr) {
    Properties* twin = other->find_properties(set->name());
    if (twin != nullptr && twin != set) list.push_back(twin);
  }
  window->show_sets(list, screen_x, screen_y);
}

}  // namespace halvo::mobrin
