// The hint balloon over a real frame picture, font and text: its timing,
// its fades, its pending requests and when its picture is rendered again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/hints/balloon_test_support.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/hints/BaloonHint.h"
#include "halvo/orlen_vale/hints/TooltipPicture.h"

namespace {

namespace ov = halvo::orlen_vale;
using balloon_test::kFrame;

// Exact in binary, so that sums of steps land on the stated times.
constexpr float kStep = 0.125f;

uint32_t Pixel(Kovra::MemoryImage& image, int x, int y) {
  return image.GetBits()[static_cast<size_t>(y) * image.GetWidth() + x];
}

// Drawing into the cleared picture blends, which may round a channel by one.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFFu);
    const int b = static_cast<int>((want >> shift) & 0xFFu);
    if (a - b > 1 || b - a > 1) return false;
  }
  return true;
}

class BalloonTest : public balloon_test::BalloonFixture {
 protected:
  std::unique_ptr<ov::BaloonHint> Make() {
    return std::make_unique<ov::BaloonHint>(&session, balloon_test::kBalloonPath);
  }
  static void Steps(ov::BaloonHint& balloon, int count) {
    for (int i = 0; i < count; ++i) balloon.update(kStep);
  }
};

TEST_F(BalloonTest, FadesInStaysAndFadesOutOnTime) {
  auto balloon = Make();
  balloon->update(kStep);
  EXPECT_FALSE(balloon->is_shown());
  balloon->request_show();
  EXPECT_FALSE(balloon->is_shown());
  balloon->update(kStep);  // shown, 0.125 s into the fade-in
  ASSERT_TRUE(balloon->is_shown());
  EXPECT_EQ(added, 1);
  const auto renderable = balloon->renderable();
  // Announced to the game screen: render-layer set 1, layer 0, deep level 0.
  EXPECT_EQ(last_added.renderable, renderable);
  EXPECT_EQ(last_added.render_set, 1);
  EXPECT_EQ(last_added.layer, 0);
  EXPECT_EQ(renderable->deep_level(), 0);
  EXPECT_FLOAT_EQ(renderable->alpha(), 0.25f);
  Steps(*balloon, 2);
  EXPECT_FLOAT_EQ(renderable->alpha(), 0.75f);
  Steps(*balloon, 1);
  EXPECT_FLOAT_EQ(renderable->alpha(), 1.0f);
  // 19.5 s after the show the fade-out starts; at 20 s it is gone.
  Steps(*balloon, 155 - 3);
  EXPECT_FLOAT_EQ(renderable->alpha(), 1.0f);
  Steps(*balloon, 1);
  EXPECT_FLOAT_EQ(renderable->alpha(), 0.75f);
  Steps(*balloon, 3);
  EXPECT_TRUE(balloon->is_shown());
  EXPECT_FALSE(renderable->is_removed());
  Steps(*balloon, 1);
  EXPECT_FALSE(balloon->is_shown());
  EXPECT_TRUE(renderable->is_removed());
  Steps(*balloon, 10);
  EXPECT_EQ(added, 1);
}

