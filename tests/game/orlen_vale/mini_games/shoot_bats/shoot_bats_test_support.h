#pragma once
// What the shoot-the-bats tests share: the by-name panel tests' scene (game
// resources with image fonts, so that the task panel lays its cells out)
// with the scene's input handler, the hint battery, the by-name task list
// listing the bats, bats drawn from generated .a3d files of the scene's
// objects folder, the game's configuration in the level, and recorders of
// the scene sounds, the script records run, the flights and hint markers
// announced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/sound_notes.h"
#include "framework/base/MersenneTwister.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"

namespace shoot_bats_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
namespace g = a3d_test::g;
using halvo::mobrin_game::NamedProperties;
using scene_objects_test::kDt;
using Bats = ov::ShootBatsMiniGameSceneObject;

// The bats' texture, a picture beside their .a3d files.
inline constexpr const char* kSkin = "bat_skin";

// An opaque w x h rectangle whose top-left corner lies at (x, y) of the
// drawn box, moved `travel` pixels to the right over its first second (then
// held). Models flip y and put the drawn box half a pixel off the model's
// coordinates.
inline std::shared_ptr<a3d_test::a3d::Animation> BatAnimation(float x, float y, float w, float h,
                                                              float travel = 0.0f) {
  constexpr uint32_t kColour = 0xFF402010u;
  const auto corner = [](float cx, float cy, float u, float v) {
    return a3d_test::a3d::Vertex{cx + 0.5f, -(cy + 0.5f), 0.0f, u, v, kColour};
  };
  auto animation = std::make_shared<a3d_test::a3d::Animation>();
  auto& object = animation->mesh_objects.emplace_back();
  object.mesh.vertices = {corner(x, y, 0, 0), corner(x + w, y, 1, 0), corner(x + w, y + h, 1, 1),
                          corner(x, y + h, 0, 1)};
  object.mesh.indices = {0, 1, 2, 0, 2, 3};
  object.material.texture_name = std::string(kSkin) + ".png";
  object.transform.set_position_keys(
      a3d_test::keys_of<g::LinearInterpolator<g::LinearKey<g::Vector3f>>>(
          {{g::Vector3f(0, 0, 0), 0.0f}, {g::Vector3f(travel, 0, 0), 1.0f}}));
  object.transform.set_mode(g::Controller::clamp);
  object.transform.compute_range();
  return animation;
}

class ShootBatsFixture : public by_name_panel_test::ByNamePanelFixture {
 protected:
  static constexpr const char* kGame = "hunt";

  ShootBatsFixture() {
    // The task list fills free places with draws of the shared generator.
    Kovra::SeedSharedRand(20261216u);
  }

  // The level: the game's "bats" list and an entry for each bat.
  void WriteBats(const std::string& list, const std::vector<std::string>& names) {
    std::string objects;
    for (const std::string& name : names) objects += "<" + name + "/>";
    Write("xml/levels/room.xml", "<root><scenes><room><objects>" + objects +
                                     "</objects><mini_games><" + kGame + " bats=\"" + list +
                                     "\"/></mini_games></room></scenes></root>");
    registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  }
  void WriteBat(const std::string& name, const a3d_test::a3d::Animation& animation) const {
    WritePicture(kSkin, scene_objects_test::Picture(4, 4, 0xFFC08040u));
    WriteAnimation(name, a3d_test::write_animation(animation));
  }

