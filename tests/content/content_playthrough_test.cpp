// The generated game played through its own start-up, in this process,
// under SDL's dummy drivers: the program's start-up steps with an
// application whose update plays a script of real input events (clicks,
// keys, typed text through SDL's queue). Run 1: a new player typed in,
// start, the hall played to its end (the camera found after a hint, the
// tutorial read, every listed item taken, the key, the amulet and the
// battery into the inventory, the tutorial's balloon on the battery), then in the cellar the apples gathered by their type, the
// code typed, the chest opened past its gate (a global mark the hall set),
// the floppy and the ring in it taken; in the observatory
// the star sky hinted once, the lyre joined and the crown begun, then save
// and exit from the game menu, and exit. Run 2 over the same folders: the
// player logged in again, continue loads the observatory as it was saved,
// the crown joined, the shyup left once, resumed and solved; in the garden
// a hint and the three differences found, then the bats shot, which ends the
// scenario; the board shows the new row. Each step
// checks the screen on top, the player, the scene, tasks, slots, the
// battery and the save, and the screen's pixels. Last, the built program
// run as a child and ended while playing leaves a game.sav that loads, and
// each thread it starts keeps the end-of-session requests off itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/app/app_test_support.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/game_menu/GameMenuScreen.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CompleteConditionSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "platform/event_script.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
namespace gui = halvo::mobrin_game::gui;

// Updates after which a run that has not ended is told to close, so that a
// fault fails the test instead of hanging it.
constexpr int kMaxUpdates = 40000;
// Updates between two scripted clicks where the game needs time to answer
// (0.4 s at the fixed step). Every input is sent again after this long
// while the screen it was meant for is still on top: a fade-in holds the
// input, and a slow (sanitizer) build sees long fades.
constexpr int kPause = 40;
const wchar_t* const kPlayer = L"Brisk";
// The board's highlight colour of the generated layouts.
constexpr uint32_t kResultColour = 0xFF8CDCFFu;
// The generated mini-games' colours: the star sky's done lines, the shyup's
// board, the paintings' meadow.
constexpr uint32_t kDoneLine = 0xFFFFD66Eu;
constexpr uint32_t kChartBoard = 0xFF5C462Eu;
constexpr uint32_t kPaintingGround = 0xFF508C3Cu;
// A point of the shyup's screen beside its board and clear of the
// interface's buttons.
constexpr halvo::math::Point2<int> kBesideTheBoard{110, 380};
// Where each generated difference lies on the first board, at a drawn pixel.
const std::map<std::string, halvo::math::Point2<int>> kDifferences = {
    {"diff_sun", {400, 50}},   {"diff_bird", {220, 87}},  {"diff_flower", {100, 306}},
    {"diff_cloud", {72, 58}},  {"diff_apple", {300, 212}}};

using content_support::Generate;
using content_support::Middle;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// What the screen shows now, as the application draws it.
std::vector<uint32_t> Capture() {
  const std::shared_ptr<Kovra::MemoryImage> image = m::create_screen_image();
  const uint32_t* bits = image ? image->GetBits() : nullptr;
  if (bits == nullptr || image->GetWidth() != 1024 || image->GetHeight() != 768) return {};
  return std::vector<uint32_t>(bits, bits + 1024 * 768);
}

// Pixels of the generated night sky: dark, blue above red.
size_t CountNightSky(const std::vector<uint32_t>& pixels) {
  size_t count = 0;
  for (uint32_t pixel : pixels) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r < 40 && g < 50 && b > r + 15) ++count;
  }
  return count;
}

size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t colour) {
  size_t count = 0;
  for (uint32_t pixel : pixels)
    if (Near(pixel, colour, 6)) ++count;
  return count;
}

using content_support::Script;
using PlayApp = content_support::ScriptApp;

class ContentPlayThrough : public content_support::ProgramTest<> {
 protected:
  // The program's start-up, loop and shutdown as program_main runs them,
  // with the scripted application; the script's steps are added by `build`
  // once start-up has made the main menu. True when the run ended cleanly.
  bool Run(Script& script, const std::function<void(PlayApp&, ov::MainMenuScreen&)>& build) {
    auto app = std::make_unique<PlayApp>(script, kMaxUpdates, false);
    bool clean = false;
    const bool started = RunProgram(
        *app,
        [&](ov::MainMenuScreen& menu) {
          menu_ = &menu;
          script.describe = [this] {
            std::string top = "none";
            if (!System().is_empty()) {
              const auto* screen = System().top_screen();
              top = typeid(*screen).name();
            }
            const auto scene = Scene();
            const std::wstring player = Player();
            std::string state = "top " + top + ", player " +
                                std::string(player.begin(), player.end()) + ", scene " +
                                (scene ? scene->name() : "none");
            if (scene) {
              const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
              state += ", next listed '" + NextListed() + "' of " +
                       std::to_string(list ? list->task_item_count() : 0) +
                       (scene->resources_loaded() ? "" : ", loading") +
                       (scene->dialog_manager().current_dialog() ? ", dialog " + scene->dialog_manager().current_dialog()->path() : std::string());
              if (const auto handler = ov::find_scene_input_handler(*scene))
                state += ", input blocked " + std::to_string(handler->block_count());
              if (!scene->zoom_objects_manager().zoomed_objects().empty())
                state += ", a close-up open";
              if (const auto chest = Find<ov::ContainerSceneObject>())
                state += (chest->is_open() ? ", the chest open holding "
                                           : ", the chest shut holding ") +
                         std::to_string(chest->items().size());
              for (size_t i = 0; list && i < list->task_item_count(); ++i)
                state += ", " + list->task_item_at(i)->name() +
                         (list->task_item_at(i)->is_visible() ? " shown" : " hidden");
            }
            return state;
          };
          build(*app, menu);
          return true;
        },
        [&] {
          updates = app->updates;
          timed_out = app->timed_out;
          clean = app->isShutDown && app->is_finished() && app->exitStatus == 0;
        });
    menu_ = nullptr;
    return started && clean;
  }

