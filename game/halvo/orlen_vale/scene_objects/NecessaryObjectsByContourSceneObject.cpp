/*
 * Runs a list of items to be found by contour, from filling it to announcing that none are left. A
 * click on a listed item goes from on_action to start_take, which hides the item and fades out a
 * picture of it; when the fade ends, finish_take queues the item in taken_items_ and announces it.
 * A scripted take reaches finish_take without that fade. update removes taken items, refills the
 * list with the help of pending_items_ and fill_at_random, and refreshes the panel.
 * takes_in_flight_ holds the takes still waiting to be finished.
 */
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TaskListCommon.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByContourControl.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

namespace names = game_action_names;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;

using task_lists::holds;

constexpr int32_t by_contour_record_version = 1;

}  // namespace

NecessaryObjectsByContourSceneObject::NecessaryObjectsByContourSceneObject() = default;
NecessaryObjectsByContourSceneObject::~NecessaryObjectsByContourSceneObject() = default;

// read must take the fields in this same order. pending_items_ comes last because a version 0
// record ends before it.
void NecessaryObjectsByContourSceneObject::write(io::OStream& stream) const {
  // Written as the map would be: count, then reference and byte per entry.
  stream << by_contour_record_version << task_list_ << enabled_contour_groups_ << taken_items_
         << task_lists::flights_in_scene_order(scene(), takes_in_flight_)
         << uint32_t{task_list_size_} << size_follows_default_ << task_context_ << saved_contexts_
         << panel_detached_ << pending_items_;
}

void NecessaryObjectsByContourSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  uint32_t size = task_list_size_;
  stream >> version >> task_list_ >> enabled_contour_groups_ >> taken_items_ >> takes_in_flight_ >>
      size >> size_follows_default_ >> task_context_ >> saved_contexts_ >> panel_detached_;
  task_list_size_ = size;
  // Cleared first so that a version 0 record, which has no pending items, does not leave earlier
  // ones behind.
  pending_items_.clear();
  if (version >= 1) stream >> pending_items_;
  // The fades are not saved: their takes complete on the second update.
  task_lists::mark_flights_over(takes_in_flight_);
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
    // The updater changes default_size_ alone. An edited size reaches task_list_size_ at the next
    // activation, provided size_follows_default_ is set.
    const int size = params_holder_->get_int(
        "contour_task_list_size", static_cast<int>(default_size_),
        halvo::properties::make_property_value_updater<int>(
            [this](int value) { default_size_ = static_cast<unsigned>(std::max(value, 0)); }));
    // The clamp comes before the cast, since -1 would otherwise become a huge unsigned size and
    // the list would have practically no limit.
    default_size_ = static_cast<unsigned>(std::max(size, 0));
  }
  if (size_follows_default_) task_list_size_ = default_size_;
  // The list size is settled by now, but without a dispatcher there is no subscription, fade layer
  // or panel, hence the null tests on panel_ and renderables_ elsewhere.
  if (!dispatcher) return;
  registrator_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  for (const auto* name :
       {&names::click_takeable_object, &halvo::mobrin_game::action_names::custom_action})
    registrator_->subscribe(*name, [this](const BaseAction& action) { on_action(action); });
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);
  panel_ = std::make_shared<NecessaryObjectsByContourControl>(this);
  // A detached panel is still created, so that a later switch_interface_mode record has a panel to
  // act on; it is just not attached.
  if (!panel_detached_) dispatcher->dispatch(BaseAction::make_attach_control(panel_.get(), 1, 1));
}

void NecessaryObjectsByContourSceneObject::on_deactivate() {
  params_holder_.reset();
  // A fade cut short counts as over: its take completes once the list runs
  // again, and its callback can no longer come.
  task_lists::mark_flights_over(takes_in_flight_);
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
    // A click on a contour item that is not in the list is ignored.
    if (item && holds(task_list_, item.get())) start_take(item);
    return;
  }
  if (const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>())
    on_custom_action(*record);
}

void NecessaryObjectsByContourSceneObject::on_custom_action(
    const halvo::mobrin_game::NamedProperties& record) {
  std::string value;
  if (record.name() == "enable_items_by_contour") {
    // Enabling a group adds nothing to the list by itself; is_eligible consults the groups when
    // the list is next filled.
    if (record.get_string("group", value)) enabled_contour_groups_.insert(value);
  } else if (record.name() == "take_object") {
    task_lists::take_named<ItemByContourSceneObject>(
        record, scene(), task_list_, actions(), [this](const ItemPtr& item) { finish_take(item); });
  } else if (record.name() == "push_item_in_task") {
    if (record.get_string("name", value))
      task_lists::push_named(scene(), value, task_list_, pending_items_);
  } else if (record.name() == "switch_interface_mode") {
    if (panel_ && record.get_string("mode", value))
      task_lists::switch_interface_mode(*panel_, panel_detached_, actions(), value,
                                        "item_by_contour");
  } else if (record.name() == "set_task_context") {
    // The panel is tested last so that the context is switched even while there is no panel to
    // redraw.
    if (record.get_string("name", value) &&
        task_lists::switch_task_context(task_context_, task_list_, pending_items_, saved_contexts_,
                                        value) &&
        panel_)
      panel_->invalidate();
  }
}

