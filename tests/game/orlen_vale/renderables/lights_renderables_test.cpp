// The darkness and ultraviolet renderables on generated overlays and rays.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/renderables/lights_test_support.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"

namespace {

namespace ov = halvo::orlen_vale;
using lights_test::filled;
using lights_test::pixel;
using lights_test::pixels;
using lights_test::Pointer;

// Checks two light renderables: one cuts a see-through hole into an overlay, the other shows a
// hidden picture only where the ray falls. Typically a test moves the pointer, calls update and
// compares the working image, made from the source and the ray's alpha, with the expected pixels.
// The cut rectangle, the last cursor and the draw flag are checked beside it. A cut needs a
// lantern that is on, an input handler, a ray with pixels and a source, and the later tests take
// these away in turn.
constexpr uint32_t kOverlay = 0xFF123456u;

// A renderable of the kind over an 8 x 8 overlay at `at`, with its pointer
// and a ray, lantern on.
template <class R>
struct Lit {
  // The ray is handed on from the member, as the parameter has been moved from by then. At the
  // default position (0, 0) pointer coordinates are also overlay pixels.
  explicit Lit(std::shared_ptr<Kovra::MemoryImage> the_ray, halvo::math::Point2<int> at = {0, 0},
               uint32_t colour = kOverlay)
      : source(filled(8, 8, colour)), ray(std::move(the_ray)) {
    renderable = std::make_shared<R>(source, 3);
    renderable->set_position(at);
    renderable->set_input_handler(pointer);
    renderable->set_ray_image(ray);
    renderable->set_lantern_on(true);
  }
  // Needs a working image, so an update that made one must have run before; the pointer is not
  // checked.
  Kovra::MemoryImage& working() { return *renderable->working_image(); }