  // ---- What the script looks at. ------------------------------------------------
  std::wstring Player() const { return Session().user() ? Session().user()->name() : L"<none>"; }
  template <class T>
  std::shared_ptr<T> Find() const {
    const auto scene = Scene();
    if (!scene) return nullptr;
    for (size_t i = 0; i < scene->object_count(); ++i)
      if (auto found = std::dynamic_pointer_cast<T>(scene->object_at(i))) return found;
    return nullptr;
  }
  bool InScene(const std::string& name) const {
    const auto scene = Scene();
    if (!scene) return false;
    for (size_t i = 0; i < scene->object_count(); ++i)
      if (const auto* object = dynamic_cast<ov::RenderableSceneObject*>(scene->object_at(i).get()))
        if (object->name() == name) return true;
    return false;
  }
  int SlotOf(const std::string& name) const {
    const auto game = Game();
    const auto inventory = game ? ov::find_inventory_game_object(*game) : nullptr;
    return inventory ? inventory->find_slot(name) : -1;
  }
  // The menu's exit, clicked again while the menu stays on top.
  void ExitFrom(Script& script, const ov::MainMenuScreen& menu) {
    Click(*menu.exit_button());
    script.linger = [this, &script, &menu] {
      if (Top() == &menu && script.wait > kPause) {
        Click(*menu.exit_button());
        script.wait = 0;
      }
    };
  }
  // The computer's open code pad, or null.
  ov::EnterQuestPasswordControl* Pad() const {
    const auto open = CloseUp("computer_close_up");
    return open && open->frame ? dynamic_cast<ov::EnterQuestPasswordControl*>(
                                     open->frame->content().get())
                               : nullptr;
  }
  // The current scene's open close-up of that entry, or null.
  std::shared_ptr<ov::ZoomObjectsManager::ZoomedObject> CloseUp(const std::string& object) const {
    const auto scene = Scene();
    if (!scene) return nullptr;
    const auto& open = scene->zoom_objects_manager().zoomed_objects();
    const auto found = open.find(ov::scene_object_key(scene->name(), "", object));
    return found == open.end() ? nullptr : found->second;
  }
  // The next listed item to take (a copy for the coins), or "".
  std::string NextListed() const {
    if (const auto contours = Find<ov::NecessaryObjectsByContourSceneObject>())
      if (contours->task_item_count() > 0) return contours->task_item_at(0)->name();
    const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
    if (!list || list->task_item_count() == 0) return "";
    const auto& entry = list->task_item_at(0);
    if (const auto* coins = dynamic_cast<ov::MultiItemByNameSceneObject*>(entry.get()))
      return coins->item_count() > 0 ? coins->item_at(0)->name() : "";
    return entry->name();
  }
  std::string SavePath() const {
    return ov::OrlenValeGameSession::saved_game_path(Session().user());
  }
  // The saved game of the player as a new load reads it: its scene name.
  std::string SavedScene() const {
    std::ifstream in(SavePath(), std::ios::binary);
    if (!in) return "<no file>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto loaded = ov::OrlenValeGameSession::read_saved_game(bytes.str(), SavePath());
    if (!loaded.error.empty()) return "<" + loaded.error + ">";
    const auto game = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
    return game && game->current_scene() ? game->current_scene()->name() : "<no scene>";
  }

