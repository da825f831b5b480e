/*
 * Waits for a list of named actions and posts one completion action when none is left. Activation
 * subscribes to each awaited name and loads the stored actions kept under it; an arrival merely
 * moves the name from awaited_ to arrived_. The work is done in update, which first runs the
 * stored actions of the arrived names and posts completion only in a later update that finds both
 * lists empty. Names must be added before activation, since later ones get no subscription.
 */
#include "halvo/orlen_vale/scene_objects/CompleteConditionSceneObject.h"

#include <algorithm>
#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::ActionName;
}  // namespace

CompleteConditionSceneObject::CompleteConditionSceneObject() = default;
CompleteConditionSceneObject::~CompleteConditionSceneObject() = default;

void CompleteConditionSceneObject::write(io::OStream& stream) const {
  stream << record_version << awaited_ << arrived_ << completed_;
}

void CompleteConditionSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> awaited_ >> arrived_;
  // A version-0 record knows nothing of completion: the scene completes
  // again on its first update when nothing is awaited.
  completed_ = false;
  if (version > 0) stream >> completed_;
}

void CompleteConditionSceneObject::add_awaited_action(std::string name) {
  awaited_.emplace_back(name);
}

std::vector<std::string> CompleteConditionSceneObject::awaited_actions() const {
  std::vector<std::string> names;
  names.reserve(awaited_.size());
  for (const ActionName& name : awaited_) names.push_back(name.name());
  return names;
}

void CompleteConditionSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // Cleared ahead of the dispatcher test, so nothing loaded by an earlier activation stays behind.
  completion_actions_.clear();
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  if (dispatcher == nullptr) return;
  registrator_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  auto* scene = dynamic_cast<OrlenValeScene*>(this->scene());
  const std::string scene_name = scene ? scene->name() : std::string();
  const std::string stored = scene_stored_actions_key(scene_name) + "/";
  for (const ActionName& name : awaited_) {
    auto data = std::make_shared<CompleteActionsData>();
    data->holder = std::make_shared<mobrin::MobrinPropertyHolder>(stored + name.name(), scene_name);
    const std::string path = data->holder->path();
    // The updater gets a plain pointer because data owns the holder that it is handed to; a shared
    // pointer there could keep both alive for good. The map entry keeps data in place.
    CompleteActionsData* raw = data.get();
    data->holder->get_string("actions", "",
                             halvo::properties::make_property_value_updater<const std::string&>(
                                 [raw, path, scene_name](const std::string& list) {
                                   load_actions(list, path, scene_name, raw->actions);
                                 }));
    completion_actions_[name] = std::move(data);
    registrator_->subscribe(
        name, [this, name](const halvo::mobrin_game::logic::BaseAction&) { on_arrival(name); });
  }
}

void CompleteConditionSceneObject::on_deactivate() {
  completion_actions_.clear();
  registrator_.reset();
  BaseSceneObject::on_deactivate();
}

void CompleteConditionSceneObject::on_arrival(ActionName name) {
  const auto found = std::find(awaited_.begin(), awaited_.end(), name);
  if (found == awaited_.end()) return;
  // Just one entry goes, so an action that comes again after its name is used up finds nothing and
  // is ignored.
  awaited_.erase(found);
  arrived_.push_back(name);
}

void CompleteConditionSceneObject::update(float seconds) {
  BaseSceneObject::update(seconds);
  auto* scene = dynamic_cast<OrlenValeScene*>(this->scene());
  if (!arrived_.empty()) {
    // Stored actions may dispatch more awaited actions: run a copy.
    const std::vector<ActionName> arrived = std::move(arrived_);
    // A moved-from list has no promised content, so it is emptied explicitly before new arrivals
    // can be added.
    arrived_.clear();
    for (const ActionName& name : arrived) {
      const auto found = completion_actions_.find(name);
      if (found != completion_actions_.end() && found->second)
        run_actions(found->second->actions, scene);
    }
    // Completion waits for another update: with one name awaited, its actions run in this one and
    // "scene_complete" follows in the next, unless more has arrived meanwhile.
    return;
  }
  if (completed_ || !awaited_.empty()) return;
  // Set before the dispatch, so a handler that leads back into update does not post completion
  // twice.
  completed_ = true;
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions())
    dispatcher->dispatch(halvo::mobrin_game::logic::BaseAction::make(
        game_action_names::scene_complete,
        static_cast<halvo::mobrin_game::logic::BaseScene*>(scene)));
}

}  // namespace halvo::orlen_vale