TEST_F(BalloonTest, HideSoonAndShortLivesFadeWithinHalfASecond) {
  struct Case {
    const char* name;
    const char* lifetime;
    int opaque_steps;  // before hide_soon; -1: no hide_soon
    int steps_to_gone;
  };
  const Case cases[] = {
      {"hide_soon on an opaque balloon", "20", 8, 4},
      {"hide_soon while fading in", "20", 1, 4},
      {"a life of 0.5 s fades at once", "0.5", -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("time_to_hint_remove", c.lifetime);
    auto balloon = Make();
    balloon->request_show();
    balloon->update(kStep);
    ASSERT_TRUE(balloon->is_shown());
    const auto renderable = balloon->renderable();
    if (c.opaque_steps >= 0) {
      Steps(*balloon, c.opaque_steps);
      balloon->hide_soon();
    }
    const float before = renderable->alpha();
    Steps(*balloon, 1);
    // The fade-out has started from where the alpha stood.
    EXPECT_LT(renderable->alpha(), before > 0.5f ? before : 1.0f);
    Steps(*balloon, c.steps_to_gone - 2);
    EXPECT_TRUE(balloon->is_shown());
    Steps(*balloon, 1);
    EXPECT_FALSE(balloon->is_shown());
    EXPECT_TRUE(renderable->is_removed());
  }
}

TEST_F(BalloonTest, HideSoonOnAHiddenBalloonLeavesTheNextShowWhole) {
  auto balloon = Make();
  balloon->hide_soon();
  balloon->request_show();
  balloon->update(kStep);
  ASSERT_TRUE(balloon->is_shown());
  Steps(*balloon, 100);
  EXPECT_TRUE(balloon->is_shown());
  EXPECT_FLOAT_EQ(balloon->renderable()->alpha(), 1.0f);
}

TEST_F(BalloonTest, ARequestWhileShownWaitsForTheBalloonToGo) {
  auto balloon = Make();
  balloon->request_show();
  balloon->update(kStep);
  const auto first = balloon->renderable();
  balloon->request_show();
  Steps(*balloon, 4);
  EXPECT_EQ(balloon->renderable(), first);
  balloon->hide_soon();
  Steps(*balloon, 4);
  EXPECT_FALSE(balloon->is_shown());
  EXPECT_EQ(added, 1);
  balloon->update(kStep);
  ASSERT_TRUE(balloon->is_shown());
  EXPECT_NE(balloon->renderable(), first);
  EXPECT_EQ(added, 2);
  // The picture outlived the first balloon.
  EXPECT_EQ(balloon->renderable()->image(), first->image());
}

TEST_F(BalloonTest, AnEmptyFrameShowsNothingAndUsesTheRequest) {
  Set("tooltip_base", "");
  auto balloon = Make();
  balloon->request_show();
  balloon->update(kStep);
  EXPECT_FALSE(balloon->is_shown());
  EXPECT_EQ(balloon->image(), nullptr);
  Set("tooltip_base", "root/tip");
  Steps(*balloon, 2);
  EXPECT_FALSE(balloon->is_shown());
  EXPECT_EQ(added, 0);
}

TEST_F(BalloonTest, ThePictureIsTheFrameAroundTheCentredText) {
  Set("position", "100; 200");
  auto balloon = Make();
  balloon->request_show();
  balloon->update(kStep);
  ASSERT_TRUE(balloon->is_shown());
  EXPECT_EQ(balloon->renderable()->position(), halvo::math::Point2<int>(100, 200));
  const auto image = balloon->image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(balloon->renderable()->image(), image);
  // The text "AB" is 6 wide, laid out in 40 and fitted to itself.
  EXPECT_EQ(image->GetWidth(), 10 + 6 + 10);
  EXPECT_GE(image->GetHeight(), 10 + 4 + 20);
  EXPECT_TRUE(Near(Pixel(*image, 0, 0), kFrame));
  EXPECT_TRUE(Near(Pixel(*image, image->GetWidth() - 1, image->GetHeight() - 1), kFrame));
  // The glyphs (solid boxes) in the text colour fill the frame's centre.
  EXPECT_EQ(image->GetHeight(), 10 + 4 + 20);
  for (int y = 10; y < 14; ++y)
    for (int x = 10; x < 16; ++x) {
      const uint32_t pixel = Pixel(*image, x, y);
      EXPECT_TRUE(((pixel >> 16) & 0xFFu) >= 0xF8u && (pixel & 0xFFFFu) == 0u)
          << x << ", " << y << ": " << std::hex << pixel;
    }
  EXPECT_TRUE(Near(Pixel(*image, 5, image->GetHeight() / 2), kFrame));
}

TEST_F(BalloonTest, AFontEditKeepsThePictureAWidthEditRendersAtTheNextShow) {
  auto balloon = Make();
  auto show_again = [&] {
    balloon->hide_soon();
    Steps(*balloon, 4);
    ASSERT_FALSE(balloon->is_shown());
    balloon->request_show();
    balloon->update(kStep);
    ASSERT_TRUE(balloon->is_shown());
  };
  balloon->request_show();
  balloon->update(kStep);
  const auto first = balloon->image();
  ASSERT_NE(first, nullptr);
  // A font edit alone: later shows keep the picture drawn with the old font.
  Set("font", "missing");
  show_again();
  EXPECT_EQ(balloon->renderable()->image(), first);
  // A width edit keeps the shown picture; the next show renders anew (the
  // text wraps into 3 pixels, one glyph a line, in no font now).
  Set("font", "arial12");
  Set("width", "3");
  EXPECT_EQ(balloon->renderable()->image(), first);
  show_again();
  const auto second = balloon->renderable()->image();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetWidth(), 10 + 3 + 10);
  EXPECT_EQ(second->GetHeight(), 10 + 4 + 4 + 20);
}

