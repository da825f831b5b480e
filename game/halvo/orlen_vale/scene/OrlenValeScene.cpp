/*
 * Runs one game scene: its objects, dialogs, flights, fades, delayed actions and saved state.
 * Objects joining the scene are filed by type into members such as material_objects_ and
 * scene_resources_, and the latter holds back every update until its table is loaded. Between
 * activation and deactivation the subscribed actions reach on_action, which passes them to
 * handle_scene_action. Actions put off through queue_action wait in delayed_actions_ until update
 * counts them down and dispatches them. write and read go through the same members in the same
 * order.
 */
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "halvo/Log.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
using halvo::mobrin_game::logic::PacketActionRegistrator;

// Version 1 added the sub-scenes to the saved form and version 2 the hidden mini-games; write
// stores the newest form, read takes 0 to 2.
constexpr int32_t current_version = 2;

// The channel is allocated once and not destroyed, so it can still be written to while other
// statics are being torn down at exit.
LogChannel& scene_warnings() {
  static LogChannel& channel = *new LogChannel("OrlenVale.Scene", log_kind::warning, 0);
  return channel;
}

// An infinite delay would stay infinite however much is subtracted, and its action would not fire.
// Such a delay, or NaN, becomes 0, which is due at the next walk of the list.
float finite_or_zero(float delay) { return std::isfinite(delay) ? delay : 0.0f; }

}  // namespace

// int32 0, float32 delay, the record.
io::OStream& operator<<(io::OStream& out, const OrlenValeScene::DelayedAction& record) {
  return out << int32_t{0} << record.delay << record.action;
}

io::IStream& operator>>(io::IStream& in, OrlenValeScene::DelayedAction& record) {
  int32_t version = 0;
  in >> version >> record.delay >> record.action;
  // A loaded delay gets the same treatment as one given to queue_action, so the list holds finite
  // delays from either source.
  record.delay = finite_or_zero(record.delay);
  return in;
}

OrlenValeScene::OrlenValeScene() : OrlenValeScene(std::string()) {}

// The dialog manager's callbacks capture this scene by raw pointer; the scene owns the manager, so
// they share its lifetime.
OrlenValeScene::OrlenValeScene(std::string name)
    : BaseScene(std::move(name)),
      zoom_objects_(this),
      dialogs_(std::make_unique<OVDialogManager>(
          [this] { on_dialog_started(); },
          [](const std::string& actions, const std::string& path, const std::string& manager_id,
             std::vector<NamedProperties>& out) {
            load_actions(actions, path, manager_id, out);
          },
          [this](const std::string& sound) { return static_cast<int32_t>(play_sound(sound)); })),
      sub_scenes_(this) {}

OrlenValeScene::~OrlenValeScene() = default;

// The order in which the scene subscribes to the actions it handles.
const std::array<const halvo::mobrin_game::ActionName*, 9>& OrlenValeScene::subscribed_names() {
  namespace names = game_action_names;
  static const std::array<const halvo::mobrin_game::ActionName*, 9> list{
      &names::click_material_object,
      &names::click_with_inventory_item,
      &names::take_object,
      &names::hide_mini_game,
      &names::draw_input_masks,
      &names::make_psd_from_scene,
      &names::make_scene_objects_name_html,
      &names::reread_layer_positions,
      &halvo::mobrin_game::action_names::custom_action};
  return list;
}

// The order here is the saved form and read must follow it step by step. A new member belongs at
// the end, with a higher current_version and a matching version test in read, or older saves would
// be misread.
void OrlenValeScene::write(io::OStream& stream) const {
  stream << current_version;
  BaseScene::write(stream);
  stream << render_layer_ << material_objects_ << pending_removals_;
  write_dialog_manager(stream, *dialogs_);
  stream << delayed_actions_ << key_holder_ << items_by_name_group_manager_;
  show_hide_.write(stream);
  drops_.write(stream);
  stream << scene_resources_ << input_handler_;
  sub_scenes_.write(stream);
  stream << hidden_mini_games_;
}

void OrlenValeScene::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  if (version < 0 || version > current_version) {
    stream.format_error("Unknown scene version.");
    return;
  }
  BaseScene::read(stream);
  if (!stream.good()) return;
  stream >> render_layer_ >> material_objects_ >> pending_removals_;
  if (!stream.good()) return;
  read_dialog_manager(stream, *dialogs_);
  if (!stream.good()) return;
  // Tells a run_delayed_actions walk that may be under way, when a handler caused this read, that
  // its iterators into the list are no longer valid. It is raised before the list is replaced.
  ++delayed_generation_;
  stream >> delayed_actions_ >> key_holder_ >> items_by_name_group_manager_;
  if (!stream.good()) return;
  show_hide_.read(stream);
  if (!stream.good()) return;
  drops_.read(stream);
  if (!stream.good()) return;
  stream >> scene_resources_ >> input_handler_;
  // A version 0 save ends here and a version 1 save after the sub-scenes; what such a save lacks
  // keeps the value it had before the read.
  if (!stream.good() || version < 1) return;
  sub_scenes_.read(stream);
  if (!stream.good() || version < 2) return;
  stream >> hidden_mini_games_;
}

