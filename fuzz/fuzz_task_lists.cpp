// The by-name task list as a state machine: clicks on items, script records
// (push, size, clear, context, interface mode, take), updates, flights run
// to their end, and saves read back into a fresh scene between them.
//
// The input is a list of operations, two bytes each: the operation (its
// value modulo 10) and its argument.
//
// Checked: no crash; after every update the list holds at most its size and
// no entry twice; every item is taken (take_object) at most once, across
// loads too.
//
// The seed corpus is what the task list's seed test writes; that test checks
// the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_tasks_test --gtest_filter='TaskListsFuzzSeeds*'
// A longer run, with a folder of your own (WORK below):
//   build-fuzz/bin/fuzz_task_lists -max_total_time=60 WORK fuzz/corpus/fuzz_task_lists
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/stream.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;

constexpr const char* kTarget = "fuzz_task_lists";
// Two bytes make one operation, so input past byte 512 is ignored, which bounds the work of one
// run.
constexpr size_t kMaxOperations = 256;
// make_scene gives items 5, 6 and 7 special roles by literal index, so a smaller count would drop
// the dependency or the items in context "a".
constexpr int kItems = 8;
const char* const kContexts[] = {"", "a", "b"};

class Game : public logic::BaseGame {};

// Wraps the index, so an argument byte from 0 to 255 names an item that make_scene created: 13
// gives "item_5". The index must not be negative, since the remainder would keep the sign.
std::string item_name(int index) { return "item_" + std::to_string(index % kItems); }

// Writes the file on the first call for a name and returns the remembered path afterwards; a later
// call with the same name ignores its text. The returned reference stays valid because a std::map
// does not move its entries.
const std::string& scratch_file(const char* name, const char* text) {
  static std::map<std::string, std::string> files;
  auto& path = files[name];
  if (path.empty()) {
    path = fuzz_support::ScratchFolder(kTarget) + name;
    fuzz_support::WriteFile(kTarget, path, text, std::char_traits<char>::length(text));
  }
  return path;
}

// A scene of eight items in two groups (one with a dependency, two in the
// context "a"), a group manager and key holder, and the list.
std::shared_ptr<ov::OrlenValeScene> make_scene() {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  for (int i = 0; i < kItems; ++i) {
    auto item = std::make_shared<ov::ItemByNameSceneObject>(item_name(i), i + 1);
    item->set_dimensions({10 + i, 20});
    item->set_position({i * 30, 100});
    // Items 6 and 7, one in each group, carry the context, so switching contexts concerns both
    // "even" and "odd".
    if (i >= 6) item->set_task_context("a");
    if (i == 5) item->set_dependencies({item_name(0)});
    scene->add_object(item);
    item->set_group(i % 2 ? "odd" : "even");
  }
  scene->add_object(std::make_shared<ov::ItemsByNameGroupManagerSceneObject>());
  scene->add_object(std::make_shared<ov::KeyHolderSceneObject>());
  scene->add_object(std::make_shared<ov::NecessaryObjectsByNameSceneObject>());
  return scene;
}

// Finds the list by type, taking the first match; a null result makes Run::update skip its checks.
std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> list_of(const ov::OrlenValeScene& scene) {
  for (size_t i = 0; i < scene.object_count(); ++i)
    if (auto list =
            std::dynamic_pointer_cast<ov::NecessaryObjectsByNameSceneObject>(scene.object_at(i)))
      return list;
  return nullptr;
}

// Looks the item up afresh in the given scene, since a load replaces the objects. Gives null when
// no object of that name is there, and the click operation then does nothing.
std::shared_ptr<ov::ItemByNameSceneObject> item_of(const ov::OrlenValeScene& scene, int index) {
  const std::string name = item_name(index);
  for (size_t i = 0; i < scene.object_count(); ++i) {
    auto item = std::dynamic_pointer_cast<ov::ItemByNameSceneObject>(scene.object_at(i));
    if (item && item->name() == name) return item;
  }
  return nullptr;
}

// A session holding one scene, with the take counts and flights it saw.
struct Run {
  // Both handlers capture this, so a Run must stay at one address; the caller keeps it in a
  // unique_ptr. The map of counts belongs to the caller and must outlive the Run.
  explicit Run(std::map<std::string, int>& taken) : takes(taken) {
    session.set_game(game);
    auto& actions = session.actions();
    actions.subscribe(ov::game_action_names::take_object, [this](const logic::BaseAction& action) {
      const auto* object = action.find_parameter<std::shared_ptr<logic::BaseSceneObject>>();
      const auto* item = object ? dynamic_cast<ov::ItemByNameSceneObject*>(object->get()) : nullptr;
      // The first take raises the count from 0 to 1 and passes; a second makes it 2 and aborts.
      // Actions without an object, or with another kind of object, are not counted.
      if (item && ++takes[item->name()] > 1)
        fuzz_support::Check(false, kTarget, "an item was taken twice");
    });
    actions.subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto flight = std::dynamic_pointer_cast<ov::TakeObjectRenderable>(added.renderable))
            flights.push_back(flight);
        });
  }
  // Takes the scene out of the game before the session lets the game go. The scene is null if
  // start was not called.
  ~Run() {
    if (scene) game->remove_object(scene.get());
    session.remove_game();
  }
  // Must come before update, which uses the scene without a null check.
  void start(std::shared_ptr<ov::OrlenValeScene> the_scene) {
    scene = std::move(the_scene);
    game->add_object(scene);
  }

  // Sends the properties through the session's dispatcher as a custom action, so they reach the
  // scene objects as a script record would.
  void record(const NamedProperties& properties) {
    session.actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::action_names::custom_action, properties));
  }

  void update(float seconds) {
    scene->update(seconds);
    const auto list = list_of(*scene);
    if (!list) return;
    fuzz_support::Check(list->task_item_count() <= list->task_list_size(), kTarget,
                        "the list holds more than its size");
    // Entries are compared by address, so this catches one object listed twice, not two objects
    // that share a name.
    std::set<const void*> seen;
    for (size_t i = 0; i < list->task_item_count(); ++i)
      fuzz_support::Check(seen.insert(list->task_item_at(i).get()).second, kTarget,
                          "an entry is listed twice");
  }

  // A reference, so that counts go on when a load replaces the Run and a take before the save
  // still counts after it.
  std::map<std::string, int>& takes;
  logic::BaseGameSession session;
  std::shared_ptr<Game> game = std::make_shared<Game>();
  std::shared_ptr<ov::OrlenValeScene> scene;
  std::vector<std::shared_ptr<ov::TakeObjectRenderable>> flights;
};

