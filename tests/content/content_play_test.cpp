// The generated sample game played headless from start to end, as the
// new-game screen and the game screen drive it: a new game on the scenario's
// first scene attached to the session, the scene's resources loaded between
// updates as the game screen's loader loads them, its stored lists run, the
// game saved on entry and loadable, each scene completed into the next, and
// the last one ending the game. On the way the player clicks through the
// scene's input handler (a press and a release at a point of the object):
// the hall's portrait opens its picture-with-text close-up, closed by its
// button; the clock starts a two-page dialog paged through by two clicks;
// the cellar's computer opens the code pad, where 5 8 2 7 4 and submit run
// the scene's success actions. In the hall the tasks play out: the by-name
// list shows four names on its panel, a click on a listed shape flies its
// picture into the name and the list refills, the two coins count down one
// entry, the silhouettes fade where they stand, and the last take completes
// the scene. The inventory: the key taken, put in the hand from its slot and
// used on the door; the cellar's three apples counted into their by-type
// entry and collected into the basket; the amulet, which belongs to no
// scene, kept in the cellar.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/content_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/interface/OVInterfaceControl.h"
#include "halvo/orlen_vale/inventory/InventoryButton.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemInHandRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotRenderable.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using halvo::mobrin_game::logic::BaseAction;

class SampleContentPlay : public content_support::SampleWorld<Kovra::DSoundManager> {
 protected:
  SampleContentPlay() : SampleWorld("Halvo77/ContentPlay/quillfern", L"Wren") {}

  void SetUp() override {
    SampleWorld::SetUp();
    if (HasFatalFailure()) return;
    screen = std::make_unique<Kovra::MemoryImage>();
    {
      const std::vector<uint32_t> black(1024u * 768u, 0xFF000000u);
      screen->SetBits(black.data(), 1024, 768);
    }
    canvas = std::make_unique<Kovra::Graphics>(screen.get());
    session->actions().subscribe(
        ov::game_action_names::scenario_complete, [this](const BaseAction& action) {
          const auto* payload = action.find_parameter<ov::ScenarioCompleteParameter>();
          completed_with = payload ? payload->play_time : -1.0f;
        });
  }

  void TearDown() override {
    LeaveGame();
    canvas.reset();
    screen.reset();
    ReleaseWorld();
  }

  // The task panel drawn, as the game screen draws the controls the lists
  // attach (the panel lays its names out as it draws).
  void Draw() override {
    if (game && game->current_scene())
      if (const auto list = Find<ov::NecessaryObjectsByNameSceneObject>())
        if (const auto& panel = list->task_panel()) panel->on_draw(*canvas);
  }

  bool OnLoadedScene(const std::string& name) const {
    const auto& scene = game->current_scene();
    return scene && scene->name() == name && scene->resources_loaded();
  }
  // A press of the player in the find-the-camera mode: through the mode's
  // input handler at the first point (on a 2-pixel grid over the object)
  // where the scene picks the object, then one update.
  void ClickInCameraMode(const ov::CameraSceneObject& camera, const std::string& name) {
    const std::shared_ptr<ov::OrlenValeScene> scene = game->current_scene();
    ASSERT_NE(scene, nullptr);
    const auto& handler = camera.camera_input_handler();
    ASSERT_NE(handler, nullptr);
    const auto target = std::dynamic_pointer_cast<ov::MaterialSceneObject>(Named(*scene, name));
    ASSERT_NE(target, nullptr) << name;
    if (!PressWhereScenePicks(*handler, *scene, target))
      FAIL() << "no point of " << name << " picks it";
  }

  // The player has no tutorial, or has read its task-panel dialog to the
  // last page (the page's action marks it; the dialog comes a while after
  // the tutorial has asked for it).
  bool TutorialPanelDone() const {
    const auto& objects = user->profile_objects();
    const auto found = objects.find(ov::TutorialProfileObject::profile_key);
    if (found == objects.end()) return true;
    const auto* tutorial = dynamic_cast<const ov::TutorialProfileObject*>(found->second.get());
    return tutorial == nullptr ||
           (tutorial->task_panel_shown() && game->has_global_mark("tutorial_task_panel_2"));
  }

  // What a new player meets first in the hall: the find-the-camera mode,
  // left by a click on the camera, then the tutorial's dialogs, each page
  // clicked once it may be skipped. True once the scene's own input handler
  // takes clicks again and no dialog shows.
  bool FindCameraAndCloseTutorial() {
    const std::shared_ptr<ov::OrlenValeScene> scene = game->current_scene();
    if (!scene) return false;
    if (const auto camera = Find<ov::CameraSceneObject>()) {
      if (!StepUntil([&] { return camera->entered() && camera->camera_input_handler(); }))
        return false;
      ClickInCameraMode(*camera, "camera");
      if (!StepUntil([&] { return !InScene("camera"); })) return false;
    }
    int waited = 0;
    return StepUntil([&] {
      if (const auto dialog = scene->dialog_manager().current_dialog()) {
        if (++waited > 40) {
          ClickDialog(*dialog);
          waited = 0;
        }
        return false;
      }
      const auto handler = ov::find_scene_input_handler(*scene);
      return handler && handler->block_count() == 0 && TutorialPanelDone();
    });
  }

  // A new game of the scenario, stepped until the hall has run its start
  // list and the player has found the camera and read the tutorial's first
  // dialog; empty (with the failure noted) when it does not get there.
  std::shared_ptr<ov::OrlenValeScene> StartInHall() {
    game = std::make_shared<ov::OrlenValeGame>();
    game->set_scenario("root/orlen_vale/scenario");
    if (!game->start_scene(0)) {
      ADD_FAILURE() << "the scenario's first scene does not start";
      return nullptr;
    }
    session->set_game(game);
    if (!StepUntil(
            [&] { return OnLoadedScene("hall") && game->has_global_mark("hall_started"); })) {
      ADD_FAILURE() << "the hall did not start in " << steps << " updates";
      return nullptr;
    }
    if (!FindCameraAndCloseTutorial()) {
      ADD_FAILURE() << "the camera mode or the tutorial did not end in " << steps << " updates";
      return nullptr;
    }
    return game->current_scene();
  }

