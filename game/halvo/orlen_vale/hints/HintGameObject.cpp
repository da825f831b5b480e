/*
 * Keeps a charge level and spends it on markers that point at scene objects, their containers or
 * inventory slots. Requests arrive as dispatched actions: a wanted object goes through want_hint,
 * which needs a full level and then picks a direct, container or scripted hint, while script
 * records go through on_custom_action. Placed markers go to a shared set of renderables, and
 * update revisits them to settle container prices, end groups together and give panel holds back.
 * Subscriptions, indicator and renderables exist between on_activate and on_deactivate.
 */
#include "halvo/orlen_vale/hints/HintGameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObjectControl.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
namespace base_names = halvo::mobrin_game::action_names;

namespace {

// Holds a level in 0..1: 1.3 becomes exactly 1 and -0.2 becomes 0. The test is written as >= so
// that NaN, which fails every comparison, falls to the 0 branch.
float clamp_level(float level) { return level >= 0.0f ? std::min(level, 1.0f) : 0.0f; }

// Builds the script record that shows a hint text; the text's property key travels in the "name"
// field.
NamedProperties set_hint_record(const char* text_key) {
  NamedProperties record("set_hint");
  record.set("name", text_key);
  return record;
}

bool zoom_forbids_hints(OrlenValeScene& scene) {
  return !scene.zoom_objects_manager().hint_allowed();
}

}  // namespace

HintGameObject::HintGameObject()
    : properties_(std::make_shared<halvo::mobrin::MobrinPropertyHolder>(
          properties_path, std::string(halvo::mobrin::common_property_manager_id))) {
  using halvo::properties::make_value_updater;
  // The updaters keep the addresses of these fields and write later property changes into them, so
  // a new price or charge time applies without rebuilding the object.
  charge_time_ = properties_->get_float("charge_time", 0.0f, make_value_updater(&charge_time_));
  direct_hint_price_ =
      properties_->get_float("direct_hint_price", 1.0f, make_value_updater(&direct_hint_price_));
  indirect_hint_price_ = properties_->get_float("indirect_hint_price", 0.33f,
                                                make_value_updater(&indirect_hint_price_));
}

HintGameObject::~HintGameObject() = default;

// The leading 0 is the format version. read takes the two values in the same order, and set_level
// clamps the stored level.
void HintGameObject::write(io::OStream& stream) const { stream << int32_t{0} << level_; }

void HintGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  float level = 1.0f;
  stream >> version >> level;
  set_level(level);
}

// A NaN read from a damaged save counts as empty.
void HintGameObject::set_level(float level) { level_ = clamp_level(level); }

// ---- Life cycle ------------------------------------------------------------------------

void HintGameObject::on_activate() {
  BaseGameObject::on_activate();
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  registrations_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  if (dispatcher) {
    const auto handler = [this](const BaseAction& action) { on_action(action); };
    registrations_->subscribe(game_action_names::want_hint, handler);
    registrations_->subscribe(base_names::custom_action, handler);
  }
  // The attach action gets a raw pointer, so indicator_ has to keep the control alive while it is
  // attached; on_deactivate detaches it before letting it go.
  indicator_ = std::make_shared<HintGameObjectControl>(this);
  if (dispatcher) dispatcher->dispatch(BaseAction::make_attach_control(indicator_.get(), 1, 1));
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);
}

// Undoes on_activate in roughly reverse order. Panel holds are returned first, while the list that
// records them is still filled, and the base class is deactivated last.
void HintGameObject::on_deactivate() {
  release_all_inventory_holds_();
  pending_container_hints_.clear();
  marker_groups_.clear();
  // Its destructor takes every marker off the screen.
  renderables_.reset();
  if (indicator_) indicator_->detach_from_parent();
  indicator_.reset();
  registrations_.reset();
  BaseGameObject::on_deactivate();
}

void HintGameObject::update(float seconds) {
  charge_(seconds);
  if (game()) {
    const std::shared_ptr<OrlenValeScene> scene = current_scene_of(*game());
    if (scene && zoom_forbids_hints(*scene)) {
      // Forgetting the pending container hints before follow_opened_containers_ runs means that a
      // marker taken away by the zoom is not charged the rest of the direct price.
      pending_container_hints_.clear();
      if (renderables_) renderables_->remove_all();
    }
  }
  if (renderables_) renderables_->remove_finished();
  follow_opened_containers_();
  drop_finished_groups_();
  release_inventory_markers_();
}