std::string saved(const ov::OrlenValeScene& scene) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  scene.write(out);
  return buffer.str();
}

// Starts from a scene with no name or objects, so what the result holds comes from the bytes. A
// stream that is not good after the read aborts the run.
std::shared_ptr<ov::OrlenValeScene> loaded(const std::string& bytes) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  auto scene = std::make_shared<ov::OrlenValeScene>();
  scene->read(in);
  fuzz_support::Check(in.good(), kTarget, "a scene written by the game does not read back");
  return scene;
}

NamedProperties record(const char* name) { return NamedProperties(name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  halvo::mobrin::PropertyManagerRegistry registry;
  // The scratch files are written once per process, so a saved change would carry over into later
  // inputs.
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager("room", scratch_file("room.xml",
                                            "<root><scenes><room><params task_list_size=\"3\"/>"
                                            "</room></scenes></root>"));
  registry.add_manager(halvo::mobrin::common_property_manager_id,
                       scratch_file("properties.xml", "<root/>"));
  registry.add_manager(halvo::mobrin::lang_property_manager_id,
                       scratch_file("properties_en.xml", "<root/>"));
  uint32_t draw = 0;
  // Replaces the shared random source with a counter restarted for each input, so an input replays
  // the same way: the draws are 0, 989, 1979 and so on. The shift keeps the values below 2^29, so
  // none turns negative as an int.
  Kovra::ScopedSharedRandSource draws([&draw] { return static_cast<int>((draw++ * 7919u) >> 3); });
  {
    // Declared before the Run that refers to it, and in an inner block, so that the Run is gone
    // before the registry is withdrawn.
    std::map<std::string, int> takes;
    auto run = std::make_unique<Run>(takes);
    run->start(make_scene());
    for (const char* group : {"even", "odd"}) {
      NamedProperties enable("enable_group");
      enable.set("name", group);
      run->record(enable);
    }
    run->update(0.01f);
    for (size_t at = 0; at < size && at / 2 < kMaxOperations; at += 2) {
      const int op = data[at] % 10;
      // An odd last byte is still an operation, with argument 0.
      const int arg = at + 1 < size ? data[at + 1] : 0;
      switch (op) {
        case 0:
          if (auto item = item_of(*run->scene, arg))
            run->session.actions().dispatch(
                logic::BaseAction::make(ov::game_action_names::click_takeable_object,
                                        std::shared_ptr<logic::BaseSceneObject>(item)));
          break;
        case 1: {
          NamedProperties push = record("push_item_in_task");
          // The high bit pushes the name twice in one record.
          push.set("name", item_name(arg) + (arg & 0x80 ? "; " + item_name(arg) : ""));
          run->record(push);
          break;
        }
        case 2: {
          NamedProperties resize = record("task_list_size");
          // Gives sizes from -2 to 5, so zero and negative sizes are tried too.
          resize.set("size", arg % 8 - 2);
          run->record(resize);
          break;
        }
        case 3:
          run->record(record("clear_task_list"));
          break;
        case 4: {
          NamedProperties context = record("set_task_context");
          // Argument remainders 0, 1 and 2 give the empty context, "a", and "b", which no item
          // has.
          context.set("name", kContexts[arg % 3]);
          run->record(context);
          break;
        }
        case 5: {
          NamedProperties mode = record("switch_interface_mode");
          mode.set("mode", arg & 1 ? "inventory; item_by_name" : "inventory");
          run->record(mode);
          break;
        }
        case 6: {
          NamedProperties take = record("take_object");
          take.set("name", item_name(arg));
          // Bit 0x10 does not affect the item chosen: 0x03 and 0x13 both take item_3, the second
          // instantly.
          take.set("instantly", arg & 0x10 ? "true" : "false");
          run->record(take);
          break;
        }
        case 7:
          // Steps run from 0.01 to 0.5 seconds: argument 49 gives 0.5 and 50 starts again at 0.01.
          run->update(0.01f * static_cast<float>(1 + arg % 50));
          break;
        case 8: {
          const std::string bytes = saved(*run->scene);
          // The bytes are taken first, because this assignment destroys the old Run with its scene
          // and flights. The groups are not enabled again, so that state has to come from the
          // saved scene.
          run = std::make_unique<Run>(takes);
          run->start(loaded(bytes));
          break;
        }
        default:
          // Reached by remainder 9 alone. Each flight gets at most 200 steps of 0.01, two seconds
          // in all, so one that never ends cannot hang the run.
          for (const auto& flight : run->flights)
            for (int i = 0; i < 200 && !flight->is_removed(); ++i) flight->update(0.01f);
          break;
      }
    }
    // The list is checked only inside update, so this covers operations after the last one.
    run->update(0.01f);
  }
  // The registry is a local object, so the global pointer to it must be cleared before it goes out
  // of scope.
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