  std::shared_ptr<ov::RenderableSceneObject> Door(const ov::OrlenValeScene& scene) const {
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i)))
        if (object->name() == "door" && object->sub_scene().empty()) return object;
    return nullptr;
  }

  // A click of the player on the named material object of the current
  // scene: the cursor moved to the first point (on a 2-pixel grid over the
  // object) where the scene picks that object, the select button pressed
  // and released through the scene's input handler, then one update.
  void ClickObject(const std::string& name) {
    const std::shared_ptr<ov::OrlenValeScene> scene = game->current_scene();
    ASSERT_NE(scene, nullptr);
    const auto handler = ov::find_scene_input_handler(*scene);
    ASSERT_NE(handler, nullptr);
    std::shared_ptr<ov::MaterialSceneObject> target;
    for (size_t i = 0; i < scene->object_count() && !target; ++i)
      if (auto object = std::dynamic_pointer_cast<ov::MaterialSceneObject>(scene->object_at(i)))
        if (object->name() == name && object->sub_scene().empty()) target = object;
    ASSERT_NE(target, nullptr) << name;
    ASSERT_GT(target->dimensions().width, 0) << name;
    if (!PressWhereScenePicks(*handler, *scene, target))
      FAIL() << "no point of " << name << " picks it";
  }

  // The scene's object of the name (outside sub-scenes), or null.
  static std::shared_ptr<ov::RenderableSceneObject> Named(const ov::OrlenValeScene& scene,
                                                          const std::string& name) {
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i)))
        if (object->name() == name && object->sub_scene().empty()) return object;
    return nullptr;
  }

  // Whether the current scene still holds an object of the name.
  bool InScene(const std::string& name) const {
    const auto& scene = *game->current_scene();
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (const auto* object = dynamic_cast<ov::RenderableSceneObject*>(scene.object_at(i).get()))
        if (object->name() == name) return true;
    return false;
  }
  template <class T>
  size_t Announced() const {
    return static_cast<size_t>(
        std::count_if(renderables.begin(), renderables.end(),
                      [](const auto& r) { return dynamic_cast<T*>(r.get()) != nullptr; }));
  }

  // The current scene's open close-up of that entry, or null.
  std::shared_ptr<ov::ZoomObjectsManager::ZoomedObject> CloseUp(const std::string& object) {
    const auto& scene = game->current_scene();
    const auto& open = scene->zoom_objects_manager().zoomed_objects();
    const auto found = open.find(ov::scene_object_key(scene->name(), "", object));
    return found == open.end() ? nullptr : found->second;
  }

  // A left click on the running dialog.
  static void ClickDialog(halvo::mobrin_game::gui::DialogControl& dialog) {
    m::Input input;
    input.set_position({512, 384});
    m::SelectPressEvent event(input);
    dialog.handle_event(event);
  }

  std::string SavePath() const { return ov::OrlenValeGameSession::saved_game_path(user); }

  std::shared_ptr<ov::InventoryGameObject> Inventory() const {
    return ov::find_inventory_game_object(*game);
  }
  // The slot whose top entry has the name, or -1.
  int SlotOf(const std::string& name) const {
    const auto inventory = Inventory();
    return inventory ? inventory->find_slot(name) : -1;
  }
  // A press of the player on the inventory panel's place of that slot, as
  // the game screen hands it to the panel, then one update.
  void ClickSlot(int slot) {
    ASSERT_GE(slot, 0);
    const auto inventory = Inventory();
    ASSERT_NE(inventory, nullptr);
    const auto& panel = inventory->control();
    ASSERT_NE(panel, nullptr);
    ASSERT_LT(slot, panel->slot_place_count());
    const auto origin = panel->absolute_position();
    const auto place = panel->slot_place_position(slot);
    const auto size = panel->slot_place_dimensions(slot);
    m::Input input;
    input.set_position({origin.x + place.x + size.width / 2, origin.y + place.y + size.height / 2});
    m::SelectPressEvent event(input);
    panel->handle_event(event);
    Step();
  }
  // The name of the entry in the hand of the current scene's player, or "".
  std::string InHand() const {
    const auto handler = ov::find_scene_input_handler(*game->current_scene());
    return handler && handler->item_in_hand() ? handler->item_in_hand()->name() : "";
  }
  // The size of the picture the panel shows in the slot of the named entry
  // when drawn, (0, 0) when it shows none or the red placeholder.
  std::pair<int, int> SlotPictureSize(const std::string& name) {
    const auto inventory = Inventory();
    if (!inventory || !inventory->control()) return {-1, -1};
    ov::InventoryControl& panel = *inventory->control();
    panel.on_draw(*canvas);
    for (const auto& [entry, picture] : panel.slot_pictures()) {
      if (!entry || entry->name() != name) continue;
      std::shared_ptr<Kovra::MemoryImage> image;
      if (const auto* item = dynamic_cast<ov::InventorySlotItemRenderable*>(picture.get()))
        image = item->image();
      else if (const auto* kind =
                   dynamic_cast<ov::InventorySlotItemsByTypeRenderable*>(picture.get()))
        image = kind->image();
      if (image) return {image->GetWidth(), image->GetHeight()};
    }
    return {0, 0};
  }
  // The size of the picture drawn at the cursor while an entry is in the
  // hand, (0, 0) for none (the red square).
  std::pair<int, int> HandPictureSize() {
    const auto handler = ov::find_scene_input_handler(*game->current_scene());
    if (!handler || !handler->item_in_hand_renderable()) return {0, 0};
    ov::InventoryItemInHandRenderable& picture = *handler->item_in_hand_renderable();
    picture.draw_if_visible(*canvas);
    const auto& image = picture.image();
    return image ? std::pair<int, int>{image->GetWidth(), image->GetHeight()}
                 : std::pair<int, int>{0, 0};
  }

  // The scenario moved on from the hall, as its completion does.
  bool OnToTheCellar() {
    session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
    return StepUntil(
        [&] { return OnLoadedScene("cellar") && game->has_global_mark("cellar_started"); });
  }

  std::optional<float> completed_with;
  std::unique_ptr<Kovra::MemoryImage> screen;
  std::unique_ptr<Kovra::Graphics> canvas;
};