TEST_F(BalloonTest, EachTextInputButTheFontDropsThePicture) {
  struct Case {
    const char* name;
    const char* value;
    bool dropped;
  };
  const Case cases[] = {
      {"tooltip_base", "root/other", true}, {"text_key", "root/none", true},
      {"color", "0; 255; 0", true},         {"width", "30", true},
      {"font", "missing", false},           {"position", "5; 5", false},
      {"time_to_hint_remove", "3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's inputs again.
    Set("tooltip_base", "root/tip");
    Set("text_key", "root/hint/@text");
    Set("color", "255; 0; 0; 255");
    Set("width", "40");
    auto balloon = Make();
    balloon->request_show();
    balloon->update(kStep);
    const auto shown = balloon->image();
    ASSERT_NE(shown, nullptr);
    Set(c.name, c.value);
    EXPECT_EQ(balloon->image() == nullptr, c.dropped);
    EXPECT_EQ(balloon->renderable()->image(), shown);
  }
}

TEST_F(BalloonTest, TheWidthIsHeldWithinTheScreen) {
  // 300 words of 6 pixels: 1800 pixels and more on one line.
  struct Case {
    const char* width;
    int content_width;  // -1: wrapped within the screen's 1024
  };
  const Case cases[] = {{"2000000000", -1}, {"5000", -1}, {"1024", -1}, {"-5", 3}, {"0", 3}};
  EXPECT_EQ(ov::tooltip_picture_max_width(), 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Set("width", c.width);
    Set("text_key", "root/hint/@long");
    auto balloon = Make();
    balloon->request_show();
    balloon->update(kStep);
    ASSERT_TRUE(balloon->is_shown());
    const auto image = balloon->image();
    const int content = image->GetWidth() - 20;
    if (c.content_width < 0) {
      EXPECT_LE(content, 1024);
      EXPECT_GT(content, 1000);
      EXPECT_GT(image->GetHeight(), 10 + 4 + 20);  // wrapped
    } else {
      // Held at 1 pixel: every glyph on a line of its own, as wide as one.
      EXPECT_EQ(content, c.content_width);
    }
  }
}

TEST_F(BalloonTest, TheDestructorTakesAShownBalloonAway) {
  auto balloon = Make();
  balloon->request_show();
  balloon->update(kStep);
  const auto renderable = balloon->renderable();
  ASSERT_NE(renderable, nullptr);
  balloon.reset();
  EXPECT_TRUE(renderable->is_removed());
}

TEST(TooltipPicture, NoFrameBaseNoPicture) {
  EXPECT_EQ(ov::render_tooltip_picture(nullptr, "", "", Kovra::Color(0, 0, 0, 255), "", 100),
            nullptr);
}

}  // namespace
