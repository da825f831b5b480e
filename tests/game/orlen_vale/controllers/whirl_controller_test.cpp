// The whirl of a taken item into its panel cell: its quad turns about the
// diagonals' crossing, slides to the cell's centre and shrinks to the cell's
// width; a whirl that cannot run ends at once in its end state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/controllers/WhirlMoveImageRenderableController.h"

namespace {

using halvo::mobrin_game::ImageRenderable;
using halvo::orlen_vale::WhirlMoveImageRenderableController;
using PointF = ImageRenderable::PointF;
using Quad = ImageRenderable::Quad;

std::shared_ptr<Kovra::MemoryImage> make_image(int width, int height) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  image->Create(width, height);
  return image;
}

std::shared_ptr<ImageRenderable> make_renderable(int width, int height, int x, int y) {
  auto renderable = std::make_shared<ImageRenderable>(make_image(width, height));
  renderable->set_position({x, y});
  return renderable;
}

Quad quad_of(const ImageRenderable& renderable) {
  Quad quad{};
  EXPECT_TRUE(renderable.get_quad(quad));
  return quad;
}

void expect_quad_near(const Quad& quad, const Quad& expected, double tolerance, const char* what) {
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(quad[i].x, expected[i].x, tolerance) << what << " corner " << i;
    EXPECT_NEAR(quad[i].y, expected[i].y, tolerance) << what << " corner " << i;
  }
}

// The cell's rectangle as a quad: the end state of a whirl that cannot run.
Quad cell_quad(float x, float y, float width, float height) {
  return {PointF(x, y), PointF(x + width, y), PointF(x + width, y + height), PointF(x, y + height)};
}

TEST(WhirlController, OneTurnInHalfASecondIsTurnedByPiAndHalfScaledAtTheMiddle) {
  // 100 x 50 at (200, 100): centre (250, 125). Cell (10, 20) 40 x 30: centre
  // (30, 35), final scale 40 / 100.
  auto renderable = make_renderable(100, 50, 200, 100);
  WhirlMoveImageRenderableController whirl(renderable, {10, 20}, {40, 30}, 1, 0.5f);
  int calls = 0;
  whirl.set_on_finished([&] { ++calls; });
  whirl.update(0.25f);
  EXPECT_FALSE(whirl.is_finished());
  // Half way: turned by pi (each corner opposite its start about the
  // centre), scale 0.4 + 0.6 / 2 = 0.7, centre (140, 80).
  const double scale = 0.7, cx = 140.0, cy = 80.0;
  const Quad start = cell_quad(200, 100, 100, 50);
  Quad expected;
  for (size_t i = 0; i < 4; ++i)
    expected[i] = PointF(static_cast<float>(cx - (start[i].x - 250.0) * scale),
                         static_cast<float>(cy - (start[i].y - 125.0) * scale));
  expect_quad_near(quad_of(*renderable), expected, 1e-3, "half way");
  EXPECT_EQ(calls, 0);

  whirl.update(0.25f);
  EXPECT_TRUE(whirl.is_finished());
  EXPECT_EQ(calls, 1);
  // A whole turn: upright, 40 x 20 about the cell's centre.
  expect_quad_near(quad_of(*renderable), cell_quad(10, 25, 40, 20), 1e-3, "end");
}

TEST(WhirlController, AScaledImageStartsFromItsScaledRectangleAndAnExistingQuadIsKept) {
  // The quad from the layout uses the scale: 100 x 50 at scale 2 is 200 wide,
  // so the final scale is 40 / 200.
  auto scaled = make_renderable(100, 50, 0, 0);
  scaled->set_scale(2.0f);
  WhirlMoveImageRenderableController whirl(scaled, {0, 0}, {40, 40}, 0, 1.0f);
  whirl.update(1.0f);
  expect_quad_near(quad_of(*scaled), cell_quad(0, 10, 40, 20), 1e-3, "scaled");

  // A quad already set (a turned picture) is whirled from where it is.
  auto turned = make_renderable(10, 10, 0, 0);
  turned->set_quad({PointF(50, 0), PointF(100, 50), PointF(50, 100), PointF(0, 50)});
  WhirlMoveImageRenderableController from_quad(turned, {0, 0}, {10, 10}, 0, 1.0f);
  from_quad.update(0.5f);
  // Centre (50, 50) halfway to (5, 5); top edge 50 sqrt 2 long.
  const double final_scale = 10.0 / (50.0 * std::sqrt(2.0));
  const double scale = final_scale + (1.0 - final_scale) * 0.5;
  const Quad quad = quad_of(*turned);
  EXPECT_NEAR(quad[0].x, 27.5, 1e-3);
  EXPECT_NEAR(quad[0].y, 27.5 - 50.0 * scale, 1e-3);
}

