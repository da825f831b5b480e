#pragma once
// What the slot-picture and in-hand-picture tests share: an OrlenValeGame in
// a session whose current scene "room" has its resource table loaded from
// the scene's objects folder, the game's resources (the generated fonts of
// the by-name panel tests, interface pictures written by the test), entries
// of the three kinds, and drawing into a canvas with a search for the box of
// one colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/base/Rect.h"
#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"

namespace pictures_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using scene_objects_test::Picture;
using spots_test::Canvas;

inline constexpr uint32_t kBackground = 0xFF000000u;
inline constexpr uint32_t kRed = 0xFFFF0000u;
inline constexpr uint32_t kGreen = 0xFF00FF00u;
inline constexpr uint32_t kBlue = 0xFF0000FFu;
inline constexpr uint32_t kYellow = 0xFFFFFF00u;

// Whether two opaque colours agree within 2 in every channel (a stretched
// picture and a tinted glyph come out one below full intensity).
inline bool near_colour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>(a >> shift & 0xFF);
    const int cb = static_cast<int>(b >> shift & 0xFF);
    if (std::abs(ca - cb) > 2) return false;
  }
  return true;
}

// The smallest rectangle of the pixels of `part` near `argb`; (0, 0, 0, 0)
// when there is none.
inline Kovra::Rect box_of(Canvas& canvas, uint32_t argb,
                          const Kovra::Rect& part = Kovra::Rect(0, 0, 4096, 4096)) {
  int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
  for (int y = std::max(part.y, 0); y < std::min(part.y + part.height, canvas.height()); ++y)
    for (int x = std::max(part.x, 0); x < std::min(part.x + part.width, canvas.width()); ++x)
      if (near_colour(canvas.at(x, y), argb)) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return Kovra::Rect(0, 0, 0, 0);
  return Kovra::Rect(left, top, right - left + 1, bottom - top + 1);
}

inline int count_of(Canvas& canvas, uint32_t argb) {
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) n += near_colour(canvas.at(x, y), argb) ? 1 : 0;
  return n;
}

class PicturesFixture : public by_name_panel_test::ByNamePanelFixture {
 protected:
  ~PicturesFixture() override {
    if (game) session.remove_game();
    session.set_game_resources(nullptr);
  }

  // An interface picture of the game's resources ("inventory/coin").
  void WriteGameImage(const std::string& name, int width, int height, uint32_t argb) const {
    WriteGuiPicture(name, width, height, argb);
  }

  // The game with "room" current; pictures, fonts and the level are written
  // before.
  void MakeGame() {
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    session.set_game_resources(game_resources);
    game = std::make_shared<ov::OrlenValeGame>();
    scene = std::make_shared<ov::OrlenValeScene>(kScene);
    scene_resources = std::make_shared<ov::SceneResourcesObject>();
    scene->add_object(scene_resources);
    session.set_game(game);
    game->add_object(scene);
    game->set_current_scene(scene);
    scene_resources->load_all();
    inventory = std::make_shared<ov::InventoryGameObject>();
    game->add_object(inventory);
  }

  // A scene item of "room" (or a global item) put into the inventory.
  template <class Entry = ov::InventoryItemGameObject>
  std::shared_ptr<Entry> Take(const std::string& name) {
    auto object = std::make_shared<ov::InventoryItemSceneObject>(name, 0);
    auto entry = std::make_shared<Entry>(object, kScene);
    inventory->add_item(entry);
    return entry;
  }
  std::shared_ptr<ov::InventoryItemsByTypeGameObject> TakeByType(
      const std::shared_ptr<ov::ItemsByType>& record) {
    auto entry = std::make_shared<ov::InventoryItemsByTypeGameObject>(record, kScene);
    inventory->add_item(entry);
    return entry;
  }

  logic::BaseGameSession session;
  std::shared_ptr<ov::OrlenValeGame> game;
  std::shared_ptr<ov::OrlenValeScene> scene;
  std::shared_ptr<ov::SceneResourcesObject> scene_resources;
  std::shared_ptr<ov::InventoryGameObject> inventory;
};

}  // namespace pictures_test
