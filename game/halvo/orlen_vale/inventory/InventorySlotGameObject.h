#pragma once
// One entry of an inventory slot's stack: a game object with a name, a slot
// key shared by the entries stacked together, and the actions run when the
// entry in the hand is used on a scene object.
#include <map>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::orlen_vale {

class InventorySlotGameObject : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  using ActionList = std::vector<halvo::mobrin_game::NamedProperties>;

  virtual const std::string& name() const = 0;
  // Entries with equal keys share a slot.
  virtual const std::string& slot_key() const { return name(); }

  // Per target object name (and the keys "default" and "any_click").
  const std::map<std::string, ActionList>& object_actions() const { return object_actions_; }
  std::map<std::string, ActionList>& object_actions() { return object_actions_; }

 private:
  std::map<std::string, ActionList> object_actions_;
};

// An item taken into the inventory.
class InventoryItemGameObject : public InventorySlotGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::InventoryItemGameObject";

  InventoryItemGameObject() = default;
  explicit InventoryItemGameObject(std::string name) : name_(std::move(name)) {}

  // int32 0, the name.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace halvo::orlen_vale
