// The inventory's saved records from arbitrary bytes. The first input byte
// picks what the stream holds (its value modulo 5) and the stream's
// exceptions (13, 5, 0 by the value divided by 5, modulo 3); the rest is an
// object stream with its header:
//   0  the inventory's record, then up to eight entries as shared
//      references (the game's object list of a saved game), then the
//      operations: pairs of (slot index, target index) for slot queries and
//      moves;
//   1  an inventory entry (item, global item or by-type entry) as a shared
//      reference; 2 the same, then updates; 3 a by-type record (ItemsByType);
//   4  an entry, then its activation removed and repeated.
//
// A read may end in the core library's failure, nothing else. What the
// inventory read writes back, and reading that gives the same bytes. In a
// running game, after updates, moves, queries and another scene attached:
// no slot is empty, every slotted entry is an object of the game, and the
// holds on the panel are never below zero.
//
// The seed corpus is what the inventory's seed test writes; that test checks
// the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_inventory_test
//   --gtest_filter='InventoryFuzzSeeds*'
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/OVInventoryShowController.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/stream.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using Entry = std::shared_ptr<ov::InventorySlotGameObject>;

constexpr const char* kTarget = "fuzz_inventory_records";
constexpr int kEntries = 8;
constexpr size_t kMaxOperations = 64;

// A panel of four slot places that asks nothing of a screen.
class Panel : public ov::InventoryControl {
 public:
  using InventoryControl::InventoryControl;
  int slot_place_count() const override { return 4; }
  Point slot_place_position(int index) const override {
    fuzz_support::Check(index >= 0 && index < 4, kTarget, "a slot place beyond the panel");
    return {0, 40 * index};
  }
};

class Inventory : public ov::InventoryGameObject {
 public:
  std::shared_ptr<ov::InventoryControl> create_control() override {
    auto panel = std::make_shared<Panel>(this);
    panel->set_dimensions({60, 200});
    return panel;
  }
};

const std::string& scratch_file(const char* name, const char* text) {
  static std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [known, path] : files)
    if (known == name) return path;
  const std::string path = fuzz_support::ScratchFolder(kTarget) + name;
  fuzz_support::WriteFile(kTarget, path, text, std::char_traits<char>::length(text));
  files.emplace_back(name, path);
  return files.back().second;
}

