// The 3D animation renderable over a small animation: a red rectangle that
// slides 20 pixels right in one second.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"
#include "framework/graphics/Graphics.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"

namespace {

using namespace animation_test;
using halvo::mobrin_game::Animation3DRenderable;
using Point = halvo::math::Point2<int>;
namespace g = halvo::g;

// Steps the renderable through time and checks its clock, hit tests and pixels against a rectangle
// whose place is known at each probed moment. The tests that need an animation build it with the
// same helper. The position set on the renderable shifts both hit tests and drawing, and update
// moves the time on by a step. The colour is opaque, so a drawn pixel can't be taken for the zero
// fill of a target.
constexpr uint32_t kRed = 0xFFE01010u;

// The rectangle covers (0, 0) to (10, 8) at time 0 and (20, 0) to (30, 8)
// from time 1 on.
std::shared_ptr<a3d::Animation> sliding_rectangle() {
  auto animation = std::make_shared<a3d::Animation>();
  a3d::MeshObject& object = animation->mesh_objects.emplace_back();
  make_rectangle(object, 0, 0, 10, 8);
  // Linear keys put the offset at 10 halfway, so at time 0.5 the rectangle covers x 10 to 20.
  object.transform.set_position_keys(
      a3d_test::keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
          {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(20, 0, 0), 1.0f}}));
  settle_ranges(*animation);
  // Clamp holds the last key past the end, which the probe at time 2 relies on: the offset stays
  // 20.
  object.transform.set_mode(g::Controller::clamp);
  give_texture(object.material, make_image(4, 4, kRed));
  return animation;
}

TEST(Animation3DRenderable, WithoutAnAnimationNothingRunsOrHits) {
  Animation3DRenderable renderable;
  renderable.update(0.5f);
  EXPECT_EQ(renderable.time(), 0.0f);
  EXPECT_EQ(renderable.duration(), 0.0f);
  EXPECT_FALSE(renderable.hit_test(Point(0, 0)));
  auto target = make_image(8, 8, 0);
  Kovra::Graphics g(target.get());
  renderable.draw_if_visible(g);
  EXPECT_EQ(target->GetBits()[0], 0u);
}

TEST(Animation3DRenderable, DurationTimeAndHitTestsAtTimes) {
  Animation3DRenderable renderable;
  renderable.set_position(Point(100, 50));
  renderable.set_animation(sliding_rectangle());
  EXPECT_FLOAT_EQ(renderable.duration(), 1.0f);

  struct Probe {
    float time;
    Point point;
    bool hit;
  };
  const Probe probes[] = {
      {0.0f, {105, 54}, true},   // inside, relative to the position
      {0.0f, {5, 4}, false},     // the same point without the position
      {0.0f, {125, 54}, false},  // where the rectangle will be
      {0.5f, {115, 54}, true},  {0.5f, {105, 54}, false}, {1.0f, {125, 54}, true},
      {1.0f, {105, 54}, false}, {2.0f, {125, 54}, true},  // clamped after the end
  };
  float now = 0.0f;
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "t " << p.time << " at " << p.point.x << ", " << p.point.y);
    // update takes elapsed time, so each row passes its difference from the row before, such as
    // 1.0 - 0.5. Rows stay in time order so that no step is negative; rows at the same time pass
    // 0.
    renderable.update(p.time - now);
    now = p.time;
    EXPECT_FLOAT_EQ(renderable.time(), p.time);
    EXPECT_EQ(renderable.hit_test(p.point), p.hit);
  }
  // A new animation starts from time 0.
  renderable.set_animation(sliding_rectangle());
  EXPECT_EQ(renderable.time(), 0.0f);
  EXPECT_TRUE(renderable.hit_test(Point(105, 54)));
}

TEST(Animation3DRenderable, DrawsAtItsPositionAndTime) {
  Animation3DRenderable renderable;
  renderable.set_position(Point(4, 6));
  renderable.set_animation(sliding_rectangle());
  auto at = [](const Kovra::MemoryImage& image, int x, int y) {
    return const_cast<Kovra::MemoryImage&>(image).GetBits()[y * image.GetWidth() + x];
  };
  {
    auto target = make_image(48, 24, 0);
    Kovra::Graphics g(target.get());
    renderable.draw_if_visible(g);
    // With the position at (4, 6), these pixels are (5, 4) and (25, 4) of the animation: inside
    // the rectangle at time 0, and where it will be at time 1.
    EXPECT_EQ(at(*target, 4 + 5, 6 + 4), kRed);
    EXPECT_EQ(at(*target, 4 + 25, 6 + 4), 0u);
    EXPECT_EQ(at(*target, 2, 4), 0u);  // before the position
  }
  renderable.update(1.0f);
  {
    // A fresh target, since red left from the first drawing would fail the check that the old
    // place is empty.
    auto target = make_image(48, 24, 0);
    Kovra::Graphics g(target.get());
    renderable.draw_if_visible(g);
    EXPECT_EQ(at(*target, 4 + 5, 6 + 4), 0u);
    EXPECT_EQ(at(*target, 4 + 25, 6 + 4), kRed);
  }
}

}  // namespace
