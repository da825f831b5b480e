// The speech balloon over a generated nine-part frame with a pointer, an
// in-memory image font (every character 8 pixels wide) and test resources:
// sizing between the widths, pointer placement, when it renders again, and
// the rendered image by pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mobrin/gui/control_test_support.h"
#include "framework/graphics/MemoryImage.h"
#include "game_base/mobrin_game/dialogs/dialog_test_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"

namespace {

// Drawing the frame into the cleared image blends each pixel, which may
// round a channel by one.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFFu);
    const int b = static_cast<int>((want >> shift) & 0xFFu);
    if (a - b > 1 || b - a > 1) return false;
  }
  return true;
}

using dialog_test::BalloonFrame;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin_game::gui::DialogPageBaloonSpot;

const std::string kPath = "root/dialogs/talk/page_1/baloon";
constexpr uint32_t kBackground = 0xFF000000u;

class BaloonSpotTest : public control_test::SkinFixture {
 protected:
  BaloonSpotTest() {
    MakeSkins("<root/>", "<root>" + BalloonFrame::skin_node("tip") +
                             BalloonFrame::skin_node("tip2") + "</root>");
    resources.add_image("frame", BalloonFrame::image());
    resources.add_font("font");
    SetProperty(true, "root/tip", "frame_image", "frame");
    SetProperty(true, "root/tip2", "frame_image", "frame");
    SetLangProperty(kPath, "font", "font");
    Set("tooltip_base", "root/tip");
  }
  static void Set(const std::string& name, const std::string& value) {
    SetProperty(true, kPath, name, value);
  }
  std::unique_ptr<DialogPageBaloonSpot> Make(bool design_mode = false) {
    return std::make_unique<DialogPageBaloonSpot>(
        &resources, &owner, kPath, halvo::mobrin::common_property_manager_id, design_mode);
  }
  int Renders() const { return resources.count("image", "frame"); }
  // Draws onto a fresh canvas and returns it.
  std::unique_ptr<control_test::Canvas> Draw(DialogPageBaloonSpot& spot) {
    auto canvas = std::make_unique<control_test::Canvas>(800, 600, kBackground);
    spot.draw_if_visible(canvas->g());
    return canvas;
  }

  dialog_test::TestDialogResources resources;
  halvo::mobrin::Control owner;
};

