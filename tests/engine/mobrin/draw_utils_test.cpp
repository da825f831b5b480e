// The drawing helpers: what each hands the destination image (position to
// the nearest pixel with the translation, the cut source rectangle, the
// alpha colour, the draw mode, the stretched, rotated and triangle forms),
// real pixels where the rasteriser's behaviour matters (an identity matrix
// against the plain blit, transparent quads), fitting, the alpha colour,
// the random range and the path parts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/MersenneTwister.h"
#include "framework/base/Rect.h"
#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/a3d/Matrix.h"
#include "platform/surface.h"

namespace {

using halvo::mobrin::PointF;
using Kovra::Color;
using Kovra::Rect;
using Kovra::TexturedVertex;

// NaN makes every ordered comparison false, so a limit written as "refuse when less than or equal
// to zero" lets it through. The tables below feed it to the helpers to hold them to checks that
// also refuse it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One record shape serves all four overrides of the destination. A field that an override doesn't
// receive keeps its default, so a test should read only the fields that belong to the op it has
// checked. The image pointer isn't owned and is meant to be compared by address.
struct Call {
  std::string op;
  Kovra::Image* source = nullptr;
  int x = 0, y = 0;  // Blit's destination
  Rect dest;         // BlitStretched's destination
  Rect src;
  Rect clip;
  Color color;
  // No test passes -1 as a draw mode, so a record whose mode was never filled in cannot match an
  // expected one.
  int mode = -1;
  float fx = 0, fy = 0;  // BlitRotated's position
  double angle = 0;
  float cx = 0, cy = 0;
  // Written only by BlitStretched, from its fast-stretch argument. It starts out true so that the
  // test expecting false proves the value was really handed over.
  bool flag = true;
  std::vector<TexturedVertex> vertices;
  float offsetX = 0, offsetY = 0;
};

// A destination that records what it is handed.
class RecordingImage : public Kovra::Image {
 public:
  // The size goes straight into the inherited fields. It matters even though nothing is painted:
  // the clipped blit cuts its source to the destination's bounds as well as to the clip.
  RecordingImage(int w, int h) {
    width = w;
    height = h;
  }
  // This form has no clip argument. Whatever clipping applies must already be worked into the
  // position and the source rectangle, which is why the tests of the plain blit check those two
  // together.
  void Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
            int drawMode) override {
    Call c;
    c.op = "Blit";
    c.source = source;
    c.x = x, c.y = y;
    c.src = srcRect;
    c.color = color;
    c.mode = drawMode;
    calls.push_back(c);
  }
  // Here the clip travels along as an argument, so the destination rectangle is expected at its
  // full size, with no cutting done beforehand.
  void BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                     const Color& color, int drawMode, bool fastStretch) override {
    Call c;
    c.op = "BlitStretched";
    c.source = source;
    c.dest = destRect;
    c.src = srcRect;
    c.clip = clipRect;
    c.color = color;
    c.mode = drawMode;
    c.flag = fastStretch;
    calls.push_back(c);
  }
  void BlitRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, int drawMode, double angle, float centerX,
                   float centerY) override {
    Call c;
    c.op = "BlitRotated";
    c.source = source;
    c.fx = x, c.fy = y;
    c.src = srcRect;
    c.clip = clipRect;
    c.color = color;
    c.mode = drawMode;
    c.angle = angle;
    c.cx = centerX, c.cy = centerY;
    calls.push_back(c);
  }
  void DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles, int numTriangles,
                             const Rect& clipRect, const Color& color, int drawMode, float offsetX,
                             float offsetY, bool) override {
    Call c;
    c.op = "DrawTexturedTriangles";
    c.source = texture;
    // The vertices are copied because the array belongs to the caller and may be gone once the
    // call returns. Each triangle takes three, so the two triangles of a quad give six entries.
    c.vertices.assign(triangles, triangles + 3 * numTriangles);
    c.clip = clipRect;
    c.color = color;
    c.mode = drawMode;
    c.offsetX = offsetX, c.offsetY = offsetY;
    calls.push_back(c);
  }

  std::vector<Call> calls;
};

// A source that has a size and is given no pixels. That is enough wherever the destination is a
// RecordingImage, which keeps the pointer and never reads the image.
class SizedImage : public Kovra::Image {
 public:
  SizedImage(int w, int h) {
    width = w;
    height = h;
  }
};

// A memory image without an application, from words row by row.
class Picture : public Kovra::MemoryImage {
 public:
  // The vector must hold at least w * h words, since only its raw pointer is passed on and the
  // length is lost.
  Picture(int w, int h, const std::vector<uint32_t>& words) : MemoryImage(nullptr) {
    SetBits(words.data(), w, h, true);
  }
  Picture(int w, int h, uint32_t fill) : MemoryImage(nullptr) {
    // Widening before the multiplication keeps the product out of int arithmetic, where a large
    // picture could overflow.
    std::vector<uint32_t> words(static_cast<size_t>(w) * h, fill);
    SetBits(words.data(), w, h, true);
  }
  // Returns a copy, so a snapshot taken before a draw stays as it was and can be compared with the
  // pixels afterwards.
  std::vector<uint32_t> Words() {
    const uint32_t* bits = GetBits();
    return std::vector<uint32_t>(bits, bits + static_cast<size_t>(width) * height);
  }
};

// ---- the clipped blit ------------------------------------------------------------

TEST(DrawImageAlpha, AlphaDecidesWhetherAndHowOpaque) {
  // Whether to draw depends on the float, not on the rounded byte. An alpha of 0.001 gives 0.255 +
  // 0.5 = 0.755, which truncates to 0, yet the blit is still made with colour alpha 0; an alpha of
  // exactly 0 makes no call.
  struct Case {
    float alpha;
    bool draws;
    int colorAlpha;
  } cases[] = {
      {1.5f, true, 255},                     // above 1 counts as 1
      {1.0f, true, 255}, {0.5f, true, 128},  // 127.5 + 0.5 truncated
      {0.001f, true, 0}, {0.0f, false, 0},  {-1.0f, false, 0}, {kNaN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    RecordingImage dest(50, 50);
    Kovra::Graphics g(&dest);
    SizedImage image(4, 4);
    halvo::mobrin::draw_image_alpha(&image, &g, 5, 6, c.alpha, 2);
    if (!c.draws) {
      EXPECT_TRUE(dest.calls.empty());
      continue;
    }
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].op, "Blit");
    EXPECT_EQ(dest.calls[0].color, Color(255, 255, 255, c.colorAlpha));
    EXPECT_EQ(dest.calls[0].mode, 2);
  }
}

