#pragma once
// The player's inventory: a list of slots, each a stack of entries sharing a
// slot key; the top (last) entry of a stack is the one shown and acted on.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::orlen_vale {

class InventorySlotGameObject;

class InventoryGameObject : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::InventoryGameObject";

  InventoryGameObject();
  ~InventoryGameObject() override;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Pushes the entry on the first slot whose first entry has the same slot
  // key, or appends a new slot; then adds it to the inventory's game, when
  // there is one. A null entry is ignored.
  void add_item(const std::shared_ptr<InventorySlotGameObject>& entry);

  // The number of occupied slots.
  size_t slot_count() const { return slots_.size(); }
  // index < slot_count(): the top entry of that slot.
  std::shared_ptr<InventorySlotGameObject> slot_top_item(size_t index) const;

  // True unless requests made the name not takeable.
  bool is_takeable(const std::string& name) const;

 private:
  std::vector<std::vector<std::shared_ptr<InventorySlotGameObject>>> slots_;
  std::map<std::string, int32_t> not_takeable_;
};

}  // namespace halvo::orlen_vale
