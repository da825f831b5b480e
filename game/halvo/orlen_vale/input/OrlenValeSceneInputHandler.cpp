/*
 * Routes cursor moves, presses and releases to the scene's objects according to what the hand
 * holds: a carried scene object, an inventory item, or nothing. Each event that needs a target
 * picks it anew from the scene's depth-ordered list, and a raised block count stops all three
 * events before they change anything. A press remembers its object so that the release reaches it
 * even after the cursor has moved off. A used item stays in hand until the next update empties it.
 * Scene objects are held weakly, while the item in hand and its pictures are held strongly.
 */
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"

#include <cstdint>
#include <limits>

#include "halvo/Log.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemInHandRenderable.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/ItemInHandTargetHintRenderable.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "halvo/orlen_vale/script/ScriptActions.h"

namespace halvo::orlen_vale {

namespace {

using mobrin_game::logic::BaseAction;
namespace names = game_action_names;


LogChannel& input_log() {
  static LogChannel channel("OrlenVale.input", log_kind::warning, 0);
  return channel;
}

// The largest int32, so no other deep level can exceed that of a carried picture or a target hint.
constexpr int32_t top_depth = std::numeric_limits<int32_t>::max();

// Walks the scene's objects in list order and casts each, so classes derived from T match too and
// the first match wins.
template <class T>
std::shared_ptr<T> find_first(const OrlenValeScene& scene) {
  for (size_t i = 0; i < scene.object_count(); ++i)
    if (auto found = std::dynamic_pointer_cast<T>(scene.object_at(i))) return found;
  return nullptr;
}

}  // namespace

std::shared_ptr<MaterialSceneObject> pick_material_object(const OrlenValeScene& scene,
                                                          const math::Point2<int>& point,
                                                          const MaterialSceneObject* skip) {
  // The test comes before the decrement: with 3 objects i runs 2, 1, 0, and with none the body is
  // not entered, although i is unsigned.
  for (size_t i = scene.material_object_count(); i-- > 0;) {
    // The scene's list holds weak references; the lock keeps the object alive through the hit test
    // and the return.
    auto object = scene.material_object(i).lock();
    if (!object || object.get() == skip || !object->is_visible()) continue;
    if (object->hit_test(point)) return object;
  }
  return nullptr;
}

std::shared_ptr<OrlenValeSceneInputHandler> find_scene_input_handler(const OrlenValeScene& scene) {
  return find_first<OrlenValeSceneInputHandler>(scene);
}

OrlenValeSceneInputHandler::OrlenValeSceneInputHandler() = default;
OrlenValeSceneInputHandler::~OrlenValeSceneInputHandler() = default;

void OrlenValeSceneInputHandler::write(io::OStream& stream) const { stream << int32_t{0}; }

void OrlenValeSceneInputHandler::read(io::IStream& stream) {
  // The value is read only to move the stream past the int32 that write puts there.
  int32_t version = 0;
  stream >> version;
}

// Null when there is no scene or it is of another type.
OrlenValeScene* OrlenValeSceneInputHandler::owner_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

// Needs an OrlenValeScene whose loaded count has reached its total: 4 of 5 is not ready, 0 of 0
// is. Press, release and hover dereference owner_scene() without a check of their own because a
// true result here proves it is not null.
bool OrlenValeSceneInputHandler::scene_ready() const {
  const OrlenValeScene* owner = owner_scene();
  if (!owner || !owner->scene_resources()) return false;
  const auto& resources = *owner->scene_resources();
  return resources.loaded_count() >= resources.resource_count();
}

void OrlenValeSceneInputHandler::play(const std::string& name) {
  if (sound_player_)
    sound_player_(name);
  else
    play_game_sound(name);
}

void OrlenValeSceneInputHandler::post_set_cursor(const std::string& cursor) {
  if (auto* dispatcher = actions())
    dispatcher->dispatch(
        BaseAction::make(mobrin_game::action_names::set_cursor, std::string(cursor)));
}

void OrlenValeSceneInputHandler::update(float /*seconds*/) {
  // The hand is emptied here and not at the moment of use, so that a release arriving before this
  // update finds item_used_ set and does not use the same item twice.
  if (item_used_) {
    item_used_ = false;
    release_item_in_hand();
  }
  // While this pointer is set on_cursor_move shows no new hint, so it has to be dropped once the
  // hint is gone.
  if (target_hint_renderable_ && target_hint_renderable_->is_removed())
    target_hint_renderable_.reset();
}

void OrlenValeSceneInputHandler::on_activate() {
  BaseInputHandler::on_activate();
  // The callback below captures this, so the subscription must not outlive the handler;
  // on_deactivate drops the registrator.
  subscriptions_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(actions());
  if (subscriptions_->dispatcher()) {
    subscriptions_->subscribe(names::take_item_from_inventory, [this](const BaseAction& action) {
      // An action without an item parameter is ignored, while one carrying an empty pointer
      // empties the hand.
      if (const auto* item = action.find_parameter<std::shared_ptr<InventoryItemGameObject>>())
        take_item_in_hand(*item);
    });
  }
}

void OrlenValeSceneInputHandler::on_deactivate() {
  BaseInputHandler::on_deactivate();
  // release_item_in_hand leaves the hint alone, so it is taken down separately.
  if (target_hint_renderable_) target_hint_renderable_->remove();
  target_hint_renderable_.reset();
  release_item_in_hand();
  subscriptions_.reset();
}

// Blocks nest: after two blocks the count is 2, one lift leaves 1 and input stays off, and the
// second lift brings it back to 0.
void OrlenValeSceneInputHandler::change_block_count(bool release) {
  if (!release) {
    ++block_count_;
    return;
  }
  if (block_count_ <= 0) {
    // An unpaired release would let a later block be lifted too early.
    input_log().line() << "Scene input unblocked more often than blocked; the count stays at 0";
    block_count_ = 0;
    return;
  }
  --block_count_;
}

void OrlenValeSceneInputHandler::take_item_in_hand(
    const std::shared_ptr<InventoryItemGameObject>& item) {
  // The old picture was also handed to the dispatcher, so dropping the pointer is not enough: it
  // has to be told to go before the new item replaces it. An empty item stops after this, with the
  // hand empty.
  if (item_in_hand_renderable_) item_in_hand_renderable_->remove();
  item_in_hand_renderable_.reset();
  item_in_hand_ = item;
  if (!item) return;
  // A global entry's picture comes from the game's images, so it shows in
  // any scene.
  if (std::dynamic_pointer_cast<GlobalInventoryItemGameObject>(item))
    item_in_hand_renderable_ = std::make_shared<GlobalInventoryItemInHandRenderable>(item, this);
  else
    item_in_hand_renderable_ = std::make_shared<InventoryItemInHandRenderable>(item, this);
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_add_renderable(item_in_hand_renderable_, 1, 0));
}