  std::shared_ptr<Kovra::MemoryImage> source;
  std::shared_ptr<Kovra::MemoryImage> ray;
  std::shared_ptr<Pointer> pointer = std::make_shared<Pointer>();
  std::shared_ptr<R> renderable;
};

// A 3 x 1 ray whose pixels have alpha 255, 0 and 128.
std::shared_ptr<Kovra::MemoryImage> three_alphas() {
  auto ray = filled(3, 1, 0);
  // The three pixels share the colour white and differ in alpha alone, so the results below depend
  // on nothing else in the ray.
  ray->GetBits()[0] = 0xFFFFFFFFu;
  ray->GetBits()[1] = 0x00FFFFFFu;
  ray->GetBits()[2] = 0x80FFFFFFu;
  return ray;
}

TEST(LightRenderables, RayAlphaScalesTheOverlayAndTheHiddenPicture) {
  // Pointer (3, 3): the ray box starts at (3 - 1, 3 - 0) = (2, 3).
  Lit<ov::DarknessSceneObjectRenderable> dark(three_alphas());
  Lit<ov::UltraVioletSceneObjectRenderable> uv(three_alphas());
  for (auto* pointer : {dark.pointer.get(), uv.pointer.get()}) pointer->move_to(3, 3);
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  ASSERT_TRUE(dark.renderable->working_image());
  ASSERT_TRUE(uv.renderable->working_image());
  // After a cut the renderable shows its working copy, which leaves the source whole for the next
  // cut.
  EXPECT_EQ(dark.renderable->image(), dark.renderable->working_image());

  struct Case {
    int x;
    uint32_t dark;
    uint32_t uv;
  };
  // The overlay's alpha is 255. Darkness keeps what the ray leaves: 255 - 255 = 0, 255 - 0 = 255,
  // 255 - 128 = 127 (0x7F). Ultraviolet takes the ray's share: 255, 0 and 128 (0x80). The colour
  // bits stay 123456 even where the alpha is 0.
  const Case cases[] = {
      {2, 0x00123456u, 0xFF123456u}, {3, 0xFF123456u, 0x00123456u}, {4, 0x7F123456u, 0x80123456u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(pixel(dark.working(), c.x, 3), c.dark);
    EXPECT_EQ(pixel(uv.working(), c.x, 3), c.uv);
  }
  // Outside the cut the overlay is the source and the hidden picture empty.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (y == 3 && x >= 2 && x <= 4) continue;
      ASSERT_EQ(pixel(dark.working(), x, y), kOverlay) << x << "," << y;
      ASSERT_EQ(pixel(uv.working(), x, y), 0u) << x << "," << y;
    }
  // Right and bottom lie just outside the cut: columns 2 to 4 of row 3 are {2, 3, 5, 4}.
  EXPECT_EQ(dark.renderable->cut_rect(), (ov::LightCutRect{2, 3, 5, 4}));
  EXPECT_TRUE(uv.renderable->draw_enabled());
}

TEST(LightRenderables, OnlyTheOverlapOfRayAndPictureChanges) {
  // An 8 x 8 overlay at (100, 50), a 6 x 6 opaque ray: its box is
  // (cx - 3, cy - 3) .. (cx + 3, cy + 3).
  struct Case {
    const char* name;
    int cx, cy;
    ov::LightCutRect cut;
  };
  // Cuts are in the overlay's own pixels. At the right edge the box 105..111 by 51..57 less (100,
  // 50) is 5..11 by 1..7, clipped at 8 to {5, 1, 8, 7}. Just outside, 94..100 becomes -6..0, which
  // touches the overlay but shares no pixel with it. For the far pointer, INT_MAX + 3 and INT_MIN
  // - 3 do not fit in an int.
  const Case cases[] = {
      {"top-left corner", 100, 50, {0, 0, 3, 3}}, {"right edge", 108, 54, {5, 1, 8, 7}},
      {"inside", 104, 54, {1, 1, 7, 7}},          {"just outside", 97, 50, {}},
      {"far outside", INT_MAX, INT_MIN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lit<ov::DarknessSceneObjectRenderable> dark(filled(6, 6, 0xFF000000u), {100, 50});
    Lit<ov::UltraVioletSceneObjectRenderable> uv(filled(6, 6, 0xFF000000u), {100, 50});
    dark.pointer->move_to(c.cx, c.cy);
    uv.pointer->move_to(c.cx, c.cy);
    dark.renderable->update(0.01f);
    uv.renderable->update(0.01f);
    EXPECT_EQ(dark.renderable->cut_rect(), c.cut);
    EXPECT_EQ(uv.renderable->cut_rect(), c.cut);
    // The hidden picture is drawn only while the ray overlaps it.
    EXPECT_EQ(uv.renderable->draw_enabled(), !c.cut.empty());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool in = x >= c.cut.left && x < c.cut.right && y >= c.cut.top && y < c.cut.bottom;
        ASSERT_EQ(pixel(dark.working(), x, y), in ? 0x00123456u : kOverlay) << x << "," << y;
        ASSERT_EQ(pixel(uv.working(), x, y), in ? kOverlay : 0u) << x << "," << y;
      }
  }
}

TEST(LightRenderables, EachCutStartsFromTheSourceAndARestingPointerDoesNoWork) {
  Lit<ov::DarknessSceneObjectRenderable> dark(filled(2, 2, 0xFF000000u));
  Lit<ov::UltraVioletSceneObjectRenderable> uv(filled(2, 2, 0xFF000000u));
  for (auto* pointer : {dark.pointer.get(), uv.pointer.get()}) pointer->move_to(1, 1);
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  const std::vector<uint32_t> dark_first = pixels(dark.working());
  const std::vector<uint32_t> uv_first = pixels(uv.working());
  // The change counts show whether a cut was done again. Equal pixels alone would not, since
  // repeating the same cut gives the same picture.
  const int dark_marks = dark.working().bitsChangedCount;
  const int uv_marks = uv.working().bitsChangedCount;
  for (int i = 0; i < 5; ++i) {
    dark.renderable->update(0.01f);
    uv.renderable->update(0.01f);
  }
  EXPECT_EQ(pixels(dark.working()), dark_first);
  EXPECT_EQ(pixels(uv.working()), uv_first);
  EXPECT_EQ(dark.working().bitsChangedCount, dark_marks);
  EXPECT_EQ(uv.working().bitsChangedCount, uv_marks);

  // Moving on: the old hole is whole again, only the new one is cut.
  for (auto* pointer : {dark.pointer.get(), uv.pointer.get()}) pointer->move_to(6, 6);
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  EXPECT_GT(dark.working().bitsChangedCount, dark_marks);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The 2 x 2 ray at (6, 6) covers 6 - 1 = 5 up to 6 + 1 = 7, that is pixels 5 and 6. The
      // first hole, at pixels 0 and 1, must match the source again.
      const bool in = x >= 5 && x < 7 && y >= 5 && y < 7;
      ASSERT_EQ(pixel(dark.working(), x, y), in ? 0x00123456u : kOverlay) << x << "," << y;
      ASSERT_EQ(pixel(uv.working(), x, y), in ? kOverlay : 0u) << x << "," << y;
    }
}

