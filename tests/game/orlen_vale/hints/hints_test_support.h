#pragma once
// What the hint tests share: the inventory's running game (the scene "room"
// current in an OrlenValeGame, a noting inventory panel) with the hint
// battery active in it, takeable items and a container with fake pictures,
// and recorders of the battery's sounds, the "set_hint" texts the scene is
// asked to show, the markers announced with add_renderable and the controls
// attached. Markers are renderables of the game screen, which tests do not
// have: Tick updates the live ones as the screen would, then the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/inventory/inventory_object_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace hints_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::NamedProperties;
using scene_objects_test::kDt;

class HintsFixture : public inventory_object_test::InventoryObjectFixture {
 protected:
  static constexpr const char* kLayout = ov::HintGameObject::properties_path;

  // The game with the inventory (`places` slot places) and the battery,
  // both active, and the recorders listening. Write the level first.
  void StartBattery(int places = 6) {
    StartGame(places);
    world->actions().subscribe(
        halvo::mobrin_game::action_names::custom_action, [this](const logic::BaseAction& action) {
          const auto* record = action.find_parameter<NamedProperties>();
          std::string text;
          if (record && record->name() == "set_hint" && record->get_string("name", text))
            hint_texts.push_back(text);
        });
    world->actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto marker = std::dynamic_pointer_cast<ov::HintRenderable>(added.renderable))
            markers.push_back(std::move(marker));
        });
    world->actions().subscribe(halvo::mobrin_game::ActionName("container_hint"),
                               [this](const logic::BaseAction&) { ++container_hints; });
    battery = std::make_shared<ov::HintGameObject>();
    battery->set_sound_player([this](const std::string& name) { sounds.push_back(name); });
    game->add_object(battery);
  }

  // A takeable item with a fake picture of size 10 x 10 at its level
  // position.
  template <class T = ov::TakeableSceneObject>
  std::shared_ptr<T> AddTakeable(const std::string& name, int32_t depth, bool visible = true) {
    auto item = std::make_shared<T>(name, depth);
    item->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    Add(item);
    item->set_visible(visible);
    return item;
  }
  // A container whose "/container" level entry the test wrote ("items").
  std::shared_ptr<ov::ContainerSceneObject> AddContainer(const std::string& name, int32_t depth) {
    auto container = std::make_shared<ov::ContainerSceneObject>(name, depth);
    container->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    return Add(std::move(container));
  }

  // The player's click on a task name (or silhouette) for the object.
  void Want(const std::shared_ptr<logic::BaseSceneObject>& object) {
    Announce("want_hint", object);
  }

  // The markers still shown update, then the game (the scene, the battery).
  void Tick(float seconds = kDt, int times = 1) {
    for (int i = 0; i < times; ++i) {
      const auto shown = markers;  // updates may announce more
      for (const auto& marker : shown)
        if (!marker->is_removed()) marker->update(seconds);
      clock.advance_ms(static_cast<int64_t>(seconds * 1000.0f + 0.5f));
      Update(seconds);
    }
  }
  // Ticks of kDt for that many seconds.
  void Run(float seconds) { Tick(kDt, static_cast<int>(seconds / kDt + 0.5f)); }

  size_t LiveMarkers() const {
    return static_cast<size_t>(std::count_if(markers.begin(), markers.end(),
                                             [](const auto& m) { return !m->is_removed(); }));
  }
  size_t Sounds(const std::string& name) const {
    return static_cast<size_t>(std::count(sounds.begin(), sounds.end(), name));
  }

  // A battery layout value, set as a designer's edit (the live updater runs).
  static void SetLayout(const std::string& name, const std::string& value) {
    SetProperty(true, kLayout, name, value);
  }

  // The read-only switch "debug/@unlimit_hint", loaded from a configuration
  // file (TasksFixture's destructor brings the defaults back).
  void LoadUnlimitHint(bool on) {
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::user_config()->clear();
    config_dir.write("config/app.cfg.xml", std::string("<config><debug unlimit_hint=\"") +
                                               (on ? "1" : "0") + "\"/></config>\n");
    halvo::mobrin::ConfigFilePaths paths;
    paths.application = config_dir.file("config/app.cfg.xml");
    paths.user = config_dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = config_dir.file("config/app_user.cfg.xml");
    ASSERT_TRUE(halvo::mobrin::load_config_files(paths));
    ASSERT_EQ(ov::unlimit_hint_value.value(), on);
  }

  std::shared_ptr<ov::HintGameObject> battery;
  std::vector<std::string> sounds;
  std::vector<std::string> hint_texts;
  std::vector<std::shared_ptr<ov::HintRenderable>> markers;
  int container_hints = 0;
};

}  // namespace hints_test