TEST_F(SampleContentPlay, ANewGamePlaysEveryScenarioSceneToTheEnd) {
  // What the new-game screen does.
  game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario("root/orlen_vale/scenario");
  ASSERT_NE(game->scenario(), nullptr);
  ASSERT_EQ(game->scenario()->scene_count(), 4);
  ASSERT_TRUE(game->start_scene(0));
  session->set_game(game);

  // The hall: loaded, its first-entry and every-entry lists run, saved.
  ASSERT_TRUE(StepUntil([&] {
    return OnLoadedScene("hall") && game->has_global_mark("hall_started") &&
           game->has_global_mark("hall_visited");
  })) << steps
      << " updates";
  EXPECT_FALSE(game->has_global_mark("cellar_started"));
  ASSERT_TRUE(std::filesystem::exists(SavePath()));
  {
    const ov::OrlenValeGameSession::LoadResult loaded = session->load_game(user);
    ASSERT_EQ(loaded.error, "");
    const auto saved = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->scenario_key(), "root/orlen_vale/scenario");
    EXPECT_EQ(saved->scene_index(), 0);
    ASSERT_NE(saved->current_scene(), nullptr);
    EXPECT_EQ(saved->current_scene()->name(), "hall");
  }
  // The camera found, the tutorial's first dialog read; then a few seconds
  // in the hall: its sound group plays through the mixer.
  ASSERT_TRUE(FindCameraAndCloseTutorial()) << steps << " updates";
  for (int i = 0; i < 300; ++i) Step();
  ASSERT_EQ(session->game(), game);
  const std::shared_ptr<ov::OrlenValeScene> hall = game->current_scene();
  const auto hall_door = Door(*hall);
  ASSERT_NE(hall_door, nullptr);
  EXPECT_EQ(hall_door->state(), "normal");

  // The portrait: its picture-with-text close-up in the frame, closed by
  // its button at the next update.
  ClickObject("portrait");
  {
    const auto close_up = CloseUp("portrait_close_up");
    ASSERT_NE(close_up, nullptr);
    const auto* content =
        dynamic_cast<const ov::ImageWithTextControl*>(close_up->frame->content().get());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->image(), nullptr);
    EXPECT_EQ(content->image()->GetWidth(), 400);
    EXPECT_EQ(content->text().text(), L"Great-aunt Ysolde, who wound the clock");
    EXPECT_EQ(close_up->fader, nullptr);
    ASSERT_NE(close_up->close_button, nullptr);
    ASSERT_NE(close_up->close_button->current_image(), nullptr);
    close_up->close_button->set_selected(true);
  }
  Step();
  EXPECT_EQ(CloseUp("portrait_close_up"), nullptr);

  // The clock: the keeper's two pages, each left by a click once it may be
  // skipped, each running its page action as it is left.
  ClickObject("clock");
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() != nullptr; }));
  for (const char* mark : {"clock_keeper_greeted", "clock_keeper_heard"}) {
    SCOPED_TRACE(mark);
    for (int i = 0; i < 50; ++i) Step();
    const auto dialog = hall->dialog_manager().current_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(game->has_global_mark(mark));
    ClickDialog(*dialog);
    Step();
    EXPECT_TRUE(game->has_global_mark(mark));
  }
  EXPECT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() == nullptr; }));

  // The hall's tasks done: its completion list opens the door and moves on.
  session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
  ASSERT_TRUE(StepUntil([&] {
    return OnLoadedScene("cellar") && game->has_global_mark("cellar_started") &&
           game->has_global_mark("cellar_visited");
  })) << steps
      << " updates";
  EXPECT_EQ(hall_door->state(), "open");
  EXPECT_EQ(game->scene_index(), 1);
  EXPECT_TRUE(game->has_global_mark("hall_started"));
  // The hall's level is unloaded once it is left.
  EXPECT_EQ(registry.find_manager("hall"), nullptr);
  {
    const ov::OrlenValeGameSession::LoadResult loaded = session->load_game(user);
    ASSERT_EQ(loaded.error, "");
    const auto saved = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->scene_index(), 1);
    ASSERT_NE(saved->current_scene(), nullptr);
    EXPECT_EQ(saved->current_scene()->name(), "cellar");
  }
  const auto cellar_door = Door(*game->current_scene());
  ASSERT_NE(cellar_door, nullptr);

  // The computer: the code pad behind a fader; the note's code typed and
  // submitted runs the success actions (the mark, the door open).
  EXPECT_EQ(cellar_door->state(), "normal");
  ClickObject("computer");
  {
    const auto close_up = CloseUp("computer_close_up");
    ASSERT_NE(close_up, nullptr);
    EXPECT_NE(close_up->fader, nullptr);
    auto* pad = dynamic_cast<ov::EnterQuestPasswordControl*>(close_up->frame->content().get());
    ASSERT_NE(pad, nullptr);
    for (const int digit : {5, 8, 2, 7, 4})
      pad->number_button(static_cast<size_t>(digit)).set_selected(true);
    EXPECT_FALSE(game->has_global_mark("computer_unlocked"));
    pad->submit_button().set_selected(true);
    EXPECT_NE(pad->print_done_message(), nullptr);
  }
  Step();
  EXPECT_TRUE(game->has_global_mark("computer_unlocked"));
  EXPECT_EQ(cellar_door->state(), "open");

  // The cellar completed: its door opens and the observatory follows, then
  // the garden, each started new with its mini-game running (their play is
  // the mini-game tests' part); the garden completed ends the scenario with
  // the time played.
  session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
  for (const auto& [index, name] :
       std::vector<std::pair<int, std::string>>{{2, "observatory"}, {3, "garden"}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(StepUntil([&, name = name] {
      return OnLoadedScene(name) && game->has_global_mark(name + "_started");
    })) << steps
        << " updates";
    EXPECT_EQ(game->scene_index(), index);
    if (index == 2) {
      EXPECT_EQ(cellar_door->state(), "open");
    }
    session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
  }
  ASSERT_TRUE(StepUntil([&] { return completed_with.has_value(); })) << steps << " updates";
  EXPECT_EQ(session->game(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(SavePath()));
  EXPECT_FALSE(session->has_saved_game(user));
  EXPECT_EQ(game->scene_index(), -1);
  EXPECT_EQ(game->current_scene(), nullptr);
  EXPECT_FLOAT_EQ(*completed_with, game->play_time());
  // Every update the game was attached for counts, and only those.
  EXPECT_NEAR(*completed_with, static_cast<float>(steps) * kDt, 0.05f);
}

TEST_F(SampleContentPlay, TheHallsTasksPlayOutToTheScenesEnd) {
  const std::shared_ptr<ov::OrlenValeScene> hall = StartInHall();
  ASSERT_NE(hall, nullptr);
  const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
  const auto contours = Find<ov::NecessaryObjectsByContourSceneObject>();
  const auto coins = Find<ov::MultiItemByNameSceneObject>();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(contours, nullptr);
  ASSERT_NE(coins, nullptr);
  ASSERT_EQ(coins->item_count(), 2u);
  const std::wstring coins_title = coins->task_title();
  EXPECT_NE(coins_title.find(L"(2)"), std::wstring::npos);

  // Four of the seven entries (six shapes and the coins), each shown by name
  // on the panel.
  ASSERT_TRUE(StepUntil([&] { return list->task_item_count() == 4; })) << steps << " updates";
  ASSERT_NE(list->task_panel(), nullptr);
  for (int i = 0; i < 20; ++i) Step();
  const auto& panel = *list->task_panel();
  ASSERT_EQ(panel.cell_count(), 4);
  for (size_t i = 0; i < list->task_item_count(); ++i) {
    const auto& entry = list->task_item_at(i);
    SCOPED_TRACE(entry->name());
    EXPECT_FALSE(entry->task_title().empty());
    const int cell = panel.cell_index_of(entry.get());
    ASSERT_GE(cell, 0);
    EXPECT_GT(panel.cell_size(cell).width, 0);
  }

  // The silhouettes are both asked for; each fades where it stands and leaves.
  ASSERT_TRUE(StepUntil([&] { return contours->task_item_count() == 2; }));
  for (const char* name : {"feather", "leaf"}) {
    SCOPED_TRACE(name);
    ClickObject(name);
    EXPECT_EQ(Announced<ov::AlphaFaderImageRenderable>(), 1u);
    ASSERT_TRUE(StepUntil([&] { return !InScene(name); })) << steps << " updates";
    EXPECT_EQ(Announced<ov::AlphaFaderImageRenderable>(), 0u);
  }

  // Every by-name entry taken by clicks on it (on a copy for the coins):
  // its picture flies, it leaves the scene, and the list refills.
  std::set<std::string> taken;
  int coin_clicks = 0;
  for (int round = 0; round < 20 && list->task_item_count() > 0; ++round) {
    const auto entry = list->task_item_at(0);
    std::string clicked = entry->name();
    if (entry.get() == coins.get()) {
      ASSERT_GT(coins->item_count(), 0u);
      clicked = coins->item_at(0)->name();
      ++coin_clicks;
    }
    SCOPED_TRACE(clicked);
    const size_t left_before = 7 - taken.size();
    ClickObject(clicked);
    EXPECT_EQ(Announced<ov::TakeObjectRenderable>(), 1u);
    ASSERT_TRUE(StepUntil([&] { return !InScene(clicked); })) << steps << " updates";
    EXPECT_EQ(Announced<ov::TakeObjectRenderable>(), 0u);
    if (entry.get() == coins.get() && coins->item_count() > 0) {
      // One coin left: the entry stays, its count gone from the title.
      EXPECT_EQ(coins->item_count(), 1u);
      EXPECT_NE(coins->task_title(), coins_title);
      EXPECT_NE(list->find_task_item(coins->item_at(0).get()), nullptr);
      continue;
    }
    taken.insert(entry->name());
    Step();
    const size_t left = 7 - taken.size();
    EXPECT_LT(left, left_before);
    EXPECT_EQ(list->task_item_count(), std::min<size_t>(4, left));
  }
  EXPECT_EQ(coin_clicks, 2);
  EXPECT_EQ(taken.size(), 7u);
  EXPECT_FALSE(InScene("coin_a"));
  EXPECT_FALSE(InScene("coin_b"));

  // All found: the scene completes, its list opens the door and the cellar
  // comes.
  ASSERT_TRUE(StepUntil([&] { return OnLoadedScene("cellar"); })) << steps << " updates";
  const auto hall_door = Door(*hall);
  ASSERT_NE(hall_door, nullptr);
  EXPECT_EQ(hall_door->state(), "open");
}

TEST_F(SampleContentPlay, TheHandledObjectsPlayOutInTheHallAndTheCellar) {
  const std::shared_ptr<ov::OrlenValeScene> hall = StartInHall();
  ASSERT_NE(hall, nullptr);
  const auto marks = hall->key_holder();
  ASSERT_NE(marks, nullptr);
  const auto has_mark = [&](const char* mark) { return marks->has_mark(mark); };

  // The crack widens a stage a click; the last stays. Every stage stands
  // where the layer file puts it (the level gives no position).
  const auto crack = Find<ov::DynamicSceneObject>();
  ASSERT_NE(crack, nullptr);
  for (const auto& [click, shown] : std::vector<std::pair<std::string, std::string>>{
           {"crack_1", "crack_2"}, {"crack_2", "crack_3"}, {"crack_3", "crack_3"}}) {
    SCOPED_TRACE(click);
    const auto stage = Named(*hall, click);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->position(), (halvo::math::Point2<int>{600, 270}));
    ClickObject(click);
    EXPECT_TRUE(InScene(shown));
    if (click != shown) {
      EXPECT_FALSE(InScene(click));
    }
  }
  EXPECT_EQ(crack->current_stage(), 2);

  // The lamp lights on the release over it and shows its lit look; the
  // trigger waiting for it opens the curtain.
  ClickObject("lamp");
  EXPECT_TRUE(has_mark("lamp_lit"));
  {
    const auto lamp = std::dynamic_pointer_cast<ov::ButtonSceneObject>(Named(*hall, "lamp"));
    ASSERT_NE(lamp, nullptr);
    const auto* picture = dynamic_cast<ov::SceneObjectRenderable*>(lamp->renderable().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image(), hall->scene_resources()->resource("buttons/lamp_active"));
  }
  ASSERT_TRUE(StepUntil([&] { return has_mark("curtain_opened"); })) << steps << " updates";

  // The cellar: the lantern lit as it starts, the ring hidden in the chest.
  session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
  ASSERT_TRUE(StepUntil([&] {
    return OnLoadedScene("cellar") && game->has_global_mark("cellar_started");
  })) << steps
      << " updates";
  const std::shared_ptr<ov::OrlenValeScene> cellar = game->current_scene();
  const auto lantern = Find<ov::LanternSceneObject>();
  ASSERT_NE(lantern, nullptr);
  ASSERT_TRUE(StepUntil([&] { return lantern->is_on(); }));
  const auto ring = Named(*cellar, "ring");
  ASSERT_NE(ring, nullptr);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_FALSE(ring->is_visible());
  // The chest opens only for a game that has started the hall (a global
  // mark set there).
  const auto chest = Find<ov::ContainerSceneObject>();
  ASSERT_NE(chest, nullptr);
  ASSERT_TRUE(game->has_global_mark("hall_started"));
  game->global_marks().erase("hall_started");
  ClickObject("chest");
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_FALSE(chest->is_open());
  EXPECT_FALSE(ring->is_visible());
  game->global_marks().insert("hall_started");
  ClickObject("chest");
  ASSERT_TRUE(StepUntil([&] { return ring->is_visible() && ring->alpha() >= 1.0f; }))
      << steps << " updates";
  ClickObject("ring");
  ASSERT_TRUE(StepUntil([&] { return !InScene("ring"); })) << steps << " updates";
}