TEST(DrawImageAlpha, CutsTheSourceToWhatLandsInsideInsteadOfMovingIt) {
  // A 10 x 8 image on a 40 x 30 destination.
  struct Case {
    // Worked example for the left clip: the image covers columns 15 to 24 and the clip starts at
    // 20, so five columns go. The blit starts at 20 and reads five columns from source column 5.
    // Moving only the position would show the wrong part of the image.
    const char* what;
    float x, y;
    float transX, transY;
    // Some rows use a clip far larger than the 40 x 30 destination, to show that the destination's
    // own edges cut too. At x = 35 only five of the ten columns fit, although the clip would allow
    // them all.
    Rect clip;  // in destination pixels
    bool draws;
    int destX, destY;
    Rect src;
  } cases[] = {
      {"all inside", 5, 6, 0, 0, Rect(0, 0, 40, 30), true, 5, 6, Rect(0, 0, 10, 8)},
      {"translation added", 5, 6, 3, 4, Rect(0, 0, 40, 30), true, 8, 10, Rect(0, 0, 10, 8)},
      {"half outside the clip on the left", 15, 6, 0, 0, Rect(20, 0, 20, 30), true, 20, 6,
       Rect(5, 0, 5, 8)},
      {"half outside the clip at the bottom", 0, 0, 0, 0, Rect(0, 0, 40, 4), true, 0, 0,
       Rect(0, 0, 10, 4)},
      {"off the destination's top-left", -4, -3, 0, 0, Rect(-100, -100, 300, 300), true, 0, 0,
       Rect(4, 3, 6, 5)},
      {"past the destination's right edge", 35, 0, 0, 0, Rect(-100, -100, 300, 300), true, 35, 0,
       Rect(0, 0, 5, 8)},
      // floor(x + 0.5): -2.8 lands on -3, so column 3 is the first shown; a
      // truncation would put it on -2.
      {"negative fraction to the nearest pixel", -2.8f, 0, 0, 0, Rect(0, 0, 40, 30), true, 0, 0,
       Rect(3, 0, 7, 8)},
      {"fraction from the translation", 1, 1, 0.5f, -1.5f, Rect(0, 0, 40, 30), true, 2, 0,
       Rect(0, 0, 10, 8)},
      {"wholly outside the clip", 0, 0, 0, 0, Rect(20, 20, 10, 10), false, 0, 0, Rect()},
      {"touching the clip only", 10, 0, 0, 0, Rect(20, 0, 10, 10), false, 0, 0, Rect()},
      {"empty clip", 0, 0, 0, 0, Rect(0, 0, 0, 0), false, 0, 0, Rect()},
      {"position beyond the int range", 3e9f, 0, 0, 0, Rect(0, 0, 40, 30), false, 0, 0, Rect()},
      {"undefined position", kNaN, 0, 0, 0, Rect(0, 0, 40, 30), false, 0, 0, Rect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingImage dest(40, 30);
    Kovra::Graphics g(&dest);
    // The translation is added before rounding, not rounded by itself. With x = 1 and 0.5 the sum
    // 1.5 becomes floor(2.0) = 2; with y = 1 and -1.5 the sum -0.5 becomes floor(0.0) = 0.
    g.transX = c.transX;
    g.transY = c.transY;
    g.clipRect = c.clip;
    SizedImage image(10, 8);
    // The rows with 3e9 and NaN must be refused before the position is converted to int, because
    // converting a float that int cannot hold is undefined behaviour in C++.
    halvo::mobrin::draw_image_alpha(&image, &g, c.x, c.y, 1.0f, 0);
    if (!c.draws) {
      EXPECT_TRUE(dest.calls.empty());
      continue;
    }
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].source, &image);
    EXPECT_EQ(dest.calls[0].x, c.destX);
    EXPECT_EQ(dest.calls[0].y, c.destY);
    EXPECT_EQ(dest.calls[0].src, c.src);
  }
}

TEST(DrawImage, IsAnOpaqueNormalBlit) {
  RecordingImage dest(20, 20);
  Kovra::Graphics g(&dest);
  // Added to the position (1, 1) this gives the expected (3, 4). The image then lies wholly inside
  // the destination, so the source rectangle stays uncut.
  g.Translate(2, 3);
  SizedImage image(4, 5);
  halvo::mobrin::draw_image(&image, &g, 1, 1);
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "Blit");
  EXPECT_EQ(dest.calls[0].x, 3);
  EXPECT_EQ(dest.calls[0].y, 4);
  EXPECT_EQ(dest.calls[0].src, Rect(0, 0, 4, 5));
  EXPECT_EQ(dest.calls[0].color, Color(255, 255, 255, 255));
  EXPECT_EQ(dest.calls[0].mode, 0);
}

TEST(DrawHelpers, NullImageOrContextDrawsNothing) {
  RecordingImage dest(20, 20);
  Kovra::Graphics g(&dest);
  SizedImage image(4, 4);
  const PointF p(1, 1);
  const halvo::mobrin::Matrix4 identity;
  // The sizes, scale and alphas are ones that other tests here show being drawn, so they give the
  // helpers no reason of their own to refuse. Note that draw_image_transformed takes the context
  // first, unlike the others.
  const auto drawAll = [&](Kovra::Image* im, Kovra::Graphics* gp) {
    halvo::mobrin::draw_image(im, gp, 0, 0);
    halvo::mobrin::draw_image_alpha(im, gp, 0, 0, 1, 0);
    halvo::mobrin::draw_image_stretched(im, gp, 0, 0, 5, 5);
    halvo::mobrin::draw_image_scaled(im, gp, 0, 0, 1, 2, 0);
    halvo::mobrin::draw_image_rotated(im, gp, 0, 0, 1, 0.5, 0);
    halvo::mobrin::draw_image_quad(im, gp, p, p, p, p, Color::White, 0);
    halvo::mobrin::draw_image_quad_alpha(im, gp, p, p, p, p, 1, 0);
    halvo::mobrin::draw_image_transformed(gp, im, Rect(0, 0, 4, 4), identity);
  };
  // Just one pointer is null in each pass, so each check is exercised alone. In the second pass no
  // helper can reach the destination at all; what counts there is that each returns without using
  // the null context.
  drawAll(nullptr, &g);
  drawAll(&image, nullptr);
  EXPECT_TRUE(dest.calls.empty());
}