TEST_F(BaloonSpotTest, WidthsBetweenMinimumAndMaximum) {
  const std::string long_text =
      "a long line of words that cannot fit into four hundred pixels of one single line";
  struct Case {
    const char* name;
    const char* min_width;  // nullptr: the property is not written
    const char* max_width;
    std::string text;
    int content_width;  // -1: only at most 400 and more than 300
    int lines;
  };
  const Case cases[] = {
      {"defaults", nullptr, nullptr, "hi", 200, 1},
      {"minimum above maximum", "300", "200", "hi", 300, 1},
      {"minimum above maximum, long text", "300", "200", long_text, 300, 0},
      {"short text takes the minimum", "100", "400", "hi", 100, 1},
      {"long text wraps at the maximum", "100", "400", long_text, -1, 0},
      {"a text wider than the minimum keeps its width", "10", "400", "twelve chars", 96, 1},
      // The content is held at 4096 and so is the image around it.
      {"huge widths are held", "100000", "100000", "hi", 4096 - 20, 1},
      // Laid out within width 0: a character a line.
      {"negative widths are held at 0", "-50", "-50", "hi", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = kPath;
    halvo::mobrin::property_manager(true)->find_properties(path)->remove_property("min_width");
    halvo::mobrin::property_manager(true)->find_properties(path)->remove_property("max_width");
    if (c.min_width != nullptr) Set("min_width", c.min_width);
    if (c.max_width != nullptr) Set("max_width", c.max_width);
    Set("text_key", c.text);
    auto spot = Make();
    if (c.min_width == nullptr) {
      EXPECT_EQ(spot->min_width(), 200);
      EXPECT_EQ(spot->max_width(), 200);
    }
    const auto image = spot->render();
    ASSERT_TRUE(image);
    const int content = image->GetWidth() - BalloonFrame::kLeft - BalloonFrame::kRight;
    const int height = image->GetHeight() - BalloonFrame::kTop - BalloonFrame::kBottom;
    if (c.content_width >= 0) {
      EXPECT_EQ(content, c.content_width);
    } else {
      EXPECT_LE(content, 400);
      EXPECT_GT(content, 300);
    }
    if (c.lines == 1) {
      EXPECT_EQ(height, 12);  // one line of the font
    } else {
      EXPECT_GE(height, 24);  // wrapped
    }
    EXPECT_EQ(spot->image_size(), Dimensions2<int>(image->GetWidth(), image->GetHeight()));
  }
}

TEST_F(BaloonSpotTest, PointerTipLandsOnTheRectangleCentre) {
  // A balloon image exactly 200 wide: content 180 plus the two borders.
  Set("min_width", "180");
  Set("max_width", "180");
  Set("text_key", "hi");
  Set("position", "100; 100");
  Set("dimensions", "50; 50");
  Set("pointer_offset", "20; 90");
  struct Case {
    const char* flip_h;
    const char* flip_v;
    Point2<int> expected;  // centre (125, 125) minus the tip
  };
  // The image is 200 x 42 (one 12-pixel line plus 30 of frame).
  const Case cases[] = {{"false", "false", {105, 35}},
                        {"true", "false", {125 - 180, 35}},
                        {"false", "true", {105, 125 - (42 - 90)}},
                        {"true", "true", {125 - 180, 125 - (42 - 90)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flip_h) + " " + c.flip_v);
    Set("flip_horizontal", c.flip_h);
    Set("flip_vertical", c.flip_v);
    auto spot = Make();
    Draw(*spot);
    ASSERT_EQ(spot->image_size(), Dimensions2<int>(200, 42));
    EXPECT_EQ(spot->position(), c.expected);
  }
}

TEST_F(BaloonSpotTest, OnlyLookChangesRenderAgain) {
  Set("text_key", "hi");
  auto spot = Make();
  EXPECT_EQ(Renders(), 0);  // nothing is rendered before the first draw
  Draw(*spot);
  EXPECT_EQ(Renders(), 1);
  const Point2<int> before = spot->position();

  Set("pointer_offset", "7; 3");
  auto canvas = Draw(*spot);
  EXPECT_EQ(Renders(), 1);
  EXPECT_EQ(spot->position(), Point2<int>(before.x - 7, before.y - 3));
  Set("position", "40; 0");
  Draw(*spot);
  EXPECT_EQ(Renders(), 1);
  EXPECT_EQ(spot->position(), Point2<int>(before.x - 7 + 40, before.y - 3));
  spot->center_on(Point2<int>(300, 300));  // moves the rectangle, renders again
  EXPECT_EQ(spot->rectangle().position(), Point2<int>(275, 275));
  Draw(*spot);
  EXPECT_EQ(Renders(), 2);

  const struct {
    const char* name;
    const char* value;
  } changes[] = {{"text_key", "other"},     {"min_width", "150"},
                 {"max_width", "250"},      {"flip_horizontal", "true"},
                 {"flip_vertical", "true"}, {"tooltip_base", "root/tip2"}};
  int renders = 2;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    Set(change.name, change.value);
    Draw(*spot);
    EXPECT_EQ(Renders(), ++renders);
  }
  SetLangProperty(kPath, "color", "1; 2; 3; 255");
  Draw(*spot);
  EXPECT_EQ(Renders(), ++renders);
}

TEST_F(BaloonSpotTest, RequestKeyWinsUntilThePropertyChanges) {
  Set("min_width", "0");
  Set("max_width", "400");
  Set("text_key", "abc");
  auto spot = Make();
  EXPECT_EQ(spot->render()->GetWidth(), 3 * 8 + 20);
  spot->set_text_key("request text");
  EXPECT_EQ(spot->text_key(), "request text");
  EXPECT_EQ(spot->render()->GetWidth(), 12 * 8 + 20);
  Set("text_key", "ab");
  EXPECT_EQ(spot->render()->GetWidth(), 2 * 8 + 20);
}