void HintGameObject::charge_(float seconds) {
  // Leaving early on a full battery keeps "recharged" to one play per refill instead of one per
  // frame.
  if (level_ >= 1.0f) return;
  // A charge time of zero or less fills the battery at once, which also keeps the division below
  // away from zero.
  if (charge_time_ <= 0.0f || unlimit_hint_value.value()) {
    level_ = 1.0f;
  } else if (seconds > 0.0f) {
    // Charging is linear: with a charge time of 20, an update of 0.5 seconds adds 0.025. The clamp
    // lands on exactly 1, which the equality test below relies on.
    level_ = clamp_level(level_ + seconds / charge_time_);
  }
  if (level_ == 1.0f) play_("recharged");
}

// ---- Actions ---------------------------------------------------------------------------

void HintGameObject::on_action(const BaseAction& action) {
  if (action.name == game_action_names::want_hint) {
    if (const auto* object = action.find_parameter<std::shared_ptr<BaseSceneObject>>())
      want_hint(std::dynamic_pointer_cast<RenderableSceneObject>(*object));
  } else if (action.name == base_names::custom_action) {
    if (const auto* record = action.find_parameter<NamedProperties>()) on_custom_action(*record);
  }
}

void HintGameObject::on_custom_action(const NamedProperties& record) {
  const std::string& type = record.name();
  if (type == "hint_object") {
    std::string names;
    // A record without names is ignored, while a missing "infinite" leaves the markers finite.
    if (!record.get_string("name", names)) return;
    bool infinite = false;
    record.get_bool("infinite", infinite);
    hint_object(names, infinite);
  } else if (type == "charge_hint") {
    float percent = 0.0f;
    if (record.get_float("percent", percent)) charge_hint(percent);
  } else if (type == "fast_remove_hints") {
    fast_remove_hints();
  }
}

void HintGameObject::want_hint(const std::shared_ptr<RenderableSceneObject>& object) {
  // Nothing to point at: a stale task entry, or an object that is no picture.
  OrlenValeScene* scene = object ? object->game_scene() : nullptr;
  if (!scene) return;
  // Exact comparison works because set_level and charge_ cap the level at exactly 1; at 0.99 the
  // request yields the low battery text and costs nothing.
  if (level_ != 1.0f) {
    run_actions(std::vector<NamedProperties>{set_hint_record(cant_hint_low_battery_text)}, scene);
    return;
  }
  if (hint_handler_) {
    // Copied: the handler may replace itself.
    const HintHandler handler = hint_handler_;
    // The handler replaces the whole choice below, zoom check included. From a full battery, a
    // returned 0.4 leaves 0.6.
    set_level(level_ - handler(object));
    return;
  }
  hint_wanted_object_(object, *scene);
}

void HintGameObject::hint_wanted_object_(const std::shared_ptr<RenderableSceneObject>& object,
                                         OrlenValeScene& scene) {
  if (zoom_forbids_hints(scene)) {
    show_item_in_other_scene_hint_();
    return;
  }
  // An item found in the scene under the wanted name is preferred; without one the wanted object
  // itself is the target. A target that can't be taken gets no marker and costs nothing.
  std::shared_ptr<RenderableSceneObject> target = find_item_by_type(scene, object->name());
  if (!target) target = object;
  const auto* takeable = dynamic_cast<const TakeableSceneObject*>(target.get());
  if (takeable && takeable->is_takeable()) {
    if (target->is_visible()) {
      hint_directly_(target, scene);
    } else {
      // An invisible target is shown through its container, unless no container holds it or the
      // container counts it as hidden; then the scene's scripted actions give the hint.
      const auto container = find_container_holding(scene, target->name());
      if (container && !container->is_hidden_item(target->name())) {
        hint_container_(target, container, scene);
      } else {
        hint_by_actions_(target, scene);
      }
    }
  }
  set_level(level_);
}