  int BlockCount() const {
    const auto scene = Scene();
    const auto handler = scene ? ov::find_scene_input_handler(*scene) : nullptr;
    return handler ? handler->block_count() : -1;
  }
  // What a saved game must keep: the scene, the marks of the play, each
  // mini-game's state and the hidden ones.
  static std::string Summary(const ov::OrlenValeGame& game) {
    std::ostringstream out;
    out << "scene " << game.scene_index();
    const auto& scene = game.current_scene();
    if (!scene) return out.str();
    out << " " << scene->name();
    for (const char* mark : {"camera_found", "computer_unlocked", "stars_joined",
                             "charts_sorted", "paintings_matched"})
      out << (game.has_global_mark(mark) ? " +" : " -") << mark;
    const auto shyup_state = [&out](const ov::ShyupMiniGameSceneObject& shyup) {
      out << " shyup " << shyup.config_name() << (shyup.left() ? " left" : "")
          << (shyup.finished() ? " finished" : "");
      for (const auto& item : shyup.items())
        out << " " << item.position().x << "," << item.position().y
            << (item.placed() ? " placed" : "");
    };
    for (size_t i = 0; i < scene->object_count(); ++i) {
      const auto& object = scene->object_at(i);
      if (const auto sky = std::dynamic_pointer_cast<ov::StarSkyMiniGameSceneObject>(object)) {
        out << " sky " << sky->name() << (sky->complete() ? " complete" : "");
        for (size_t c = 0; c < sky->constellation_count(); ++c) {
          const auto& record = sky->constellation_at(c).record();
          out << " " << record.name << ":";
          for (const auto& [star, linked] : record.links)
            for (const auto& other : linked) out << " " << star << "-" << other;
        }
      } else if (const auto shyup = std::dynamic_pointer_cast<ov::ShyupMiniGameSceneObject>(object)) {
        shyup_state(*shyup);
      } else if (const auto boards =
                     std::dynamic_pointer_cast<ov::FindDifferenciesMiniGameSceneObject>(object)) {
        out << " boards " << boards->name() << " " << boards->found_count() << "/"
            << boards->total_count() << (boards->complete() ? " complete" : "");
        for (size_t s = 0; s < boards->spot_count(); ++s) out << " " << boards->spot_at(s)->name();
      } else if (const auto bats = std::dynamic_pointer_cast<ov::ShootBatsMiniGameSceneObject>(object)) {
        out << " bats " << bats->name();
        for (const auto& bat : bats->bats()) out << " " << bat;
      }
    }
    for (const auto& [name, hidden] : scene->hidden_mini_games()) {
      out << " hidden " << name;
      if (const auto* shyup = dynamic_cast<const ov::ShyupMiniGameSceneObject*>(hidden.get()))
        shyup_state(*shyup);
    }
    return out.str();
  }
  // The player's saved game as a new load reads it, or null.
  std::shared_ptr<ov::OrlenValeGame> SavedGame() const {
    std::ifstream in(SavePath(), std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto loaded = ov::OrlenValeGameSession::read_saved_game(bytes.str(), SavePath());
    EXPECT_EQ(loaded.error, "");
    return std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
  }
  std::string SavedSummary() const {
    const auto saved = SavedGame();
    return saved ? Summary(*saved) : "<no save>";
  }
  // The save written as the current scene was entered loads at that scene.
  bool SavedEntryMatches() const {
    const auto saved = SavedGame();
    return saved && saved->current_scene() && saved->scene_index() == Game()->scene_index() &&
           saved->current_scene()->name() == Scene()->name();
  }
  // The condition of a step that clicks the chart desk (again while nothing
  // comes) until the shyup shows its board, faded in.
  std::function<bool()> ShyupShown(Script& script) {
    return [this, &script] {
      const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
      if (!shyup) {
        if (Ready("observatory") && script.wait > kPause && ClickObject("chart_desk"))
          script.wait = 0;
        return false;
      }
      return shyup->control() && !shyup->fade_in() && script.wait > 5;
    };
  }

  // The condition of a step that clicks the figure's stars from index
  // `from` up to `to` (exclusive), each once the one before is selected;
  // true once the last is selected.
  std::function<bool()> JoinStars(Script& script, const std::string& figure, size_t from,
                                  size_t to) {
    auto next = std::make_shared<size_t>(from);
    return [this, &script, figure, to, next, from] {
      const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
      if (!sky || !sky->control()) return false;
      const ov::StarSkyMiniGameSceneObject::Constellation* found = nullptr;
      for (size_t c = 0; c < sky->constellation_count(); ++c)
        if (sky->constellation_at(c).name() == figure) found = &sky->constellation_at(c);
      if (found == nullptr || to > found->star_count()) return false;
      const bool confirmed =
          *next == from ||
          sky->control()->active_star() == sky->find_star(found->star_at(*next - 1));
      if (confirmed && *next == to) return true;
      // The next star once the last click has selected its star; the last
      // one again when the click was lost.
      const size_t target = confirmed ? *next : *next - 1;
      if (script.wait > (confirmed ? 20 : kPause)) {
        const auto star = sky->find_star(found->star_at(target));
        if (!star) return false;
        const auto at = sky->control()->absolute_position();
        engine_run::click(Window(), at.x + star->position().x + star->dimensions().width / 2,
                          at.y + star->position().y + star->dimensions().height / 2);
        if (confirmed) ++*next;
        script.wait = 0;
      }
      return false;
    };
  }
  // Whether a line the sky draws between stars is fading to another colour.
  static bool SkyLineFading(const ov::StarSkyMiniGameControl& control) {
    const auto& layers = control.layers();
    if (layers.layer_count() <= ov::StarSkyMiniGameControl::lines_layer) return false;
    const auto& lines = layers.layer(ov::StarSkyMiniGameControl::lines_layer);
    return std::any_of(lines.begin(), lines.end(), [](const auto& renderable) {
      const auto* line = dynamic_cast<const ov::StarSkyStarConnectionRenderable*>(renderable.get());
      return line != nullptr && line->is_fading();
    });
  }
  // A drag of the chart from its middle to the same place over the target.
  void DragChart(const ov::ShyupMiniGameSceneObject& shyup, size_t index,
                 halvo::math::Point2<int> target) {
    const auto origin = shyup.control()->absolute_position();
    const auto from = shyup.item(index).position();
    const int fx = origin.x + from.x + 32, fy = origin.y + from.y + 32;
    const int tx = origin.x + target.x + 32, ty = origin.y + target.y + 32;
    EXPECT_TRUE(platform::push_mouse_move(&Window(), fx, fy));
    EXPECT_TRUE(platform::push_mouse_button(&Window(), fx, fy, 1, true));
    EXPECT_TRUE(platform::push_mouse_move(&Window(), tx, ty));
    EXPECT_TRUE(platform::push_mouse_button(&Window(), tx, ty, 1, false));
  }
  std::wstring Meter() const {
    const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
    if (!shyup || !shyup->control()) return L"<no shyup>";
    return shyup->control()->game_field().meter_text().text_spot()->text();
  }
  // A point where the object's animation is drawn, or none.
  std::optional<halvo::math::Point2<int>> HitPoint(
      const std::shared_ptr<ov::RenderableSceneObject>& object) const {
    if (!object) return std::nullopt;
    const auto animation =
        std::dynamic_pointer_cast<ov::Animation3dSceneObjectRenderable>(object->renderable());
    if (!animation) return std::nullopt;
    const auto origin = object->position();
    for (int y = -16; y < 64; y += 2)
      for (int x = -16; x < 80; x += 2)
        if (animation->hit_test({origin.x + x, origin.y + y}))
          return halvo::math::Point2<int>{origin.x + x, origin.y + y};
    return std::nullopt;
  }

  ov::MainMenuScreen* menu_ = nullptr;
  int updates = 0;
  bool timed_out = false;
};

TEST_F(ContentPlayThrough, ANewPlayerPlaysToTheStarSkySavesAndFinishesTheGardenOnContinue) {
  // ---- Run 1. ----------------------------------------------------------------------
  Script first;
  // Whether the cellar's chest was seen open (its gate passed).
  bool chest_opened = false;
  std::vector<uint32_t> menu_pixels;
  // The state run 1 saved in the middle of the star sky.
  std::string saved_state;
  const bool clean_first = Run(first, [&](PlayApp&, ov::MainMenuScreen& menu) {
    first.Add(
        "new player asked",
        [&] { return TopAs<ov::NewPlayerScreen>() != nullptr && first.wait > kPause; },
        [&] {
          EXPECT_EQ(Player(), L"<none>");
          EXPECT_TRUE(platform::push_text(&Window(), "Brisk"));
        });
    // Enter once a step has seen the name (the ok button follows it); the
    // name typed again while the box is still empty.
    first.Add(
        "name typed",
        [&] {
          const auto* screen = TopAs<ov::NewPlayerScreen>();
          if (screen && screen->edit_box().text().empty() && first.wait > kPause) {
            EXPECT_TRUE(platform::push_text(&Window(), "Brisk"));
            first.wait = 0;
          }
          return screen && screen->edit_box().text() == kPlayer && first.wait > 5;
        },
        [&] { Key(platform::win::VK_RETURN); });
    first.Add(
        "menu with the player",
        [&] {
          // Enter again while the screen's fade-in still holds the keys.
          if (TopAs<ov::NewPlayerScreen>() != nullptr && first.wait > kPause) {
            Key(platform::win::VK_RETURN);
            first.wait = 0;
          }
          return Top() == &menu && menu.start_button() != nullptr && first.wait > kPause;
        },
        [&] {
          EXPECT_EQ(Player(), kPlayer);
          EXPECT_EQ(Game(), nullptr);
          EXPECT_FALSE(Session().has_saved_game(Session().user()));
          ASSERT_NE(menu.logoff_button(), nullptr);
          EXPECT_NE(menu.logoff_button()->button().label().find(kPlayer), std::wstring::npos);
          // The menu's picture buttons drawn over its background.
          menu_pixels = Capture();
          ASSERT_EQ(menu_pixels.size(), 1024u * 768u);
          // The picture button draws its normal plate.
          ASSERT_NE(menu.high_scores_button(), nullptr);
          const auto drawn = ov::render_control_to_image(*menu.high_scores_button());
          ASSERT_TRUE(drawn && drawn->GetBits());
          std::vector<uint32_t> button(drawn->GetBits(),
                                       drawn->GetBits() + drawn->GetWidth() * drawn->GetHeight());
          EXPECT_GT(CountNear(button, 0xFF362C22u) + CountNear(button, 0xFF54422Cu),
                    button.size() / 4);
        });
    // Start, clicked again while the makers' logos or the intro still take
    // the clicks.
    first.Add(
        "start",
        [&] {
          if (Top() == &menu && first.wait > kPause) {
            Click(*menu.start_button());
            first.wait = 0;
          }
          return Game() != nullptr;
        },
        [] {});
    first.Add(
        "in the hall, camera mode",
        [&] {
          const auto camera = Find<ov::CameraSceneObject>();
          return GameOnTop() && camera && camera->entered() && camera->camera_input_handler();
        },
        [&] {
          EXPECT_EQ(Scene()->name(), "hall");
          EXPECT_EQ(Game()->scene_index(), 0);
          // The game screen shows the hall, not the menu.
          const std::vector<uint32_t> pixels = Capture();
          size_t differ = 0;
          for (size_t i = 0; i < pixels.size(); i += 97)
            if (!Near(pixels[i], menu_pixels[i], 8)) ++differ;
          EXPECT_GT(differ, pixels.size() / 97 / 2);
        });
    // Misses on the clock until the camera's hint comes (the fourth).
    first.Add(
        "the camera hinted",
        [&] {
          const auto camera = Find<ov::CameraSceneObject>();
          if (first.wait > kPause && camera && !camera->hint_given() && ClickObject("clock"))
            first.wait = 0;
          return camera && camera->hint_given();
        },
        [&] { EXPECT_EQ(Find<ov::CameraSceneObject>()->miss_count(), 3); });
    first.Add(
        "camera found, tutorial read",
        [&] {
          const auto scene = Scene();
          if (InScene("camera")) {
            if (first.wait > kPause && ClickObject("camera")) first.wait = 0;
            return false;
          }
          if (scene->dialog_manager().current_dialog()) {
            if (first.wait > kPause) {
              engine_run::click(Window(), 512, 300);
              first.wait = 0;
            }
            return false;
          }
          return Ready("hall") && Game()->has_global_mark("tutorial_task_panel_2");
        },
        [&] {
          EXPECT_TRUE(Game()->has_global_mark("camera_found"));
          EXPECT_NE(Find<ov::NecessaryObjectsByNameSceneObject>(), nullptr);
          ASSERT_NE(ov::find_inventory_game_object(*Game()), nullptr);
          EXPECT_TRUE(ClickObject("key"));
        });
    first.Add(
        "key and amulet kept",
        [&] {
          if (first.wait > kPause) {
            if (SlotOf("key") < 0) {
              if (InScene("key") && ClickObject("key")) first.wait = 0;
            } else if (SlotOf("amulet") < 0 && InScene("amulet") && ClickObject("amulet")) {
              first.wait = 0;
            }
          }
          return SlotOf("key") >= 0 && SlotOf("amulet") >= 0;
        },
        [&] {
          EXPECT_FALSE(InScene("key"));
          EXPECT_FALSE(InScene("amulet"));
          EXPECT_NE(SlotOf("key"), SlotOf("amulet"));
        });
    // The hall's battery taken: the tutorial speaks of it in its balloon.
    const std::string battery_dialog = ov::scene_dialogs_key("hall") + "/tutorial_battery";
    // On a frame the display has shown since its fade-in.
    first.Add("battery taken, the tutorial's balloon on it",
              FrameShows(
                  [&, battery_dialog] {
                    if (SlotOf("battery") < 0) {
                      if (first.wait > kPause && Ready("hall") && ClickObject("battery"))
                        first.wait = 0;
                      return false;
                    }
                    const auto& dialog = Scene()->dialog_manager().current_dialog();
                    return dialog && dialog->path() == battery_dialog;
                  },
                  3 * kPause, 15 * kPause,
                  [&] { return content_support::FindBalloon(Frame()).count > 4000; }),
              [&] { content_support::ExpectBalloonWithText(Frame()); });
    first.Add(
        "battery dialog read",
        [&] {
          if (Scene()->dialog_manager().current_dialog()) {
            if (first.wait > kPause) {
              engine_run::click(Window(), 512, 300);
              first.wait = 0;
            }
            return false;
          }
          return Ready("hall");
        },
        [&] {
          EXPECT_TRUE(Game()->has_global_mark("tutorial_battery_1"));
          EXPECT_GE(SlotOf("battery"), 0);
        });
    // Every listed item: the silhouettes first, then the names, one click
    // each once the scene takes clicks again; the last completes the hall.
    first.Add(
        "the hall's tasks done, on to the cellar",
        [&] {
          if (Ready("cellar")) return true;
          if (Ready("hall") && first.wait > kPause) {
            const std::string next = NextListed();
            if (!next.empty() && ClickObject(next)) first.wait = 0;
          }
          return false;
        },
        [&] {
          EXPECT_EQ(Game()->scene_index(), 1);
          EXPECT_TRUE(Game()->has_global_mark("hall_started"));
          EXPECT_EQ(SavedScene(), "cellar");
          // The amulet belongs to no scene: it came along.
          EXPECT_GE(SlotOf("amulet"), 0);
          // The hint battery goes along, charging, with its indicator.
          const auto battery = ov::find_hint_game_object(*Game());
          ASSERT_NE(battery, nullptr);
          EXPECT_GE(battery->level(), 0.0f);
          EXPECT_LE(battery->level(), 1.0f);
          EXPECT_FLOAT_EQ(battery->charge_time(), 30.0f);
          EXPECT_NE(battery->indicator(), nullptr);
        });
    // The cellar's apples, asked for by their type, into the basket.
    first.Add(
        "apples into the basket",
        [&] {
          if (Ready("cellar") && first.wait > kPause) {
            for (const char* apple : {"apple_1", "apple_2", "apple_3"})
              if (InScene(apple) && ClickObject(apple)) {
                first.wait = 0;
                break;
              }
          }
          return SlotOf("apple_collected") >= 0;
        },
        [&] {
          EXPECT_TRUE(Game()->has_global_mark("cellar_started"));
          EXPECT_EQ(SlotOf("apple"), -1);
          const auto tasks = Find<ov::NecessaryObjectsByTypeSceneObject>();
          ASSERT_NE(tasks, nullptr);
          EXPECT_EQ(tasks->find_task("apple"), nullptr);
          // The cellar's finds are still asked for.
          EXPECT_FALSE(Find<ov::CompleteConditionSceneObject>()->completed());
          EXPECT_TRUE(ClickObject("computer"));
        });
    first.Add(
        "code pad",
        [&] {
          if (CloseUp("computer_close_up") == nullptr) {
            if (Ready("cellar") && first.wait > kPause && ClickObject("computer"))
              first.wait = 0;
            return false;
          }
          return Pad() != nullptr && first.wait > kPause;
        },
        [] {});
    // One digit at a time, each clicked again until the field shows it.
    const std::vector<int> code = {5, 8, 2, 7, 4};
    for (size_t typed = 0; typed < code.size(); ++typed)
      first.Add(
          "digit " + std::to_string(typed + 1),
          [&, typed, digit = code[typed]] {
            auto* pad = Pad();
            if (pad == nullptr) return false;
            if (pad->typed_text().size() == typed && first.wait > kPause) {
              Click(pad->number_button(static_cast<size_t>(digit)));
              first.wait = 0;
            }
            return pad->typed_text().size() == typed + 1;
          },
          [] {});
    first.Add(
        "computer unlocked",
        [&] {
          if (Pad() != nullptr && first.wait > kPause) {
            Click(Pad()->submit_button());
            first.wait = 0;
          }
          return Game() && Game()->has_global_mark("computer_unlocked");
        },
        [&] {
          // The code opens no task: the floppy and the ring are still asked for.
          EXPECT_EQ(TopAs<ov::HighScoresScreen>(), nullptr);
          EXPECT_FALSE(Find<ov::CompleteConditionSceneObject>()->completed());
        });
    // The close-up shut, the listed finds taken: the chest, whose gate asks
    // a global mark the hall's start set, opened for the ring inside. The
    // last one completes the cellar: on to the observatory.
    first.Add(
        "the cellar's finds taken",
        [&] {
          if (const auto scene = Scene(); scene && scene->name() == "observatory") return true;
          const auto chest = Find<ov::ContainerSceneObject>();
          if (chest && chest->is_open()) chest_opened = true;
          if (first.wait <= kPause) return false;
          if (const auto open = CloseUp("computer_close_up"); open && open->close_button) {
            Click(*open->close_button);
            first.wait = 0;
            return false;
          }
          if (!Ready("cellar")) return false;
          // A listed find in view, else the chest that hides one.
          const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
          for (size_t i = 0; list && i < list->task_item_count(); ++i)
            if (ClickObject(list->task_item_at(i)->name())) {
              first.wait = 0;
              return false;
            }
          if (chest && !chest->is_open() && ClickObject("chest")) first.wait = 0;
          return false;
        },
        [&] {
          EXPECT_TRUE(chest_opened);
          EXPECT_TRUE(Game()->has_global_mark("hall_started"));
        });
    // The observatory: its level starts the star sky, which fades in over
    // the whole screen and takes the scene's clicks; the game was saved as
    // the scene was entered.
    // The sky's pictures come from the scene's resources, each taken at an
    // update after the last is loaded: a loaded machine loads slowly, and
    // the update that first finds the scene loaded may draw no sky yet.
    first.Add("the observatory's star sky",
              FrameShows(
                  [&] {
                    const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
                    return GameOnTop() && Scene()->name() == "observatory" &&
                           Scene()->resources_loaded() && sky && sky->control() && !sky->fade_in();
                  },
                  5, 15 * kPause,
                  [&] {
                    const std::vector<uint32_t> pixels = Capture();
                    return CountNightSky(pixels) > pixels.size() / 2;
                  }),
              [&] {
                EXPECT_EQ(Game()->scene_index(), 2);
                EXPECT_TRUE(Game()->has_global_mark("computer_unlocked"));
                EXPECT_TRUE(SavedEntryMatches());
                EXPECT_EQ(BlockCount(), 1);
                // The night sky over the screen, no figure done yet.
                const std::vector<uint32_t> pixels = Capture();
                EXPECT_GT(CountNightSky(pixels), pixels.size() / 2);
                EXPECT_EQ(CountNear(pixels, kDoneLine), 0u);
              });
    // One hint from the full battery: the sky draws an unfinished figure.
    first.Add(
        "a hint on the sky",
        [&] {
          const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
          const auto battery = ov::find_hint_game_object(*Game());
          if (!sky || !sky->control() || !battery) return false;
          if (sky->control()->hint_group_count() > 0) return true;
          if (battery->level() >= 1.0f && first.wait > kPause) {
            battery->want_hint(Named("star_chart"));
            first.wait = 0;
          }
          return false;
        },
        [&] { EXPECT_LT(ov::find_hint_game_object(*Game())->level(), 1.0f); });
    first.Add("the lyre joined", JoinStars(first, "lyre", 0, 3), [] {});
    // The finished lyre turns its lines to the done colour over 1 s.
    first.Add(
        "the lyre done",
        [&] {
          const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
          // Waits for a presented frame that shows it: a slow run draws
          // less often than it updates.
          return sky && sky->control() && sky->control()->is_idle() && first.wait > 5 &&
                 CountNear(Capture(), kDoneLine) > 20u;
        },
        [] {});
    // The crown's first link, then the game menu: saved in the middle.
    first.Add("the crown begun", JoinStars(first, "crown", 0, 2), [&] {
      const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
      EXPECT_FALSE(sky->all_constellations_complete());
      Key(platform::win::VK_ESCAPE);
    });
    first.Add(
        "game menu",
        [&] {
          if (GameOnTop() && first.wait > kPause) {
            Key(platform::win::VK_ESCAPE);
            first.wait = 0;
          }
          return TopAs<ov::GameMenuScreen>() != nullptr && first.wait > 30;
        },
        [&] {
          // The state the save must hold: the game stands still under the menu.
          saved_state = Summary(*Game());
          Click(TopAs<ov::GameMenuScreen>()->save_and_exit_button().button());
        });
    first.Add(
        "saved, back in the menu",
        [&] {
          // Clicked again while the menu's fade-in still holds the clicks.
          if (auto* game_menu = TopAs<ov::GameMenuScreen>(); game_menu && first.wait > kPause) {
            Click(game_menu->save_and_exit_button().button());
            first.wait = 0;
          }
          return Top() == &menu && Game() == nullptr;
        },
        [&] {
          EXPECT_TRUE(Session().has_saved_game(Session().user()));
          EXPECT_EQ(SavedScene(), "observatory");
          EXPECT_EQ(SavedSummary(), saved_state);
          // This save, in the middle of the mini-game scenes, seeds the
          // saved-game fuzz target (kept there, checked by its seeds test).
          if (std::getenv("HALVO_WRITE_FUZZ_SEEDS")) {
            std::filesystem::copy_file(
                SavePath(), std::string(HALVO_FUZZ_SAVED_GAME_CORPUS) + "/playthrough_mid_run.sav",
                std::filesystem::copy_options::overwrite_existing);
          }
          ASSERT_NE(menu.exit_button(), nullptr);
          ExitFrom(first, menu);
        });
  });
  EXPECT_FALSE(timed_out) << updates << " updates; " << first.stalled_at;
  EXPECT_TRUE(clean_first);
  EXPECT_EQ(first.done, first.names());
  if (!first.finished()) return;

  // ---- Run 2: the same folders. --------------------------------------------------
  Script second;
  // What the bats step sees of the scene's input (outlives the steps).
  bool input_back = true;
  bool set_aside_unblocked = true;
  // Whether a line of the continued sky was seen fading.
  bool sky_line_faded = false;
  const bool clean_second = Run(second, [&](PlayApp&, ov::MainMenuScreen& menu) {
    second.Add(
        "menu, player logged in",
        // The last player is logged in once the intro is over.
        [&] {
          return Top() == &menu && menu.start_button() != nullptr && Player() == kPlayer &&
                 second.wait > kPause;
        },
        [&] {
          EXPECT_EQ(Player(), kPlayer);
          EXPECT_TRUE(Session().has_saved_game(Session().user()));
        });
    second.Add(
        "new or continue",
        [&] {
          if (Top() == &menu && second.wait > kPause) {
            Click(*menu.start_button());
            second.wait = 0;
          }
          return TopAs<ov::NewOrContinueGameScreen>() != nullptr && second.wait > kPause;
        },
        [] {});
    // Continue, clicked again while the screen's fade still holds the clicks:
    // the observatory as saved, its sky shown at once without the fade-in.
    // The lines take their dot picture at an update after the scene's last
    // resource is loaded: a loaded machine loads slowly, and the update that
    // first finds the scene loaded may draw no line yet. The step waits for
    // the screen to show the lyre done; "at once": no line of the sky fades
    // while it waits, as a figure finished in play does.
    second.Add("the observatory as saved",
               FrameShows(
                   [&] {
                     if (auto* screen = TopAs<ov::NewOrContinueGameScreen>();
                         screen && second.wait > kPause) {
                       Click(screen->continue_button().button());
                       second.wait = 0;
                     }
                     const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
                     if (!GameOnTop() || Scene()->name() != "observatory" ||
                         !Scene()->resources_loaded() || !sky || !sky->control())
                       return false;
                     sky_line_faded = sky_line_faded || SkyLineFading(*sky->control());
                     return true;
                   },
                   5, 15 * kPause, [&] { return CountNear(Capture(), kDoneLine) > 20u; }),
               [&] {
                 const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
                 EXPECT_TRUE(sky->loaded());
                 EXPECT_EQ(sky->fade_in(), nullptr);
                 EXPECT_EQ(Summary(*Game()), saved_state);
                 EXPECT_TRUE(Game()->has_global_mark("camera_found"));
                 EXPECT_GE(SlotOf("amulet"), 0);
                 EXPECT_EQ(BlockCount(), 1);
                 // The finished lyre is drawn in the done colour at once.
                 EXPECT_GT(CountNear(Capture(), kDoneLine), 20u);
                 EXPECT_FALSE(sky_line_faded || SkyLineFading(*sky->control()))
                     << "a line of the continued sky faded to its colour";
               });
    second.Add("the crown joined", JoinStars(second, "crown", 1, 4), [] {});
    second.Add(
        "the sky closed",
        [&] {
          return Ready("observatory") && Find<ov::StarSkyMiniGameSceneObject>() == nullptr;
        },
        [&] {
          EXPECT_TRUE(Game()->has_global_mark("stars_joined"));
          // The observatory itself again, no night sky over it.
          EXPECT_EQ(CountNear(Capture(), kDoneLine), 0u);
          EXPECT_TRUE(ClickObject("chart_desk"));
        });
    // The desk starts the shyup; the chart of 7 onto the meter.
    second.Add(
        "the shyup",
        ShyupShown(second),
        [&] {
          EXPECT_EQ(BlockCount(), 1);
          // The board over the darkened scene.
          EXPECT_GT(CountNear(Capture(), kChartBoard), 100000u);
          const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
          DragChart(*shyup, 1, shyup->control()->meter_position());
        });
    second.Add(
        "7 on the meter",
        [&] {
          const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
          if (!shyup || !shyup->control()) return false;
          if (shyup->item(1).position() != shyup->control()->meter_position()) {
            if (second.wait > kPause) {
              DragChart(*shyup, 1, shyup->control()->meter_position());
              second.wait = 0;
            }
            return false;
          }
          return second.wait > 5;
        },
        [&] {
          EXPECT_EQ(Meter(), L"7");
          // A click beside the board leaves the puzzle.
          engine_run::click(Window(), kBesideTheBoard.x, kBesideTheBoard.y);
        });
    second.Add(
        "the shyup left",
        [&] {
          if (const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
              shyup && shyup->control() && !shyup->left() && second.wait > kPause) {
            engine_run::click(Window(), kBesideTheBoard.x, kBesideTheBoard.y);
            second.wait = 0;
          }
          return Ready("observatory") && Find<ov::ShyupMiniGameSceneObject>() == nullptr;
        },
        [&] {
          EXPECT_EQ(Scene()->hidden_mini_games().count("star_chart_puzzle"), 1u);
          EXPECT_FALSE(Game()->has_global_mark("charts_sorted"));
          // The board has gone from the screen.
          EXPECT_LT(CountNear(Capture(), kChartBoard), 10000u);
          EXPECT_TRUE(ClickObject("chart_desk"));
        });
    second.Add(
        "the shyup resumed",
        ShyupShown(second),
        [&] {
          const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
          EXPECT_TRUE(Scene()->hidden_mini_games().empty());
          EXPECT_EQ(shyup->item(1).position(), shyup->control()->meter_position());
          EXPECT_EQ(Meter(), L"7");
          EXPECT_EQ(BlockCount(), 1);
          EXPECT_GT(CountNear(Capture(), kChartBoard), 100000u);
        });
    // Each chart onto its own slot; the last solves the puzzle.
    for (size_t chart = 0; chart < 3; ++chart)
      second.Add(
          "chart " + std::to_string(chart + 1) + " on its slot",
          [&, chart] {
            const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
            if (!shyup || !shyup->control() || shyup->item(chart).placed()) return true;
            if (second.wait > kPause) {
              const auto& control = *shyup->control();
              DragChart(*shyup, chart, control.slot_position(*control.items()[chart]));
              second.wait = 0;
            }
            return false;
          },
          [] {});
    // The sorted charts take the observatory's find: on to the garden,
    // saved as it is entered; its level starts the differences.
    second.Add(
        "the garden's paintings",
        [&] {
          const auto boards = Find<ov::FindDifferenciesMiniGameSceneObject>();
          return GameOnTop() && Scene() && Scene()->name() == "garden" &&
                 Scene()->resources_loaded() && boards && boards->control() &&
                 !boards->fade_in() && second.wait > 5;
        },
        [&] {
          EXPECT_EQ(Game()->scene_index(), 3);
          EXPECT_TRUE(Game()->has_global_mark("charts_sorted"));
          EXPECT_TRUE(SavedEntryMatches());
          EXPECT_EQ(BlockCount(), 1);
          // The two paintings over the scene.
          EXPECT_GT(CountNear(Capture(), kPaintingGround), 20000u);
        });
    second.Add(
        "a hint on the paintings",
        [&] {
          const auto boards = Find<ov::FindDifferenciesMiniGameSceneObject>();
          const auto battery = ov::find_hint_game_object(*Game());
          if (!boards || !battery) return false;
          if (boards->hint_marker_count() > 0) return true;
          if (battery->level() >= 1.0f && second.wait > kPause) {
            battery->want_hint(Named("easel"));
            second.wait = 0;
          }
          return false;
        },
        [] {});
    // A click on each drawn difference, on the first board and on the second
    // in turn; the last closes the game, whose list starts the bats.
    second.Add(
        "the differences found",
        [&] {
          if (Find<ov::ShootBatsMiniGameSceneObject>() != nullptr) return true;
          const auto boards = Find<ov::FindDifferenciesMiniGameSceneObject>();
          if (!boards || !boards->control() || boards->complete() || second.wait <= kPause)
            return false;
          for (size_t i = 0; i < boards->spot_count(); ++i) {
            const auto spot = boards->spot_at(i);
            if (!spot->is_difference()) continue;
            const auto found = kDifferences.find(spot->name());
            EXPECT_NE(found, kDifferences.end()) << spot->name();
            if (found == kDifferences.end()) return false;
            const int board = boards->found_count() % 2 == 0 ? 0 : 512;
            const auto at = boards->control()->absolute_position();
            engine_run::click(Window(), at.x + board + found->second.x, at.y + found->second.y);
            second.wait = 0;
            break;
          }
          return false;
        },
        [&] {
          EXPECT_TRUE(Game()->has_global_mark("paintings_matched"));
          EXPECT_EQ(Find<ov::FindDifferenciesMiniGameSceneObject>(), nullptr);
          // The paintings have faded from the screen.
          EXPECT_LT(CountNear(Capture(), kPaintingGround), 5000u);
          // The bats game takes the scene's input; the scene's own handler
          // waits with no block left over.
          const auto bats = Find<ov::ShootBatsMiniGameSceneObject>();
          ASSERT_NE(bats->scene_input_handler(), nullptr);
          EXPECT_EQ(bats->scene_input_handler()->block_count(), 0);
          EXPECT_EQ(bats->bats().size(), 3u);
        });
    // Each bat shot where its animation is drawn flies into its cell and is
    // taken; the last gives the scene its input back and ends the scenario.
    second.Add(
        "every bat shot",
        [&] {
          if (TopAs<ov::HighScoresScreen>() != nullptr || Game() == nullptr) return true;
          const auto bats = Find<ov::ShootBatsMiniGameSceneObject>();
          if (!bats) {
            // The scenario may end in the very update the bats leave; when a
            // frame shows the scene without them, its input is back, unblocked.
            if (const auto scene = Scene()) {
              const auto handler = ov::find_scene_input_handler(*scene);
              input_back = input_back && handler && handler->block_count() == 0;
            }
            return false;
          }
          // The handler the bats set aside carries no block of the finished
          // differences game.
          if (const auto& handler = bats->scene_input_handler())
            set_aside_unblocked = set_aside_unblocked && handler->block_count() == 0;
          else
            set_aside_unblocked = false;
          if (second.wait > kPause && bats->flights().empty() && !bats->bats().empty()) {
            if (const auto point = HitPoint(Named(*bats->bats().begin()))) {
              engine_run::click(Window(), point->x, point->y);
              second.wait = 0;
            }
          }
          return false;
        },
        [&] {
          EXPECT_TRUE(input_back);
          EXPECT_TRUE(set_aside_unblocked);
        });
    second.Add(
        "the board with the new row",
        [&] { return TopAs<ov::HighScoresScreen>() != nullptr && second.wait > kPause; },
        [&] {
          EXPECT_EQ(Game(), nullptr);
          EXPECT_FALSE(Session().has_saved_game(Session().user()));
          auto* board = TopAs<ov::HighScoresScreen>();
          const int row = board->result_row();
          ASSERT_GE(row, 0);
          const ov::HighScores& table = Session().high_scores();
          ASSERT_LT(static_cast<size_t>(row), table.size());
          EXPECT_EQ(table.at(static_cast<size_t>(row)).name, kPlayer);
          EXPECT_EQ(board->out_of_board_result(), nullptr);
          // The new row is drawn in the highlight colour.
          EXPECT_GT(CountNear(Capture(), kResultColour), 20u);
          Key(platform::win::VK_RETURN);
        });
    second.Add(
        "menu again",
        [&] {
          if (TopAs<ov::HighScoresScreen>() != nullptr && second.wait > kPause) {
            Key(platform::win::VK_RETURN);
            second.wait = 0;
          }
          return Top() == &menu && second.wait > 10;
        },
        [&] { ExitFrom(second, menu); });
  });
  EXPECT_FALSE(timed_out) << updates << " updates; " << second.stalled_at;
  EXPECT_TRUE(clean_second);
  EXPECT_EQ(second.done, second.names());
}

// The built program run as a child on the generated content, with a player
// logged in last time and the designers' fast start: it goes straight into
// a new game.
class ContentPlayThroughChild : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = env_.root();
    ASSERT_EQ(Generate(root + "/game"), 0);
    // The player in the folders the child is given.
    save_ = content_support::MakeLastLoggedPlayer(root + "/game",
                                                  "Halvo77/Mistlock Manor/Quillfern Games", kPlayer);
    ASSERT_NE(save_, "");
    ASSERT_FALSE(std::filesystem::exists(save_));