// The rendered image against the frame put together by hand: corners as
// they are, edges and centre stretched (each of one colour), mirrored as
// asked; the text centred in the content in its colour.
TEST_F(BaloonSpotTest, RenderedImageByPixels) {
  Set("min_width", "64");
  Set("max_width", "64");
  Set("text_key", "hi");
  SetLangProperty(kPath, "color", "200; 0; 0; 255");
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flipped" : "unflipped");
    Set("flip_horizontal", flip ? "true" : "false");
    auto spot = Make();
    const auto image = spot->render();
    ASSERT_TRUE(image);
    const int w = 64 + 20, h = 12 + 30;
    ASSERT_EQ(image->GetWidth(), w);
    ASSERT_EQ(image->GetHeight(), h);
    const uint32_t* bits = image->GetBits();
    int text_left = w, text_right = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t got = bits[y * w + x];
        const int fx = x < 10 ? x : x >= w - 10 ? x - (w - BalloonFrame::kWidth) : 15;
        const int fy = y < 10 ? y : y >= h - 20 ? y - (h - BalloonFrame::kHeight) : 15;
        const uint32_t want = BalloonFrame::at(flip ? BalloonFrame::kWidth - 1 - fx : fx, fy);
        const bool in_content = x >= 10 && x < w - 10 && y >= 10 && y < h - 20;
        if (in_content && !Near(got, want)) {
          ASSERT_PRED2(Near, got, 0xFFC80000u) << x << ", " << y;  // the text's colour
          text_left = std::min(text_left, x);
          text_right = std::max(text_right, x);
          continue;
        }
        ASSERT_PRED2(Near, got, want) << x << ", " << y;
      }
    }
    // Two bars of 7 pixels, 8 apart, centred in the 64-pixel content.
    EXPECT_EQ(text_left, 10 + 24);
    EXPECT_EQ(text_right, 10 + 24 + 8 + 6);
  }
}

TEST_F(BaloonSpotTest, DrawsAtItsPositionWithItsAlpha) {
  Set("min_width", "20");
  Set("max_width", "20");
  Set("position", "200; 300");
  Set("dimensions", "0; 0");
  Set("text_key", "hi");
  Set("pointer_offset", "0; 41");  // the pointer tip's column 0, the last row
  auto spot = Make();
  spot->set_alpha(0.0f);
  EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
  spot->set_alpha(-1.0f);
  EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
  spot->set_alpha(3.0f);  // counts as 1
  auto canvas = Draw(*spot);
  EXPECT_EQ(canvas->changed(kBackground), Kovra::Rect(200, 300 - 41, 40, 42));
  EXPECT_PRED2(Near, canvas->at(200, 300), BalloonFrame::kBottomLeft);  // the tip on the point
  EXPECT_EQ(canvas->at(201, 300), kBackground);

  Set("tooltip_base", "");  // no frame: nothing at all
  EXPECT_EQ(Draw(*spot)->changed(kBackground), Kovra::Rect());
}

TEST_F(BaloonSpotTest, MissingResourcesGiveAFramelessBalloon) {
  Set("text_key", "hi");
  SetProperty(true, "root/tip", "frame_image", "no such frame");
  SetLangProperty(kPath, "font", "no such font");
  auto spot = Make();
  const auto image = spot->render();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 200 + 20);  // the skin's paddings stay
  for (int i = 0; i < image->GetWidth() * image->GetHeight(); ++i)
    ASSERT_EQ(image->GetBits()[i], 0u);
}

TEST_F(BaloonSpotTest, DesignTextEditsRenderAgain) {
  Set("text_key", "hi");
  auto spot = Make(true);
  ASSERT_NE(spot->design_text(), nullptr);
  Draw(*spot);
  const int renders = Renders();
  spot->design_text()->text_spot()->set_text(L"edited");
  Draw(*spot);
  EXPECT_GT(Renders(), renders);
}

}  // namespace