TEST(LightRenderables, OffThenOnWithoutMovingLightsAgainAtOnce) {
  Lit<ov::DarknessSceneObjectRenderable> dark(filled(2, 2, 0xFF000000u));
  Lit<ov::UltraVioletSceneObjectRenderable> uv(filled(2, 2, 0xFF000000u));
  for (auto* pointer : {dark.pointer.get(), uv.pointer.get()}) pointer->move_to(4, 4);
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  const std::vector<uint32_t> dark_cut = pixels(dark.working());
  const std::vector<uint32_t> uv_cut = pixels(uv.working());

  // Switching off acts at once, without an update. It also sets the last cursor back to (-1, -1);
  // if (4, 4) were kept, the resting pointer would count as unmoved and the light would stay out
  // after switching on again.
  dark.renderable->set_lantern_on(false);
  uv.renderable->set_lantern_on(false);
  EXPECT_EQ(pixels(dark.working()), pixels(*dark.source));  // whole again
  EXPECT_EQ(dark.renderable->last_cursor(), (halvo::math::Point2<int>{-1, -1}));
  EXPECT_FALSE(uv.renderable->draw_enabled());
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  EXPECT_EQ(pixels(dark.working()), pixels(*dark.source));  // off: no cut

  dark.renderable->set_lantern_on(true);
  uv.renderable->set_lantern_on(true);
  // Drawing is allowed again as soon as the lantern is on, before an update has renewed the cut.
  EXPECT_TRUE(uv.renderable->draw_enabled());
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  EXPECT_EQ(pixels(dark.working()), dark_cut);
  EXPECT_EQ(pixels(uv.working()), uv_cut);
  EXPECT_TRUE(uv.renderable->draw_enabled());
}

TEST(LightRenderables, HiddenUltraVioletDoesNoWorkWhileHiddenDarknessStillCuts) {
  Lit<ov::DarknessSceneObjectRenderable> dark(filled(2, 2, 0xFF000000u));
  Lit<ov::UltraVioletSceneObjectRenderable> uv(filled(2, 2, 0xFF000000u));
  // Hidden before the first update, so no working image can be left over from an earlier cut.
  dark.renderable->set_visible(false);
  uv.renderable->set_visible(false);
  for (auto* pointer : {dark.pointer.get(), uv.pointer.get()}) pointer->move_to(4, 4);
  dark.renderable->update(0.01f);
  uv.renderable->update(0.01f);
  EXPECT_FALSE(uv.renderable->working_image());
  EXPECT_FALSE(uv.renderable->draw_enabled());
  // The pointer's place is not recorded while hidden. That is why the later update treats the
  // resting pointer as new and cuts.
  EXPECT_EQ(uv.renderable->last_cursor(), (halvo::math::Point2<int>{-1, -1}));
  ASSERT_TRUE(dark.renderable->working_image());
  // The 2 x 2 ray at (4, 4) covers pixels 3 and 4, so (3, 3) lies in the hole.
  EXPECT_EQ(pixel(dark.working(), 3, 3), 0x00123456u);

  // Shown again, the ultraviolet picture lights up at the resting pointer.
  uv.renderable->set_visible(true);
  uv.renderable->update(0.01f);
  ASSERT_TRUE(uv.renderable->working_image());
  EXPECT_EQ(pixel(uv.working(), 3, 3), kOverlay);
}