  // The running scene with its input handler, the hint battery, the bats
  // (name, depth) listed in the task list in that order, and the panel laid
  // out.
  void StartScene(const std::vector<std::pair<std::string, int>>& names) {
    MakeList();
    LoadResources();
    auto& actions = world->actions();
    actions.subscribe(
        halvo::mobrin_game::action_names::custom_action, [this](const logic::BaseAction& action) {
          const auto* record = action.find_parameter<NamedProperties>();
          std::string name;
          if (!record) return;
          record->get_string("name", name);
          records.push_back(record->name() + (name.empty() ? "" : " " + name));
        });
    actions.subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto flight = std::dynamic_pointer_cast<ov::TakeObjectRenderable>(added.renderable))
            flights.push_back(flight);
          if (auto marker = std::dynamic_pointer_cast<ov::HintRenderable>(added.renderable))
            markers.push_back(marker);
          if (std::dynamic_pointer_cast<ov::TakeObjectRenderable>(added.renderable) ||
              std::dynamic_pointer_cast<ov::HintRenderable>(added.renderable)) {
            EXPECT_EQ(added.render_set, 1);
            EXPECT_EQ(added.layer, 0);
          }
        });
    battery = std::make_shared<ov::HintGameObject>();
    battery->set_sound_player([](const std::string&) {});
    world->game->add_object(battery);
    input = ov::find_scene_input_handler(*world->scene);
    if (!input) input = Add(std::make_shared<ov::OrlenValeSceneInputHandler>());
    for (const auto& [name, depth] : names) {
      auto bat = Add(std::make_shared<ov::ItemByNameSceneObject>(name, depth));
      ASSERT_NE(Animation(*bat), nullptr) << name << " is not drawn as an animation";
      list->add_task_item(bat);
    }
    Step();
    LayOutPanel();
  }

  // The panel drawn once: a draw lays its cells out.
  void LayOutPanel() {
    auto& panel = *list->task_panel();
    panel.set_position({30, 700});
    auto image = std::make_shared<Kovra::MemoryImage>();
    image->Create(std::max(panel.dimensions().width, 1), std::max(panel.dimensions().height, 1));
    Kovra::Graphics graphics(image.get());
    panel.on_draw(graphics);
  }

  // "start_mini_game" as a script runs it.
  void StartGame() {
    NamedProperties record("start_mini_game");
    record.set("type", "shoot_bats");
    record.set("name", kGame);
    world->actions().dispatch(logic::BaseAction::make(
        halvo::mobrin_game::action_names::custom_action, std::move(record)));
    bats = halvo::mobrin_game::first_object_of_type<Bats>(*world->scene);
  }

  std::shared_ptr<ov::ItemByNameSceneObject> Bat(const std::string& name) const {
    return halvo::mobrin_game::first_object_named<ov::ItemByNameSceneObject>(*world->scene, name);
  }
  static std::shared_ptr<ov::Animation3dSceneObjectRenderable> Animation(
      const ov::RenderableSceneObject& object) {
    return std::dynamic_pointer_cast<ov::Animation3dSceneObjectRenderable>(object.renderable());
  }
  // A scene point inside the bat's drawn box, at the fractions of its width
  // and height.
  halvo::math::Point2<int> PointIn(const std::string& name, float fx = 0.5f,
                                   float fy = 0.5f) const {
    const auto bat = Bat(name);
    const auto box = Animation(*bat)->bounds();
    return {bat->position().x + static_cast<int>(std::floor(box.left() + box.width() * fx)),
            bat->position().y + static_cast<int>(std::floor(box.top() + box.height() * fy))};
  }

  bool InScene(const logic::BaseSceneObject* object) const {
    return world->scene->find_object(object) != nullptr;
  }
  void Click(const halvo::math::Point2<int>& point) {
    bats->set_cursor_position(point);
    bats->select_press();
    bats->select_release();
  }
  // The player's click on a task name for the object.
  void Want(const std::shared_ptr<logic::BaseSceneObject>& object) {
    world->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName("want_hint"), object));
  }
  // Runs a flight's updates until it ends (at most 10 seconds), then one
  // update of the scene.
  void Fly(const std::shared_ptr<ov::TakeObjectRenderable>& flight) {
    for (int i = 0; i < 1000 && !flight->is_removed(); ++i) flight->update(kDt);
    Step();
  }
  // The markers still shown update, then the scene.
  void Tick() {
    for (const auto& marker : std::vector(markers))
      if (!marker->is_removed()) marker->update(kDt);
    Step();
  }
  size_t Played(const std::string& sound) const {
    const std::vector<std::string> names = played();
    return static_cast<size_t>(
        std::count(names.begin(), names.end(), ov::scene_sound_resource_name(sound)));
  }
  size_t Records(const std::string& record) const {
    return static_cast<size_t>(std::count(records.begin(), records.end(), record));
  }

  std::shared_ptr<ov::HintGameObject> battery;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  std::shared_ptr<Bats> bats;
  // The scene's sounds played: a sound the scene's table has not loaded is
  // asked for as a file of the scene's folder ("sounds/<name>").
  std::vector<std::string> played() const {
    return notes.asked_in(ov::scene_objects_folder("room"));
  }
  sound_test::SoundNotes notes{*app, env.root() + "/cached"};
  std::vector<std::string> records;
  std::vector<std::shared_ptr<ov::TakeObjectRenderable>> flights;
  std::vector<std::shared_ptr<ov::HintRenderable>> markers;
};

}  // namespace shoot_bats_test
