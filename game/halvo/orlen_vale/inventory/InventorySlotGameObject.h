#pragma once
// One entry of an inventory slot's stack: a game object with a state, the
// actions run when it is taken into the inventory, when its slot is clicked
// with an empty hand, and when the entry in the hand is used on a scene
// object. The lists come from the level file of the entry's scene and follow
// the designers' edits while the game runs; they are not saved.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class InventorySlotGameObject : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  using ActionList = std::vector<halvo::mobrin_game::NamedProperties>;

  // The bound list of one target name in object_actions.
  struct ObjectBinding {
    std::string name;
    ActionList* actions = nullptr;  // points into object_actions_, whose nodes stay put
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  InventorySlotGameObject();
  ~InventorySlotGameObject() override;

  // int32 0, the state.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Reloads the click actions after a state change.
  void update(float seconds) override;
  // Binds the click, take and per-object actions to the level.
  void on_activate() override;
  // Lets the bindings go; the lists keep their contents.
  void on_deactivate() override;

  // The property manager id of the entry's level.
  virtual const std::string& scene_name() const = 0;
  virtual const std::string& sub_scene() const = 0;
  virtual const std::string& name() const = 0;
  // Entries with equal keys share a slot.
  virtual const std::string& slot_key() const = 0;

  // "root/scenes/<scene>/objects/<name>" (below the sub-scene when it has one).
  std::string object_key() const;

  const std::string& state() const { return state_; }
  // Takes effect at the next update.
  void set_state(std::string state);
  bool reload_pending() const { return reload_pending_; }

  // Per target object name (and the keys "default" and "any_click").
  const std::map<std::string, ActionList>& object_actions() const { return object_actions_; }
  std::map<std::string, ActionList>& object_actions() { return object_actions_; }
  const ActionList& click_actions() const { return click_actions_; }
  const ActionList& take_actions() const { return take_actions_; }
  const std::map<std::string, ObjectBinding>& object_bindings() const { return object_bindings_; }
  // The names bound, in the order they were bound.
  const std::vector<std::string>& binding_order() const { return binding_order_; }

 private:
  void load_state_actions();
  // Moves the old "inventory_click_actions" set to "states/normal" (design mode).
  void move_old_click_actions();
  void update_object_bindings(const std::string& objects);

  std::string state_ = "normal";
  std::map<std::string, ActionList> object_actions_;
  ActionList click_actions_;
  ActionList take_actions_;
  bool reload_pending_ = false;
  std::map<std::string, ObjectBinding> object_bindings_;
  std::vector<std::string> binding_order_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> objects_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> state_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> take_holder_;
};

}  // namespace halvo::orlen_vale

// The concrete entries; included here so that callers of the base see them.
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