// The cat shown at the start fades in, is chased, and comes back on the
// curtain once the lamp's trigger has opened it and an item was taken.
TEST_F(SampleContentPlay, TheCatComesBackOnTheCurtainOnceTheLampIsLit) {
  const std::shared_ptr<ov::OrlenValeScene> hall = StartInHall();
  ASSERT_NE(hall, nullptr);
  const auto marks = hall->key_holder();
  ASSERT_NE(marks, nullptr);
  const auto has_mark = [&](const char* mark) { return marks->has_mark(mark); };
  // The cat sits on the floor from the start; chased, it waits.
  const auto shown = [&](const char* name) {
    const auto object = Named(*hall, name);
    return object && object->is_visible();
  };
  ASSERT_TRUE(StepUntil([&] { return shown("cat_sitting"); })) << steps << " updates";
  EXPECT_FALSE(has_mark("curtain_opened"));
  // The layer file places both stages (the level gives no position).
  EXPECT_EQ(Named(*hall, "cat_sitting")->position(), (halvo::math::Point2<int>{520, 600}));

  ClickObject("lamp");
  ASSERT_TRUE(StepUntil([&] { return has_mark("curtain_opened"); })) << steps << " updates";
  // Chased once the curtain is open, the cat comes back on it after the
  // next item taken.
  ClickObject("cat_sitting");
  ASSERT_TRUE(StepUntil([&] { return !InScene("cat_sitting"); })) << steps << " updates";
  const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(StepUntil([&] { return list->task_item_count() > 0; }));
  std::string item = list->task_item_at(0)->name();
  if (const auto coins = Find<ov::MultiItemByNameSceneObject>();
      coins && list->task_item_at(0).get() == coins.get())
    item = coins->item_at(0)->name();
  ClickObject(item);
  ASSERT_TRUE(StepUntil([&] { return shown("cat_on_curtain"); })) << steps << " updates";
  EXPECT_TRUE(has_mark("cat_on_curtain"));
  EXPECT_EQ(Named(*hall, "cat_on_curtain")->position(), (halvo::math::Point2<int>{880, 40}));
}