// A session whose game has the scene "room" as its current scene.
struct World {
  World() {
    game->add_object(scene);
    game->set_current_scene(scene);
    session.set_game(game);
  }
  ~World() { session.remove_game(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  logic::BaseGameSession session;
  std::shared_ptr<ov::OrlenValeGame> game = std::make_shared<ov::OrlenValeGame>();
  std::shared_ptr<ov::OrlenValeScene> scene = std::make_shared<ov::OrlenValeScene>("room");
};

bool in_game(const logic::BaseGame& game, const ov::InventorySlotGameObject* entry) {
  for (size_t i = 0; i < game.object_count(); ++i)
    if (game.object_at(i).get() == entry) return true;
  return false;
}

void check_inventory(const ov::InventoryGameObject& inventory, const logic::BaseGame& game) {
  for (const auto& slot : inventory.slots()) {
    fuzz_support::Check(!slot.empty(), kTarget, "an empty slot");
    for (const auto& entry : slot) {
      fuzz_support::Check(entry != nullptr, kTarget, "a null entry in a slot");
      fuzz_support::Check(in_game(game, entry.get()), kTarget,
                          "a slotted entry is not in the game");
    }
  }
  fuzz_support::Check(inventory.holds() >= 0, kTarget, "holds below zero");
  if (const auto* shown =
          dynamic_cast<const ov::OVInventoryShowController*>(inventory.show_controller().get()))
    fuzz_support::Check(shown->lock_count() >= 0, kTarget, "the panel's lock below zero");
}

std::string written(const ov::InventoryGameObject& inventory) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  inventory.write(out);
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

void run_inventory(halvo::io::IStream& in, const uint8_t* ops, size_t op_size) {
  auto inventory = std::make_shared<Inventory>();
  inventory->read(in);
  if (!in.good()) return;
  std::vector<Entry> entries;
  for (int i = 0; i < kEntries && in.good(); ++i) {
    Entry entry;
    in >> entry;
    if (in.good() && entry) entries.push_back(entry);
  }

  // Saves repeat.
  const std::string first = written(*inventory);
  {
    std::stringbuf buffer(first, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream again_in(&buffer);
    again_in.read_header();
    Inventory again;
    again.read(again_in);
    fuzz_support::Check(again_in.good(), kTarget, "what was written does not read");
    fuzz_support::Check(written(again) == first, kTarget, "writing back is not stable");
  }

  World world;
  for (const auto& entry : entries)
    if (!entry->game()) world.game->add_object(entry);
  world.game->add_object(inventory);
  for (int i = 0; i < 3; ++i) world.game->update(0.01f);
  check_inventory(*inventory, *world.game);

  for (size_t at = 0; at + 1 < op_size && at / 2 < kMaxOperations; at += 2) {
    const int from = static_cast<int8_t>(ops[at]);
    const int to = static_cast<int8_t>(ops[at + 1]);
    (void)inventory->slot_top_item(static_cast<size_t>(from));
    (void)inventory->slot_size(static_cast<size_t>(from));
    (void)inventory->slot_item(static_cast<size_t>(from), static_cast<size_t>(to));
    if (auto top = inventory->slot_top_item(static_cast<size_t>(from))) {
      (void)inventory->find_slot(top->name());
      if (to % 3 == 0) {
        halvo::mobrin_game::NamedProperties show("show_inventory");
        show.set("time", 0.02f);
        inventory->on_custom_action(show);
      } else if (to % 3 == 1) {
        halvo::mobrin_game::NamedProperties remove("remove_from_inventory");
        remove.set("name", top->name());
        inventory->on_custom_action(remove);
      }
    }
    inventory->move_slot(from, to);
    world.game->update(0.01f);
    check_inventory(*inventory, *world.game);
  }

  world.session.actions().dispatch(logic::BaseAction::make(
      ov::game_action_names::attach_scene,
      std::shared_ptr<logic::BaseScene>(std::make_shared<ov::OrlenValeScene>("hall"))));
  world.game->update(0.01f);
  check_inventory(*inventory, *world.game);
  world.game->remove_object(inventory.get());
  fuzz_support::Check(inventory->holds() == 0, kTarget, "a hold kept after deactivation");
}

void run_entry(halvo::io::IStream& in, int mode) {
  if (mode == 3) {
    std::shared_ptr<ov::ItemsByType> record;
    in >> record;
    if (!in.good() || !record) return;
    auto entry = std::make_shared<ov::InventoryItemsByTypeGameObject>(record, "room");
    World world;
    world.game->add_object(entry);
    world.game->update(0.01f);
    return;
  }
  Entry entry;
  in >> entry;
  if (!in.good() || !entry) return;
  World world;
  world.game->add_object(entry);
  if (mode == 2)
    for (int i = 0; i < 3; ++i) world.game->update(0.01f);
  if (mode == 4) {
    world.game->remove_object(entry.get());
    world.game->add_object(entry);
    world.game->update(0.01f);
  }
  (void)entry->name();
  (void)entry->slot_key();
  (void)entry->object_key();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  if (size < 1) return 0;
  static constexpr int32_t masks[] = {13, 5, 0};
  const int mode = data[0] % 5;
  const int32_t exceptions = masks[(data[0] / 5) % 3];

  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager("room", scratch_file("room.xml",
                                            "<root><scenes><room><objects><key><states><open "
                                            "click_actions=\"set_mark\"/></states>"
                                            "</key></objects></room></scenes></root>"));
  registry.add_manager("common_scene", scratch_file("common.xml", "<root/>"));
  registry.add_manager(halvo::mobrin::common_property_manager_id,
                       scratch_file("properties.xml", "<root/>"));
  registry.add_manager(halvo::mobrin::lang_property_manager_id,
                       scratch_file("properties_en.xml", "<root/>"));

  // The operations of mode 0 follow the stream: the stream's own length is
  // not known, so mode 0 reads the operations from the input's last bytes,
  // up to the byte before them that gives their count.
  size_t op_size = 0;
  if (mode == 0 && size >= 2) op_size = std::min<size_t>(data[size - 1], size - 2);
  const size_t stream_size = size - 1 - (mode == 0 && size >= 2 ? op_size + 1 : 0);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, stream_size);
  const uint8_t* ops = data + 1 + stream_size;

  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(exceptions);
  try {
    in.read_header();
    if (in.good()) {
      if (mode == 0)
        run_inventory(in, ops, op_size);
      else
        run_entry(in, mode);
    }
  } catch (const halvo::Exception&) {
    fuzz_support::Check(exceptions != 0, kTarget, "a failure was raised with exceptions off");
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
