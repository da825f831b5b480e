#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"

#include <algorithm>
#include <cstdint>

#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByContourControl.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<NecessaryObjectsByContourSceneObject> factory{
    NecessaryObjectsByContourSceneObject::factory_name};

namespace names = game_action_names;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;

constexpr int32_t record_version = 1;

void dispatch_with(halvo::mobrin_game::ActionDispatcher* dispatcher,
                   const halvo::mobrin_game::ActionName& name,
                   const std::shared_ptr<ItemByContourSceneObject>& item) {
  if (dispatcher)
    dispatcher->dispatch(BaseAction::make(name, std::shared_ptr<BaseSceneObject>(item)));
}

}  // namespace

NecessaryObjectsByContourSceneObject::NecessaryObjectsByContourSceneObject() = default;
NecessaryObjectsByContourSceneObject::~NecessaryObjectsByContourSceneObject() = default;

void NecessaryObjectsByContourSceneObject::write(io::OStream& stream) const {
  stream << record_version << task_list_ << enabled_contour_groups_ << taken_items_
         << takes_in_flight_ << uint32_t{task_list_size_} << size_follows_default_ << task_context_
         << saved_contexts_ << panel_detached_ << pending_items_;
}

void NecessaryObjectsByContourSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  uint32_t size = task_list_size_;
  stream >> version >> task_list_ >> enabled_contour_groups_ >> taken_items_ >> takes_in_flight_ >>
      size >> size_follows_default_ >> task_context_ >> saved_contexts_ >> panel_detached_;
  task_list_size_ = size;
  pending_items_.clear();
  if (version >= 1) stream >> pending_items_;
  // The fades are not saved: their takes complete on the second update.
  for (auto& entry : takes_in_flight_) entry.second = true;
  restored_ = true;
}

void NecessaryObjectsByContourSceneObject::add_task_item(ItemPtr item) {
  if (item) task_list_.push_back(std::move(item));
}

void NecessaryObjectsByContourSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  if (scene()) {
    params_holder_ = std::make_shared<halvo::mobrin::MobrinPropertyHolder>(
        scene_params_key(scene()->name()), scene()->name());
    const int size = params_holder_->get_int(
        "contour_task_list_size", static_cast<int>(default_size_),
        halvo::properties::make_property_value_updater<int>(
            [this](int value) { default_size_ = static_cast<unsigned>(std::max(value, 0)); }));
    default_size_ = static_cast<unsigned>(std::max(size, 0));
  }
  if (size_follows_default_) task_list_size_ = default_size_;
  if (!dispatcher) return;
  registrator_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  for (const auto* name :
       {&names::click_takeable_object, &halvo::mobrin_game::action_names::custom_action})
    registrator_->subscribe(*name, [this](const BaseAction& action) { on_action(action); });
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);
  panel_ = std::make_shared<NecessaryObjectsByContourControl>(this);
  if (!panel_detached_) dispatcher->dispatch(BaseAction::make_attach_control(panel_.get(), 1, 1));
}

void NecessaryObjectsByContourSceneObject::on_deactivate() {
  params_holder_.reset();
  // A fade cut short counts as over: its take completes once the list runs
  // again, and its callback can no longer come.
  for (auto& entry : takes_in_flight_) entry.second = true;
  renderables_.reset();
  panel_.reset();
  registrator_.reset();
  BaseSceneObject::on_deactivate();
}

void NecessaryObjectsByContourSceneObject::on_action(const BaseAction& action) {
  if (action.name == names::click_takeable_object) {
    const auto* object = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
    if (!object) return;
    auto item = std::dynamic_pointer_cast<ItemByContourSceneObject>(*object);
    if (item && is_listed(item.get())) start_take(item);
    return;
  }
  if (const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>())
    on_custom_action(*record);
}