// ---- stretched and scaled ----------------------------------------------------------

TEST(DrawImageStretched, ZeroOrNegativeSizesDrawNothing) {
  // A negative size is refused and not taken as a request to mirror the image. One bad side is
  // enough, whatever the other is.
  struct Case {
    int w, h;
    bool draws;
  } cases[] = {{6, 7, true}, {0, 7, false}, {6, 0, false}, {-6, 7, false}, {6, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    RecordingImage dest(30, 30);
    Kovra::Graphics g(&dest);
    g.Translate(1, 2);
    SizedImage image(3, 3);
    halvo::mobrin::draw_image_stretched(&image, &g, 4, 5, c.w, c.h);
    if (!c.draws) {
      EXPECT_TRUE(dest.calls.empty());
      continue;
    }
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].op, "BlitStretched");
    // The translation (1, 2) moves the position (4, 5) to (5, 7), while the width and height are
    // passed on untouched.
    EXPECT_EQ(dest.calls[0].dest, Rect(5, 7, 6, 7));
    EXPECT_EQ(dest.calls[0].src, Rect(0, 0, 3, 3));
  }
}

TEST(DrawImageScaled, ScaleOneIsThePlainBlitInTheSameDrawMode) {
  // The scaled size is each side times the scale, plus 0.5, truncated. For the 10 x 5 image a
  // scale of 0.25 gives 2.5 + 0.5 = 3 by 1.25 + 0.5 = 1. The position (5, 5) with the translation
  // (2, 4) gives (7, 9) on both paths.
  struct Case {
    float scale;
    float alpha;
    const char* op;  // null: nothing drawn
    Rect dest;
  } cases[] = {
      {1.0f, 1.0f, "Blit", Rect()},
      // Apart from the size it draws as scale 1 would: same mode, same alpha.
      {1.0001f, 1.0f, "BlitStretched", Rect(7, 9, 10, 5)},
      {2.0f, 1.5f, "BlitStretched", Rect(7, 9, 20, 10)},
      {0.25f, 1.0f, "BlitStretched", Rect(7, 9, 3, 1)},  // 2.5 and 1.25 to the nearest
      {0.05f, 1.0f, nullptr, Rect()},                    // rounds to 1 x 0: nothing
      {0.0f, 1.0f, nullptr, Rect()},
      {-2.0f, 1.0f, nullptr, Rect()},
      {kNaN, 1.0f, nullptr, Rect()},
      {2.0f, 0.0f, nullptr, Rect()},
      {2.0f, kNaN, nullptr, Rect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " alpha " << c.alpha);
    RecordingImage dest(60, 60);
    Kovra::Graphics g(&dest);
    g.Translate(2, 4);
    // Wide enough to hold the image at scale 1, so the plain blit's source isn't cut, yet
    // different from the destination's bounds, so the stretched path shows that it hands over the
    // context's clip.
    g.clipRect = Rect(1, 1, 50, 50);
    SizedImage image(10, 5);
    halvo::mobrin::draw_image_scaled(&image, &g, 5, 5, c.alpha, c.scale, 1);
    if (c.op == nullptr) {
      EXPECT_TRUE(dest.calls.empty());
      continue;
    }
    ASSERT_EQ(dest.calls.size(), 1u);
    const Call& call = dest.calls[0];
    EXPECT_EQ(call.op, c.op);
    EXPECT_EQ(call.mode, 1);
    EXPECT_EQ(call.color, Color(255, 255, 255, 255));
    // The two paths record different fields: the plain blit a position, the stretched one a
    // destination rectangle and a clip. Only scale 1 itself takes the plain path; 1.0001 rounds to
    // the same 10 x 5 and is still stretched.
    if (call.op == "Blit") {
      EXPECT_EQ(call.x, 7);
      EXPECT_EQ(call.y, 9);
      EXPECT_EQ(call.src, Rect(0, 0, 10, 5));
    } else {
      EXPECT_EQ(call.dest, c.dest);
      EXPECT_EQ(call.src, Rect(0, 0, 10, 5));
      EXPECT_EQ(call.clip, Rect(1, 1, 50, 50));
      EXPECT_FALSE(call.flag);
    }
  }
}

// ---- rotated ------------------------------------------------------------------------

TEST(DrawImageRotated, HandsTheNegatedAngleAndTheCentre) {
  RecordingImage dest(60, 60);
  Kovra::Graphics g(&dest);
  // The fraction is chosen so that the order of the steps shows: 10.3 + 1.25 = 11.55 rounds to 12,
  // while rounding each part first would give 10 + 1 = 11.
  g.transX = 1.25f;
  g.transY = -3.0f;
  g.clipRect = Rect(2, 2, 40, 40);
  SizedImage image(5, 4);
  halvo::mobrin::draw_image_rotated(&image, &g, 10.3f, 20.6f, 0.5f, 0.75, 1);
  ASSERT_EQ(dest.calls.size(), 1u);
  const Call& c = dest.calls[0];
  EXPECT_EQ(c.op, "BlitRotated");
  EXPECT_EQ(c.fx, 12.0f);  // 11.55 to the nearest pixel
  EXPECT_EQ(c.fy, 18.0f);  // 17.6
  EXPECT_EQ(c.src, Rect(0, 0, 5, 4));
  EXPECT_EQ(c.clip, Rect(2, 2, 40, 40));
  EXPECT_EQ(c.color, Color(255, 255, 255, 128));
  EXPECT_EQ(c.mode, 1);
  // The helper turns the sign of the angle round before passing it on, so a caller's 0.75 arrives
  // as -0.75.
  EXPECT_EQ(c.angle, -0.75);
  // Half the width must be taken in floating point. Integer division of 5 by 2 would put the
  // centre at 2 and make odd-sized images turn about a point half a pixel off.
  EXPECT_EQ(c.cx, 2.5f);
  EXPECT_EQ(c.cy, 2.0f);
}