void OrlenValeSceneInputHandler::release_item_in_hand() {
  if (item_in_hand_renderable_) item_in_hand_renderable_->remove();
  item_in_hand_renderable_.reset();
  item_in_hand_.reset();
}

// Needs an item in hand and a target, both checked by on_cursor_move. The item's actions are keyed
// by object name, so a target with no entry, or with an empty list, gives no hint, pulse or sound.
void OrlenValeSceneInputHandler::show_target_hint(
    const std::shared_ptr<MaterialSceneObject>& target) {
  const auto& actions_by_target = item_in_hand_->object_actions();
  const auto found = actions_by_target.find(target->name());
  if (found == actions_by_target.end() || found->second.empty()) return;
  const OrlenValeScene* owner = owner_scene();
  target_hint_renderable_ = std::make_shared<ItemInHandTargetHintRenderable>(
      target_hint_seconds, cursor_position(), owner ? game_resources_of(*owner) : nullptr);
  target_hint_renderable_->set_deep_level(top_depth);
  if (item_in_hand_renderable_) item_in_hand_renderable_->start_pulse();
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_add_renderable(target_hint_renderable_, 0, 0));
  play(target_hint_sound);
}

void OrlenValeSceneInputHandler::on_cursor_move() {
  if (block_count_ > 0) return;
  OrlenValeScene* owner = owner_scene();
  const math::Point2<int> cursor = cursor_position();
  // One hint at a time: the next can appear only after update has forgotten the last, so moving
  // across a target does not restart it. This part does not wait for the scene's resources.
  if (item_in_hand_ && !target_hint_renderable_ && owner) {
    if (const auto target = pick_material_object(*owner, cursor)) show_target_hint(target);
  }
  // With an item in hand neither the hover state nor the cursor name changes; the object hovered
  // before keeps its state until a later move with the hand free.
  if (item_in_hand_) return;

  // Also the name posted while resources are still loading or an object is being carried.
  std::string cursor_name = "normal";
  if (scene_ready()) {
    if (const auto carried = carried_object_.lock()) {
      if (const auto& picture = carried->renderable())
        picture->set_position({cursor.x - carry_offset_.x, cursor.y - carry_offset_.y});
    } else {
      const auto picked = pick_material_object(*owner, cursor);
      if (picked) {
        cursor_name = picked->cursor();
        // Only the default is replaced, so a container that names a cursor of its own keeps it.
        if (cursor_name == "normal" && dynamic_cast<ContainerSceneObject*>(picked.get()))
          cursor_name = "open_container";
      }
      const auto previous = hovered_object_.lock();
      // Leave goes out before enter, and staying on the same object sends neither. From A to B, A
      // gets leave and then B gets enter; from A to empty ground only A is told.
      if (previous && previous != picked) previous->on_mouse_leave();
      if (picked && picked != previous) picked->on_mouse_enter();
      hovered_object_ = picked;
    }
  }
  post_set_cursor(cursor_name);
}