// The stone picked up by a click and put down on the hole goes into it.
TEST_F(SampleContentPlay, TheStoneCarriedToTheHoleGoesIn) {
  const std::shared_ptr<ov::OrlenValeScene> hall = StartInHall();
  ASSERT_NE(hall, nullptr);
  const auto marks = hall->key_holder();
  ASSERT_NE(marks, nullptr);
  const auto has_mark = [&](const char* mark) { return marks->has_mark(mark); };
  // The stone: picked up by a click, put down on the hole, where it goes in.
  const auto handler = ov::find_scene_input_handler(*hall);
  ASSERT_NE(handler, nullptr);
  ClickObject("stone");
  ASSERT_NE(handler->carried_object(), nullptr);
  EXPECT_EQ(handler->carried_object()->name(), "stone");
  ClickObject("hole");
  EXPECT_EQ(handler->carried_object(), nullptr);
  EXPECT_TRUE(has_mark("stone_in_hole"));
  ASSERT_TRUE(StepUntil([&] {
    const auto stone = Named(*hall, "stone");
    return !stone || !stone->is_visible();
  })) << steps
      << " updates";
}

// The key clicked in the hall flies into the inventory; its slot's click
// list puts it in the hand; tried on the hole it only
// rattles (the "default" list) and stays; used on the door its own list
// opens the door and uses the key up.
TEST_F(SampleContentPlay, TheKeyFromTheInventoryOpensTheHallDoor) {
  const std::shared_ptr<ov::OrlenValeScene> hall = StartInHall();
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(Inventory(), nullptr);
  const auto marks = hall->key_holder();
  ASSERT_NE(marks, nullptr);
  const auto door = Door(*hall);
  ASSERT_NE(door, nullptr);

  ClickObject("key");
  ASSERT_TRUE(StepUntil([&] { return SlotOf("key") >= 0 && !InScene("key"); }))
      << steps << " updates";
  EXPECT_EQ(InHand(), "");
  EXPECT_EQ(SlotPictureSize("key"), (std::pair<int, int>{60, 30}));

  ClickSlot(SlotOf("key"));
  ASSERT_EQ(InHand(), "key");
  EXPECT_EQ(HandPictureSize(), (std::pair<int, int>{44, 22}));
  ClickObject("hole");
  ASSERT_TRUE(StepUntil([&] { return InHand().empty(); })) << steps << " updates";
  EXPECT_TRUE(marks->has_mark("key_does_not_fit"));
  EXPECT_FALSE(marks->has_mark("door_unlocked"));
  EXPECT_EQ(door->state(), "normal");
  EXPECT_GE(SlotOf("key"), 0);

  ClickSlot(SlotOf("key"));
  ASSERT_EQ(InHand(), "key");
  ClickObject("door");
  ASSERT_TRUE(StepUntil([&] { return door->state() == "open"; })) << steps << " updates";
  EXPECT_TRUE(marks->has_mark("door_unlocked"));
  EXPECT_TRUE(StepUntil([&] { return SlotOf("key") < 0 && InHand().empty(); }))
      << steps << " updates";
}