    program_ = env_.programFolder() + "/orlen_vale";
    std::filesystem::copy_file(ORLEN_VALE_PROGRAM, program_,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(env_.programFolder() + "/config");
    std::ofstream(env_.programFolder() + "/config/config.cfg.xml")
        << "<root><app dt_fixed=\"true\"/><debug fast_start=\"true\" "
           "pause_on_lost_focus=\"false\"/></root>";
    environment_ = {"SDL_VIDEODRIVER=dummy",
                    "SDL_AUDIODRIVER=dummy",
                    "XDG_CONFIG_HOME=" + root + "/config",
                    "XDG_DATA_HOME=" + root + "/data",
                    "XDG_RUNTIME_DIR=" + root + "/run",
                    "XDG_CACHE_HOME=" + root + "/home",
                    "HOME=" + root + "/home"};
    std::filesystem::create_directories(root + "/home");
    if (const char* path = std::getenv("PATH"))
      environment_.push_back(std::string("PATH=") + path);
  }

  std::unique_ptr<test_support::ChildProcess> Start() const {
    return std::make_unique<test_support::ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", "cd \"$0\" && exec \"$1\" 2>&1", env_.root() + "/game",
                                 program_},
        environment_);
  }

  // Until the hall is up: it saves the game as it is entered.
  bool InTheHall() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!std::filesystem::exists(save_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(save_);
  }

  app_test::AppEnvironment env_;
  std::string save_;
  std::string program_;
  std::vector<std::string> environment_;
};