// Tries the routes in order: put down a carried object, use the item in hand, press what lies
// under the cursor. The first two count as handled even over empty ground, so they make no miss
// sound.
void OrlenValeSceneInputHandler::on_select_press() {
  if (block_count_ > 0 || !scene_ready()) return;
  OrlenValeScene& owner = *owner_scene();
  const math::Point2<int> cursor = cursor_position();
  bool handled = false;
  bool miss = false;
  // Forgets the last press, so that the coming release cannot reach an object from an earlier one.
  pressed_object_.reset();
  const auto carried = carried_object_.lock();
  const auto target = pick_material_object(owner, cursor, carried.get());
  if (carried) {
    put_down_object_in_hand(target);
    // Comes after the put-down, which reads carried_object_ itself.
    carried_object_.reset();
    handled = true;
  } else if (item_in_hand_ && !item_used_) {
    use_item_in_hand(target);
    handled = true;
  } else if (target) {
    // An object still being dropped gets no press and sounds as a miss without asking is_miss.
    if (owner.drop_objects_manager().is_dropping(target.get())) {
      miss = true;
    } else {
      target->on_press(cursor);
      pressed_object_ = target;
      if (const auto in_hand = std::dynamic_pointer_cast<ObjectInHandSceneObject>(target)) {
        if (in_hand->can_take()) {
          in_hand->set_state("in_hand");
          carried_object_ = in_hand;
          // Without a picture the grabbed point is kept. With one, the offset is replaced below by
          // half the picture's size: an 80 by 60 picture gives 40, 30, so a cursor at 200, 150
          // puts its corner at 160, 120.
          carry_offset_ = {cursor.x - in_hand->position().x, cursor.y - in_hand->position().y};
          if (const auto& picture = in_hand->renderable()) {
            picture->set_deep_level(top_depth);
            const auto size = picture->dimensions();
            carry_offset_ = {size.width / 2, size.height / 2};
            picture->set_position({cursor.x - carry_offset_.x, cursor.y - carry_offset_.y});
          }
          handled = true;
        } else if (in_hand->run_cant_take_actions()) {
          handled = true;
        }
      }
    }
  }
  // A plain press is not marked handled, so is_miss decides whether it meant anything.
  if (!handled && !miss) miss = is_miss(target);
  if (miss) play(miss_sound);
}