TEST(DrawImageRotated, RefusesWhatCannotBeDrawn) {
  // Each row has one value that forbids drawing and leaves the rest drawable, so a missing check
  // cannot hide behind another one.
  struct Case {
    const char* what;
    float alpha;
    double angle;
    int w, h;
  } cases[] = {
      {"alpha 0", 0.0f, 1.0, 4, 4},
      {"undefined angle", 1.0f, std::nan(""), 4, 4},
      {"infinite angle", 1.0f, HUGE_VAL, 4, 4},
      {"empty image", 1.0f, 1.0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingImage dest(20, 20);
    Kovra::Graphics g(&dest);
    SizedImage image(c.w, c.h);
    halvo::mobrin::draw_image_rotated(&image, &g, 1, 1, c.alpha, c.angle, 0);
    EXPECT_TRUE(dest.calls.empty());
  }
}

// ---- quads ------------------------------------------------------------------------

void ExpectVertex(const TexturedVertex& v, float x, float y, float u, float tv, uint32_t color) {
  // Positions are compared exactly, because the values used here are whole numbers and halves,
  // which a float holds without error. Texture coordinates are fractions such as 0.2 that it can't
  // hold exactly, so they get the few units of rounding that EXPECT_FLOAT_EQ allows.
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.u, u);
  EXPECT_FLOAT_EQ(v.v, tv);
  EXPECT_EQ(v.color, color);
}

TEST(DrawImageQuad, TwoTrianglesOverTheCornersInTheGivenDrawMode) {
  RecordingImage dest(60, 60);
  Kovra::Graphics g(&dest);
  g.Translate(3, 4);
  // Different from the mode 1 passed to the helper, so the test can tell the requested mode from
  // the context's own and see whether the latter comes back after the draw.
  g.SetDrawMode(2);
  SizedImage image(8, 8);
  const PointF tl(1, 2), tr(11.5f, 3), br(12, 13), bl(0.5f, 14);
  halvo::mobrin::draw_image_quad(&image, &g, tl, tr, br, bl, Color(10, 20, 30, 40), 1);
  ASSERT_EQ(dest.calls.size(), 1u);
  const Call& c = dest.calls[0];
  EXPECT_EQ(c.op, "DrawTexturedTriangles");
  EXPECT_EQ(c.source, &image);
  EXPECT_EQ(c.mode, 1);
  EXPECT_EQ(g.GetDrawMode(), 2) << "the context's draw mode is put back";
  // The corners go in unchanged; the context adds its translation.
  EXPECT_EQ(c.offsetX, 3.0f);
  EXPECT_EQ(c.offsetY, 4.0f);
  ASSERT_EQ(c.vertices.size(), 6u);
  // The packed word is alpha, red, green, blue from the top byte down: 40 is 0x28, 10 is 0x0A, 20
  // is 0x14 and 30 is 0x1E.
  const uint32_t packed = 0x280A141E;
  // The first triangle is top-left, top-right, bottom-right and the second top-left, bottom-left,
  // bottom-right, so both share the diagonal from top-left to bottom-right. The position stays (1,
  // 2) and not (4, 6), since adding the translation here as well as in the offset would move the
  // quad twice.
  ExpectVertex(c.vertices[0], 1, 2, 0, 0, packed);
  ExpectVertex(c.vertices[1], 11.5f, 3, 1, 0, packed);
  ExpectVertex(c.vertices[2], 12, 13, 1, 1, packed);
  ExpectVertex(c.vertices[3], 1, 2, 0, 0, packed);
  ExpectVertex(c.vertices[4], 0.5f, 14, 0, 1, packed);
  ExpectVertex(c.vertices[5], 12, 13, 1, 1, packed);
}

