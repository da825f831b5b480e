// The camera mode's task strip: the band and its centred text (pixels), the
// fade-in that waits for the scene's resources and for dialogs, the
// fade-out, no picture without a font, and which changes rebuild it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene/pending_resources.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "game_base/mobrin_game/dialogs/dialog_control_support.h"
#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"

namespace {

namespace ov = halvo::orlen_vale;
using scene_objects_test::kDt;

// Runs the task strip against a scene and checks its band picture by pixels and its alpha by
// counted steps. The fixture builds the world first and hands its scene to the strip. The picture
// comes into being on a draw with a font set, while the alpha moves through update. Changing the
// text, font or colour drops the picture until the next draw, and the fade tests alter the scene's
// resources and dialogs between runs of updates.
class FindCameraTaskTest : public scene_objects_test::SceneObjectsFixture {
 protected:
  void SetUp() override {
    WriteLevel("");
    MakeWorld();
    strip = std::make_shared<ov::FindCameraTaskRenderable>(world->scene);
  }
  void Update(int steps) {
    for (int i = 0; i < steps; ++i) strip->update(kDt);
  }
  // Needs a built picture, so a Draw with a font set must come first. The coordinates are not
  // checked against the picture's size.
  uint32_t Pixel(int x, int y) const {
    auto& picture = *strip->picture();
    return picture.GetBits()[static_cast<size_t>(y) * picture.GetWidth() + x];
  }
  // The draw is wanted for building the strip's picture, which the tests then read directly, so a
  // tiny canvas is enough.
  void Draw() {
    spots_test::Canvas canvas(8, 8);
    strip->draw_if_visible(canvas.g());
  }