void OrlenValeScene::update(float seconds) {
  if (!resources_loaded()) return;
  BaseScene::update(seconds);
  // The queue is moved to a local first, so an object queued while these are being removed waits
  // for the next update instead of disturbing the loop. The clear gives the moved-from container a
  // known empty state. Removals come before the delayed actions, whose handlers therefore see the
  // scene without these objects.
  auto removals = std::move(pending_removals_);
  pending_removals_.clear();
  for (const auto& object : removals) remove_object(object.get());
  run_delayed_actions(seconds);
  show_hide_.process_removals();
  zoom_objects_.update(seconds);
  dialogs_->update(seconds);
  drops_.update(seconds);
  if (input_masks_) input_masks_->remove_finished();
}

void OrlenValeScene::run_delayed_actions(float seconds) {
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  size_t fired = 0;
  // The list is walked live: records appended by the handlers are reached
  // in this walk. Once the bound is hit the remaining records still count
  // down but fire at the next update.
  for (auto it = delayed_actions_.begin(); it != delayed_actions_.end();) {
    // With steps of 0.2, a delay of 0.5 goes to 0.3, then 0.1, then below zero, and fires on the
    // third update. A record appended during this walk is also charged the current step, so one
    // queued with 0.1 fires in this same update.
    it->delay -= seconds;
    // The bound ends chains in which each handler queues another action that is already due;
    // without it such a walk would not finish.
    if (it->delay > 0.0f || fired >= max_fired_per_update) {
      ++it;
      continue;
    }
    // The record leaves the list before its action is dispatched, so a handler that saves the
    // scene or changes the list does not meet an action that is already firing.
    NamedProperties action = std::move(it->action);
    it = delayed_actions_.erase(it);
    // Equality makes this log at most once per update: after the bound is reached, the test above
    // lets no further record fire.
    if (++fired == max_fired_per_update) {
      scene_warnings().line() << "Scene " << name() << ": " << max_fired_per_update
                               << " delayed actions fired in one update, the rest wait";
    }
    // With no dispatcher a due record is simply dropped, though it still counts towards the bound.
    if (!dispatcher) continue;
    // Records the handlers append land before end(): when the walk stood at
    // the end it resumes at the first of them.
    const bool at_end = it == delayed_actions_.end();
    const size_t size_before = delayed_actions_.size();
    const uint32_t generation = delayed_generation_;
    dispatcher->dispatch(
        BaseAction::make(halvo::mobrin_game::action_names::custom_action, std::move(action)));
    // A handler that read the scene anew replaced the list: this walk is over.
    if (generation != delayed_generation_) return;
    if (at_end && delayed_actions_.size() > size_before) {
      // If 3 records waited before the dispatch and 5 are there now, stepping back 2 from the end
      // lands on the first new one.
      it = std::prev(delayed_actions_.end(),
                     static_cast<std::ptrdiff_t>(delayed_actions_.size() - size_before));
    }
  }
}

void OrlenValeScene::on_added() {
  BaseScene::on_added();
  input_handler_ = std::make_shared<OrlenValeSceneInputHandler>();
  add_object(input_handler_);
}

void OrlenValeScene::on_removed() {
  BaseScene::on_removed();
  if (input_handler_) remove_object(input_handler_.get());
  input_handler_.reset();
}

void OrlenValeScene::on_activate() {
  BaseScene::on_activate();
  sub_scenes_.build();
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    // The handlers capture this scene by raw pointer, so the registrator is kept in a member that
    // on_deactivate resets.
    subscriptions_ = std::make_shared<PacketActionRegistrator>(dispatcher);
    for (const auto* name : subscribed_names()) {
      subscriptions_->subscribe(*name, [this](const BaseAction& action) { on_action(action); });
    }
  }
  params_ = std::make_shared<halvo::mobrin::MobrinPropertyHolder>(scene_params_key(name()), name());
  // The current visit_once_ is passed in along with an updater aimed at the same field. The holder
  // behind it is kept from here until on_deactivate.
  visit_once_ = params_->get_bool("visit_once", visit_once_,
                                  halvo::properties::make_value_updater(&visit_once_));
}

// Stops what runs on screen but leaves delayed_actions_ alone: records still waiting go on
// counting down when the scene is updated again. Objects in flight stay where they are, since
// clearing the drops applies no target.
void OrlenValeScene::on_deactivate() {
  BaseScene::on_deactivate();
  params_.reset();
  zoom_objects_.clear();
  dialogs_->clear();
  show_hide_.finish_hides();
  drops_.clear();
  subscriptions_.reset();
  input_masks_.reset();
}