// The key's take list runs once it has arrived in its slot, not before.
TEST_F(SampleContentPlay, TheKeysTakeListRunsAsItArrives) {
  const std::shared_ptr<ov::OrlenValeScene> hall = StartInHall();
  ASSERT_NE(hall, nullptr);
  const auto marks = hall->key_holder();
  ASSERT_NE(marks, nullptr);
  ClickObject("key");
  EXPECT_FALSE(marks->has_mark("key_found"));
  ASSERT_TRUE(StepUntil([&] { return SlotOf("key") >= 0; })) << steps << " updates";
  EXPECT_TRUE(marks->has_mark("key_found"));
}

// In the cellar the apples are asked for by their type: the entry counts
// each apple clicked into its slot, and the third turns it into the basket
// in the same slot and runs the type's list.
TEST_F(SampleContentPlay, ThreeApplesAreCollectedIntoTheBasket) {
  ASSERT_NE(StartInHall(), nullptr);
  ASSERT_TRUE(OnToTheCellar()) << steps << " updates";
  const std::shared_ptr<ov::OrlenValeScene> cellar = game->current_scene();
  const auto tasks = Find<ov::NecessaryObjectsByTypeSceneObject>();
  ASSERT_NE(tasks, nullptr);
  ASSERT_TRUE(StepUntil([&] { return tasks->find_task("apple") && SlotOf("apple") >= 0; }))
      << steps << " updates";
  const auto task = tasks->find_task("apple");
  EXPECT_EQ(task->needed(), 3u);
  const int slot = SlotOf("apple");
  EXPECT_NE(dynamic_cast<ov::InventoryItemsByTypeGameObject*>(
                Inventory()->slot_top_item(static_cast<size_t>(slot)).get()),
            nullptr);
  EXPECT_EQ(SlotPictureSize("apple"), (std::pair<int, int>{56, 56}));

  uint32_t left = 3;
  for (const char* apple : {"apple_1", "apple_2", "apple_3"}) {
    SCOPED_TRACE(apple);
    ClickObject(apple);
    --left;
    ASSERT_TRUE(StepUntil([&] { return !InScene(apple) && task->remaining() == left; }))
        << steps << " updates";
  }
  ASSERT_TRUE(StepUntil([&] { return SlotOf("apple_collected") >= 0; })) << steps << " updates";
  EXPECT_EQ(SlotOf("apple_collected"), slot);
  EXPECT_EQ(SlotOf("apple"), -1);
  EXPECT_EQ(tasks->find_task("apple"), nullptr);
  EXPECT_TRUE(cellar->key_holder()->has_mark("apples_gathered"));
  // The basket is an item like any other: its slot puts it in the hand.
  EXPECT_EQ(SlotPictureSize("apple_collected"), (std::pair<int, int>{60, 60}));
  ClickSlot(SlotOf("apple_collected"));
  EXPECT_EQ(InHand(), "apple_collected");
  EXPECT_EQ(HandPictureSize(), (std::pair<int, int>{44, 44}));
}

// The amulet belongs to no scene: taken in the hall with the key, it is
// still in the inventory in the cellar (and in the game saved there) when
// the key has been dropped, with its pictures, and its slot still puts it
// in the hand.
TEST_F(SampleContentPlay, TheAmuletTakenInTheHallStaysInTheCellar) {
  ASSERT_NE(StartInHall(), nullptr);
  ClickObject("amulet");
  ClickObject("key");
  ASSERT_TRUE(StepUntil([&] { return SlotOf("amulet") >= 0 && SlotOf("key") >= 0; }))
      << steps << " updates";
  EXPECT_NE(dynamic_cast<ov::GlobalInventoryItemGameObject*>(
                Inventory()->slot_top_item(static_cast<size_t>(SlotOf("amulet"))).get()),
            nullptr);

  ASSERT_TRUE(OnToTheCellar()) << steps << " updates";
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_GE(SlotOf("amulet"), 0);
  EXPECT_EQ(SlotOf("key"), -1);
  // Its pictures come from the game's own, whatever the scene.
  EXPECT_EQ(SlotPictureSize("amulet"), (std::pair<int, int>{56, 64}));
  ClickSlot(SlotOf("amulet"));
  EXPECT_EQ(InHand(), "amulet");
  EXPECT_EQ(HandPictureSize(), (std::pair<int, int>{40, 48}));
  {
    const ov::OrlenValeGameSession::LoadResult loaded = session->load_game(user);
    ASSERT_EQ(loaded.error, "");
    ASSERT_NE(loaded.game, nullptr);
    const auto inventory = ov::find_inventory_game_object(*loaded.game);
    ASSERT_NE(inventory, nullptr);
    EXPECT_GE(inventory->find_slot("amulet"), 0);
    EXPECT_EQ(inventory->find_slot("key"), -1);
  }
}