TEST(DrawImageQuad, ChannelsAreClampedBeforePacking) {
  struct Case {
    const char* what;
    Color color;  // for draw_image_quad
    float alpha;  // for draw_image_quad_alpha when color is unused
    bool useAlpha;
    // Zero can stand for "nothing drawn" because every drawn colour in the table has a non-zero
    // alpha byte. In the row with red 300 and green -5 the channels are held to 255 and 0, which
    // with blue 128 and alpha 255 packs to 0xFFFF0080.
    uint32_t packed;  // 0: nothing drawn
  } cases[] = {
      {"in range", Color(1, 2, 3, 4), 0, false, 0x04010203},
      // Unclamped, 300 would spill a bit into alpha and -5 would fill
      // every higher byte.
      {"red above, green below", Color(300, -5, 128, 255), 0, false, 0xFFFF0080},
      {"alpha above", Color(255, 255, 255, 256), 0, false, 0xFFFFFFFF},
      {"transparent", Color(255, 255, 255, 0), 0, false, 0},
      {"transparent black", Color(0, 0, 0, 0), 0, false, 0},
      {"negative alpha", Color(255, 255, 255, -3), 0, false, 0},
      {"alpha 0.5", Color(), 0.5f, true, 0x80FFFFFF},
      {"alpha 1.5 is not held by the caller", Color(), 1.5f, true, 0xFFFFFFFF},
      {"alpha 1e30", Color(), 1e30f, true, 0xFFFFFFFF},
      {"alpha 0", Color(), 0.0f, true, 0},
      {"alpha NaN", Color(), kNaN, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingImage dest(20, 20);
    Kovra::Graphics g(&dest);
    SizedImage image(4, 4);
    const PointF a(0, 0), b(4, 0), d(4, 4), e(0, 4);
    // The alpha form has to limit its value before converting it: 1e30 times 255 is far outside
    // int, and the result of such a conversion is undefined. An alpha of 0.5 gives 127.5 + 0.5 =
    // 128, the 0x80 in the expected word.
    if (c.useAlpha) {
      halvo::mobrin::draw_image_quad_alpha(&image, &g, a, b, d, e, c.alpha, 0);
    } else {
      halvo::mobrin::draw_image_quad(&image, &g, a, b, d, e, c.color, 0);
    }
    if (c.packed == 0) {
      EXPECT_TRUE(dest.calls.empty());
      continue;
    }
    ASSERT_EQ(dest.calls.size(), 1u);
    for (const TexturedVertex& v : dest.calls[0].vertices) EXPECT_EQ(v.color, c.packed);
  }
}

TEST(DrawImageQuad, TransparentColourLeavesRealPixelsAlone) {
  // A packed vertex colour of 0 tells the rasteriser "no colour": without the
  // check the image would be drawn opaque.
  Picture dest(8, 8, 0xFF000000u);
  Picture image(4, 4, 0xFFFF0000u);
  Kovra::Graphics g(&dest);
  // One snapshot serves both transparent draws. They run one after the other before the
  // comparison, so either of them touching a pixel fails it.
  const std::vector<uint32_t> before = dest.Words();
  const PointF a(0, 0), b(8, 0), d(8, 8), e(0, 8);
  halvo::mobrin::draw_image_quad(&image, &g, a, b, d, e, Color(0, 0, 0, 0), 0);
  halvo::mobrin::draw_image_quad_alpha(&image, &g, a, b, d, e, 0.0f, 0);
  EXPECT_EQ(dest.Words(), before);
  // The same quad opaque does reach the pixels.
  halvo::mobrin::draw_image_quad_alpha(&image, &g, a, b, d, e, 1.0f, 0);
  // This is the control for the check above. Without it, unchanged pixels would prove nothing, as
  // a quad that missed the destination would leave them alone too.
  EXPECT_NE(dest.Words(), before);
}

// ---- the transformed draw -------------------------------------------------------------

TEST(DrawImageTransformed, VerticesGoThroughTheMatrixLessHalfAPixel) {
  RecordingImage dest(100, 100);
  Kovra::Graphics g(&dest);
  Picture image(20, 10, 0xFFFFFFFFu);
  // Scale x by 2 and y by 3, then move by (10, 20): rows are multiplied from
  // the left, so the translation sits in the last row.
  halvo::mobrin::Matrix4 m;
  m.set(0, 0, 2);
  m.set(1, 1, 3);
  m.set(3, 0, 10);
  m.set(3, 1, 20);
  // The source rectangle starts at (5, 2), but only the texture coordinates use that. The corners
  // given to the matrix run from (0, 0) to the rectangle's size (10, 4), so where the image lands
  // depends on the matrix alone.
  halvo::mobrin::draw_image_transformed(&g, &image, Rect(5, 2, 10, 4), m);
  ASSERT_EQ(dest.calls.size(), 1u);
  const Call& c = dest.calls[0];
  ASSERT_EQ(c.vertices.size(), 6u);
  // Source edges divided by the 20 x 10 image: 5 / 20 and 15 / 20 across, 2 / 10 and 6 / 10 down.
  const float uL = 0.25f, uR = 0.75f, vT = 0.2f, vB = 0.6f;
  // The near corner is 0 * 2 + 10 - 0.5 = 9.5 by 0 * 3 + 20 - 0.5 = 19.5, the far one 10 * 2 + 10
  // - 0.5 = 29.5 by 4 * 3 + 20 - 0.5 = 31.5. These triangles share the diagonal from top-right to
  // bottom-left, the other one from draw_image_quad. Their vertex colour of 0 means that no colour
  // is applied.
  ExpectVertex(c.vertices[0], 9.5f, 19.5f, uL, vT, 0);
  ExpectVertex(c.vertices[1], 29.5f, 19.5f, uR, vT, 0);
  ExpectVertex(c.vertices[2], 9.5f, 31.5f, uL, vB, 0);
  ExpectVertex(c.vertices[3], 29.5f, 31.5f, uR, vB, 0);
  ExpectVertex(c.vertices[4], 9.5f, 31.5f, uL, vB, 0);
  ExpectVertex(c.vertices[5], 29.5f, 19.5f, uR, vT, 0);

  // The fourth component is not divided out.
  RecordingImage dest2(100, 100);
  Kovra::Graphics g2(&dest2);
  halvo::mobrin::Matrix4 w;
  // This gives every corner a fourth component of 4. The far corner (20, 10) still lands on (19.5,
  // 9.5); a perspective divide would bring it to (4.5, 2).
  w.set(3, 3, 4);
  halvo::mobrin::draw_image_transformed(&g2, &image, Rect(0, 0, 20, 10), w);
  ASSERT_EQ(dest2.calls.size(), 1u);
  EXPECT_EQ(dest2.calls[0].vertices[3].x, 19.5f);
  EXPECT_EQ(dest2.calls[0].vertices[3].y, 9.5f);
}

TEST(DrawImageTransformed, RefusesEmptySourcesAndUndefinedCorners) {
  struct Case {
    const char* what;
    Rect src;
    // An element of 1 leaves the matrix an identity, so in the first three rows only the source
    // rectangle is at fault. With infinity there, the left corners become 0 * infinity, which is
    // NaN, and the right ones infinite, so a check for NaN alone at one corner isn't enough.
    float element;  // put at (0, 0)
  } cases[] = {
      {"zero width", Rect(0, 0, 0, 4), 1},
      {"zero height", Rect(0, 0, 4, 0), 1},
      {"negative width", Rect(0, 0, -4, 4), 1},
      {"undefined matrix", Rect(0, 0, 4, 4), kNaN},
      {"infinite matrix", Rect(0, 0, 4, 4), std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingImage dest(20, 20);
    Kovra::Graphics g(&dest);
    Picture image(4, 4, 0xFFFFFFFFu);
    halvo::mobrin::Matrix4 m;
    m.set(0, 0, c.element);
    halvo::mobrin::draw_image_transformed(&g, &image, c.src, m);
    EXPECT_TRUE(dest.calls.empty());
  }
  RecordingImage dest(20, 20);
  Kovra::Graphics g(&dest);
  // The source rectangle is valid this time and the image itself has no area. Texture coordinates
  // are divided by the image's size, so a zero size has to be refused before that division.
  SizedImage empty(0, 0);
  halvo::mobrin::draw_image_transformed(&g, &empty, Rect(0, 0, 1, 1), halvo::mobrin::Matrix4());
  EXPECT_TRUE(dest.calls.empty());
}

int ProfiledTransformCalls() {
  int calls = 0;
  // Adds up the nodes directly under this thread's profile root; calls made on another thread or
  // nested under another label aren't counted. Labels are compared by their text because equal
  // literals need not share an address.
  for (const auto& [label, node] : halvo::profile_root_of_current_thread()) {
    if (std::strcmp(label, "DrawImageTransform3F") == 0) calls += node->call_count;
  }
  return calls;
}

TEST(DrawImageTransformed, IsProfiledUnderItsLabel) {
  RecordingImage dest(20, 20);
  Kovra::Graphics g(&dest);
  Picture image(4, 4, 0xFFFFFFFFu);
  // Other tests on the same thread may already have added to the count, so only the growth across
  // one call is checked, never the total.
  const int before = ProfiledTransformCalls();
  halvo::mobrin::draw_image_transformed(&g, &image, Rect(0, 0, 4, 4), halvo::mobrin::Matrix4());
  EXPECT_EQ(ProfiledTransformCalls(), before + 1);
}

// An identity matrix through the real rasteriser puts every pixel where the
// plain blit does, translated, clipped or not. Neighbouring pixels differ by
// far more than 1 in some channel, so a pixel out of place shows; the
// rasteriser's blend of see-through pixels may round 1 off the blitter's.
TEST(DrawImageTransformed, IdentityDrawsLikeDrawImage) {
  std::vector<uint32_t> words;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      // Alpha cycles through opaque, clear and half along each row and column, so any two
      // neighbours differ by at least 0x7F in that byte. Red reaches 6 * 30 = 180 and green 4 * 50
      // = 200, so both stay within a byte and cannot spill into the next channel.
      const uint32_t alpha = (x + y) % 3 == 0 ? 0xFF : ((x + y) % 3 == 1 ? 0x00 : 0x80);
      words.push_back(alpha << 24 | uint32_t(x * 30) << 16 | uint32_t(y * 50) << 8 | 0x40);
    }
  }
  struct Case {
    int tx, ty;
    Rect clip;
  } cases[] = {
      {0, 0, Rect(0, 0, 12, 10)},   {3, 2, Rect(0, 0, 12, 10)},
      {-2, -1, Rect(0, 0, 12, 10)},  // partly off the top-left
      {8, 7, Rect(0, 0, 12, 10)},    // partly off the bottom-right
      {3, 2, Rect(4, 3, 3, 2)},      // clipped inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tx << ", " << c.ty);
    Picture image(7, 5, words);
    // Both destinations start from the same opaque colour, so pixels outside the image or the clip
    // are compared as well: a stray write there would differ from the untouched background.
    Picture blitted(12, 10, 0xFF102030u);
    Picture transformed(12, 10, 0xFF102030u);
    Kovra::Graphics g1(&blitted);
    g1.Translate(c.tx, c.ty);
    g1.clipRect = c.clip;
    Kovra::Graphics g2(&transformed);
    g2.Translate(c.tx, c.ty);
    g2.clipRect = c.clip;
    halvo::mobrin::draw_image(&image, &g1, 0, 0);
    halvo::mobrin::draw_image_transformed(&g2, &image, Rect(0, 0, 7, 5), halvo::mobrin::Matrix4());
    const std::vector<uint32_t> got = transformed.Words(), want = blitted.Words();
    for (size_t i = 0; i < want.size(); ++i) {
      // Channels are compared one at a time because the allowed difference of 1 applies to each
      // byte. On whole words, a difference of 1 in red would already count as 65536.
      for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((got[i] >> shift) & 0xFF);
        const int b = static_cast<int>((want[i] >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - b), 1) << "pixel " << i % 12 << ", " << i / 12 << " bits " << shift;
      }
    }
  }
}

