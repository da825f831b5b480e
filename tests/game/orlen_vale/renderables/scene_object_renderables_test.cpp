// The renderables of scene-object states: what each answers for position,
// size, alpha, scale, readiness and hit tests; the 3D animation's clock and
// snapshot; the shadow of a picture and its live "shadow_offset"; particles
// following an object; and random, broken values poured into each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"
#include "engine/mobrin/particles/particles_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/particles/ParticleEmitter.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/EmptySceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/ParticlesRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "support/TempDir.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace scene_object_renderables_test {

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using halvo::orlen_vale::Animation3dSceneObjectRenderable;
using halvo::orlen_vale::EmptySceneObjectRenderable;
using halvo::orlen_vale::ParticlesRenderable;
using halvo::orlen_vale::SceneObjectRenderable;
using halvo::orlen_vale::SceneObjectRenderableInterface;
using Image = std::shared_ptr<Kovra::MemoryImage>;
namespace a3d = halvo::mobrin::a3d;

// The tests build renderables from tiny pictures or from one textured rectangle, push values in
// through the shared interface, and then read the answers back or draw into a memory image and
// compare pixels. Animations normally pass through written file bytes first, and particle
// descriptions do the same. The shadow tests also install a global property registry, through
// which an edit reaches a living renderable. Particles take their place from a target, so those
// tests attach first, then update, then look at the pool or the drawing. The last test feeds odd
// numbers to all of them.
constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

Image solid(int width, int height, uint32_t argb) {
  return animation_test::make_image(width, height, argb);
}

// Rows lie one after another, so (7, 3) in an image 12 wide is word 3 * 12 + 7 = 43. The
// coordinates are not checked; callers stay inside the image.
uint32_t at(Kovra::MemoryImage& image, int x, int y) {
  return image.GetBits()[static_cast<size_t>(y) * static_cast<size_t>(image.GetWidth()) +
                         static_cast<size_t>(x)];
}

void put(Kovra::MemoryImage& image, int x, int y, uint32_t argb) {
  image.GetBits()[static_cast<size_t>(y) * static_cast<size_t>(image.GetWidth()) +
                  static_cast<size_t>(x)] = argb;
  // The word was written straight into the image's memory, so the image has to be told that its
  // pixels are different now.
  image.BitsChanged();
}

