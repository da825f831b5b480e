// The text, image, frame-animation and 3D-animation spots of dialog pages
// over test resources: what each takes from its properties, when it fetches
// and builds again, and that none draws at alpha 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/mobrin/gui/control_test_support.h"
#include "framework/graphics/MemoryImage.h"
#include "game_base/mobrin_game/dialogs/dialog_test_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/AnimationSpot.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageAnimation3dSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageAnimationSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageTextSpot.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace dialog_page_spots_test {

namespace {

using halvo::mobrin_game::gui::DialogPageAnimation3dSpot;
using halvo::mobrin_game::gui::DialogPageAnimationSpot;
using halvo::mobrin_game::gui::DialogPageImageSpot;
using halvo::mobrin_game::gui::DialogPageSpot;
using halvo::mobrin_game::gui::DialogPageTextSpot;

// Drives the spots through properties stored at one path: a test writes texts there, makes a spot
// on that path and checks what the spot shows, draws or writes back. A property changed after
// construction has to take effect on the same spot. The image and animation kinds fetch their
// resource when drawn and then write its size into "dimensions", so the order is make, draw,
// inspect. Drawings are judged by the rectangle of pixels that differ from the background.
const std::string kPath = "root/dialogs/talk/page_1/spot";
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kRed = 0xFFE01010u;

// Two managers feed one spot, both under kPath: font and colour come from the language properties,
// the rest goes through Set into the common manager whose id Make passes on.
class DialogSpotsTest : public control_test::SkinFixture {
 protected:
  DialogSpotsTest() {
    halvo::mobrin::skin().set_text("root/greet", L"Hello there");
    resources.add_font("font");
    resources.add_image("picture", 120, 80, kRed);
    // Four frames of 10 x 10 side by side, each of its own colour.
    std::vector<uint32_t> sheet;
    // x / 10 + 1 numbers the frames: columns 0 to 9 give colour 1, columns 30 to 39 give 4. A
    // pixel read back as 0xFF000003 thus proves that frame index 2 was drawn.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 40; ++x) sheet.push_back(0xFF000000u | static_cast<uint32_t>(x / 10 + 1));
    auto strip = std::make_shared<Kovra::MemoryImage>();
    strip->SetBits(sheet.data(), 40, 10);
    resources.add_image("strip", strip);
    resources.add_animation("box", dialog_test::rectangle_animation(0, 0, 10.5f, 7.5f, kRed));
    SetLangProperty(kPath, "font", "font");
  }
  static void Set(const std::string& name, const std::string& value) {
    SetProperty(true, kPath, name, value);
  }
  // Also reads what a spot wrote back. A missing set and a missing property both give "<missing>",
  // so the comparison fails without a null dereference.
  static std::string Get(const std::string& name) {
    const auto* set = halvo::mobrin::property_manager(true)->find_properties(kPath);
    const auto* property = set == nullptr ? nullptr : set->find_own(name);
    return property == nullptr ? "<missing>" : property->value();
  }
  // The spot gets raw pointers to the fixture's resources and owner. Both are members, so they
  // outlive a spot held by a local in a test body.
  template <class Spot>
  std::unique_ptr<Spot> Make() {
    return std::make_unique<Spot>(&resources, &owner, kPath,
                                  halvo::mobrin::common_property_manager_id);
  }
  static std::unique_ptr<control_test::Canvas> Draw(DialogPageSpot& spot) {
    auto canvas = std::make_unique<control_test::Canvas>(300, 200, kBackground);
    spot.draw_if_visible(canvas->g());
    return canvas;
  }