void NecessaryObjectsByContourSceneObject::on_custom_action(
    const halvo::mobrin_game::NamedProperties& record) {
  std::string value;
  if (record.name() == "enable_items_by_contour") {
    if (record.get_string("group", value)) enabled_contour_groups_.insert(value);
  } else if (record.name() == "take_object") {
    take_object(record);
  } else if (record.name() == "push_item_in_task") {
    if (record.get_string("name", value)) push_items(value);
  } else if (record.name() == "switch_interface_mode") {
    if (panel_ && record.get_string("mode", value)) switch_interface_mode(value);
  } else if (record.name() == "set_task_context") {
    if (record.get_string("name", value)) set_task_context(value);
  }
}

void NecessaryObjectsByContourSceneObject::take_object(
    const halvo::mobrin_game::NamedProperties& record) {
  std::string names_text;
  std::string instantly;
  if (!record.get_string("name", names_text) || !record.get_string("instantly", instantly)) return;
  for (const std::string& name : split_list(names_text)) {
    const ItemPtr item = find_item(name);
    if (!item) continue;
    if (is_listed(item.get()) && instantly != "true")
      dispatch_with(actions(), names::click_takeable_object, item);
    else
      finish_take(item);
  }
}

void NecessaryObjectsByContourSceneObject::push_items(const std::string& names_text) {
  for (const std::string& name : split_list(names_text)) {
    const ItemPtr item = find_item(name);
    if (!item || !item->is_takeable() || is_listed(item.get())) continue;
    // Pushing twice before the next update would list the item twice.
    if (std::find(pending_items_.begin(), pending_items_.end(), item) != pending_items_.end())
      continue;
    pending_items_.push_back(item);
  }
}

void NecessaryObjectsByContourSceneObject::switch_interface_mode(const std::string& mode) {
  const std::vector<std::string> words = split_list(mode);
  const bool shown = std::find(words.begin(), words.end(), "item_by_contour") != words.end();
  if (!shown) {
    if (panel_->parent()) panel_->detach_from_parent();
    panel_detached_ = true;
  } else if (panel_detached_) {
    panel_->invalidate();
    if (auto* dispatcher = actions())
      dispatcher->dispatch(BaseAction::make_attach_control(panel_.get(), 1, 1));
    panel_detached_ = false;
  }
}

void NecessaryObjectsByContourSceneObject::set_task_context(const std::string& name) {
  if (name == task_context_) return;
  saved_contexts_[task_context_] = ContextRecord{std::move(task_list_), std::move(pending_items_)};
  task_list_.clear();
  pending_items_.clear();
  task_context_ = name;
  if (auto found = saved_contexts_.find(name); found != saved_contexts_.end()) {
    task_list_ = std::move(found->second.task_list);
    pending_items_ = std::move(found->second.pending_items);
    saved_contexts_.erase(found);
  }
  invalidate_panel();
}

void NecessaryObjectsByContourSceneObject::start_take(const ItemPtr& item) {
  if (!item || takes_in_flight_.count(item) != 0 || is_taken(item.get())) return;
  std::shared_ptr<Kovra::MemoryImage> picture;
  float alpha = item->alpha();
  if (const auto& renderable = item->renderable()) {
    alpha = renderable->alpha();
    if (auto* plain = dynamic_cast<SceneObjectRenderable*>(renderable.get()))
      picture = plain->image();
    else
      picture = render_object_to_image(*renderable);
  }
  auto fade = std::make_shared<AlphaFaderImageRenderable>(picture, item->deep_level(), alpha, 0.0f,
                                                          fade_seconds);
  fade->set_position(item->position());
  // The callback holds the item but not the list: a list that left its scene
  // ignores it.
  fade->set_on_finished([this, item] { on_fade_finished(item); });
  if (renderables_) renderables_->add(fade, 1, 0);
  takes_in_flight_[item] = false;
  item->hide();
  play_game_sound("take_item_by_contour");
}

void NecessaryObjectsByContourSceneObject::on_fade_finished(const ItemPtr& item) {
  if (!scene()) return;
  auto found = takes_in_flight_.find(item);
  if (found == takes_in_flight_.end()) return;
  takes_in_flight_.erase(found);
  finish_take(item);
}

