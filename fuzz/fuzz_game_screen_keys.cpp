// Key streams into the game screen's keyboard control while scenes are
// attached, loaded on the screen's worker thread and detached, under every
// setting of the debug switches and the window mode. Never a crash, a hang
// or a handled key; while a scene loads and for a key an earlier control
// took nothing is dispatched; otherwise exactly the key's action (Escape:
// the game menu; the designers' letters and F11 only with cheats on, M only
// in design mode too); a detach always ends the load.
//
// Input layout: records until the input ends (at most 512); a missing byte
// reads as 0. Each record starts with an op byte, op mod 8:
//   0  a key press: a byte k; odd k is the code k itself, even k one of the
//      acting keys (Escape, F1, I, L, M, N, P, R, S, F11, A, Enter) by k / 2
//   1  as 0, the key taken by an earlier control
//   2  attach a scene of n pending resources (a byte, mod 64; 0: a loaded
//      scene, no load)
//   3  detach the scene
//   4  the screen's update (a load whose resources are all in ends)
//   5  the switches: a byte, bit 0 cheats, 1 design mode, 2 the debug mail,
//      3 full screen
//   6  a key release of the code in the next byte (wanted by no one)
//   7  Escape
//
// The seeds in fuzz/corpus/fuzz_game_screen_keys (written by
// tests/game/orlen_vale/game_screen/keys_test.cpp) press every key loaded and
// loading under each switch. The target works in a scratch folder of its
// own, so a longer run names its folders by absolute paths:
//   build-fuzz/bin/fuzz_game_screen_keys -max_total_time=60 -artifact_prefix=$PWD/ $PWD/WORK
//   $PWD/fuzz/corpus/fuzz_game_screen_keys

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game_screen/GameScreenInputHandler.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace {

constexpr const char* kTarget = "fuzz_game_screen_keys";
constexpr int kMaxRecords = 512;
constexpr int kActingKeys[] = {27, 112, 'I', 'L', 'M', 'N', 'P', 'R', 'S', 122, 'A', 13};

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::logic::BaseAction;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Entries that need no files: each load step drops one.
class ListedWalker : public halvo::mobrin_game::ResourcesWalker {
 public:
  explicit ListedWalker(std::vector<Entry> listed) : ResourcesWalker("") {
    entries = std::move(listed);
  }
  void walk(const std::string&, const std::string&, const std::string&) override {}
};

std::shared_ptr<ov::OrlenValeScene> SceneOf(uint32_t pending) {
  std::vector<halvo::mobrin_game::ResourcesWalker::Entry> listed;
  for (uint32_t i = 0; i < pending; ++i)
    listed.push_back({halvo::mobrin_game::ResourceKind::other, "p/" + std::to_string(i),
                      "p/" + std::to_string(i)});
  auto loader = std::make_shared<halvo::mobrin_game::ResourcesLoader>();
  loader->fill(ListedWalker(std::move(listed)));
  auto scene = std::make_shared<ov::OrlenValeScene>("hall");
  scene->add_object(std::make_shared<ov::SceneResourcesObject>(std::move(loader)));
  return scene;
}

// The application with empty skins (the game menu Escape opens reads its
// layout there), its screen system and session, made once; made and used with
// the scratch folder current.
struct World {
  World() {
    const std::string root = fuzz_support::ScratchFolder(kTarget);
    setenv("XDG_DATA_HOME", (root + "xdg").c_str(), 1);
    m::detail::reset_paths_for_tests();
    m::set_skin_language("en");
    m::set_path_postfix("Halvo77/FuzzKeys/pellbrook");
    ov::reset_path_caches_for_tests();
    registry = std::make_unique<m::PropertyManagerRegistry>();
    registry->disable_saving();
    registry->add_manager(m::common_property_manager_id, root + "xml/properties.xml");
    registry->add_manager(m::lang_property_manager_id, root + "xml_en/properties_en.xml");
    app = std::make_unique<ov::OrlenValeApp>();
    // The application installs a registry of its own: this one (never
    // saving) takes its place.
    m::set_property_manager_registry(registry.get());
    manager = std::make_unique<m::ResourceManager>(app.get());
    for (const char* file : {"texts.xml", "values.xml", "common.xml"})
      fuzz_support::WriteFile(kTarget, root + file, "<root/>", 7);
    m::set_skin_texts_file("texts.xml");
    m::set_skin_values_file("values.xml");
    m::set_common_skin_values_file("common.xml");
    m::create_skin(manager.get());
    m::create_common_skin(manager.get());
    app->width = 32;  // the debug mail's screenshot stays small
    app->height = 24;
    app->productName = "Game";
    app->productVersion = "1.000";
    system = std::make_unique<ov::OrlenValeScreenSystem>(*app);
    system->init();
    namespace g = ov::game_action_names;
    namespace b = halvo::mobrin_game::action_names;
    for (const ActionName* name :
         {&g::want_game_menu, &g::draw_input_masks, &b::load_game, &g::reread_layer_positions,
          &g::make_scene_objects_name_html, &g::make_psd_from_scene, &g::restart_current_scene,
          &b::save_game, &g::cheat_start_next_scene})
      system->session()->actions().subscribe(
          *name, [this](const BaseAction& action) { dispatched.push_back(action.name.name()); });
  }

  std::unique_ptr<m::PropertyManagerRegistry> registry;
  std::unique_ptr<ov::OrlenValeApp> app;
  std::unique_ptr<m::ResourceManager> manager;
  std::unique_ptr<ov::OrlenValeScreenSystem> system;
  std::vector<std::string> dispatched;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

void SetSwitch(m::ConfigValueReadOnly<bool>& value, const char* key, bool on) {
  m::app_config()->write(key, on ? "true" : "false");
  value.load();
}

// What a key press must dispatch when no load runs and nobody took it.
std::string ExpectedAction(int key, bool cheat, bool design) {
  if (key == 27) return "want_game_menu";
  if (!cheat) return {};
  switch (key) {
    case 'I':
      return "draw_input_masks";
    case 'L':
      return "load_game";
    case 'M':
      return design ? "reread_layer_positions" : std::string();
    case 'N':
      return "make_scene_objects_name_html";
    case 'P':
      return "make_psd_from_scene";
    case 'R':
      return "restart_current_scene";
    case 'S':
      return "save_game";
    case 122:
      return "cheat_start_next_scene";
    default:
      return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  World& world = TheWorld();
  halvo::mobrin_game::ActionDispatcher& actions = world.system->session()->actions();
  auto screen = std::make_shared<ov::OrlenValeGameScreen>(*world.system);
  std::shared_ptr<ov::OrlenValeGameScreen::InputHandler> handler = screen->key_control();
  fuzz_support::Check(handler != nullptr, kTarget, "the screen has no keyboard control");
  m::Control earlier;
  m::Input input;
  bool cheat = false, design = false;
  SetSwitch(ov::cheat_enabled_value, "debug/@cheat_enabled", false);
  SetSwitch(ov::design_mode_value, "debug/@design_mode", false);
  SetSwitch(ov::saved_game_mailer_value, "debug/@saved_game_mailer", false);
  world.app->isWindowed = true;

  Reader in(data, size);
  for (int record = 0; record < kMaxRecords && !in.done(); ++record) {
    const int op = in.byte() % 8;
    switch (op) {
      case 0:
      case 1:
      case 7: {
        int key = 27;
        if (op != 7) {
          const int k = in.byte();
          key = (k % 2) != 0 ? k : kActingKeys[(k / 2) % std::size(kActingKeys)];
        }
        const bool taken = op == 1;
        const bool loading = screen->is_loading();
        m::KeyPressEvent press(input, key, false);
        if (taken) press.set_handler(&earlier);
        fuzz_support::Check(static_cast<bool>(handler->accepts_event(press)), kTarget,
                            "a key press is not wanted");
        world.dispatched.clear();
        fuzz_support::Check(!handler->handle_event(press), kTarget, "a key was taken");
        std::vector<std::string> expected;
        if (!taken && !loading) {
          const std::string action = ExpectedAction(key, cheat, design);
          if (!action.empty()) expected.push_back(action);
        }
        fuzz_support::Check(world.dispatched == expected, kTarget,
                            "a key dispatched other than its action");
        // A game menu Escape opened comes on top and goes.
        world.system->calculate();
        break;
      }
      case 2:
        actions.dispatch(BaseAction::make(
            halvo::mobrin_game::action_names::attach_scene,
            std::shared_ptr<halvo::mobrin_game::logic::BaseScene>(SceneOf(in.byte() % 64))));
        break;
      case 3:
        actions.dispatch(BaseAction(halvo::mobrin_game::action_names::detach_scene));
        fuzz_support::Check(!screen->is_loading(), kTarget, "a detached scene still loads");
        break;
      case 4:
        screen->update();
        world.system->calculate();
        break;
      case 5: {
        const int bits = in.byte();
        cheat = (bits & 1) != 0;
        design = (bits & 2) != 0;
        SetSwitch(ov::cheat_enabled_value, "debug/@cheat_enabled", cheat);
        SetSwitch(ov::design_mode_value, "debug/@design_mode", design);
        SetSwitch(ov::saved_game_mailer_value, "debug/@saved_game_mailer", (bits & 4) != 0);
        world.app->isWindowed = (bits & 8) == 0;
        break;
      }
      case 6: {
        m::KeyReleaseEvent release(input, in.byte());
        fuzz_support::Check(!handler->accepts_event(release), kTarget, "a release is wanted");
        world.dispatched.clear();
        fuzz_support::Check(!handler->handle_event(release), kTarget, "a release was taken");
        fuzz_support::Check(world.dispatched.empty(), kTarget, "a release dispatched");
        break;
      }
    }
  }
  // The screen joins its loader only on a detach.
  actions.dispatch(BaseAction(halvo::mobrin_game::action_names::detach_scene));
  fuzz_support::Check(!screen->is_loading(), kTarget, "a detached scene still loads");
  handler.reset();
  screen.reset();
  return 0;
}