  dialog_test::TestDialogResources resources;
  halvo::mobrin::Control owner;
};

TEST_F(DialogSpotsTest, TextSpotShowsTheSkinTextOrTheKeyAtOnce) {
  Set("text_key", "root/greet");
  Set("dimensions", "200; 20");
  Set("position", "10; 30");
  auto spot = Make<DialogPageTextSpot>();
  EXPECT_EQ(spot->text().text(), L"Hello there");
  // The key changes on a spot that already exists, and text() follows without a draw or update in
  // between. A key the skin does not know is shown as the text itself.
  Set("text_key", "no/such/text");
  EXPECT_EQ(spot->text().text(), L"no/such/text");

  SetLangProperty(kPath, "color", "0; 255; 0; 255");
  auto canvas = Draw(*spot);
  // 12 characters of 8 pixels (the last bar 7 wide), centred in the box.
  EXPECT_EQ(canvas->changed(kBackground), Kovra::Rect(10 + (200 - 96) / 2, 30 + 4, 95, 12));
  // Green, blended twice (into the text image, then onto the canvas).
  const uint32_t text_pixel = canvas->at(10 + 52, 30 + 4);
  // The mask leaves out green, since two blends may round it down: alpha must be full and red and
  // blue exactly 0, while green only has to reach 0xF8.
  EXPECT_EQ(text_pixel & 0xFFFF00FFu, 0xFF000000u);
  EXPECT_GE((text_pixel >> 8) & 0xFFu, 0xF8u);
}

TEST_F(DialogSpotsTest, TextSpotBoxSizes) {
  Set("text_key", "root/greet");
  struct Case {
    const char* dimensions;
    int width, height;  // of the rendered image; 0: none
  };
  // A side of 0 or less gives no image at all. A side above 4096 is cut to 4096 while the other
  // side keeps its value, which bounds the image's memory.
  const Case cases[] = {
      {"100; 20", 100, 20}, {"0; 20", 0, 0},        {"100; 0", 0, 0},
      {"-5; 20", 0, 0},     {"100000; 3", 4096, 3}, {"5; 2000000000", 5, 4096},
  };
  auto spot = Make<DialogPageTextSpot>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimensions);
    Set("dimensions", c.dimensions);
    const auto image = spot->render();
    if (c.width == 0) {
      EXPECT_FALSE(image);
      EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
  }
}

TEST_F(DialogSpotsTest, ImageSpotTakesThePictureSize) {
  Set("image", "picture");
  Set("position", "5; 6");
  auto spot = Make<DialogPageImageSpot>();
  EXPECT_EQ(Get("dimensions"), "50; 50");
  // Before the first draw nothing has been fetched and the dimensions are still the default 50;
  // 50, so a caller that needs the real size must draw first.
  EXPECT_FALSE(spot->image());
  auto canvas = Draw(*spot);
  EXPECT_EQ(Get("dimensions"), "120; 80");
  EXPECT_EQ(canvas->changed(kBackground), Kovra::Rect(5, 6, 120, 80));
  EXPECT_EQ(canvas->at(5, 6), kRed);
  ASSERT_TRUE(spot->image());
  EXPECT_EQ(spot->image()->GetWidth(), 120);
  EXPECT_EQ(resources.requests.back().common, false);  // the default: the scene's resources

  // A given picture replaces it until "image" changes.
  spot->set_picture(animation_test::make_image(30, 20, 0xFF00FF00u));
  EXPECT_EQ(Get("dimensions"), "30; 20");
  EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect(5, 6, 30, 20));
  Set("image", "missing");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
  EXPECT_EQ(resources.count("image", "missing"), 3);  // looked up again at every draw
}

TEST_F(DialogSpotsTest, FrameAnimationGrid) {
  struct Case {
    const char* value;
    int taken;
  };
  // Taken values lie between 1 and 4096: 0, -3 and the unreadable "x" become 1, and 100000 becomes
  // 4096.
  const Case cases[] = {{"0", 1}, {"-3", 1}, {"4", 4}, {"x", 1}, {"100000", 4096}};
  auto spot = Make<DialogPageAnimationSpot>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Set("cols", c.value);
    Set("rows", c.value);
    EXPECT_EQ(spot->cols(), c.taken);
    EXPECT_EQ(spot->rows(), c.taken);
  }
}

