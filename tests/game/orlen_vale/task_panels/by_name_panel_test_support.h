#pragma once
// What the tests of the task panel by name share: the scene "room" in a
// session whose game resources hold three generated fixed-width image fonts
// ("names": 10 pixels a character, 20 high; "small": 4 a character, 10
// high; "coded": as "names", each character its own barcode) and a 4 x 4
// red delimiter, a skin with the texts the test gives, the panel's layout, a
// by-name task list filled through add_task_item, a panel over it, and
// helpers to draw the panel into an image, read what a coded font drew and
// send the panel cursor events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"

namespace by_name_panel_test {

namespace ov = halvo::orlen_vale;
namespace mobrin = halvo::mobrin;
using Panel = ov::NecessaryObjectsByNameControl;

inline constexpr const char* kPanelPath = "root/gui/necessary_objects_by_name";
// Glyph advance and height of the two fonts.
inline constexpr int kNamesAdvance = 10;
inline constexpr int kNamesHeight = 20;
inline constexpr int kSmallAdvance = 4;
inline constexpr int kSmallHeight = 10;

// The characters the generated fonts know: enough for names, skin keys and
// counts.
inline const std::string& font_characters() {
  static const std::string characters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/_@%.() ";
  return characters;
}

class ByNamePanelFixture : public scene_objects_test::SceneObjectsFixture {
 protected:
  ByNamePanelFixture() {
    WriteFont("names", kNamesAdvance, kNamesHeight);
    WriteFont("small", kSmallAdvance, kSmallHeight);
    WriteFont("coded", kNamesAdvance, kNamesHeight, -1, true);
    WriteGuiPicture("delimiter", 4, 4, 0xFFFF0000u);
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    SetTexts("");
    SetPanelLayout(200, 20);
    SetProperty(false, kPanelPath, "font", "names");
  }
  ~ByNamePanelFixture() override {
    panel.reset();
    if (world) world->session.set_game_resources(nullptr);
    world.reset();
  }

  // The skin's texts: the XML elements under root.
  void SetTexts(const std::string& elements) {
    Write("panel_texts.xml", "<root>" + elements + "</root>");
    Write("panel_values.xml", "<root/>");
    mobrin::set_skin_texts_file("panel_texts.xml");
    mobrin::set_skin_values_file("panel_values.xml");
    mobrin::create_skin(manager.get());
  }
  // The text an item's name shows: <object_names><room a="..."/></object_names>.
  static std::string NameTexts(const std::vector<std::pair<std::string, std::string>>& names) {
    std::string attributes;
    for (const auto& [name, text] : names) attributes += " " + name + "=\"" + text + "\"";
    return "<object_names><room" + attributes + "/></object_names>";
  }

  static void SetPanelLayout(int width, int height) {
    SetProperty(true, kPanelPath, "position", "0; 0");
    SetProperty(true, kPanelPath, "dimensions",
                std::to_string(width) + "; " + std::to_string(height));
  }

