#pragma once
// The scene's input handler: finds the object under the cursor, passes it
// hover, press and release, names the cursor shown, carries objects that can
// be taken in the hand, uses the inventory item the player holds on what is
// clicked (with a hint over objects the item has actions for) and plays the
// miss sound on clicks that do nothing. Mini-games and the tutorial switch
// it off for a while through its block count.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

namespace halvo::mobrin_game::logic {
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class InventoryItemGameObject;
class InventoryItemInHandRenderable;
class ItemInHandTargetHintRenderable;
class MaterialSceneObject;
class ObjectInHandSceneObject;
class OrlenValeScene;

// The object a click at the point hits: the last visible material object of
// the scene's depth-ordered list whose hit test passes (the top-most drawn;
// among equal depths the one added last), else empty. `skip` is never
// picked: a carried object's picture lies under the cursor and on top of
// everything, yet it is put down on what lies below it.
std::shared_ptr<MaterialSceneObject> pick_material_object(
    const OrlenValeScene& scene, const halvo::math::Point2<int>& point,
    const MaterialSceneObject* skip = nullptr);

class OrlenValeSceneInputHandler : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OrlenValeSceneInputHandler";
  static constexpr float target_hint_seconds = 0.35f;
  static constexpr const char* miss_sound = "miss_click";
  static constexpr const char* target_hint_sound = "item_in_hand_target_hint";

  // Plays a game sound by name; unset, play_game_sound.
  using SoundPlayer = std::function<void(const std::string& name)>;

  OrlenValeSceneInputHandler();
  ~OrlenValeSceneInputHandler() override;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Frees the hand after a use; forgets a hint that has run out.
  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  void on_cursor_move() override;
  void on_select_press() override;
  void on_select_release() override;

  // false blocks once more, true lifts one block. Lifting more often than
  // blocking is logged and leaves the count at 0.
  void change_block_count(bool release);
  int32_t block_count() const { return block_count_; }

  const std::shared_ptr<InventoryItemGameObject>& item_in_hand() const { return item_in_hand_; }
  // The item becomes the one in hand, shown at the cursor above the
  // interface (what "take_item_from_inventory" does).
  void take_item_in_hand(const std::shared_ptr<InventoryItemGameObject>& item);
  // Removes the in-hand picture and empties the hand.
  void release_item_in_hand();
  const std::shared_ptr<InventoryItemInHandRenderable>& item_in_hand_renderable() const {
    return item_in_hand_renderable_;
  }
  const std::shared_ptr<ItemInHandTargetHintRenderable>& target_hint_renderable() const {
    return target_hint_renderable_;
  }
  bool item_used() const { return item_used_; }

  std::shared_ptr<ObjectInHandSceneObject> carried_object() const { return carried_object_.lock(); }
  const halvo::math::Point2<int>& carry_offset() const { return carry_offset_; }
  // Puts the carried object down on the target (which may be empty).
  void put_down_object_in_hand(const std::shared_ptr<MaterialSceneObject>& target);
  std::shared_ptr<MaterialSceneObject> hovered_object() const { return hovered_object_.lock(); }

  void set_sound_player(SoundPlayer player) { sound_player_ = std::move(player); }

 private:
  OrlenValeScene* owner_scene() const;
  bool scene_ready() const;
  void play(const std::string& name);
  void post_set_cursor(const std::string& cursor);
  void use_item_in_hand(const std::shared_ptr<MaterialSceneObject>& target);
  bool is_miss(const std::shared_ptr<MaterialSceneObject>& target) const;
  void show_target_hint(const std::shared_ptr<MaterialSceneObject>& target);

  std::shared_ptr<InventoryItemGameObject> item_in_hand_;
  std::shared_ptr<InventoryItemInHandRenderable> item_in_hand_renderable_;
  std::shared_ptr<ItemInHandTargetHintRenderable> target_hint_renderable_;
  std::weak_ptr<ObjectInHandSceneObject> carried_object_;
  halvo::math::Point2<int> carry_offset_;
  std::weak_ptr<MaterialSceneObject> hovered_object_;
  std::weak_ptr<MaterialSceneObject> pressed_object_;
  int32_t block_count_ = 0;
  bool item_used_ = false;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
  SoundPlayer sound_player_;
};

// The first scene object that is the scene's input handler, else empty.
std::shared_ptr<OrlenValeSceneInputHandler> find_scene_input_handler(const OrlenValeScene& scene);

}  // namespace halvo::orlen_vale