TEST(WhirlController, AGoneOrRemovedTargetEndsItAtOnceStillCallingBack) {
  for (int when : {0, 1}) {
    auto renderable = make_renderable(20, 20, 5, 5);
    WhirlMoveImageRenderableController whirl(renderable, {0, 0}, {10, 10}, 2, 1.0f);
    int calls = 0;
    whirl.set_on_finished([&] { ++calls; });
    if (when == 1) whirl.update(0.1f);
    renderable->remove();
    whirl.update(0.1f);
    EXPECT_TRUE(whirl.is_finished()) << when;
    EXPECT_EQ(calls, 1) << when;
  }
  auto renderable = make_renderable(20, 20, 5, 5);
  WhirlMoveImageRenderableController whirl(renderable, {0, 0}, {10, 10}, 2, 1.0f);
  int calls = 0;
  whirl.set_on_finished([&] { ++calls; });
  whirl.update(0.1f);
  renderable.reset();
  whirl.update(0.1f);
  EXPECT_TRUE(whirl.is_finished());
  EXPECT_EQ(calls, 1);
}

TEST(WhirlController, AQuadWithoutCentreOrTopEdgeEndsAtOnceOnTheCell) {
  struct Case {
    const char* what;
    int width, height;
    float scale;
    bool set_quad;
    Quad quad;
  };
  const Case cases[] = {
      {"diagonals on one line",
       10,
       10,
       1.0f,
       true,
       {PointF(0, 0), PointF(10, 0), PointF(20, 0), PointF(30, 0)}},
      {"diagonals crossing below 1e-6",
       10,
       10,
       1.0f,
       true,
       {PointF(0, 0), PointF(1e-4f, 0), PointF(1e-4f, 1e-4f), PointF(0, 1e-4f)}},
      {"zero-width top edge",
       10,
       10,
       1.0f,
       true,
       {PointF(5, 5), PointF(5, 5), PointF(15, 15), PointF(0, 15)}},
      {"scale 0", 10, 10, 0.0f, false, {}},
      {"no pixels", 0, 0, 1.0f, false, {}},
  };
  for (const Case& c : cases) {
    auto renderable = make_renderable(c.width, c.height, 3, 4);
    renderable->set_scale(c.scale);
    if (c.set_quad) renderable->set_quad(c.quad);
    WhirlMoveImageRenderableController whirl(renderable, {7, 8}, {30, 20}, 1, 1.0f);
    int calls = 0;
    whirl.set_on_finished([&] { ++calls; });
    whirl.update(0.01f);
    EXPECT_TRUE(whirl.is_finished()) << c.what;
    EXPECT_EQ(calls, 1) << c.what;
    expect_quad_near(quad_of(*renderable), cell_quad(7, 8, 30, 20), 0.0, c.what);
  }
  // No image and no quad: nothing to turn either.
  auto bare = std::make_shared<ImageRenderable>();
  WhirlMoveImageRenderableController whirl(bare, {7, 8}, {30, 20}, 1, 1.0f);
  int calls = 0;
  whirl.set_on_finished([&] { ++calls; });
  whirl.update(0.01f);
  EXPECT_TRUE(whirl.is_finished());
  EXPECT_EQ(calls, 1);
  expect_quad_near(quad_of(*bare), cell_quad(7, 8, 30, 20), 0.0, "bare");
}

TEST(WhirlController, ATimeOfZeroOrLessOrNoNumberEndsOnTheFirstUpdateInTheEndState) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float time : {0.0f, -1.0f, nan, inf}) {
    auto renderable = make_renderable(100, 50, 200, 100);
    WhirlMoveImageRenderableController whirl(renderable, {10, 20}, {40, 30}, 3, time);
    int calls = 0;
    whirl.set_on_finished([&] { ++calls; });
    whirl.update(0.01f);
    EXPECT_TRUE(whirl.is_finished()) << time;
    EXPECT_EQ(calls, 1) << time;
    EXPECT_EQ(whirl.remaining(), 0.0f) << time;
    expect_quad_near(quad_of(*renderable), cell_quad(10, 25, 40, 20), 1e-3, "no time");
  }
}

}  // namespace
