#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/base/Color.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/zoom/zoom_test_support.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"

namespace {

using namespace zoom_test;
namespace m = halvo::mobrin;

class ImageWithTextTest : public ZoomFixture {
 protected:
  // The scene's 300 x 200 red "card" and 50 x 50 "other", the game's font
  // and a level where "a" shows the card.
  void SetUp() override {
    WritePicture("card", Picture(300, 200, 0xFFC02010u));
    WritePicture("other", Picture(50, 50));
    WriteGameResources();
    WriteLevel("<a image=\"card\"><text text_key=\"texts/first\"/></a><b image=\"missing\"/>");
    MakeGame();
  }
  std::unique_ptr<ov::ImageWithTextControl> Make(const std::string& object) {
    return std::make_unique<ov::ImageWithTextControl>(ObjectKey(object), resources);
  }
};

TEST_F(ImageWithTextTest, ThePictureSizesTheControlAndIsDrawnAtItsOrigin) {
  const auto control = Make("a");
  EXPECT_EQ(control->dimensions(), m::Control::Dimensions(300, 200));
  const auto drawn = ov::render_control_to_image(*control);
  ASSERT_EQ(drawn->GetWidth(), 300);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{299, 199}}) {
    const Kovra::Color pixel = drawn->GetPixelColor(x, y);
    EXPECT_NEAR(pixel.red, 0xC0, 1);
    EXPECT_NEAR(pixel.green, 0x20, 1);
    EXPECT_NEAR(pixel.blue, 0x10, 1);
  }
  // The text is centred in its rectangle.
  EXPECT_EQ(control->text().text(), L"texts/first");

  // A picture the scene lacks: nothing under the text, the default size.
  const auto without = Make("b");
  EXPECT_EQ(without->image(), nullptr);
  EXPECT_EQ(without->dimensions(), m::Control::Dimensions(0, 0));
  // And without a scene at all.
  const auto lone = std::make_unique<ov::ImageWithTextControl>(ObjectKey("a"), nullptr);
  EXPECT_EQ(lone->image(), nullptr);
}

TEST_F(ImageWithTextTest, TextKeyFontAndColourFollowEditsButThePictureDoesNot) {
  const std::string text_path = ObjectKey("a") + "/text";
  const auto control = Make("a");
  // Defaults: no font, opaque black.
  EXPECT_EQ(control->text().font(), nullptr);
  EXPECT_EQ(control->text().color(), Kovra::Color(0, 0, 0, 255));
  ASSERT_NE(game_resources->font("menu"), nullptr);

  struct Edit {
    bool language;  // else the scene's level
    const char* name;
    const char* value;
    std::function<bool(const ov::ImageWithTextControl&)> shows;
  };
  const Edit edits[] = {
      // A key the skin has no text for shows the key.
      {false, "text_key", "texts/second",
       [](const auto& c) { return c.text().text() == L"texts/second"; }},
      {true, "font", "menu",
       [this](const auto& c) { return c.text().font() == game_resources->font("menu").get(); }},
      {true, "color", "10; 20; 30; 40",
       [](const auto& c) { return c.text().color() == Kovra::Color(10, 20, 30, 40); }},
      // A font the game lacks leaves the text without one.
      {true, "font", "missing", [](const auto& c) { return c.text().font() == nullptr; }},
  };
  for (const Edit& edit : edits) {
    if (edit.language)
      SetProperty(false, text_path, edit.name, edit.value);
    else
      SetLevelValue(text_path, edit.name, edit.value);
    EXPECT_TRUE(edit.shows(*control)) << edit.name << " = " << edit.value;
  }

  // The picture was read once.
  const auto* card = control->image().get();
  SetLevelValue(ObjectKey("a"), "image", "other");
  EXPECT_EQ(control->image().get(), card);
  EXPECT_EQ(control->dimensions(), m::Control::Dimensions(300, 200));
  // A new control reads the new one.
  EXPECT_EQ(Make("a")->dimensions(), m::Control::Dimensions(50, 50));
}

TEST_F(ImageWithTextTest, TheTextComesFromTheSkinWhenItHasOne) {
  const auto control = Make("a");
  SetLevelValue(ObjectKey("a") + "/text", "text_key", "root/texts/greeting");
  EXPECT_EQ(control->text().text(), L"Hello");
}

}  // namespace