// Files the object under the first type that matches; other types need no entry here. For the
// three single members a later object of the same type replaces the earlier one.
void OrlenValeScene::on_object_added(const std::shared_ptr<BaseSceneObject>& object) {
  if (auto material = std::dynamic_pointer_cast<MaterialSceneObject>(object)) {
    insert_material_object(material);
  } else if (auto key_holder = std::dynamic_pointer_cast<KeyHolderSceneObject>(object)) {
    key_holder_ = key_holder;
  } else if (auto groups = std::dynamic_pointer_cast<ItemsByNameGroupManagerSceneObject>(object)) {
    items_by_name_group_manager_ = std::move(groups);
  } else if (auto resources = std::dynamic_pointer_cast<SceneResourcesObject>(object)) {
    scene_resources_ = std::move(resources);
  }
}

void OrlenValeScene::on_object_removed(const std::shared_ptr<BaseSceneObject>& object) {
  // Fades are cancelled for any renderable object, before and apart from the type tests below.
  if (auto renderable = std::dynamic_pointer_cast<RenderableSceneObject>(object))
    show_hide_.cancel_fades(renderable);
  if (dynamic_cast<MaterialSceneObject*>(object.get())) {
    for (auto it = material_objects_.begin(); it != material_objects_.end(); ++it) {
      if (it->lock() == object) {
        material_objects_.erase(it);
        break;
      }
    }
  } else if (dynamic_cast<KeyHolderSceneObject*>(object.get())) {
    key_holder_.reset();
  } else if (dynamic_cast<ItemsByNameGroupManagerSceneObject*>(object.get())) {
    items_by_name_group_manager_.reset();
  } else if (dynamic_cast<SceneResourcesObject*>(object.get())) {
    scene_resources_.reset();
  }
}

void OrlenValeScene::on_object_activated(const std::shared_ptr<BaseSceneObject>& object) {
  if (auto* game_object = dynamic_cast<OVSceneObject*>(object.get()))
    game_object->check_resources_loaded();
}

void OrlenValeScene::queue_action(const NamedProperties& action, float delay) {
  // Nothing is dispatched here, even for a delay of 0; the action waits for the walk in
  // run_delayed_actions.
  delayed_actions_.push_back(DelayedAction{finite_or_zero(delay), action});
}

void OrlenValeScene::on_action(const BaseAction& action) { handle_scene_action(*this, action); }

// Keeps material_objects_ in rising deep_level, with equals in order of arrival: a new 3 put into
// 1, 3, 5 goes just before the 5. Expired entries are stepped over and do not decide the place.
void OrlenValeScene::insert_material_object(const std::shared_ptr<MaterialSceneObject>& object) {
  auto it = material_objects_.begin();
  for (; it != material_objects_.end(); ++it) {
    const auto filed = it->lock();
    if (filed && filed->deep_level() > object->deep_level()) break;
  }
  material_objects_.insert(it, object);
}

// Call this after an object's deep_level changes. It compares the object with its two neighbours
// only, so it relies on the rest of the list being in order already.
void OrlenValeScene::reorder_material_object(BaseSceneObject* object) {
  for (size_t i = 0; i < material_objects_.size(); ++i) {
    auto filed = material_objects_[i].lock();
    if (!filed || filed.get() != object) continue;
    const int32_t level = filed->deep_level();
    const auto previous = i > 0 ? material_objects_[i - 1].lock() : nullptr;
    const auto next = i + 1 < material_objects_.size() ? material_objects_[i + 1].lock() : nullptr;
    const bool in_order =
        !(previous && previous->deep_level() > level) && !(next && next->deep_level() < level);
    // An object that still fits keeps its place, also among equals. Otherwise it is taken out and
    // filed anew: in 1, 7, 3 the 7 has a smaller successor, so the list becomes 1, 3, 7.
    if (in_order) return;
    material_objects_.erase(material_objects_.begin() + static_cast<std::ptrdiff_t>(i));
    insert_material_object(filed);
    return;
  }
}

bool OrlenValeScene::resources_loaded() const {
  // A scene without a resources object has nothing to wait for.
  return !scene_resources_ ||
         scene_resources_->loaded_count() >= scene_resources_->resource_count();
}

// Resets the cursor first, then attaches the control of the dialog that has just become current.
// Without a dispatcher neither happens.
void OrlenValeScene::on_dialog_started() {
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  if (!dispatcher) return;
  dispatcher->dispatch(
      BaseAction::make(halvo::mobrin_game::action_names::set_cursor, std::string("normal")));
  const auto& control = dialogs_->current_dialog();
  dispatcher->dispatch(BaseAction::make_attach_control(control.get(), 2, 0));
}

uint32_t OrlenValeScene::play_sound(const std::string& name) {
  // A player that has been set takes over completely, and play_scene_sound is then not called.
  if (sound_player_) return sound_player_(name, *this);
  return static_cast<uint32_t>(play_scene_sound(name, *this));
}

// Passing an empty player brings back play_scene_sound, because play_sound tests the function
// before each use.
void OrlenValeScene::set_sound_player(SoundPlayer player) { sound_player_ = std::move(player); }

}  // namespace halvo::orlen_vale
