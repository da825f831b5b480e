#pragma once
// What the star-sky control and renderable tests share: the hint tests'
// running game (the scene "room" current, its resources loaded, the battery
// active) with a star sky "sky1" configured in the scene's level, its stars
// generated as pictures of the folder "sky" with the artists' layer file,
// the interface pictures (a 1 x 1 white dot, a 6 x 6 highlight, thumbnails)
// among the scene's resources, and a two-glyph font "tiny" in the game's
// resources named by the language's title fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/hints/hints_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarImageRenderable.h"

namespace star_sky_test {

namespace ov = halvo::orlen_vale;
using scene_objects_test::kDt;
using scene_objects_test::Picture;

// Colours of the generated pictures.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kHighlight = 0xFF00FF00u;
constexpr uint32_t kThumb = 0xFF0000FFu;
constexpr uint32_t kThumbComplete = 0xFFFF0000u;

struct StarSpec {
  std::string name;  // lower case: the layer file's names are
  int x, y, width, height;
  std::string type;  // empty: no "type_name"
};

class StarSkyFixture : public hints_test::HintsFixture {
 protected:
  static constexpr const char* kName = "sky1";

  ~StarSkyFixture() override {
    if (world) world->session.set_game_resources(nullptr);
  }

  // The mini-game's property set, with a sub-path ("/stars/a").
  static std::string Path(const std::string& sub = "") {
    return std::string("root/scenes/room/mini_games/") + kName + sub;
  }

  // One picture per star (4 x 4, of the star's own colour) and the layer
  // file placing and typing them.
  void WriteStars(const std::vector<StarSpec>& stars) {
    std::string layer = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";
    uint32_t colour = 0xFF101010u;
    for (const StarSpec& s : stars) {
      WritePicture("sky/" + s.name, Picture(4, 4, colour += 0x00101010u));
      layer += "  <" + s.name + " position=\"" + std::to_string(s.x) + "; " + std::to_string(s.y) +
               "\" dimensions=\"" + std::to_string(s.width) + "; " + std::to_string(s.height) +
               "\"" + (s.type.empty() ? "" : " type_name=\"" + s.type + "\"") + "/>\n";
    }
    Write(ov::scene_objects_folder(kScene) + "/sky/layer_positions.xml", layer + "</root>\n");
  }
  // The dot, the highlight and the thumbnails "ui/thumb" and
  // "ui/thumb_complete".
  void WriteInterface() {
    WritePicture("ui/dot", Picture(1, 1, kWhite));
    WritePicture("ui/active", Picture(6, 6, kHighlight));
    WritePicture("ui/thumb", Picture(8, 8, kThumb));
    WritePicture("ui/thumb_complete", Picture(8, 8, kThumbComplete));
  }
  // The level: the sky's set with the interface ids, `inner` inside it
  // (constellations, on_complete). Single quotes become double ones.
  void WriteGame(const std::string& inner, const std::string& attributes = "") {
    WriteScene("<objects/><mini_games><" + std::string(kName) +
               " connection_dot_image='ui/dot' active_star_image='ui/active'"
               " connected_line_color='0; 255; 0; 255' not_connected_line_color='255; 0; 0; 255'"
               " line_color_hint='0; 0; 255; 255' " +
               attributes + "><stars folder='sky'/>" + inner + "</" + kName +
               "></mini_games>");
  }
  // A constellation's star list and thumbnail, as the level's XML.
  static std::string Figure(const std::string& name, const std::string& stars,
                            const std::string& thumb = "ui/thumb") {
    return "<" + name + " stars='" + stars + "'><thumb image_id='" + thumb +
           "' position='300; 10' dimensions='8; 8'/><on_sky_title title_key='AB'/></" + name +
           ">";
  }
  static std::string Figures(const std::string& figures) {
    return "<constellations>" + figures + "</constellations>";
  }

  // The two-glyph font "tiny": 'A' and 'B' 3 pixels wide, 4 high.
  void WriteFont() {
    Write("data/fonts/tiny.txt",
          "Define Glyphs ('A' 'B');\n"
          "SetDefaultPointSize 4;\n"
          "CreateLayer Main;\n"
          "LayerSetImage Main 'tiny.png';\n"
          "LayerSetPointSize Main 4;\n"
          "LayerSetAscent Main 4;\n"
          "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
          "LayerSetCharWidths Main Glyphs (3 3);\n");
    Write("data/fonts/tiny.png", "");
    std::vector<uint32_t> pixels(6 * 4, kWhite);
    const std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(pixels.data(), 6, 4);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/data/fonts/tiny.png", *image));
  }

  // The game running with the game's resources (write the pictures and the
  // level first), the sky added: its control is built.
  void StartSky() {
    WriteFont();
    StartBattery();
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en",
                                                                         "fonts", "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    world->session.set_game_resources(game_resources);
    // The titles' texts come from the language skin: an empty one gives
    // every key as its own text ("AB").
    Write("values.xml", "<root/>");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::create_skin(manager.get());
    // The title fonts are the language's.
    SetProperty(false, Path(), "titles_on_sky_font", "tiny");
    SetProperty(false, Path(), "titles_on_task_font", "tiny");
    if (!sky) sky = std::make_shared<ov::StarSkyMiniGameSceneObject>(kName);
    StartSkyAgain();
  }
  // The sky (new, or read from a saved game) added to the running game.
  void StartSkyAgain() {
    Add(sky);
    ASSERT_TRUE(sky->control()) << "the sky was not built";
    control = sky->control().get();
    // The pictures placed, the resources fetched; no time passes.
    control->update_game(0.0f);
  }

  // A press at the point of the control (which lies at 0, 0); true when
  // the control took it.
  bool Click(int x, int y) {
    halvo::mobrin::Input input;
    input.set_position({x, y});
    halvo::mobrin::SelectPressEvent event(input);
    EXPECT_TRUE(control->accepts_event(event));
    return static_cast<bool>(control->handle_event(event));
  }
  // The control's animations and pictures for that long, in game steps.
  void Advance(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) control->update_game(kDt);
  }
  std::string Active() const {
    return control->active_star() ? control->active_star()->name() : "<none>";
  }
  // The live renderables of a layer of the control.
  template <class T = halvo::mobrin_game::BaseRenderable>
  std::vector<std::shared_ptr<T>> Live(size_t layer) const {
    std::vector<std::shared_ptr<T>> out;
    if (layer >= control->layers().layer_count()) return out;
    for (const auto& r : control->layers().layer(layer))
      if (!r->is_removed())
        if (auto typed = std::dynamic_pointer_cast<T>(r)) out.push_back(std::move(typed));
    return out;
  }
  // The control drawn into a fresh opaque black picture of its size.
  std::unique_ptr<Kovra::MemoryImage> Drawn(int width = 400, int height = 300) const {
    auto image = std::make_unique<Kovra::MemoryImage>();
    image->Create(width, height);
    std::fill(image->GetBits(), image->GetBits() + width * height, 0xFF000000u);
    image->CommitBits();
    Kovra::Graphics g(image.get());
    control->on_draw(g);
    return image;
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::StarSkyMiniGameSceneObject> sky;
  ov::StarSkyMiniGameControl* control = nullptr;
};

// The pixel of a memory image.
inline uint32_t PixelAt(Kovra::MemoryImage& image, int x, int y) {
  return image.GetBits()[static_cast<size_t>(y) * image.GetWidth() + x];
}
inline int CountPixels(Kovra::MemoryImage& image, uint32_t argb) {
  int n = 0;
  const uint32_t* bits = image.GetBits();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) n += bits[i] == argb ? 1 : 0;
  return n;
}

}  // namespace star_sky_test