// A click counts as a hit if the target has state actions, is the container fader, or is an item
// that is wanted now. Which check applies depends on the item's class, by name, by type or for the
// inventory; an item nobody asks for is a miss, as is empty ground.
bool OrlenValeSceneInputHandler::is_miss(const std::shared_ptr<MaterialSceneObject>& target) const {
  if (!target) return true;
  if (!target->state_actions()->actions.empty() || target->name() == container_fader_name())
    return false;
  const OrlenValeScene* owner = owner_scene();
  if (const auto* by_name = dynamic_cast<const ItemByNameSceneObject*>(target.get())) {
    const auto task = owner ? find_first<NecessaryObjectsByNameSceneObject>(*owner) : nullptr;
    if (task && task->find_task_item(by_name)) return false;
  } else if (const auto* by_type = dynamic_cast<const ItemByTypeSceneObject*>(target.get())) {
    const auto task = owner ? find_first<NecessaryObjectsByTypeSceneObject>(*owner) : nullptr;
    if (task && task->find_task(by_type->type_name())) return false;
  } else if (dynamic_cast<const InventoryItemSceneObject*>(target.get())) {
    const auto* game = owner ? owner->game() : nullptr;
    const auto inventory = game ? find_inventory_game_object(*game) : nullptr;
    if (inventory && inventory->is_takeable(target->name())) return false;
  }
  return true;
}

void OrlenValeSceneInputHandler::on_select_release() {
  if (block_count_ > 0 || !scene_ready()) return;
  OrlenValeScene& owner = *owner_scene();
  const math::Point2<int> cursor = cursor_position();
  bool stop_carrying = true;
  const auto target = pick_material_object(owner, cursor, carried_object_.lock().get());
  // An item the press has already used is skipped here, so this covers one that came into the hand
  // while the button was down.
  if (item_in_hand_ && !item_used_) {
    use_item_in_hand(target);
  } else {
    // The pressed object comes first, even if the cursor is now over another; the target gets the
    // release only when no press is remembered or its object is gone.
    if (const auto pressed = pressed_object_.lock())
      pressed->on_release(cursor);
    else if (target)
      target->on_release(cursor);
    if (const auto carried = carried_object_.lock()) {
      const auto& at = carried->position();
      const auto& size = carried->dimensions();
      // Tests the object's own place, not its moving picture. With the object at 100, 50 and 40 by
      // 30 in size, a release at 139, 79 keeps it in hand for a later click, while one at 140, 79
      // puts it down.
      const bool inside = cursor.x >= at.x && cursor.y >= at.y && cursor.x < at.x + size.width &&
                          cursor.y < at.y + size.height;
      if (inside)
        stop_carrying = false;
      else
        put_down_object_in_hand(target);
    }
  }
  pressed_object_.reset();
  if (stop_carrying) carried_object_.reset();
}

void OrlenValeSceneInputHandler::use_item_in_hand(
    const std::shared_ptr<MaterialSceneObject>& target) {
  // This copy keeps the item alive while the actions below run, even if one of them empties the
  // hand.
  const auto item = item_in_hand_;
  if (target) {
    if (auto* dispatcher = actions())
      dispatcher->dispatch(BaseAction::make(names::click_with_inventory_item,
                                            ClickWithInventoryItemParameter(target, item)));
  }
  const auto any_click = item->object_actions().find("any_click");
  // Runs with or without a target, unlike the click action above.
  if (any_click != item->object_actions().end()) run_actions(any_click->second, owner_scene());
  item_used_ = true;
}

void OrlenValeSceneInputHandler::put_down_object_in_hand(
    const std::shared_ptr<MaterialSceneObject>& target) {
  const auto carried = carried_object_.lock();
  if (!carried || !carried->renderable()) return;
  const auto picture = carried->renderable();
  // Undoes the top depth given at pick-up, so the picture sorts among the scene's objects again.
  picture->set_deep_level(carried->deep_level());
  // Picture and object must end at the same place. If an object at 100, 50 is dropped at 300, 200,
  // placing back returns the picture to 100, 50; otherwise the object takes 300, 200 and is marked
  // as moved.
  if (carried->place_back()) {
    picture->set_position(carried->position());
  } else {
    carried->set_position(picture->position());
    carried->set_moved(true);
  }
  carried->set_state("");
  // Actions for the named target run before the general ones, which also run over empty ground.
  if (target) carried->run_use_on_actions(target->name());
  carried->run_use_on_actions("any_click");
}

}  // namespace halvo::orlen_vale
