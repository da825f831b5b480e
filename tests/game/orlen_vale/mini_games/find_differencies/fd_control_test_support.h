#pragma once
// What the find-the-differences control tests share: the game tests' running
// game and recorders, element pictures of any shape (transparent areas,
// shadows) and layer files in the game's folder, the second cursor among the
// game's resources, cursor events sent straight to the control and the
// control drawn on a canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "fd_object_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"

namespace fd_control_test {

namespace ov = halvo::orlen_vale;
using scene_objects_test::Picture;

// Colours of the generated pictures.
constexpr uint32_t kCursorColour = 0xFF10E0F0u;
constexpr int kCursorSize = 3;

// Equal up to the blitter's rounding: one step per channel.
inline bool same_colour(uint32_t drawn, uint32_t colour) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((drawn >> shift) & 0xFFu);
    const int b = static_cast<int>((colour >> shift) & 0xFFu);
    if (a - b > 1 || b - a > 1) return false;
  }
  return true;
}

// "<first_board .../><second_board .../>" at the positions, square boards.
inline std::string Boards(const std::string& first, const std::string& second, int side) {
  const std::string size =
      "' dimensions='" + std::to_string(side) + "; " + std::to_string(side) + "'/>";
  return "<first_board position='" + first + size + "<second_board position='" + second + size;
}

class FdControlFixture : public fd_object_test::FdFixture {
 protected:
  // The element's picture "mini_games/<game>/<name>".
  void WriteElement(const std::string& name, const Picture& picture) const {
    WritePicture(std::string("mini_games/") + kName + "/" + name, picture);
  }
  // Its shadow "mini_games/<game>/shadows/<name>_shadow".
  void WriteShadowPicture(const std::string& name, const Picture& picture) const {
    WritePicture(std::string("mini_games/") + kName + "/shadows/" + name + "_shadow", picture);
  }
  // The game's layer file, the records inside its root.
  void WriteLayers(const std::string& records) const {
    Write(ov::scene_objects_folder(kScene) + "/mini_games/" + kName + "/layer_positions.xml",
          "<root>" + records + "</root>");
  }
  // The level with the game's set: `attributes` on the set, `inner` inside
  // it (boards, objects). Single quotes are taken as double ones.
  void WriteGameSet(const std::string& attributes, const std::string& inner) {
    WriteGames("<" + std::string(kName) + " " + attributes + ">" + inner + "</" + kName + ">");
  }
  // The game resources: the second cursor's picture unless told otherwise,
  // and always the hint marker's.
  void WriteGameResources(bool with_cursor) {
    auto write = [this](const std::string& relative, int side, uint32_t colour) {
      Write(relative, "");
      std::vector<uint32_t> pixels(static_cast<size_t>(side) * side, colour);
      const auto image = ImageLib::Image::Borrow(pixels.data(), side, side);
      ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
    };
    write("data/gui/game/hint.png", 4, 0xFFC08040u);
    if (with_cursor)
      write("data/gui/cursors/find_differencies_second_cursor.png", kCursorSize, kCursorColour);
  }

  // The game running (write pictures and level first), the game object
  // added and its control built with its pictures loaded.
  void StartFd(bool with_cursor = true) {
    WriteGameResources(with_cursor);
    Listen();
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    world->session.set_game_resources(game_resources);
    AddGame();
    fd = game_object;
    UntilControl();
    control = fd->control().get();
    control->update_layers(0.0f);
  }

  // A select press at the screen point; taken: another control had it first.
  void Click(int x, int y, bool taken = false) {
    halvo::mobrin::Input input;
    input.set_position({x, y});
    halvo::mobrin::SelectPressEvent event(input);
    halvo::mobrin::Control other;
    if (taken) event.set_handler(&other);
    EXPECT_TRUE(control->accepts_event(event));
    EXPECT_TRUE(control->handle_event(event));
  }
  // A cursor move to the screen point.
  void Move(int x, int y, bool taken = false) {
    halvo::mobrin::Input input;
    input.set_position({x, y});
    halvo::mobrin::PositionEvent event(input, {0, 0});
    halvo::mobrin::Control other;
    if (taken) event.set_handler(&other);
    EXPECT_TRUE(control->accepts_event(event));
    EXPECT_TRUE(control->handle_event(event));
  }
  // The pixels of the control drawn on a cleared canvas of the size.
  struct Canvas {
    int width;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  };
  Canvas Draw(int width, int height) {
    Kovra::MemoryImage canvas;
    canvas.Create(width, height);
    canvas.ClearPixels();
    Kovra::Graphics g(&canvas);
    control->on_draw(g);
    const uint32_t* bits = canvas.GetBits();
    return {width, std::vector<uint32_t>(bits, bits + static_cast<size_t>(width) * height)};
  }

  bool HasSpot(const std::string& name) const {
    const auto names = SpotNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::FindDifferenciesMiniGameSceneObject> fd;
  ov::FindDifferenciesMiniGameControl* control = nullptr;
};

}  // namespace fd_control_test