// Ended (SIGTERM, the end of the session) while the hall is up, it exits
// with status 0 and leaves a whole game.sav that loads.
TEST_F(ContentPlayThroughChild, TheProgramEndedInPlayLeavesASaveThatLoads) {
  const std::string root = env_.root();
  const std::string& save = save_;
  const auto child = Start();
  test_support::ChildProcess& game = *child;
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
  ASSERT_TRUE(InTheHall()) << game.Output();
  const auto read = [&] {
    std::ifstream in(save, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(game.Signal(SIGTERM));
  const test_support::ChildProcess::Outcome run = game.WaitAtMost(std::chrono::seconds(60));
  const std::string output = game.Output();
  ASSERT_FALSE(run.timedOut) << output;
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
  EXPECT_EQ(run.exitCode, 0) << output;
  const std::string on_exit = read();
  // Read back as the program reads it: over the packages and the levels.
  platform::fs::set_current_directory(root + "/game");
  PakInterface paks;
  pak_test::Published published{&paks};
  for (const char* package : {"xml", "xml_en", "data", "data_en", "data_logo"})
    ASSERT_TRUE(paks.AddPakFile(std::string("packages/") + package + ".pak")) << package;
  ASSERT_TRUE(content_support::UsePathPostfix("Halvo77/Mistlock Manor/Quillfern Games"));
  m::PropertyManagerRegistry registry;
  content_support::UseLevelProperties(registry);
  const auto loaded = ov::OrlenValeGameSession::read_saved_game(on_exit, save);
  m::set_property_manager_registry(nullptr);
  m::detail::reset_paths_for_tests();
  ov::reset_path_caches_for_tests();
  ASSERT_EQ(loaded.error, "");
  const auto saved = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->scene_index(), 0);
  ASSERT_NE(saved->current_scene(), nullptr);
  EXPECT_EQ(saved->current_scene()->name(), "hall");
  EXPECT_GE(saved->play_time(), 0.0f);
}


// One look at a thread of a process: its name as the system shows it and the
// signals blocked on it.
struct ThreadLook {
  std::string name;
  uint64_t blocked = 0;
};

// Every thread of process `pid` as /proc shows it now; one that ends while
// it is read is left out.
std::map<pid_t, ThreadLook> LookAtThreads(pid_t pid) {
  std::map<pid_t, ThreadLook> seen;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream in(it->path() / "status");
    ThreadLook look;
    bool has_mask = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Name:\t", 0) == 0) {
        look.name = line.substr(6);
      } else if (line.rfind("SigBlk:\t", 0) == 0) {
        look.blocked = std::strtoull(line.c_str() + 8, nullptr, 16);
        has_mask = true;
      }
    }
    if (has_mask) seen[std::atoi(it->path().filename().c_str())] = look;
  }
  return seen;
}

