#pragma once
// What the balloon and indicator tests share: the skins with a framed
// tooltip base "root/tip" (borders 10, 10, 10, 20), the game's resources
// holding the frame picture "frame" (one colour) and the two-glyph font
// "arial12", the text "AB" at "root/hint/@text" (and 300 of them at
// "root/hint/@long"), a session holding those
// resources, and a note of every "add_renderable" dispatched there (the
// game screen's part until it lands).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/gui/control_test_support.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

namespace balloon_test {

constexpr uint32_t kFrame = 0xFF204060u;
constexpr const char* kBalloonPath = "root/gui/interface/hint/indicator/on_indicator_click_hint";

class BalloonFixture : public control_test::SkinFixture {
 protected:
  BalloonFixture() {
    Kovra::gKovraApp = app.get();
    app->width = 1024;  // the game's client area
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += "AB ";
    Write("texts.xml", "<root><hint text=\"AB\" long=\"" + long_text + "\"/></root>");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    MakeSkins(
        "<root/>",
        "<root><tip><border left=\"10\" top=\"10\" right=\"10\" bottom=\"20\"/></tip></root>");
    WritePng("data/gui/frame.png", 30, 40, kFrame);
    Write("data/fonts/arial12.txt",
          "Define Glyphs ('A' 'B');\n"
          "SetDefaultPointSize 8;\n"
          "CreateLayer Main;\n"
          "LayerSetImage Main 'arial12.png';\n"
          "LayerSetPointSize Main 8;\n"
          "LayerSetAscent Main 4;\n"
          "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
          "LayerSetCharWidths Main Glyphs (3 3);\n");
    WritePng("data/fonts/arial12.png", 6, 4, 0xFFFFFFFFu);
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    session.set_game_resources(resources);
    session.actions().subscribe(
        halvo::mobrin_game::ActionName("add_renderable"),
        [this](const halvo::mobrin_game::logic::BaseAction& action) {
          ++added;
          if (const auto* p =
                  action.find_parameter<halvo::mobrin_game::logic::AddRenderableParameter>())
            last_added = *p;
        });
    SetProperty(true, "root/tip", "frame_image", "frame");
    Set("tooltip_base", "root/tip");
    Set("font", "arial12");
    Set("text_key", "root/hint/@text");
    Set("color", "255; 0; 0; 255");
    Set("width", "40");
  }
  ~BalloonFixture() override {
    session.set_game_resources(nullptr);
    halvo::mobrin::set_skin_texts_file("");
  }

  // A balloon property, through the common manager (its updaters run).
  static void Set(const std::string& name, const std::string& value) {
    SetProperty(true, kBalloonPath, name, value);
  }
  void WritePng(const std::string& name, int width, int height, uint32_t argb) const {
    Write(name, "");
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), width, height);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + name, *image));
  }

  halvo::mobrin_game::logic::BaseGameSession session;
  std::shared_ptr<halvo::mobrin_game::GameResources> resources;
  int added = 0;
  halvo::mobrin_game::logic::AddRenderableParameter last_added;
};

}  // namespace balloon_test