void NecessaryObjectsByContourSceneObject::start_take(const ItemPtr& item) {
  // A second click during the fade, or one that comes after the take but before update removes the
  // item, must not start another take.
  if (!item || takes_in_flight_.count(item) != 0 || holds(taken_items_, item.get())) return;
  std::shared_ptr<Kovra::MemoryImage> picture;
  float alpha = item->alpha();
  // An item without a renderable takes the same path with a null picture and its own alpha.
  if (const auto& renderable = item->renderable()) {
    alpha = renderable->alpha();
    picture = task_lists::take_picture(*renderable);
  }
  // The fade runs from the alpha the item is drawn with down to 0, at the item's own depth and
  // position, so it can stand in for the item once hide() is called.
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
  // No entry means this take is no longer open, so a late callback must not finish it again.
  if (found == takes_in_flight_.end()) return;
  takes_in_flight_.erase(found);
  finish_take(item);
}

void NecessaryObjectsByContourSceneObject::finish_take(const ItemPtr& item) {
  // Keeps an item from being queued and announced twice while it waits in taken_items_ for update.
  if (!item || holds(taken_items_, item.get())) return;
  taken_items_.push_back(item);
  task_lists::announce_take(actions(), item, names::take_object_by_contour);
}

// Both conditions must hold: an item of the current context stays out of the random fill until its
// group is enabled.
bool NecessaryObjectsByContourSceneObject::is_eligible(const ItemByContourSceneObject& item) const {
  return item.task_context() == task_context_ &&
         enabled_contour_groups_.count(item.contour_group()) != 0;
}

void NecessaryObjectsByContourSceneObject::fill_at_random() {
  const halvo::mobrin_game::logic::BaseScene* owner = scene();
  if (owner == nullptr) return;
  std::vector<ItemPtr> candidates;
  for (size_t i = 0; i < owner->object_count(); ++i)
    if (auto item = std::dynamic_pointer_cast<ItemByContourSceneObject>(owner->object_at(i)))
      candidates.push_back(std::move(item));
  // Candidates are judged as they are offered, not while they are gathered, so the duplicate test
  // also sees items added earlier in the same draw. With a size of 5 and 3 items listed, the
  // condition holds for two more additions.
  task_lists::draw_at_random(
      candidates, [this] { return task_list_.size() < task_list_size_; },
      [this](const ItemPtr& candidate) {
        if (!holds(task_list_, candidate.get()) && is_eligible(*candidate))
          task_list_.push_back(candidate);
      });
}

void NecessaryObjectsByContourSceneObject::update(float seconds) {
  halvo::mobrin_game::logic::BaseScene* owner = scene();
  bool changed = false;
  // The search for remaining items sits inside this branch, so a scene without contour items does
  // not announce completion unless there are takes to process.
  if (!taken_items_.empty() && owner) {
    changed = task_lists::remove_taken(taken_items_, task_list_, owner, [](const ItemPtr&) {});
    bool any_left = false;
    // The scan covers the whole scene and not just the list, so contour items that are unlisted or
    // not yet eligible also hold the announcement back.
    for (size_t i = 0; i < owner->object_count() && !any_left; ++i)
      any_left = dynamic_cast<ItemByContourSceneObject*>(owner->object_at(i).get()) != nullptr;
    if (!any_left)
      if (auto* dispatcher = actions())
        dispatcher->dispatch(BaseAction(names::necessary_objects_by_contour_taked));
  }
  // Filling after the removal lets places freed in this update be refilled at once. The |= keeps
  // an earlier change and still runs the fill, where a short-circuiting || would skip it.
  changed |= task_lists::fill_to_size(task_list_, pending_items_, task_list_size_,
                                      [this] { fill_at_random(); });
  task_lists::update_panel(panel_, changed, seconds);
  // Takes finished here enter taken_items_ after the removal above, so their items leave the list
  // in a later update.
  task_lists::finish_flights(takes_in_flight_, restored_,
                             [this](const ItemPtr& item) { finish_take(item); });
  if (renderables_) renderables_->remove_finished();
}

}  // namespace halvo::orlen_vale