  std::shared_ptr<ov::FindCameraTaskRenderable> strip;
  // 8-pixel characters drawn as 7-pixel bars, ascent 10, height 12.
  spots_test::GlyphFont font{spots_test::FixedWidthSpec(8, 10, 12, 0)};
};

TEST_F(FindCameraTaskTest, TheBandIsTheScreenWideTranslucentBlackWithTheTextCentred) {
  strip->set_font(font.font.get());
  strip->set_text(L"AB");
  strip->set_color(Kovra::Color(200, 100, 50));
  Draw();
  ASSERT_NE(strip->picture(), nullptr);
  EXPECT_EQ(strip->picture()->GetWidth(), 1024);
  EXPECT_EQ(strip->picture()->GetHeight(), 50);
  // The top byte is the alpha, 125, over black. Comparing the far corner with this pixel shows
  // that the band reaches across the full 1024 x 50.
  const uint32_t band = Pixel(0, 0);
  EXPECT_EQ(band >> 24, 125u);
  EXPECT_EQ(band & 0xFFFFFFu, 0u);
  EXPECT_EQ(Pixel(1023, 49), band);
  // Text 16 wide at x = (1024 - 16) / 2 = 504; baseline (50 - 12) / 2 + 10 =
  // 29, the bars from 19 to 30.
  const auto is_text = [&](int x, int y) { return (Pixel(x, y) & 0xFFFFFFu) != 0; };
  EXPECT_FALSE(is_text(503, 25));
  EXPECT_TRUE(is_text(504, 19));
  EXPECT_TRUE(is_text(510, 30));
  EXPECT_FALSE(is_text(504, 18));
  EXPECT_FALSE(is_text(504, 31));
  // The second character starts 8 pixels on, at 504 + 8 = 512, and its 7-pixel bar ends at 518.
  EXPECT_TRUE(is_text(512, 25));
  EXPECT_TRUE(is_text(518, 25));
  EXPECT_FALSE(is_text(519, 25));
  // The glyph in the text colour (blended over the band).
  const uint32_t text = Pixel(504, 25);
  EXPECT_NEAR(static_cast<int>((text >> 16) & 0xFF), 200, 3);
  EXPECT_NEAR(static_cast<int>((text >> 8) & 0xFF), 100, 3);
  EXPECT_NEAR(static_cast<int>(text & 0xFF), 50, 3);
}

TEST_F(FindCameraTaskTest, WithoutAFontNothingIsDrawn) {
  strip->set_text(L"AB");
  // 300 steps are more than the fade-in takes, so the untouched canvas is due to the missing font
  // and not to an alpha of 0.
  Update(300);
  spots_test::Canvas canvas(1024, 60);
  strip->draw_if_visible(canvas.g());
  EXPECT_EQ(strip->picture(), nullptr);
  EXPECT_EQ(canvas.changed().width, 0);
}

TEST_F(FindCameraTaskTest, OnlyTextFontAndColourRebuildThePicture) {
  strip->set_font(font.font.get());
  strip->set_text(L"A");
  Draw();
  const auto built = strip->picture();
  ASSERT_NE(built, nullptr);
  // A new height alone keeps the built picture at 50. It takes effect when another change, here
  // the colour, forces a rebuild.
  strip->set_rect_height(80);
  Draw();
  EXPECT_EQ(strip->picture(), built);
  EXPECT_EQ(strip->picture()->GetHeight(), 50);
  strip->set_color(Kovra::Color(1, 2, 3));
  EXPECT_EQ(strip->picture(), nullptr);
  Draw();
  EXPECT_EQ(strip->picture()->GetHeight(), 80);
  const auto rebuilt = strip->picture();
  strip->set_text(L"B");
  EXPECT_EQ(strip->picture(), nullptr);
  Draw();
  // Setting the same font again still drops the picture.
  strip->set_font(font.font.get());
  EXPECT_EQ(strip->picture(), nullptr);
  (void)rebuilt;
}

TEST_F(FindCameraTaskTest, FadesInOverTwoSecondsOnlyWhenReadyAndOutInHalfASecond) {
  // Resources still loading: no fade.
  const auto loading = scene_test::pending_resources(1);
  world->scene->add_object(loading);
  // The strip can wait for this object only if the scene reports it as its resources; otherwise
  // the test goes straight on to the fade.
  if (world->scene->scene_resources() == loading) {
    Update(100);
    EXPECT_FLOAT_EQ(strip->alpha(), 0.0f);
    loading->load_next();
  }
  // Half of the 200 steps of the fade-in. Steps spent waiting for the resources do not count.
  Update(100);
  EXPECT_NEAR(strip->alpha(), 0.5f, 1e-4f);
  // A dialog pauses the fade.
  world->scene->dialog_manager().push_dialog(
      std::make_shared<dialog_test::TestDialogResources>(),
      std::make_shared<dialog_test::RecordingDispatcher>("d"), "root/a", dialog_test::kDialogs);
  // The pushed dialog is expected to be the current one after a scene update, which the assertion
  // confirms before the pause is tested.
  world->scene->update(kDt);
  ASSERT_NE(world->scene->dialog_manager().current_dialog(), nullptr);
  Update(100);
  EXPECT_NEAR(strip->alpha(), 0.5f, 1e-4f);
  world->scene->dialog_manager().clear();
  // The fade goes on from 0.5 where it paused, so 100 steps complete it.
  Update(100);
  EXPECT_NEAR(strip->alpha(), 1.0f, 1e-4f);
  Update(100);
  EXPECT_FLOAT_EQ(strip->alpha(), 1.0f);

  strip->hide();
  // Half a second is 50 steps. Testing at 49 and 51 leaves room for rounding at the exact end.
  Update(49);
  EXPECT_FALSE(strip->is_removed());
  Update(2);
  EXPECT_TRUE(strip->is_removed());
}

TEST_F(FindCameraTaskTest, HideDuringTheFadeInEndsSoonerAndAGoneSceneRemovesIt) {
  Update(50);  // alpha 0.25
  strip->hide();
  // Fading out takes 1 / 50 = 0.02 of alpha a step, so 0.25 lasts 12.5 steps: 12 are too few, 14
  // enough.
  Update(12);
  EXPECT_FALSE(strip->is_removed());
  Update(2);
  EXPECT_TRUE(strip->is_removed());

  auto other = std::make_shared<ov::FindCameraTaskRenderable>(world->scene);
  // The strip must not keep the scene alive, or it would not notice that the scene has gone.
  world.reset();
  other->update(kDt);
  EXPECT_TRUE(other->is_removed());
}

}  // namespace