// The same colour, give or take the rounding of a blend (2 a channel).
::testing::AssertionResult same_colour(uint32_t actual, uint32_t expected) {
  for (const int shift : {0, 8, 16, 24}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    // Each channel is judged alone, alpha included: against 0xFFFF0000 a red of 253 passes and 252
    // fails.
    if (std::abs(a - e) > 2) {
      return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<uint32_t> pixels(Kovra::MemoryImage& image) {
  const uint32_t* bits = image.GetBits();
  return {bits, bits + static_cast<size_t>(image.GetWidth()) * image.GetHeight()};
}

// What the renderable draws on a cleared canvas.
Image drawn(SceneObjectRenderableInterface& renderable, int width, int height) {
  // The graphics object gets a bare pointer, so this shared pointer keeps the pixels alive while
  // it draws.
  Image canvas = solid(width, height, kClear);
  Kovra::Graphics g(canvas.get());
  renderable.draw_if_visible(g);
  return canvas;
}

// A 3D animation read from the bytes of an .a3d file: one textured rectangle
// covering the box (left, top) to (right, bottom), its texture handed over as
// the texture loader would.
std::shared_ptr<a3d::Animation> rectangle_animation(float left, float top, float right,
                                                    float bottom, Image texture) {
  a3d::Animation made;
  animation_test::make_rectangle(made.mesh_objects.emplace_back(), left, top, right, bottom);
  animation_test::settle_ranges(made);
  const a3d_test::Read read = a3d_test::read_animation(a3d_test::write_animation(made));
  EXPECT_TRUE(read.animation) << read.message;
  // A failed expectation does not leave the function, so an empty animation is returned to keep
  // the caller from following a null pointer. The test has already failed by then.
  if (!read.animation) return std::make_shared<a3d::Animation>();
  animation_test::give_texture(read.animation->mesh_objects.at(0).material, std::move(texture));
  return read.animation;
}

// The same rectangle straight into memory, where no file check stands between
// odd corners (NaN, huge) and the renderable.
std::shared_ptr<a3d::Animation> raw_rectangle(float left, float top, float right, float bottom,
                                              Image texture) {
  auto made = std::make_shared<a3d::Animation>();
  a3d::MeshObject& object = made->mesh_objects.emplace_back();
  animation_test::make_rectangle(object, left, top, right, bottom);
  animation_test::give_texture(object.material, std::move(texture));
  animation_test::settle_ranges(*made);
  return made;
}

// ---- The table every scene object relies on ------------------------------------------------

TEST(SceneObjectRenderables, AnswerTheirTable) {
  struct Case {
    const char* name;
    // A factory and not a finished object, so that each row is checked from its untouched
    // defaults.
    std::function<std::shared_ptr<SceneObjectRenderableInterface>()> make;
    Point2<int> position;  // after set_position(5, 6)
    Dimensions2<int> dimensions;
    float alpha;  // after set_alpha(1.5)
    float scale;  // after set_scale(-1)
    bool ready;
  };
  // The empty state ignores all the setters. Pictures cut an alpha of 1.5 down to 1, while 3D
  // animations keep it as given. A scale of -1 becomes 0 in both.
  const Case cases[] = {
      {"empty",
       [] { return std::make_shared<EmptySceneObjectRenderable>(); },
       {0, 0},
       {1, 1},
       1.0f,
       1.0f,
       true},
      {"picture",
       [] {
         return std::make_shared<SceneObjectRenderable>(
             solid(4, 3, kRed), nullptr, std::weak_ptr<halvo::mobrin::RectanglePropertyHolder>());
       },
       {5, 6},
       {4, 3},
       1.0f,
       0.0f,
       true},
      {"no picture",
       [] {
         return std::make_shared<SceneObjectRenderable>(
             nullptr, nullptr, std::weak_ptr<halvo::mobrin::RectanglePropertyHolder>());
       },
       {5, 6},
       {0, 0},
       1.0f,
       0.0f,
       false},
      {"3D, box 7.25 x 4.75 rounds to 7 x 5",
       [] {
         // The size is the distance between the corners, rounded: 9.5 - 2.25 = 7.25 gives 7 and
         // 6.25 - 1.5 = 4.75 gives 5.
         return std::make_shared<Animation3dSceneObjectRenderable>(
             rectangle_animation(2.25f, 1.5f, 9.5f, 6.25f, solid(2, 2, kRed)), 3);
       },
       {5, 6},
       {7, 5},
       1.5f,
       0.0f,
       true},
      {"3D without animation",
       [] { return std::make_shared<Animation3dSceneObjectRenderable>(nullptr, 3); },
       {5, 6},
       {0, 0},
       1.5f,
       0.0f,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto renderable = c.make();
    // Before anything is pushed in: opaque, natural size.
    EXPECT_EQ(renderable->alpha(), 1.0f);
    EXPECT_EQ(renderable->scale(), 1.0f);
    renderable->set_position({5, 6});
    renderable->set_alpha(1.5f);
    renderable->set_scale(-1.0f);
    // No column of the table belongs to the draw mode; setting it must simply leave the other
    // answers as they are.
    renderable->set_draw_mode(2);
    EXPECT_EQ(renderable->position(), c.position);
    EXPECT_EQ(renderable->dimensions(), c.dimensions);
    EXPECT_EQ(renderable->alpha(), c.alpha);
    EXPECT_EQ(renderable->scale(), c.scale);
    EXPECT_EQ(renderable->is_ready(), c.ready);
    // The empty state is ready and 1 x 1 in size, yet it must miss even at its own (0, 0). The
    // other rows probed here have nothing to hit.
    if (!c.ready || std::string(c.name) == "empty") {
      for (const Point2<int> p : {Point2<int>(0, 0), Point2<int>(5, 6), Point2<int>(6, 7)})
        EXPECT_FALSE(renderable->hit_test(p));
    }
  }
}

TEST(SceneObjectRenderables, PictureHitsOnlyItsUnscaledOpaquePixels) {
  Image picture = solid(4, 3, kRed);
  put(*picture, 1, 1, 0x00FF0000u);  // transparent, whatever its colour
  put(*picture, 2, 1, 0x01000000u);  // the faintest alpha still counts
  SceneObjectRenderable renderable(picture, nullptr, {});
  // The 4 x 3 picture now covers columns 10 to 13 and rows 20 to 22, so the point (11, 21) asks
  // for picture pixel (1, 1).
  renderable.set_position({10, 20});
  struct Case {
    const char* name;
    Point2<int> point;
    bool hit;
  };
  // The last row guards the arithmetic: taking the position's 10 from the smallest int would not
  // fit in an int.
  const Case cases[] = {
      {"top-left pixel", {10, 20}, true},
      {"transparent pixel", {11, 21}, false},
      {"alpha 1", {12, 21}, true},
      {"bottom-right pixel", {13, 22}, true},
      {"right edge", {14, 20}, false},
      {"bottom edge", {10, 23}, false},
      {"left of it", {9, 20}, false},
      {"above it", {10, 19}, false},
      {"far away", {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}, false},
  };
  // Drawn three times as large the picture would reach column 21, but (14, 20) has to miss at both
  // scales, because hits go by the natural size.
  for (const float scale : {1.0f, 3.0f}) {
    renderable.set_scale(scale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      EXPECT_EQ(renderable.hit_test(c.point), c.hit);
    }
  }
}

TEST(SceneObjectRenderables, AnimationHitsWhereItsPixelIsNotClear) {
  // A checkerboard of opaque and clear texels over the box (3, 4) to (11, 12).
  auto animation =
      rectangle_animation(3, 4, 11, 12, animation_test::checker_texture(8, kRed, kClear));
  Animation3dSceneObjectRenderable renderable(animation, 0);
  renderable.set_position({100, 50});
  // Moves the clock off zero, so the hit test and the animation's own pixel lookup below have to
  // agree at a time other than the start.
  renderable.update(0.25f);
  int hits = 0;
  int misses = 0;
  for (int y = 50; y < 66; ++y) {
    for (int x = 100; x < 116; ++x) {
      // The animation knows nothing of the position, so the point is first made relative to (100,
      // 50).
      const bool expected =
          (animation->get_pixel({float(x - 100), float(y - 50)}, renderable.time()) >> 24) != 0;
      EXPECT_EQ(renderable.hit_test({x, y}), expected) << x << ", " << y;
      (expected ? hits : misses)++;
    }
  }
  // Both answers were asked for, inside the box as well as outside it.
  EXPECT_GT(hits, 10);
  // The loops ask for 16 x 16 = 256 points and the box covers about 64 of them, half of those
  // clear. The limits are loose because only the presence of both answers matters.
  EXPECT_GT(misses, 100);
  // The offset (2, 2) is inside the probed square but left of and above the box, which starts at
  // (3, 4).
  EXPECT_FALSE(renderable.hit_test({100 + 2, 50 + 2}));
}

// ---- 3D animations ---------------------------------------------------------------------------

TEST(Animation3dRenderable, TimeRunsOnlyWhileShownAndRestartsOnEveryShow) {
  // It is never shown explicitly: a new renderable counts as visible, so its clock runs from the
  // first update.
  Animation3dSceneObjectRenderable renderable(rectangle_animation(0, 0, 4, 4, solid(2, 2, kRed)),
                                              9);
  EXPECT_EQ(renderable.deep_level(), 9);
  EXPECT_EQ(renderable.time(), 0.0f);
  renderable.update(0.25f);
  renderable.update(0.25f);
  EXPECT_FLOAT_EQ(renderable.time(), 0.5f);
  renderable.hide();
  // Hiding puts the clock back at once, without waiting for the next show or update.
  EXPECT_EQ(renderable.time(), 0.0f);
  renderable.update(0.25f);
  EXPECT_EQ(renderable.time(), 0.0f);
  renderable.set_visible(true);
  EXPECT_EQ(renderable.time(), 0.0f);
  renderable.update(0.1f);
  EXPECT_FLOAT_EQ(renderable.time(), 0.1f);
  // Frame times that are no time leave the clock alone.
  renderable.update(std::numeric_limits<float>::quiet_NaN());
  renderable.update(-1.0f);
  // A NaN added even once would stay in the clock for good, since every later sum would be NaN as
  // well.
  EXPECT_FLOAT_EQ(renderable.time(), 0.1f);
}

TEST(Animation3dRenderable, SnapshotIsTheFrameAtTheBoxOffset) {
  // A fractional box: 7.25 x 4.75 gives an 8 x 5 picture.
  Animation3dSceneObjectRenderable fractional(
      rectangle_animation(2.25f, 1.5f, 9.5f, 6.25f, solid(2, 2, kRed)), 0);
  const Image small = fractional.snapshot();
  // The snapshot rounds up so that no part of the box is cut off: 7.25 becomes 8 here, while
  // dimensions() answers 7 for the same box.
  EXPECT_EQ(small->GetWidth(), 8);
  EXPECT_EQ(small->GetHeight(), 5);
  const halvo::math::Box2 box = fractional.bounds();
  EXPECT_FLOAT_EQ(box.left(), 2.25f);
  EXPECT_FLOAT_EQ(box.bottom(), 6.25f);

  // Whole-pixel corners: the snapshot is the drawn frame cut at the box.
  Image texture = animation_test::checker_texture(8, kRed, kBlue);
  Animation3dSceneObjectRenderable renderable(rectangle_animation(3, 4, 11, 12, texture), 0);
  renderable.set_alpha(0.25f);  // the snapshot is always opaque white
  const Image snapshot = renderable.snapshot();
  ASSERT_EQ(snapshot->GetWidth(), 8);
  ASSERT_EQ(snapshot->GetHeight(), 8);
  // The drawn frame, unlike the snapshot, follows the alpha. Left at 0.25, it would not match the
  // snapshot's pixels.
  renderable.set_alpha(1.0f);
  const Image canvas = drawn(renderable, 20, 20);
  int opaque = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The position is still the origin, so the box corner (3, 4) is also where the drawn frame
      // starts on the canvas.
      EXPECT_EQ(at(*snapshot, x, y), at(*canvas, x + 3, y + 4)) << x << ", " << y;
      opaque += (at(*snapshot, x, y) >> 24) == 0xFF;
    }
  }
  // More than half of the 64 pixels must be opaque; otherwise two blank images would pass the
  // comparison above.
  EXPECT_GT(opaque, 32);

  Animation3dSceneObjectRenderable none(nullptr, 0);
  // Without an animation the snapshot is an image of no width, not a null pointer, so callers may
  // ask for its size directly.
  EXPECT_EQ(none.snapshot()->GetWidth(), 0);
  const halvo::math::Box2 zero = none.bounds();
  EXPECT_EQ(zero.left(), 0.0f);
  EXPECT_EQ(zero.top(), 0.0f);
  EXPECT_EQ(zero.right(), 0.0f);
  EXPECT_EQ(zero.bottom(), 0.0f);
  // An animation without vertices has the empty box: no size, no picture.
  Animation3dSceneObjectRenderable empty(std::make_shared<a3d::Animation>(), 0);
  EXPECT_EQ(empty.dimensions(), Dimensions2<int>(0, 0));
  EXPECT_EQ(empty.snapshot()->GetWidth(), 0);
}

TEST(Animation3dRenderable, DrawsAtItsPositionWithItsAlphaInTheMaterialsMode) {
  auto animation = rectangle_animation(0, 0, 4, 4, solid(2, 2, kRed));
  Animation3dSceneObjectRenderable renderable(animation, 0);
  // The 4 x 4 box now covers columns 6 to 9 and rows 2 to 5, so (7, 3) is inside it and (5, 3)
  // just left of it.
  renderable.set_position({6, 2});
  renderable.set_draw_mode(1);  // stored only: additive red on red would stay red either way
  EXPECT_EQ(renderable.draw_mode(), 1);
  Image canvas = drawn(renderable, 12, 8);
  EXPECT_TRUE(same_colour(at(*canvas, 7, 3), kRed));
  EXPECT_EQ(at(*canvas, 5, 3), kClear);
  // Half alpha over blue: the material's normal mode blends, it does not add.
  renderable.set_alpha(0.5f);
  // The background has to be blue here, so the canvas is made by hand; drawn() starts from a clear
  // one.
  canvas = solid(12, 8, kBlue);
  Kovra::Graphics g(canvas.get());
  renderable.draw_if_visible(g);
  const uint32_t blended = at(*canvas, 7, 3);
  EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 128, 3);
  // Half of the blue is left, about 127. Adding the red instead would have kept blue at 255.
  EXPECT_NEAR(static_cast<int>(blended & 0xFF), 127, 3);
}

// ---- Pictures and shadows ---------------------------------------------------------------------

class ShadowOffset : public ::testing::Test {
 protected:
  // The holders know their manager by this name alone, so the registry and the holders have to use
  // the same one.
  static constexpr const char* kManager = "scene_renderables_test";

  // The order matters: the holder receives a name and no manager, so the registry is made global
  // and the manager added before the holder is built.
  void SetUp() override {
    registry_ = std::make_unique<halvo::mobrin::PropertyManagerRegistry>();
    registry_->disable_saving();
    halvo::mobrin::set_property_manager_registry(registry_.get());
    manager_ = registry_->add_manager(kManager, dir_.file("scene.xml"));
    holder_ = std::make_shared<halvo::mobrin::RectanglePropertyHolder>("objects/cup", kManager);
  }
  // Undoes the setup backwards. The global pointer is cleared before the registry is freed, or it
  // would be left pointing at freed memory.
  void TearDown() override {
    holder_.reset();
    manager_.reset();
    halvo::mobrin::set_property_manager_registry(nullptr);
    registry_.reset();
  }

  // The designer edits the object's "shadow_offset".
  void edit(const std::string& text) {
    // The property exists only once something has read it, so a renderable with a shadow has to be
    // built before the first edit.
    halvo::properties::Property* property = holder_->properties()->find_own("shadow_offset");
    // This leaves only edit(), not the calling test, but it does keep the next line from following
    // a null pointer.
    ASSERT_NE(property, nullptr);
    property->set_value(text);
  }

  // Declared first and so destroyed last, after the registry and the manager whose file lies in
  // this directory.
  test_support::TempDir dir_;
  std::unique_ptr<halvo::mobrin::PropertyManagerRegistry> registry_;
  halvo::mobrin::PropertyManagerRegistry::ManagerPtr manager_;
  std::shared_ptr<halvo::mobrin::RectanglePropertyHolder> holder_;
};

TEST_F(ShadowOffset, ShadowIsDrawnFirstAndAnEditMovesOnlyTheShadow) {
  auto renderable =
      std::make_shared<SceneObjectRenderable>(solid(4, 4, kRed), solid(4, 4, kBlue), holder_);
  // Read with its default, which the layout now holds.
  EXPECT_EQ(renderable->shadow_offset(), Vector2<int>(0, 0));
  edit("2; 3");
  EXPECT_EQ(renderable->shadow_offset(), Vector2<int>(2, 3));
  // The picture covers 1 to 4 both ways. Moved by (2, 3), the shadow covers columns 3 to 6 and
  // rows 4 to 7, so (4, 4) lies in both and (6, 7) is the shadow's last pixel.
  renderable->set_position({1, 1});
  Image canvas = drawn(*renderable, 10, 10);
  EXPECT_TRUE(same_colour(at(*canvas, 1, 1), kRed));   // the picture alone
  EXPECT_TRUE(same_colour(at(*canvas, 4, 4), kRed));   // both: the picture is on top
  EXPECT_TRUE(same_colour(at(*canvas, 6, 7), kBlue));  // the shadow alone
  EXPECT_EQ(at(*canvas, 7, 8), kClear);                // past the shadow

  // The shadow now covers columns 0 to 3 and rows 1 to 4. The points (5, 4) and (4, 5) were blue
  // under the old offset, so finding them clear shows that it is no longer used.
  edit("-1; 0");
  EXPECT_EQ(renderable->position(), Point2<int>(1, 1));
  canvas = drawn(*renderable, 10, 10);
  EXPECT_TRUE(same_colour(at(*canvas, 0, 1), kBlue));
  EXPECT_TRUE(same_colour(at(*canvas, 4, 4), kRed));
  EXPECT_EQ(at(*canvas, 5, 4), kClear);
  EXPECT_EQ(at(*canvas, 4, 5), kClear);
}

TEST_F(ShadowOffset, EditsAfterTheRenderableIsReplacedReachOnlyTheNewOne) {
  // The object swaps its renderable on each state change, keeping the holder.
  auto first =
      std::make_shared<SceneObjectRenderable>(solid(2, 2, kRed), solid(2, 2, kBlue), holder_);
  // Built while the first is still alive, so for a moment both listen to the same property, and
  // the end of the first must not cut off the second.
  auto second =
      std::make_shared<SceneObjectRenderable>(solid(2, 2, kRed), solid(2, 2, kBlue), holder_);
  first.reset();  // an updater still reaching it would write freed memory here
  edit("4; 5");
  EXPECT_EQ(second->shadow_offset(), Vector2<int>(4, 5));
  second.reset();
  edit("6; 7");  // nobody left to tell
  // The edit is kept by the holder even with no renderable left. The default given here would only
  // be returned if the property were missing.
  EXPECT_EQ(holder_->get_vector("shadow_offset", {0, 0}), Vector2<int>(6, 7));
}

TEST_F(ShadowOffset, IsReadOnlyForAShadowAndALiveHolder) {
  SceneObjectRenderable plain(solid(2, 2, kRed), nullptr, holder_);
  // With no shadow picture the offset is never asked for, so the property does not even come into
  // being in the layout.
  EXPECT_EQ(holder_->properties()->find_own("shadow_offset"), nullptr);
  std::weak_ptr<halvo::mobrin::RectanglePropertyHolder> gone;
  {
    // The block ends this holder's life, which leaves an expired weak pointer behind, a different
    // case from one that was never set.
    auto short_lived =
        std::make_shared<halvo::mobrin::RectanglePropertyHolder>("objects/gone", kManager);
    gone = short_lived;
  }
  SceneObjectRenderable orphan(solid(2, 2, kRed), solid(2, 2, kBlue), gone);
  EXPECT_EQ(orphan.shadow_offset(), Vector2<int>(0, 0));
  // Without an offset the shadow lies under the picture.
  const Image canvas = drawn(orphan, 4, 4);
  // Both pictures cover 0 to 1 here, so red at (1, 1) means that the picture hides its shadow
  // completely.
  EXPECT_TRUE(same_colour(at(*canvas, 1, 1), kRed));
  EXPECT_EQ(at(*canvas, 2, 2), kClear);
}

TEST(SceneObjectRenderables, SetImageReplacesThePictureAndItsSize) {
  // Starts without a picture, and so not ready, which makes the change brought by set_image
  // visible.
  SceneObjectRenderable renderable(nullptr, nullptr, {});
  renderable.set_image(solid(6, 2, kRed));
  EXPECT_TRUE(renderable.is_ready());
  EXPECT_EQ(renderable.dimensions(), Dimensions2<int>(6, 2));
  // A picture without pixels: ready, but nothing to draw or hit.
  renderable.set_image(std::make_shared<Kovra::MemoryImage>(nullptr));
  EXPECT_EQ(renderable.dimensions(), Dimensions2<int>(0, 0));
  EXPECT_FALSE(renderable.hit_test({0, 0}));
  const Image canvas = drawn(renderable, 4, 4);
  EXPECT_EQ(pixels(*canvas), std::vector<uint32_t>(16, kClear));
}

// ---- Particles
// -----------------------------------------------------------------------------------

halvo::mobrin::ParticleDescription description_of(const halvo::mobrin::ParticleDescription& d) {
  // The description is turned into file bytes and read back, so the particles run on what the
  // reader delivers and not on the struct built in the test.
  const std::string bytes = particles_test::psi_bytes(d);
  return halvo::mobrin::read_particle_description(bytes.data(), bytes.size());
}

// Where the newest particle is.
Point2<float> newest_particle(const ParticlesRenderable& particles) {
  const auto* emitter = particles.pool().emitter(0);
  // The newest particle is the last in the list. There must be at least one, so call this only
  // after an update that has emitted.
  const auto& p = emitter->particle(emitter->particle_count() - 1);
  return {p.x, p.y};
}

bool anything_drawn(ParticlesRenderable& particles) {
  constexpr uint32_t black = 0xFF000000u;
  // Large enough for the places the tests use, such as (43, 54) and (103, 14); particles outside
  // it would count as not drawn.
  Image canvas = solid(200, 100, black);
  Kovra::Graphics g(canvas.get());
  particles.draw_if_visible(g);
  for (const uint32_t p : pixels(*canvas))
    if (p != black) return true;
  return false;
}

TEST(ParticlesRenderable, FollowsItsTargetOneLevelInFront) {
  auto target = std::make_shared<SceneObjectRenderable>(
      solid(4, 4, kRed), nullptr, std::weak_ptr<halvo::mobrin::RectanglePropertyHolder>());
  target->set_position({40, 50});
  target->set_deep_level(7);
  ParticlesRenderable particles(solid(6, 6, 0xFFFFFFFFu), description_of(particles_test::steady()),
                                0);
  particles.attach(target, {3, 4});
  // The place is right as soon as the target is attached, 40 + 3 and 50 + 4, while the level is
  // checked only after an update.
  EXPECT_EQ(particles.position(), Point2<int>(43, 54));
  particles.update(0.01f);
  // The target's level 7 plus one; the 0 given to the constructor no longer counts once there is a
  // target.
  EXPECT_EQ(particles.deep_level(), 8);
  EXPECT_NEAR(newest_particle(particles).x, 43.0f, 2.0f);
  EXPECT_NEAR(newest_particle(particles).y, 54.0f, 2.0f);
  EXPECT_TRUE(anything_drawn(particles));

  target->set_position({100, 10});
  target->set_deep_level(20);
  particles.update(0.01f);
  EXPECT_EQ(particles.position(), Point2<int>(103, 14));
  EXPECT_EQ(particles.deep_level(), 21);
  // The step after the move spreads its particles along the way; the next
  // one emits at the new place.
  particles.update(0.01f);
  EXPECT_NEAR(newest_particle(particles).x, 103.0f, 2.0f);
  EXPECT_NEAR(newest_particle(particles).y, 14.0f, 2.0f);
  // The first particle stayed where it was born.
  EXPECT_NEAR(particles.pool().emitter(0)->particle(0).x, 43.0f, 2.0f);

  // Hidden or unready targets hide the particles; the empty state is ready.
  target->hide();
  EXPECT_FALSE(anything_drawn(particles));
  target->set_visible(true);
  EXPECT_TRUE(anything_drawn(particles));
  // The target stays visible but has no picture any more, so it is its readiness alone that hides
  // the particles.
  target->set_image(nullptr);
  EXPECT_FALSE(anything_drawn(particles));
  auto empty = std::make_shared<EmptySceneObjectRenderable>();
  particles.attach(empty, {3, 4});
  // The empty state always answers (0, 0) for its position, so only the offset is left.
  EXPECT_EQ(particles.position(), Point2<int>(3, 4));
  EXPECT_TRUE(anything_drawn(particles));

  // A removed target no longer moves them; a dead one leaves them drawing.
  empty->remove();
  particles.update(0.01f);
  EXPECT_EQ(particles.position(), Point2<int>(3, 4));
  // Removal does not end the target's say over visibility: the test still holds it, and hiding it
  // hides the particles.
  empty->set_visible(false);
  EXPECT_FALSE(anything_drawn(particles));
  // Drops the last reference while the target is hidden. If the particles kept it alive
  // themselves, they would stay hidden too.
  empty.reset();
  EXPECT_TRUE(anything_drawn(particles));
  EXPECT_FALSE(particles.is_removed());
}

TEST(ParticlesRenderable, RemovesItselfAfterTheLastParticle) {
  halvo::mobrin::ParticleDescription brief = particles_test::steady();
  brief.lifetime = 0.05f;
  // With equal limits every particle lives exactly as long, which makes the moment of removal
  // predictable.
  brief.particle_life_min = brief.particle_life_max = 0.1f;
  ParticlesRenderable particles(solid(6, 6, 0xFFFFFFFFu), description_of(brief), 4);
  EXPECT_EQ(particles.deep_level(), 4);
  particles.set_position({20, 30});
  int updates = 0;
  // The cap turns a renderable that never ends into a failed test and not an endless loop.
  while (!particles.is_removed() && updates < 1000) {
    particles.update(0.01f);
    ++updates;
    if (!particles.is_removed()) {
      // The pool must not run dry an update before the removal: both have to happen in the same
      // step.
      EXPECT_TRUE(particles.pool().is_busy());
    }
  }
  EXPECT_TRUE(particles.is_removed());
  EXPECT_FALSE(particles.pool().is_busy());
  // Emitted for 0.05 s, the last particle lived 0.1 s more.
  EXPECT_GE(updates, 14);
  // Together 0.15 s in steps of 0.01 s is 15 updates; the limits leave room for rounding in the
  // summed times.
  EXPECT_LE(updates, 17);
}

// ---- Random and broken values ----------------------------------------------------------------

TEST(SceneObjectRenderablesProperty, BrokenValuesNeverCrashAndStayFinite) {
  // The seed is fixed, so a failing round, named by the trace below, fails again when the same
  // program is run.
  std::mt19937 random(46);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> odd = {0.0f, -1.0f, -1e30f, nan, inf, -inf, 1e30f, 0.5f, 1.0f, 3.0f};
  const std::vector<int> odd_ints = {0,
                                     -1,
                                     1,
                                     7,
                                     -100000,
                                     100000,
                                     std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()};
  const auto pick_float = [&] { return odd[random() % odd.size()]; };
  const auto pick_int = [&] { return odd_ints[random() % odd_ints.size()]; };
  const auto picture = [&]() -> Image {
    const int width = static_cast<int>(random() % 5);
    const int height = static_cast<int>(random() % 5);
    // Either side is 0 in 9 of 25 draws, so pictures without pixels turn up often.
    if (width == 0 || height == 0) return std::make_shared<Kovra::MemoryImage>(nullptr);
    return solid(width, height, random() % 2 ? kRed : 0x80FF0000u);
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::shared_ptr<SceneObjectRenderableInterface>> renderables = {
        std::make_shared<EmptySceneObjectRenderable>(),
        std::make_shared<SceneObjectRenderable>(
            picture(), random() % 2 ? picture() : nullptr,
            std::weak_ptr<halvo::mobrin::RectanglePropertyHolder>()),
        std::make_shared<Animation3dSceneObjectRenderable>(
            raw_rectangle(pick_float(), pick_float(), pick_float(), pick_float(), picture()),
            pick_int()),
    };
    // One particle renderable per round is attached to each of the three in turn, so changing
    // targets is tried as well.
    ParticlesRenderable particles(picture(), description_of(particles_test::steady()), pick_int());
    for (const auto& renderable : renderables) {
      renderable->set_position({pick_int(), pick_int()});
      renderable->set_alpha(pick_float());
      renderable->set_scale(pick_float());
      renderable->update(pick_float());
      // Only NaN is ruled out, because 3D animations keep an alpha outside 0 to 1.
      EXPECT_FALSE(std::isnan(renderable->alpha()));
      // Lets positive infinity through but not NaN, which fails both halves of the condition; the
      // next line refuses negative scales.
      EXPECT_TRUE(std::isfinite(renderable->scale()) || renderable->scale() > 0.0f);
      EXPECT_GE(renderable->scale(), 0.0f);
      const Dimensions2<int> size = renderable->dimensions();
      EXPECT_GE(size.width, 0);
      EXPECT_GE(size.height, 0);
      // The answer does not matter with such points; the call only has to come back without a
      // crash.
      renderable->hit_test({pick_int(), pick_int()});
      drawn(*renderable, 8, 8);
      particles.attach(renderable, {pick_int(), pick_int()});
      particles.update(pick_float());
      anything_drawn(particles);
    }
    // The index relies on the order of the list above. Were the list rearranged, the cast would
    // give null and these checks would silently be skipped.
    if (auto* three_d = dynamic_cast<Animation3dSceneObjectRenderable*>(renderables[2].get())) {
      const Image snapshot = three_d->snapshot();
      // Multiplied in 64 bits, because the product of two large int sides could overflow before it
      // is compared with the limit.
      EXPECT_LE(static_cast<int64_t>(snapshot->GetWidth()) * snapshot->GetHeight(),
                16384LL * 16384);
      // The update above may have been given an infinite frame time, and that must not end up in
      // the clock.
      EXPECT_TRUE(std::isfinite(three_d->time()));
    }
  }
}

}  // namespace

}  // namespace scene_object_renderables_test