// ---- small functions ---------------------------------------------------------------------

TEST(FitCentered, ScalesToTheSmallerRatioAndCentres) {
  // For 100 x 50 into 200 x 200 the ratios are 2 and 4. The smaller gives 200 x 100, and the 100
  // rows left over are halved into the offset 50. The larger ratio would make the image 400 wide
  // and overflow the target. An image without area has no usable ratio, so -4 x 6 keeps its size
  // and is centred at (30 + 4) / 2 = 17 and (20 - 6) / 2 = 7.
  struct Case {
    int tw, th, w, h;
    int outW, outH, offX, offY;
  } cases[] = {
      {200, 200, 100, 50, 200, 100, 0, 50}, {200, 200, 50, 100, 100, 200, 50, 0},
      {100, 100, 10, 10, 100, 100, 0, 0},  // tie: either ratio
      {101, 50, 10, 10, 50, 50, 25, 0},    // odd remainder truncated
      {10, 10, 3, 2, 10, 7, 0, 1},         // 6.67 + 0.5 truncated
      {50, 50, 400, 100, 50, 13, 0, 18},   // shrinking: 12.5 + 0.5
      {0, 0, 10, 10, 0, 0, 0, 0},          // nothing to fit into
      {30, 20, 0, 10, 0, 10, 15, 5},       // no area: kept, only centred
      {30, 20, 0, 0, 0, 0, 15, 10},         {30, 20, -4, 6, -4, 6, 17, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.tw << "x" << c.th);
    halvo::math::Dimensions2<int> size(c.w, c.h);
    // No expected result is -99, so an offset left unwritten shows up even in the rows that expect
    // 0.
    halvo::math::Vector2<int> offset(-99, -99);
    // The size is both input and output: it goes in as the image's size and comes back as the
    // fitted one. A caller that still needs the original must keep a copy.
    halvo::mobrin::fit_centered({c.tw, c.th}, size, offset);
    EXPECT_EQ(size, halvo::math::Dimensions2<int>(c.outW, c.outH));
    EXPECT_EQ(offset, halvo::math::Vector2<int>(c.offX, c.offY));
  }
}