// The interface bar over the game: its background and buttons from the
// game's pictures (the menu button sized to its own), and the cursor coming
// onto the inventory button drops the panel until its first slot place
// shows just below the bar.
TEST_F(SampleContentPlay, TheInventoryButtonDropsThePanelBelowTheBar) {
  ASSERT_NE(StartInHall(), nullptr);
  const auto inventory = Inventory();
  ASSERT_NE(inventory, nullptr);
  const std::shared_ptr<ov::InventoryControl> panel = inventory->control();
  ASSERT_NE(panel, nullptr);
  ov::OVInterfaceControl bar;
  bar.set_game(game.get());
  bar.on_draw(*canvas);
  ASSERT_NE(bar.background(), nullptr);
  EXPECT_EQ(bar.background()->GetWidth(), 1024);
  EXPECT_EQ(bar.menu_button().dimensions().width, 72);
  EXPECT_EQ(bar.menu_button().dimensions().height, 28);
  ov::InventoryButton& button = bar.inventory_button();
  ASSERT_NE(button.normal_image(), nullptr);
  ASSERT_NE(button.hover_image(), nullptr);

  const int hidden = panel->position().y;
  const auto at = button.absolute_position();
  m::Input input;
  input.set_position({at.x + 10, at.y + 10});
  m::PositionEvent move(input, {1, 1});
  button.handle_event(move);
  EXPECT_EQ(button.current_image(), button.hover_image());
  // The first slot lands a gap below the bar, the board showing above it.
  const int bar_bottom = bar.background()->GetHeight();
  ASSERT_TRUE(StepUntil([&] {
    return panel->absolute_position().y + panel->slot_place_position(0).y == bar_bottom + 8;
  })) << steps
      << " updates";
  EXPECT_GT(panel->position().y, hidden);
}