// A plain image cannot give its pixels: it is no ray.
class PlainImage : public Kovra::Image {};

TEST(LightRenderables, UnusableSourceOrRayGivesNoLight) {
  // The ray is held by its base type so that a picture without readable pixels can be given too.
  struct Case {
    const char* name;
    std::shared_ptr<Kovra::Image> ray;
    bool resize_source;  // the source changes size after the first cut
    bool no_source;
  };
  const Case cases[] = {
      {"ray not a memory image", std::make_shared<PlainImage>(), false, false},
      {"no ray", nullptr, false, false},
      {"empty ray", std::make_shared<Kovra::MemoryImage>(), false, false},
      {"source resized", filled(4, 4, 0xFF000000u), true, false},
      {"no source", filled(4, 4, 0xFF000000u), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = filled(8, 8, kOverlay);
    auto pointer = std::make_shared<Pointer>();
    auto dark =
        std::make_shared<ov::DarknessSceneObjectRenderable>(c.no_source ? nullptr : source, 0);
    auto uv =
        std::make_shared<ov::UltraVioletSceneObjectRenderable>(c.no_source ? nullptr : source, 0);
    // Both kinds are wired through their common base and follow the same pointer.
    for (ov::LightRenderable* r : {static_cast<ov::LightRenderable*>(dark.get()),
                                   static_cast<ov::LightRenderable*>(uv.get())}) {
      r->set_input_handler(pointer);
      r->set_ray_image(c.ray);
      r->set_lantern_on(true);
    }
    pointer->move_to(4, 4);
    dark->update(0.01f);
    uv->update(0.01f);
    if (c.resize_source) {
      // A first cut, then a source of another size: the next move lights
      // nothing and reads nothing past the smaller pixels.
      source->Create(2, 2);
      pointer->move_to(5, 5);
      dark->update(0.01f);
      uv->update(0.01f);
      // Switching off restores the darkness from its source, which now has 4 pixels against the 64
      // of the working image. The working image must still be there afterwards.
      dark->set_lantern_on(false);
      ASSERT_TRUE(dark->working_image());
      continue;
    }
    // Without a source there is nothing to copy, so no working image may appear.
    if (c.no_source) {
      EXPECT_FALSE(dark->working_image());
      EXPECT_FALSE(uv->working_image());
      continue;
    }
    // The test leaves open whether a working image is made without a usable ray. If there is one,
    // darkness must equal its source and ultraviolet must be 64 empty pixels.
    if (dark->working_image()) {
      EXPECT_EQ(pixels(*dark->working_image()), pixels(*source));
    }
    if (uv->working_image()) {
      EXPECT_EQ(pixels(*uv->working_image()), std::vector<uint32_t>(64, 0u));
    }
    EXPECT_TRUE(dark->cut_rect().empty());
    EXPECT_FALSE(uv->draw_enabled());
  }
}

TEST(LightRenderables, NoInputHandlerCutsNothing) {
  auto dark = std::make_shared<ov::DarknessSceneObjectRenderable>(filled(8, 8, kOverlay), 0);
  // Ray, lantern and source are all in place, so the missing input handler is the one reason that
  // nothing is cut.
  dark->set_ray_image(filled(4, 4, 0xFF000000u));
  dark->set_lantern_on(true);
  dark->update(0.01f);
  EXPECT_FALSE(dark->working_image());
  EXPECT_TRUE(dark->cut_rect().empty());
}

}  // namespace