  // An image font whose every character is `advance` pixels wide, drawn as a
  // white bar one pixel narrower and `height` high; its ascent is the height
  // unless given (a smaller one puts the rest of the bar below the baseline).
  // A coded font draws each character as its own barcode instead (see
  // ReadCoded), so that texts of the same length draw differently.
  void WriteFont(const std::string& name, int advance, int height, int ascent = -1,
                 bool coded = false) {
    const std::string& known = font_characters();
    const int glyph = advance - 1;
    image_files::Tga tga;
    tga.width = coded ? glyph * static_cast<int>(known.size()) : glyph;
    tga.height = height;
    tga.pixels.assign(static_cast<size_t>(tga.width) * height, coded ? 0u : 0xFFFFFFFFu);
    for (size_t k = 0; coded && k < known.size(); ++k)
      for (int x = 0; x < glyph; ++x)
        if (((k + 1) >> x) & 1u)
          for (int y = 0; y < height; ++y)
            tga.pixels[static_cast<size_t>(y) * tga.width + k * glyph + x] = 0xFFFFFFFFu;
    Write("data/fonts/_" + name + ".tga", image_files::TgaBytes(tga));
    std::string characters;
    std::string rects;
    std::string widths;
    for (size_t k = 0; k < known.size(); ++k) {
      const char c = known[k];
      characters += std::string(" '") + c + "'";
      rects += " (" + std::to_string(coded ? static_cast<int>(k) * glyph : 0) + " 0 " +
               std::to_string(c == ' ' ? 0 : glyph) + " " + std::to_string(height) + ")";
      widths += " " + std::to_string(advance);
    }
    const std::string h = std::to_string(height);
    Write("data/fonts/" + name + ".txt",
          "SetDefaultPointSize " + h + ";\nCreateLayer Main;\nLayerSetImage Main '_" + name +
              ".tga';\nLayerSetPointSize Main " + h + ";\nLayerSetAscent Main " +
              std::to_string(ascent < 0 ? height : ascent) + ";\nLayerSetImageMap Main (" +
              characters + ") (" + rects + ");\nLayerSetCharWidths Main (" + characters + ") (" +
              widths + ");\n");
  }
  void WriteGuiPicture(const std::string& name, int width, int height, uint32_t argb) const {
    Write("data/gui/" + name + ".png", "");
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), width, height);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/data/gui/" + name + ".png", *image));
  }

  // The world with the resources and an empty task list in the scene.
  void MakeList() {
    MakeWorld();
    world->session.set_game_resources(game_resources);
    list = std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
    Add(list);
  }
  // A visible by-name item of the scene with a renderable of the size.
  std::shared_ptr<ov::ItemByNameSceneObject> Item(const std::string& name,
                                                  halvo::math::Dimensions2<int> size = {10, 10}) {
    auto item = std::make_shared<ov::ItemByNameSceneObject>(name, 0);
    Add(item);
    item->set_renderable(std::make_shared<scene_test::FakeRenderable>(size));
    item->set_visible(true);
    return item;
  }
  std::shared_ptr<ov::ItemByNameSceneObject> ListedItem(const std::string& name) {
    auto item = Item(name);
    list->add_task_item(item);
    return item;
  }
  void MakePanel() { panel = std::make_unique<Panel>(list.get()); }

  // The panel drawn into an image of its size (a draw runs the relayout).
  std::shared_ptr<Kovra::MemoryImage> Draw() {
    const auto size = panel->dimensions();
    auto image = std::make_shared<Kovra::MemoryImage>();
    // A panel laid out with no area still draws (into a pixel).
    image->Create(std::max(size.width, 1), std::max(size.height, 1));
    image->ClearPixels();
    Kovra::Graphics graphics(image.get());
    panel->on_draw(graphics);
    return image;
  }
  static uint32_t Pixel(const Kovra::MemoryImage& image, int x, int y) {
    return const_cast<Kovra::MemoryImage&>(image)
        .GetBits()[static_cast<size_t>(y) * image.GetWidth() + x];
  }
  // The text a coded font of that advance drew along row y from x on, up to
  // the first place with no known barcode (a character's code is its place
  // in font_characters() plus one, its bit i the column i of its bar; a
  // blank is a space). Trailing spaces are dropped.
  static std::wstring ReadCoded(const Kovra::MemoryImage& image, int x, int y, int advance) {
    const std::string& known = font_characters();
    std::wstring text;
    for (; x >= 0 && x + advance - 1 <= image.GetWidth(); x += advance) {
      size_t code = 0;
      for (int column = 0; column < advance - 1; ++column)
        if (Pixel(image, x + column, y) != 0u) code |= size_t{1} << column;
      if (code > known.size()) break;
      text += code == 0 ? L' ' : static_cast<wchar_t>(known[code - 1]);
    }
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
  }

  mobrin::EventHandled Move(int x, int y) {
    mobrin::Input input;
    input.set_position({x, y});
    mobrin::PositionEvent event(input, {0, 0});
    return panel->handle_event(event);
  }
  mobrin::EventHandled LeftPress(int x, int y) {
    mobrin::Input input;
    input.set_position({x, y});
    mobrin::SelectPressEvent event(input);
    return panel->handle_event(event);
  }
  mobrin::EventHandled RightPress(int x, int y) {
    mobrin::Input input;
    input.set_position({x, y});
    mobrin::ContextPressEvent event(input);
    return panel->handle_event(event);
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> list;
  std::unique_ptr<Panel> panel;
};

}  // namespace by_name_panel_test