// A new player in the hall: the find-the-camera mode first (the interface,
// the inventory, the task list and the scene's own clicks out of play, a
// task strip; three misses run the miss actions, the fourth rings the
// camera), the camera found puts everything back and runs its take list;
// the scene's clicks stay blocked until the task panel has filled, when the
// tutorial's task-panel dialog opens. A stored tutorial that has not shown
// the inventory opens its dialog as the panel slides in. A name clicked on
// the task panel rings its object and empties the battery; a second click
// at once gives no marker; the battery is full again after its charge time.
TEST_F(SampleContentPlay, TheCameraTheTutorialsDialogsAndAHintFromTheTaskPanel) {
  game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario("root/orlen_vale/scenario");
  ASSERT_TRUE(game->start_scene(0));
  session->set_game(game);
  ASSERT_TRUE(StepUntil([&] { return OnLoadedScene("hall"); })) << steps << " updates";
  const std::shared_ptr<ov::OrlenValeScene> hall = game->current_scene();
  const auto camera = Find<ov::CameraSceneObject>();
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(StepUntil([&] { return camera->entered() && camera->camera_input_handler(); }));
  EXPECT_EQ(ov::find_scene_input_handler(*hall), nullptr);
  EXPECT_EQ(Find<ov::NecessaryObjectsByNameSceneObject>(), nullptr);
  EXPECT_EQ(Inventory(), nullptr);
  EXPECT_EQ(Announced<ov::FindCameraTaskRenderable>(), 1u);

  // Misses: the level's three, then the hint on the camera, which holds.
  for (int miss = 1; miss <= 3; ++miss) {
    ClickInCameraMode(*camera, "clock");
    EXPECT_EQ(camera->miss_count(), miss);
    EXPECT_FALSE(camera->hint_given());
  }
  EXPECT_EQ(Announced<ov::RenderableSceneObjectHintRenderable>(), 0u);
  ClickInCameraMode(*camera, "clock");
  EXPECT_TRUE(camera->hint_given());
  EXPECT_EQ(camera->miss_count(), 3);
  for (int i = 0; i < 300; ++i) Step();
  ASSERT_EQ(Announced<ov::RenderableSceneObjectHintRenderable>(), 1u);

  // Found: everything back, the take list run, the camera gone.
  EXPECT_FALSE(game->has_global_mark("camera_found"));
  ClickInCameraMode(*camera, "camera");
  ASSERT_TRUE(StepUntil([&] { return !InScene("camera"); }));
  EXPECT_TRUE(game->has_global_mark("camera_found"));
  const auto handler = ov::find_scene_input_handler(*hall);
  ASSERT_NE(handler, nullptr);
  EXPECT_NE(Find<ov::NecessaryObjectsByNameSceneObject>(), nullptr);
  EXPECT_NE(Inventory(), nullptr);

  // The tutorial: clicks blocked until the names have slid in, then its
  // task-panel dialog, paged through; the block is gone with it.
  EXPECT_EQ(handler->block_count(), 1);
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() != nullptr; }));
  EXPECT_EQ(handler->block_count(), 0);
  for (const char* mark : {"tutorial_task_panel_1", "tutorial_task_panel_2"}) {
    SCOPED_TRACE(mark);
    for (int i = 0; i < 50; ++i) Step();
    const auto dialog = hall->dialog_manager().current_dialog();
    ASSERT_NE(dialog, nullptr);
    ClickDialog(*dialog);
    Step();
    EXPECT_TRUE(game->has_global_mark(mark));
  }
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() == nullptr; }));
  // A new player has seen the inventory's step already.
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_EQ(hall->dialog_manager().current_dialog(), nullptr);
  EXPECT_FALSE(game->has_global_mark("tutorial_inventory_1"));

  // A stored tutorial that has not shown the inventory: its dialog as the
  // panel starts sliding in.
  auto& profile = user->profile_objects();
  const auto found = profile.find(ov::TutorialProfileObject::profile_key);
  ASSERT_NE(found, profile.end());
  auto* tutorial = dynamic_cast<ov::TutorialProfileObject*>(found->second.get());
  ASSERT_NE(tutorial, nullptr);
  EXPECT_TRUE(tutorial->task_panel_shown());
  tutorial->set_inventory_shown(false);
  session->actions().dispatch(BaseAction(ov::game_action_names::activate_inventory));
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() != nullptr; }));
  for (int i = 0; i < 50; ++i) Step();
  ClickDialog(*hall->dialog_manager().current_dialog());
  Step();
  EXPECT_TRUE(game->has_global_mark("tutorial_inventory_1"));
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() == nullptr; }));

  // A battery arriving in the inventory: its dialog, the panel held open.
  ASSERT_NE(Inventory(), nullptr);
  Inventory()->add_item(std::make_shared<ov::InventoryItemGameObject>(std::string("battery")));
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() != nullptr; }));
  EXPECT_TRUE(tutorial->battery_shown());
  EXPECT_GT(tutorial->inventory_holds(), 0);
  for (int i = 0; i < 50; ++i) Step();
  ClickDialog(*hall->dialog_manager().current_dialog());
  Step();
  EXPECT_TRUE(game->has_global_mark("tutorial_battery_1"));
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() == nullptr; }));
  EXPECT_TRUE(StepUntil([&] { return tutorial->inventory_holds() == 0; }));

  // The battery pointing at a container: the dark overlay with a hole over
  // the container's hint point, the balloon above it, clicks let through.
  auto chest = std::make_shared<ov::ContainerSceneObject>("chest", 30);
  chest->set_position({300, 200});
  chest->set_dimensions({200, 200});
  session->actions().dispatch(BaseAction::make(ov::game_action_names::container_hint, chest.get()));
  ASSERT_TRUE(StepUntil([&] {
    const auto dialog = hall->dialog_manager().current_dialog();
    return dialog && dialog->click_through();
  }));
  {
    const auto dialog = hall->dialog_manager().current_dialog();
    EXPECT_EQ(dialog->path(), ov::scene_dialogs_key("hall") + "/tutorial_container_hint");
    ASSERT_FALSE(dialog->pages().empty());
    const auto& spots = dialog->pages().front()->spots();
    ASSERT_TRUE(spots.count("image"));
    const auto* image =
        dynamic_cast<halvo::mobrin_game::gui::DialogPageImageSpot*>(spots.at("image").get());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->image(), nullptr);
    ASSERT_EQ(image->image()->GetWidth(), 1024);
    ASSERT_EQ(image->image()->GetHeight(), 768);
    const uint32_t* bits = image->image()->GetBits();
    const auto alpha = [&](int x, int y) { return static_cast<int>(bits[y * 1024 + x] >> 24); };
    const halvo::math::Point2<int> hole{400 + chest->hint_offset().x, 300 + chest->hint_offset().y};
    EXPECT_EQ(alpha(hole.x, hole.y), 0);
    EXPECT_GT(alpha(10, 10), 100);
  }
  for (int i = 0; i < 50; ++i) Step();
  ClickDialog(*hall->dialog_manager().current_dialog());
  Step();
  EXPECT_TRUE(game->has_global_mark("tutorial_container_hint_1"));
  ASSERT_TRUE(StepUntil([&] { return hall->dialog_manager().current_dialog() == nullptr; }));
  EXPECT_TRUE(tutorial->container_shown());

  // A hint from the task panel: the first name clicked.
  const auto battery = ov::find_hint_game_object(*game);
  ASSERT_NE(battery, nullptr);
  ASSERT_FLOAT_EQ(battery->level(), 1.0f);
  const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
  ASSERT_NE(list, nullptr);
  const auto& panel = list->task_panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(StepUntil([&] { return panel->cell_count() > 0; }));
  const auto cell = panel->cell_at(0);
  ASSERT_NE(cell, nullptr);
  const auto wanted = cell->item.lock();
  ASSERT_NE(wanted, nullptr);
  const auto click_name = [&] {
    const auto origin = panel->absolute_position();
    m::Input input;
    input.set_position({origin.x + cell->position.x + cell->size.width / 2,
                        origin.y + cell->position.y + cell->size.height / 2});
    m::PositionEvent move(input, {1, 1});
    panel->handle_event(move);
    m::SelectPressEvent press(input);
    panel->handle_event(press);
    Step();
  };
  const size_t before = Announced<ov::RenderableSceneObjectHintRenderable>();
  click_name();
  EXPECT_EQ(Announced<ov::RenderableSceneObjectHintRenderable>(), before + 1);
  // Spent whole; the update that spent it charged one step's worth again.
  EXPECT_NEAR(battery->level(), 0.0f, 0.001f);
  const auto marker =
      std::dynamic_pointer_cast<ov::RenderableSceneObjectHintRenderable>(renderables.back());
  ASSERT_NE(marker, nullptr);
  // The coins' entry (drawn first now and then) points at one of its copies.
  if (const auto coins = std::dynamic_pointer_cast<ov::MultiItemByNameSceneObject>(wanted)) {
    bool a_copy = false;
    for (size_t i = 0; i < coins->item_count(); ++i)
      a_copy = a_copy || marker->target() == coins->item_at(i);
    EXPECT_TRUE(a_copy);
  } else {
    EXPECT_EQ(marker->target(), wanted);
  }
  // Not full: no second marker.
  click_name();
  EXPECT_EQ(Announced<ov::RenderableSceneObjectHintRenderable>(), before + 1);

  // Full again after the layout's charge time (30 s).
  const int from = steps;
  ASSERT_TRUE(StepUntil([&] { return battery->level() == 1.0f; }));
  EXPECT_NEAR((steps - from) * kDt, 30.0f, 0.1f);
}

}  // namespace