TEST_F(DialogSpotsTest, FrameAnimationPlaysAndRestartsOnChange) {
  Set("image", "strip");
  Set("cols", "4");
  Set("play_time", "0.4");
  Set("loop", "false");
  Set("position", "20; 10");
  auto spot = Make<DialogPageAnimationSpot>();
  spot->update(0.25f);  // no player yet: nothing runs
  auto canvas = Draw(*spot);
  ASSERT_TRUE(spot->player());
  EXPECT_EQ(Get("dimensions"), "10; 10");
  EXPECT_EQ(canvas->changed(kBackground), Kovra::Rect(20, 10, 10, 10));
  EXPECT_EQ(canvas->at(20, 10), 0xFF000001u);
  // 0.4 s over 4 frames is 0.1 s a frame, so 0.25 s lands on index 2. Had the update before the
  // first draw counted too, 0.5 s would be past the end of the strip.
  spot->update(0.25f);
  EXPECT_EQ(spot->player()->frame_index(), 2);
  EXPECT_EQ(Draw(*spot)->at(20, 10), 0xFF000003u);

  Set("loop", "true");
  // A changed loop drops the player at once; the next draw makes a new one, which starts at index
  // 0.
  EXPECT_FALSE(spot->player());
  EXPECT_EQ(Draw(*spot)->at(20, 10), 0xFF000001u);  // from the first frame
  EXPECT_EQ(spot->player()->frame_index(), 0);
  EXPECT_TRUE(spot->player()->loop());

  spot->update(0.25f);
  Set("position", "0; 0");  // moves only
  EXPECT_EQ(spot->player()->frame_index(), 2);
  EXPECT_EQ(Draw(*spot)->at(0, 0), 0xFF000003u);
}

TEST_F(DialogSpotsTest, Animation3dTimeAndBox) {
  Set("animation", "box");
  Set("position", "50; 60");
  auto spot = Make<DialogPageAnimation3dSpot>();
  spot->update(1.0f);  // not fetched yet: time stands
  EXPECT_EQ(spot->time(), 0.0f);
  spot->set_alpha(0.0f);
  // Drawing at alpha 0 leaves the canvas alone, yet the animation and its size are there
  // afterwards, so time can run from here on.
  EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
  ASSERT_TRUE(spot->animation());
  EXPECT_EQ(Get("dimensions"), "11; 8");  // 10.5 x 7.5, halves away from zero
  spot->update(0.5f);
  EXPECT_FLOAT_EQ(spot->time(), 0.5f);

  spot->set_alpha(1.0f);
  const Kovra::Rect drawn = Draw(*spot)->changed(kBackground);
  EXPECT_GE(drawn.x, 49);
  EXPECT_LE(drawn.x, 51);
  EXPECT_GE(drawn.width, 9);
  Set("position", "0; 0");  // moves only
  EXPECT_FLOAT_EQ(spot->time(), 0.5f);
  Set("animation", "box");  // the same name: nothing changes
  EXPECT_FLOAT_EQ(spot->time(), 0.5f);
  Set("animation", "other");
  // A new name resets the time at once, before a draw. No resource is called "other", so the draw
  // that follows leaves the canvas unchanged.
  EXPECT_EQ(spot->time(), 0.0f);
  EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
}

// The page makes every spot at alpha 0 until a track shows it.
TEST_F(DialogSpotsTest, EveryKindIsInvisibleAtAlphaZero) {
  Set("text_key", "root/greet");
  // All four kinds share this one property set, and the image kinds overwrite the dimensions with
  // their own size. The text kind comes first in the list and so still finds 200; 20.
  Set("dimensions", "200; 20");
  Set("image", "strip");
  Set("animation", "box");
  Set("position", "20; 20");
  SetLangProperty(kPath, "color", "255; 255; 255; 255");
  const std::function<std::unique_ptr<DialogPageSpot>()> makers[] = {
      [&] { return Make<DialogPageTextSpot>(); },
      [&] { return Make<DialogPageImageSpot>(); },
      [&] { return Make<DialogPageAnimationSpot>(); },
      [&] { return Make<DialogPageAnimation3dSpot>(); },
  };
  int kind = 0;
  for (const auto& make : makers) {
    SCOPED_TRACE(kind++);
    auto spot = make();
    spot->set_alpha(0.0f);
    EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
    spot->start_fade(0.0f, 1.0f, 0.5f);
    spot->update(0.5f);
    EXPECT_NE(Draw(*spot)->changed(kBackground), Kovra::Rect());
  }
}

}  // namespace

}  // namespace dialog_page_spots_test