TEST(WhiteWithAlpha, HoldsTheAlphaWithinZeroAndOne) {
  // The byte is alpha * 255 + 0.5, truncated, so 0.002 gives 1.01 and becomes 1. Values outside 0
  // to 1 are held to the nearer end, and NaN counts as 0.
  struct Case {
    float alpha;
    int expected;
  } cases[] = {{2.0f, 255}, {1.0f, 255}, {0.5f, 128}, {0.002f, 1},
               {0.0f, 0},   {-1.0f, 0},  {kNaN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    EXPECT_EQ(halvo::mobrin::white_with_alpha(c.alpha), Color(255, 255, 255, c.expected));
  }
}

TEST(RandomBetween, EmptyOrReversedRangesGiveTheFirstEnd) {
  // A reversed range isn't swapped: {5, 2} gives 5, not something between 2 and 5. A NaN upper end
  // gives the first end as well, so the result stays defined. The first end comes back unchanged,
  // which is why an exact comparison works.
  const float cases[][2] = {{3, 3}, {5, 2}, {1, kNaN}, {-1, -2}};
  for (const auto& c : cases) {
    EXPECT_EQ(halvo::mobrin::random_between(c[0], c[1]), c[0]);
  }
}

TEST(RandomBetween, GivesOneOfOneHundredAndOneStepsWithBothEnds) {
  // A fixed seed makes the draws the same in every run, so the count of distinct steps below
  // cannot fail by chance. With 20000 draws over 101 values, each is expected about 198 times.
  Kovra::SeedSharedRand(12345);
  std::set<int> steps;
  for (int i = 0; i < 20000; ++i) {
    const float value = halvo::mobrin::random_between(10.0f, 20.0f);
    // The range is 10 wide, so one hundredth of it is 0.1, and multiplying by 10 turns the
    // distance from the start into a step number: 10.3 gives 3. The rounding of a float near 20
    // stays far below the 0.001 allowed.
    const double step = (static_cast<double>(value) - 10.0) * 10.0;  // hundredths of the range
    const int nearest = static_cast<int>(std::lround(step));
    ASSERT_NEAR(step, nearest, 1e-3) << value;
    ASSERT_GE(nearest, 0);
    ASSERT_LE(nearest, 100);
    steps.insert(nearest);
  }
  // Each step was held to 0 through 100 above, so 101 different ones can only mean that all of
  // them came up, both ends included.
  EXPECT_EQ(steps.size(), 101u);
  // The shared generator is the source, so a reseed repeats the draws.
  Kovra::SeedSharedRand(77);
  const float first = halvo::mobrin::random_between(0, 1);
  Kovra::SeedSharedRand(77);
  EXPECT_EQ(halvo::mobrin::random_between(0, 1), first);
}

TEST(PathParts, SplitAtTheLastSeparatorAndDot) {
  // The folder keeps its closing separator, so folder and name put together give the path back in
  // every row. Either slash counts, whichever comes last. The stem is cut from the name at its
  // last dot, so a name that only begins with a dot has an empty stem.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* stem;
  } cases[] = {
      {"data/effects/fire.png", "data/effects/", "fire.png", "fire"},
      {"data\\effects\\fire.png", "data\\effects\\", "fire.png", "fire"},
      {"a/b\\c.d", "a/b\\", "c.d", "c"},
      {"dir.v2/name", "dir.v2/", "name", "name"},  // a dot in a folder is no extension
      {"archive.tar.gz", "", "archive.tar.gz", "archive.tar"},
      {"plain", "", "plain", "plain"},
      {"folder/", "folder/", "", ""},
      {"/root.txt", "/", "root.txt", "root"},
      {"dir/.hidden", "dir/", ".hidden", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(halvo::mobrin::folder_of(c.path), c.folder);
    EXPECT_EQ(halvo::mobrin::file_name_of(c.path), c.name);
    EXPECT_EQ(halvo::mobrin::file_stem_of(c.path), c.stem);
  }
}

TEST(MinFloat, TheFirstOnATie) {
  EXPECT_EQ(halvo::mobrin::min_float(1, 2), 1);
  EXPECT_EQ(halvo::mobrin::min_float(2, 1), 1);
  // Zero and negative zero compare equal, so an equality check couldn't tell which argument was
  // returned. The sign bit can: the result carries the sign of the first argument in both orders.
  EXPECT_FALSE(std::signbit(halvo::mobrin::min_float(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(halvo::mobrin::min_float(-0.0f, 0.0f)));
}

// ---- Screen images and capture ----------------------------------------

// A widget that fills itself with one colour.
class FilledWidget : public Kovra::Widget {
 public:
  explicit FilledWidget(const Color& colour) : colour_(colour) {}
  void Draw(Kovra::Graphics* g) override {
    g->SetColor(colour_);
    // The widget fills from its own origin and knows nothing of its place on the screen. It ends
    // up at the right spot only because the context it is given is already translated to its
    // position.
    g->FillRect(0, 0, width, height);
  }

 private:
  Color colour_;
};

uint32_t pixel_at(Kovra::MemoryImage& image, int x, int y) {
  // Pixels lie row by row, so the index is y * width + x. There is no range check: the point must
  // be inside the image.
  return image.GetBits()[static_cast<size_t>(y) * image.width + x];
}

// Surface read-back and blending round each colour channel by a step or
// two; the alpha is not compared.
bool close_rgb(uint32_t pixel, uint32_t rgb) {
  // Only the three low bytes are visited, which leaves the alpha out. With a tolerance of 3, a
  // channel of 0xFC passes for 0xFF and 0xFB does not.
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > 3) return false;
  }
  return true;
}

// An application of 40 x 30 without a window; a display and widgets on
// request.
class ScreenImageTest : public ::testing::Test {
 protected:
  ScreenImageTest() {
    // create_screen_image takes no arguments, so the size it gives its image has to come from the
    // application that is alive at the time.
    app.width = 40;
    app.height = 30;
  }
  ~ScreenImageTest() override {
    // The manager holds plain pointers to widgets that the fixture owns. Members are destroyed in
    // reverse order, so the widgets go before the application; taking them out first keeps the
    // manager from pointing at dead ones.
    if (app.widgetManager != nullptr) app.widgetManager->RemoveAllWidgets();
  }

  // A 32-bit off-screen display whose draw surface is filled with the colour.
  void AddDisplay(const Color& colour) {
    app.ddInterface = new Kovra::DDInterface(&app);
    app.ddInterface->InitOffscreen(platform::PixelFormat::x8r8g8b8(), 8);
    ASSERT_EQ(app.ddInterface->CreateDisplaySurface(app.width, app.height, false,
                                                    app.ddInterface->drawSurface),
              0u);
    // This image is only a handle for filling the surface and goes away at the end of the
    // function. The surface stays with the display interface, where a capture later reads it.
    Kovra::DDImage surface_image(app.ddInterface);
    surface_image.SetSurface(app.ddInterface->drawSurface);
    surface_image.FillRect(Rect(0, 0, app.width, app.height), colour, 0);
  }

  // A widget manager holding a widget of the colour at (x, y, w, h).
  void AddWidget(const Color& colour, int x, int y, int w, int h) {
    if (app.widgetManager == nullptr) app.widgetManager = new Kovra::WidgetManager(&app);
    // Each widget has its own allocation, so the pointer given to the manager stays valid when the
    // vector grows and moves its elements.
    widgets.push_back(std::make_unique<FilledWidget>(colour));
    widgets.back()->Resize(x, y, w, h);
    app.widgetManager->AddWidget(widgets.back().get());
  }

  Kovra::KovraAppBase app;
  std::vector<std::unique_ptr<FilledWidget>> widgets;
};

TEST_F(ScreenImageTest, ScreenImageIsClearedAndHoldsTheWidgets) {
  std::shared_ptr<Kovra::MemoryImage> empty = halvo::mobrin::create_screen_image();
  ASSERT_EQ(empty->width, 40);
  ASSERT_EQ(empty->height, 30);
  EXPECT_EQ(pixel_at(*empty, 0, 0), 0u);
  EXPECT_EQ(pixel_at(*empty, 39, 29), 0u);

  AddWidget(Color(200, 10, 20), 5, 6, 10, 4);
  std::shared_ptr<Kovra::MemoryImage> drawn = halvo::mobrin::create_screen_image();
  // The colour (200, 10, 20) is 0xC8, 0x0A, 0x14, with full alpha on top. The widget covers
  // columns 5 to 14 and rows 6 to 9, so these are its first and last pixels, and the two checks
  // after them lie just outside its right and left edges.
  EXPECT_EQ(pixel_at(*drawn, 5, 6), 0xFFC80A14u);
  EXPECT_EQ(pixel_at(*drawn, 14, 9), 0xFFC80A14u);
  EXPECT_EQ(pixel_at(*drawn, 15, 9), 0u);
  EXPECT_EQ(pixel_at(*drawn, 4, 6), 0u);
}

TEST_F(ScreenImageTest, CaptureReadsTheDisplaysDrawSurface) {
  AddDisplay(Color(0, 255, 0));
  // The red widget covers the whole screen while the surface is green, so the captured colour
  // tells which of the two was read.
  AddWidget(Color(255, 0, 0), 0, 0, 40, 30);  // not what the display shows
  Kovra::MemoryImage target(&app);
  // The target has to match the application's 40 x 30, as capture_screen raises an error for any
  // of the other sizes tried further down.
  target.Create(40, 30);
  target.ClearPixels();
  halvo::mobrin::capture_screen(target);
  EXPECT_TRUE(close_rgb(pixel_at(target, 0, 0), 0x00FF00u)) << std::hex << pixel_at(target, 0, 0);
  EXPECT_TRUE(close_rgb(pixel_at(target, 39, 29), 0x00FF00u));
  // The display keeps its surface.
  EXPECT_NE(app.ddInterface->drawSurface, nullptr);
}

TEST_F(ScreenImageTest, CaptureWithoutADrawSurfaceDrawsTheWidgets) {
  AddWidget(Color(0, 0, 255), 2, 3, 4, 5);
  Kovra::MemoryImage target(&app);
  target.Create(40, 30);
  target.ClearPixels();
  halvo::mobrin::capture_screen(target);
  EXPECT_TRUE(close_rgb(pixel_at(target, 2, 3), 0x0000FFu)) << std::hex << pixel_at(target, 2, 3);
  EXPECT_TRUE(close_rgb(pixel_at(target, 5, 7), 0x0000FFu));
  // The widget spans columns 2 to 5 and rows 3 to 7, so (5, 7) is its last pixel and (6, 7) the
  // first one past it, which must still be clear.
  EXPECT_EQ(pixel_at(target, 6, 7), 0u);
}

TEST_F(ScreenImageTest, CaptureIntoAnImageOfAnotherSizeRaisesAndWritesNothing) {
  AddDisplay(Color(10, 200, 30));
  // One side too small, one too large, no pixels at all, and both sides doubled: a target that
  // could easily hold the screen is refused too, since the size has to match exactly.
  const struct { int w, h; } sizes[] = {{39, 30}, {40, 31}, {0, 0}, {80, 60}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
    Kovra::MemoryImage target(&app);
    target.Create(size.w, size.h);
    target.ClearPixels();
    try {
      halvo::mobrin::capture_screen(target);
      // Reached only when the capture returns normally. The failure isn't fatal, so the remaining
      // sizes are still tried.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Attempt to capture the screen in the invalid size of the image");
    }
    // The 0 x 0 image has no first pixel to read.
    if (size.w > 0) {
      EXPECT_EQ(pixel_at(target, 0, 0), 0u);
    }
  }
}

// Presents and the cursor thread hold the display lock while they touch the
// draw surface; a capture must wait for them.
TEST_F(ScreenImageTest, CaptureWaitsForTheDisplayLock) {
  AddDisplay(Color(255, 0, 255));
  Kovra::MemoryImage target(&app);
  target.Create(40, 30);
  target.ClearPixels();
  std::atomic<bool> done{false};
  // Declared outside the block because the join has to come after the lock is released. Joining
  // while the lock is held would never end: the capture would wait for the lock and the test for
  // the capture.
  std::thread capturer;
  {
    // Taken before the thread starts, so the capture has no chance to slip in first.
    Kovra::CriticalSectionLock held(app.ddInterface->lock);
    capturer = std::thread([&] {
      halvo::mobrin::capture_screen(target);
      done = true;
    });
    // The pause gives the thread time to reach the lock. A slow start cannot fail the test by
    // mistake, as the flag is false then too; only a capture that doesn't wait can set it this
    // early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An EXPECT is needed here. A fatal assertion would return with the thread still joinable, and
    // destroying such a std::thread ends the program.
    EXPECT_FALSE(done.load());
  }
  capturer.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(close_rgb(pixel_at(target, 7, 7), 0xFF00FFu)) << std::hex << pixel_at(target, 7, 7);
}

}  // namespace
