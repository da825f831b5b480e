// The loading bar and the designers' input-mask view, as pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/base/Color.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/orlen_vale/renderables/LoadSceneResourcesProgressRenderable.h"
#include "halvo/orlen_vale/renderables/MaterialObjectInputMaskRenderable.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace scene_auxiliary_renderables_test {

namespace {

using namespace scene_objects_test;
using Canvas = spots_test::Canvas;

// Each test draws a renderable into a canvas held in memory and judges it by single pixels and by
// the box of pixels that differ from a background. The loading bar needs only an app of known
// size, since its place follows from the screen. The input-mask view needs a small world, whose
// level and pictures are written before the world is made and its resources loaded. It is then
// updated before each draw that checks a new state of its object.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBlue = 0xFF102030u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

class LoadingBarTest : public ::testing::Test {
 protected:
  // The bar is never handed a size, so the expected numbers rest on this one: a 200 x 20 box
  // centred on 1024 x 768 starts at (412, 374).
  LoadingBarTest() {
    app = std::make_unique<Kovra::KovraAppBase>();
    app->width = 1024;
    app->height = 768;
  }

  // Declared before the app, so it is built first and destroyed after it.
  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
};

TEST_F(LoadingBarTest, HalfWayIsAHundredWhitePixelsInARedFrameOnBlack) {
  // The screen's colour is left blue and the canvas blue: the fill is black
  // whatever colour was set.
  Canvas canvas(1024, 768, kBlue);
  canvas.g().SetColor(Kovra::Color(kBlue));
  ov::LoadSceneResourcesProgressRenderable bar;
  bar.set_progress(0.5f);
  bar.draw_if_visible(canvas.g());

  EXPECT_EQ(canvas.g().GetColor().ToInt(), kBlue) << "the colour is put back";
  EXPECT_EQ(canvas.changed_in(Kovra::Rect(0, 0, 1024, 768), kBlack),
            Kovra::Rect(412, 374, 201, 21));
  EXPECT_EQ(canvas.at(0, 0), kBlack);
  EXPECT_EQ(canvas.at(1023, 767), kBlack);
  // The frame: 201 x 21 from (412, 374).
  for (const int x : {412, 512, 612}) {
    EXPECT_EQ(canvas.at(x, 374), kRed) << x;
    EXPECT_EQ(canvas.at(x, 394), kRed) << x;
  }
  EXPECT_EQ(canvas.at(412, 384), kRed);
  EXPECT_EQ(canvas.at(612, 384), kRed);
  // The first pixels past the frame: 412 + 201 = 613 and 374 + 21 = 395.
  EXPECT_EQ(canvas.at(613, 384), kBlack);
  EXPECT_EQ(canvas.at(412, 395), kBlack);
  // The bar: 100 x 20 from the frame's corner, under the frame's edges.
  EXPECT_EQ(canvas.changed_in(Kovra::Rect(413, 375, 199, 19), kBlack),
            Kovra::Rect(413, 375, 99, 19));
  EXPECT_EQ(canvas.at(511, 393), kWhite);
  EXPECT_EQ(canvas.at(512, 384), kBlack);
}

TEST_F(LoadingBarTest, TheBarRoundsToTheNearestPixelAndNeverLeavesTheFrame) {
  struct Case {
    float progress;
    int white_right;  // the last white column inside the frame; 412 for none
  };
  // At 200 pixels for the whole, 0.0024 is 0.48 and rounds to none, while 0.01 is 2 pixels,
  // columns 412 and 413. Since the frame covers column 412, the last white one is 413. Values
  // outside 0 to 1 end like the nearer limit.
  const Case cases[] = {{0.0f, 412}, {0.0024f, 412}, {0.01f, 413},
                        {1.0f, 611}, {3.0f, 611},    {-1.0f, 412}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    Canvas canvas(1024, 768);
    ov::LoadSceneResourcesProgressRenderable bar;
    bar.set_progress(c.progress);
    bar.draw_if_visible(canvas.g());
    EXPECT_EQ(canvas.at(c.white_right, 384), c.white_right == 412 ? kRed : kWhite);
    // Past the last white column comes black, except for a full bar, where 612 is already the
    // frame's right edge.
    EXPECT_EQ(canvas.at(c.white_right + 1, 384), c.white_right == 611 ? kRed : kBlack);
    EXPECT_EQ(canvas.at(612, 384), kRed);
  }
}

class InputMaskViewTest : public SceneObjectsFixture {};

// Half of white over black, as the blend rounds it.
bool half_white(uint32_t pixel) {
  // Half of 255 is 127.5, so either rounding passes. Blue must equal red, which keeps out the red
  // of the door itself.
  const uint32_t red = (pixel >> 16) & 0xFF;
  return red >= 126 && red <= 129 && (pixel & 0xFF) == red;
}

TEST_F(InputMaskViewTest, TheMaskLiesJustAboveItsObjectAtHalfOpacityAndGoesWithIt) {
  // The mask belongs at the position plus the input offset: (30 + 2, 40 + 3) = (32, 43). The cup
  // gets a picture but no mask.
  WriteLevel("<door position=\"30;40\" input_offset=\"2;3\"/><cup position=\"5;5\"/>");
  const Picture door(4, 4, kRed);
  WritePicture("door", door);
  WritePicture("cup", door);
  const Picture mask(4, 4, kWhite, {{0, 0, 0x00000000u}});
  WritePicture("inputs/door_input", mask);
  MakeWorld();
  LoadResources();
  auto object = Add(std::make_shared<ov::MaterialSceneObject>("door", 5));
  auto cup = Add(std::make_shared<ov::MaterialSceneObject>("cup", 2));
  Step();
  ASSERT_NE(object->renderable(), nullptr);
  ASSERT_NE(object->input_mask(), nullptr);

  ov::MaterialObjectInputMaskRenderable view(object);
  view.update(kDt);
  EXPECT_EQ(view.deep_level(), object->renderable()->deep_level() + 1);
  Canvas canvas(64, 64);
  view.draw_if_visible(canvas.g());
  // The clear corner does not shrink this box, because other pixels of the mask's first row and
  // first column are drawn.
  EXPECT_EQ(canvas.changed_in(Kovra::Rect(0, 0, 64, 64)), Kovra::Rect(32, 43, 4, 4));
  EXPECT_EQ(canvas.at(32, 43), kBlack) << "a transparent mask pixel";
  EXPECT_TRUE(half_white(canvas.at(33, 43))) << std::hex << canvas.at(33, 43);
  EXPECT_TRUE(half_white(canvas.at(35, 46))) << std::hex << canvas.at(35, 46);

  // Hidden, nothing; an object without a mask draws nothing either.
  object->set_visible(false);
  // One canvas serves the three cases that draw nothing, so a stray pixel from an earlier one
  // would still show in the later checks.
  Canvas hidden(64, 64);
  view.draw_if_visible(hidden.g());
  EXPECT_EQ(hidden.changed_in(Kovra::Rect(0, 0, 64, 64)), Kovra::Rect());
  ov::MaterialObjectInputMaskRenderable cup_view(cup);
  cup_view.update(kDt);
  cup_view.draw_if_visible(hidden.g());
  EXPECT_EQ(hidden.changed_in(Kovra::Rect(0, 0, 64, 64)), Kovra::Rect());

  world->scene->remove_object(object.get());
  object.reset();
  view.update(kDt);
  EXPECT_TRUE(view.is_removed());
  view.draw_if_visible(hidden.g());
  EXPECT_EQ(hidden.changed_in(Kovra::Rect(0, 0, 64, 64)), Kovra::Rect());
}

}  // namespace

}  // namespace scene_auxiliary_renderables_test