void NecessaryObjectsByContourSceneObject::finish_take(const ItemPtr& item) {
  if (!item || is_taken(item.get())) return;
  taken_items_.push_back(item);
  dispatch_with(actions(), names::take_object, item);
  dispatch_with(actions(), names::take_object_by_contour, item);
}

bool NecessaryObjectsByContourSceneObject::is_eligible(const ItemByContourSceneObject& item) const {
  return item.task_context() == task_context_ &&
         enabled_contour_groups_.count(item.contour_group()) != 0;
}

void NecessaryObjectsByContourSceneObject::update(float seconds) {
  halvo::mobrin_game::logic::BaseScene* owner = scene();
  bool changed = false;
  if (!taken_items_.empty() && owner) {
    for (const ItemPtr& item : taken_items_) {
      const auto listed = std::find(task_list_.begin(), task_list_.end(), item);
      if (listed != task_list_.end()) {
        task_list_.erase(listed);
        changed = true;
      }
      owner->remove_object(item.get());
    }
    taken_items_.clear();
    bool any_left = false;
    for (size_t i = 0; i < owner->object_count() && !any_left; ++i)
      any_left = dynamic_cast<ItemByContourSceneObject*>(owner->object_at(i).get()) != nullptr;
    if (!any_left)
      if (auto* dispatcher = actions())
        dispatcher->dispatch(BaseAction(names::necessary_objects_by_contour_taked));
  }
  while (task_list_.size() < task_list_size_ && !pending_items_.empty()) {
    task_list_.push_back(std::move(pending_items_.front()));
    pending_items_.pop_front();
    changed = true;
  }
  if (task_list_.size() < task_list_size_ && owner) {
    std::vector<ItemPtr> candidates;
    for (size_t i = 0; i < owner->object_count(); ++i)
      if (auto item = std::dynamic_pointer_cast<ItemByContourSceneObject>(owner->object_at(i)))
        candidates.push_back(std::move(item));
    for (size_t n = candidates.size(); n > 0 && task_list_.size() < task_list_size_; --n) {
      const size_t i = static_cast<size_t>(Kovra::SharedRand()) % n;
      if (!is_listed(candidates[i].get()) && is_eligible(*candidates[i]))
        task_list_.push_back(candidates[i]);
      candidates[i] = candidates[n - 1];
    }
    changed = true;
  } else if (task_list_.size() > task_list_size_) {
    task_list_.resize(task_list_size_);
    changed = true;
  }
  if (panel_) {
    if (changed) panel_->invalidate();
    panel_->update(seconds);
  }
  if (!restored_) {
    for (auto it = takes_in_flight_.begin(); it != takes_in_flight_.end();) {
      if (!it->second) {
        ++it;
        continue;
      }
      const ItemPtr item = it->first;
      it = takes_in_flight_.erase(it);
      finish_take(item);
    }
  }
  restored_ = false;
  if (renderables_) renderables_->remove_finished();
}

NecessaryObjectsByContourSceneObject::ItemPtr NecessaryObjectsByContourSceneObject::find_item(
    const std::string& name) const {
  const auto* owner = scene();
  if (!owner) return {};
  for (size_t i = 0; i < owner->object_count(); ++i)
    if (auto item = std::dynamic_pointer_cast<ItemByContourSceneObject>(owner->object_at(i)))
      if (item->name() == name) return item;
  return {};
}

bool NecessaryObjectsByContourSceneObject::is_listed(const ItemByContourSceneObject* item) const {
  return std::any_of(task_list_.begin(), task_list_.end(),
                     [item](const ItemPtr& entry) { return entry.get() == item; });
}

bool NecessaryObjectsByContourSceneObject::is_taken(const ItemByContourSceneObject* item) const {
  return std::any_of(taken_items_.begin(), taken_items_.end(),
                     [item](const ItemPtr& entry) { return entry.get() == item; });
}

void NecessaryObjectsByContourSceneObject::invalidate_panel() {
  if (panel_) panel_->invalidate();
}

}  // namespace halvo::orlen_vale