bool HintGameObject::covered_by_fader_(const RenderableSceneObject& target, OrlenValeScene& scene) {
  const auto fader = find_container_fader(scene);
  // The fader covers targets with a smaller deep level: a fader at 5 covers a target at 3, but not
  // one at 5 or 7.
  if (!fader || !fader->is_visible() || fader->deep_level() <= target.deep_level()) return false;
  show_item_in_other_scene_hint_();
  return true;
}

void HintGameObject::hint_directly_(const std::shared_ptr<RenderableSceneObject>& target,
                                    OrlenValeScene& scene) {
  // Checked before the marker and the payment, so a covered target costs no charge. With the
  // default price of 1, an uncovered one empties the battery.
  if (covered_by_fader_(*target, scene)) return;
  place_marker_(std::make_shared<RenderableSceneObjectHintRenderable>(target));
  set_level(level_ - direct_hint_price_);
}

void HintGameObject::hint_container_(const std::shared_ptr<RenderableSceneObject>& target,
                                     const std::shared_ptr<ContainerSceneObject>& container,
                                     OrlenValeScene& scene) {
  if (covered_by_fader_(*target, scene)) return;
  auto marker = std::make_shared<RenderableSceneObjectHintRenderable>(container);
  place_marker_(marker);
  set_level(level_ - indirect_hint_price_);
  // Remembers what the marker stands for. Once the target becomes visible,
  // follow_opened_containers_ moves the marker onto it and takes the remaining price.
  pending_container_hints_[marker] = target;
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make(game_action_names::container_hint, container.get()));
}

void HintGameObject::hint_by_actions_(const std::shared_ptr<RenderableSceneObject>& target,
                                      OrlenValeScene& scene) {
  // Any visible fader stops this hint, whatever its depth, since an invisible target has no marker
  // place to compare with it.
  const auto fader = find_container_fader(scene);
  if (fader && fader->is_visible()) {
    show_item_in_other_scene_hint_();
    return;
  }
  // The actions are looked up in the scene's own property manager, under the scene's hint key
  // followed by the target's name.
  const std::string path = scene_inventory_hint_key(scene.name()) + "/" + target->name();
  halvo::mobrin::MobrinPropertyHolder holder(path, scene.name());
  std::vector<NamedProperties> list;
  load_actions(holder.get_string("actions", ""), path, scene.name(), list);
  run_actions(list, &scene);
  set_level(level_ - indirect_hint_price_);
}

void HintGameObject::show_item_in_other_scene_hint_() {
  if (auto* dispatcher = actions())
    dispatcher->dispatch(
        BaseAction::make(base_names::custom_action, set_hint_record(item_in_other_scene_text)));
}

void HintGameObject::place_marker_(const std::shared_ptr<HintRenderable>& marker) {
  play_("hint");
  if (renderables_) renderables_->add(marker, 1, 0);
}

void HintGameObject::play_(const std::string& sound) {
  if (sound_player_) {
    sound_player_(sound);
  } else {
    play_game_sound(sound);
  }
}

void HintGameObject::hint_object(const std::string& names, bool infinite) {
  // Markers only while active: an inactive battery could never take them
  // (nor the panel holds they place) away again.
  if (!game() || !renderables_) return;
  const std::shared_ptr<OrlenValeScene> scene = current_scene_of(*game());
  MarkerGroup group;
  // Each name is tried as a visible object first, then as content of a container, then as an
  // inventory item; a name that matches none is skipped.
  for (const std::string& name : split_list(names)) {
    if (name.empty()) continue;
    const auto object = scene ? find_renderable_object(*scene, name) : nullptr;
    if (object && object->is_visible()) {
      auto marker = std::make_shared<RenderableSceneObjectHintRenderable>(object);
      marker->set_infinite(infinite);
      place_marker_(marker);
      group.push_back(std::move(marker));
      continue;
    }
    if (object) {
      if (const auto container = find_container_holding(*scene, name)) {
        hint_container_(object, container, *scene);
        set_level(level_);
        continue;
      }
    }
    const auto inventory = find_inventory_game_object(*game());
    if (!inventory) continue;
    // A negative slot means the item was not found and is rejected before the cast to an unsigned
    // index.
    const int slot = inventory->find_slot(name);
    if (slot < 0 || static_cast<size_t>(slot) >= inventory->slot_count()) continue;
    const auto entry = inventory->slot_top_item(static_cast<size_t>(slot));
    if (!entry) continue;
    // Stays empty when the inventory has no show controller. Being weak, it doesn't keep a
    // controller alive just to return a hold.
    std::weak_ptr<InventoryShowController> held;
    if (const auto& controller = inventory->show_controller()) {
      controller->show_slots_held(static_cast<int>(inventory->slot_count()));
      held = controller;
    }
    auto marker = std::make_shared<InventoryItemSceneObjectHintRenderable>(entry);
    marker->set_infinite(infinite);
    place_marker_(marker);
    // These two lists run in parallel: the hold at an index belongs to the marker at the same
    // index, so they must grow and shrink together.
    inventory_markers_.push_back(marker);
    inventory_holds_.push_back(held);
    group.push_back(std::move(marker));
  }
  if (!group.empty()) marker_groups_.push_back(std::move(group));
}