// Every thread the program starts keeps the end-of-session requests off
// itself, and the main thread, which looks at the queue, takes them: the
// program's threads looked at over /proc from its start, through its loading,
// the menu and the hall, where the next scenes are prepared, until each kind
// of worker was seen.
TEST_F(ContentPlayThroughChild, EveryThreadTheProgramStartsKeepsTheEndRequestsOff) {
  // The name the program's threads carry until they give their own.
  constexpr const char* kProgram = "orlen_vale";
  const uint64_t requests = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) |
                            (1ull << (SIGHUP - 1));
  const uint64_t kUnblockable = (1ull << (SIGKILL - 1)) | (1ull << (SIGSTOP - 1));
  // The workers that live long enough to be seen on any machine, by the
  // names they give themselves: the cursor's, the menu's loading, the
  // hall's loading and its next scenes' preparers. The start-up's loading,
  // the menu's intro and the processor's measure end within a millisecond
  // or two here: looked at when seen.
  const std::set<std::string> kinds = {"cursor", "menu-resources", "scene-loading", "next-scene"};
  struct History {
    int looks = 0;
    ThreadLook last;
    // The looks at it under a name of its own with a request open, and
    // those with one blocked.
    int open_named = 0, closed = 0;
  };
  const auto child = Start();
  ASSERT_TRUE(child->started());
  const pid_t pid = child->pid();
  std::mutex mutex;
  std::map<pid_t, History> threads;
  std::set<std::string> names;

  {
    std::jthread watcher([&](std::stop_token stop) {
      while (!stop.stop_requested()) {
        const auto now = LookAtThreads(pid);
        // Before the exec, the test's own fork and the shell.
        if (const auto main = now.find(pid); main == now.end() || main->second.name != kProgram)
          continue;
        std::lock_guard lock(mutex);
        for (const auto& [tid, look] : now) {
          History& history = threads[tid];
          ++history.looks;
          history.last = look;
          names.insert(look.name);
          // A new thread carries the program's name and its starter's mask
          // until it changes them.
          if ((look.blocked & requests) != requests && look.name != kProgram)
            ++history.open_named;
          // A thread's start blocks every signal on its starter for the
          // moment it takes.
          if ((look.blocked & requests) != 0 && (look.blocked | kUnblockable) != ~uint64_t{0})
            ++history.closed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    ASSERT_TRUE(child->WaitForOutput("ready\n")) << child->Output();
    ASSERT_TRUE(InTheHall()) << child->Output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto all_seen = [&] {
      std::lock_guard lock(mutex);
      return std::includes(names.begin(), names.end(), kinds.begin(), kinds.end());
    };
    while (!all_seen() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(child->Signal(SIGTERM));
  const test_support::ChildProcess::Outcome run = child->WaitAtMost(std::chrono::seconds(60));
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << child->Output();
  EXPECT_EQ(run.exitCode, 0) << child->Output();

  std::ostringstream seen;
  for (const std::string& name : names) seen << " " << name;
  for (const std::string& kind : kinds)
    EXPECT_EQ(names.count(kind), 1u) << "no " << kind << " thread seen; seen:" << seen.str();
  ASSERT_EQ(threads.count(pid), 1u);
  const History& main = threads.at(pid);
  EXPECT_EQ(main.closed, 0) << "blocked on the main thread in " << main.closed << " of "
                            << main.looks << " looks";
  for (const auto& [tid, history] : threads) {
    if (tid == pid) continue;
    SCOPED_TRACE(testing::Message() << "thread " << tid << " \"" << history.last.name << "\", "
                                    << history.looks << " looks");
    // Under a name of its own, it has the requests off (a look at a thread
    // between the two steps would fail here: that it blocks them before it
    // names itself is the platform's own test).
    EXPECT_EQ(history.open_named, 0);
    // Seen only in its first moments, as its starter made it (a thread
    // starts with every signal blocked, then takes its starter's mask):
    // nothing to tell yet.
    if (history.looks <= 2 && history.last.name == kProgram) continue;
    EXPECT_EQ(history.last.blocked & requests, requests) << "it takes end requests";
  }
}

}  // namespace