void HintGameObject::charge_hint(float percent) {
  // Taken before the change so that topping up a full battery stays silent. From 0.9, adding 0.25
  // stops at 1 and plays the sound.
  const bool was_low = level_ < 1.0f;
  set_level(level_ + percent);
  if (was_low && level_ == 1.0f) play_("recharged");
}

void HintGameObject::fast_remove_hints() {
  // The groups can be dropped right away: inventory markers stay in inventory_markers_, so their
  // panel holds are still returned once they are removed.
  for (const MarkerGroup& group : marker_groups_)
    for (const auto& marker : group) marker->fast_remove();
  marker_groups_.clear();
}

// ---- Per-frame bookkeeping ---------------------------------------------------------------

void HintGameObject::follow_opened_containers_() {
  for (auto entry = pending_container_hints_.begin(); entry != pending_container_hints_.end();) {
    const auto& [marker, object] = *entry;
    // A marker that is gone before its target appeared ends the matter at the indirect price.
    if (marker->is_removed()) {
      entry = pending_container_hints_.erase(entry);
    } else if (object && object->is_visible()) {
      // The marker travels from the container to the object. Both names refer into the map entry,
      // so they must be used before the erase below.
      marker->add_controller(std::make_shared<MoveHintRenderableToObject>(marker, object));
      marker->set_target(object);
      entry = pending_container_hints_.erase(entry);
      // Tops the indirect price up to the direct one. With the defaults 0.33 was paid and 0.67 is
      // due now; the level may have recharged in between and is clamped at 0.
      set_level(level_ - (direct_hint_price_ - indirect_hint_price_));
    } else {
      ++entry;
    }
  }
}

void HintGameObject::drop_finished_groups_() {
  for (auto group = marker_groups_.begin(); group != marker_groups_.end();) {
    // One marker that is fading or gone ends its whole group, so the markers of one script call
    // leave together.
    const bool ending = std::any_of(group->begin(), group->end(), [](const auto& marker) {
      return marker->is_fast_removing() || marker->is_removed();
    });
    if (ending) {
      for (const auto& marker : *group) marker->fast_remove();
      group = marker_groups_.erase(group);
    } else {
      ++group;
    }
  }
}

void HintGameObject::release_inventory_markers_() {
  // The index moves on only past markers still present; after an erase the next marker has slid
  // into the same position.
  for (size_t i = 0; i < inventory_markers_.size();) {
    if (!inventory_markers_[i]->is_removed()) {
      ++i;
      continue;
    }
    // Each removed marker returns one hold to the controller it was placed on; a controller that
    // no longer exists needs no release.
    if (const auto controller = inventory_holds_[i].lock()) controller->release();
    inventory_markers_.erase(inventory_markers_.begin() + static_cast<std::ptrdiff_t>(i));
    inventory_holds_.erase(inventory_holds_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void HintGameObject::release_all_inventory_holds_() {
  // Used on deactivation, when markers may still be showing: their holds are returned without
  // waiting for them to finish.
  for (const auto& held : inventory_holds_)
    if (const auto controller = held.lock()) controller->release();
  inventory_markers_.clear();
  inventory_holds_.clear();
}

}  // namespace halvo::orlen_vale
