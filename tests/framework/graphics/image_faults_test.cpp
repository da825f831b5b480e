// Unsafe forms of the drawing and storage calls: source rectangles that
// reach outside the source at every public entry, sizes whose pixel count
// overflows, copies of link views, and the round trip of opaque pixels
// through PurgeBits and GetBits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLinkCache.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace image_faults_test {

namespace {

using Kovra::Color;
using Kovra::Graphics;
using Kovra::MemoryImage;
using Kovra::Rect;

constexpr int kDest = 40;
constexpr uint32_t kGround = 0xFF000000;  // opaque black

std::vector<uint32_t> Pixels(MemoryImage& image) {
  const uint32_t* bits = image.GetBits();
  if (bits == nullptr) return {};
  return std::vector<uint32_t>(bits, bits + size_t(image.GetWidth()) * size_t(image.GetHeight()));
}

void FillWith(MemoryImage& image, int w, int h, const std::function<uint32_t(int, int)>& colour) {
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
  image.Create(w, h);
  image.SetBits(px.data(), w, h, true);
}

// ---------------------------------------------------------------------------
// Source rectangles outside the source.
//
// The source is a 10 x 10 view at (5, 5) of a 20 x 20 target. Inside the
// view the pixels are opaque with no red at all; around it the target is
// pure red. A source rectangle reaching past the view on every side must be
// cut to the view, so no red may ever reach the destination.

struct SourceEntry {
  const char* name;
  std::function<void(MemoryImage& dst, MemoryImage* src, const Rect& srcRect)> draw;
};

void PrintTo(const SourceEntry& entry, std::ostream* os) { *os << entry.name; }

class SourceRectClipping : public ::testing::TestWithParam<SourceEntry> {
 protected:
  void SetUp() override {
    FillWith(target, 20, 20, [](int x, int y) {
      const bool inView = x >= 5 && x < 15 && y >= 5 && y < 15;
      return inView ? 0xFF000000u | uint32_t((x * 23) & 0xFF) << 8 | uint32_t((y * 17 + 100) & 0xFF)
                    : 0xFFFF0000u;
    });
    view.SetLink(&target, Rect(5, 5, 10, 10));
    FillWith(dst, kDest, kDest, [](int, int) { return kGround; });
  }
  void TearDown() override { view.linkTarget = nullptr; }

  MemoryImage target, view, dst;
};

TEST_P(SourceRectClipping, ReadsOnlyInsideTheSource) {
  const SourceEntry& entry = GetParam();
  const Rect outside[] = {Rect(-3, -4, 17, 18), Rect(-100, 2, 104, 5), Rect(4, 6, 1000, 1000),
                          Rect(std::numeric_limits<int>::min() / 2, 0, 12, 12),
                          Rect(0, 0, std::numeric_limits<int>::max(), 3)};
  for (const Rect& r : outside) {
    entry.draw(dst, &view, r);
    const std::vector<uint32_t> px = Pixels(dst);
    ASSERT_EQ(dst.GetBits()[kDest * kDest], MemoryImage::kGuardWord) << entry.name;
    for (size_t i = 0; i < px.size(); ++i)
      ASSERT_EQ((px[i] >> 16) & 0xFF, 0u)
          << entry.name << " source (" << r.x << "," << r.y << "," << r.width << "," << r.height
          << ") read outside the view: pixel " << i % kDest << "," << i / kDest;
  }
  // The same entry with an ordinary rectangle does draw: the test above is
  // not passing by drawing nothing.
  FillWith(dst, kDest, kDest, [](int, int) { return kGround; });
  entry.draw(dst, &view, Rect(0, 0, 10, 10));
  int drawn = 0;
  for (uint32_t p : Pixels(dst)) drawn += p != kGround;
  EXPECT_GT(drawn, 0) << entry.name;
}

const Color kWhite = Color::White;

std::string TestName(std::string name) {
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The image operations themselves.
INSTANTIATE_TEST_SUITE_P(
    ImageEntries, SourceRectClipping,
    ::testing::Values(SourceEntry{"Blit", [](MemoryImage& d, MemoryImage* s,
                                             const Rect& r) { d.Blit(s, 12, 11, r, kWhite, 0); }},
                      SourceEntry{"Blit additive",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.Blit(s, 12, 11, r, Color(255, 255, 255, 255), 1);
                                  }},
                      SourceEntry{"BlitMirrored",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.BlitMirrored(s, 3, 20, r, Color(200, 100, 255, 200), 0);
                                  }},
                      SourceEntry{"BlitSubpixel",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.BlitSubpixel(s, 10.5f, 9.25f, r, Rect(0, 0, kDest, kDest),
                                                   kWhite, 0);
                                  }},
                      SourceEntry{"BlitRotated",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.BlitRotated(s, 12.0f, 12.0f, r, Rect(0, 0, kDest, kDest),
                                                  kWhite, 0, 0.7, 5.0f, 5.0f);
                                  }},
                      SourceEntry{"BlitStretched fast",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.BlitStretched(s, Rect(2, 3, 30, 27), r,
                                                    Rect(0, 0, kDest, kDest), kWhite, 0, true);
                                  }},
                      SourceEntry{"BlitStretched smooth",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.BlitStretched(s, Rect(2, 3, 30, 27), r,
                                                    Rect(0, 0, kDest, kDest), kWhite, 0, false);
                                  }},
                      SourceEntry{"BlitStretched smooth shrinking",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    d.BlitStretched(s, Rect(2, 3, 7, 6), r,
                                                    Rect(0, 0, kDest, kDest), kWhite, 0, false);
                                  }}),
    [](const ::testing::TestParamInfo<SourceEntry>& info) { return TestName(info.param.name); });

// The drawing context's image calls, which resolve the link before the
// image operation sees the source.
INSTANTIATE_TEST_SUITE_P(
    GraphicsEntries, SourceRectClipping,
    ::testing::Values(SourceEntry{"Graphics DrawImage",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    Graphics g(&d);
                                    g.DrawImage(s, 12, 11, r);
                                  }},
                      SourceEntry{"Graphics DrawImage stretched",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    Graphics g(&d);
                                    g.DrawImage(s, Rect(1, 1, 33, 29), r);
                                  }},
                      SourceEntry{"Graphics DrawImageMirror",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    Graphics g(&d);
                                    g.DrawImageMirror(s, 12, 11, r, true);
                                  }},
                      SourceEntry{"Graphics DrawImageF",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    Graphics g(&d);
                                    g.DrawImageF(s, 7.5f, 8.5f, r);
                                  }},
                      SourceEntry{"Graphics DrawImageRotatedF",
                                  [](MemoryImage& d, MemoryImage* s, const Rect& r) {
                                    Graphics g(&d);
                                    g.DrawImageRotatedF(s, 14.0f, 14.0f, 2.5, 5.0f, 5.0f, &r);
                                  }}),
    [](const ::testing::TestParamInfo<SourceEntry>& info) { return TestName(info.param.name); });

// Cutting an out-of-range source rectangle keeps every pixel that does exist
// where it would have landed: the draw equals that of the part inside.
struct Equivalent {
  const char* name;
  Rect outside;
  int x, y;     // where the outside rectangle is drawn
  Rect inside;  // the part of it inside the 8 x 8 source
  int insideX, insideY;
  bool mirror;
};

void PrintTo(const Equivalent& e, std::ostream* os) { *os << e.name; }

class SourceRectEquivalence : public ::testing::TestWithParam<Equivalent> {};

TEST_P(SourceRectEquivalence, DrawsThePartInsideAtItsPlace) {
  const Equivalent& e = GetParam();
  MemoryImage src;
  FillWith(src, 8, 8, [](int x, int y) {
    return uint32_t((x * 30 + y * 7) % 256) << 24 | uint32_t(x * 31) << 16 | uint32_t(y * 29) << 8 |
           0x40u;
  });
  for (int mode : {0, 1}) {
    MemoryImage a, b;
    FillWith(a, kDest, kDest,
             [](int x, int y) { return 0xFF000000u | uint32_t(x * 6) << 8 | uint32_t(y); });
    FillWith(b, kDest, kDest,
             [](int x, int y) { return 0xFF000000u | uint32_t(x * 6) << 8 | uint32_t(y); });
    const Color tint(255, 200, 100, 220);
    if (e.mirror) {
      a.BlitMirrored(&src, e.x, e.y, e.outside, tint, mode);
      b.BlitMirrored(&src, e.insideX, e.insideY, e.inside, tint, mode);
    } else {
      a.Blit(&src, e.x, e.y, e.outside, tint, mode);
      b.Blit(&src, e.insideX, e.insideY, e.inside, tint, mode);
    }
    EXPECT_EQ(Pixels(a), Pixels(b)) << e.name << " mode " << mode;
    // At a fractional position (angle 0 through the rotated blit) as well.
    if (!e.mirror) {
      MemoryImage c, d;
      FillWith(c, kDest, kDest, [](int, int) { return 0u; });
      FillWith(d, kDest, kDest, [](int, int) { return 0u; });
      const Rect clip(0, 0, kDest, kDest);
      c.BlitSubpixel(&src, e.x + 0.5f, e.y + 0.25f, e.outside, clip, tint, mode);
      d.BlitSubpixel(&src, e.insideX + 0.5f, e.insideY + 0.25f, e.inside, clip, tint, mode);
      EXPECT_EQ(Pixels(c), Pixels(d)) << e.name << " subpixel, mode " << mode;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRectEquivalence,
    ::testing::Values(
        Equivalent{"left and top", Rect(-3, -2, 9, 7), 10, 10, Rect(0, 0, 6, 5), 13, 12, false},
        Equivalent{"right and bottom", Rect(4, 5, 10, 10), 10, 10, Rect(4, 5, 4, 3), 10, 10, false},
        Equivalent{"all sides", Rect(-2, -2, 12, 12), 5, 6, Rect(0, 0, 8, 8), 7, 8, false},
        // Mirrored, source column c lands at x + (width - 1) - (c - source x).
        Equivalent{"mirrored left", Rect(-3, 0, 9, 8), 10, 10, Rect(0, 0, 6, 8), 10, 10, true},
        Equivalent{"mirrored right", Rect(4, 0, 9, 8), 10, 10, Rect(4, 0, 4, 8), 15, 10, true}),
    [](const ::testing::TestParamInfo<Equivalent>& info) { return TestName(info.param.name); });

// ---------------------------------------------------------------------------
// Sizes whose pixel count cannot be held.

TEST(ImageSizeLimits, OverflowingOrNegativeSizesAreRefused) {
  struct Size {
    int w, h;
  };
  const Size refused[] = {{65536, 65536},  // 2^32 pixels: the product wraps to 0 in 32 bits
                          {46341, 46341},  // just past the int range
                          {std::numeric_limits<int>::max(), 2},
                          {-1, 10},
                          {10, -1},
                          {std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}};
  for (const Size& s : refused) {
    MemoryImage image;
    FillWith(image, 3, 2, [](int x, int y) { return 0xFF000000u | uint32_t(x + y); });
    image.Create(s.w, s.h);
    EXPECT_EQ(image.GetWidth(), 3) << s.w << " x " << s.h;
    EXPECT_EQ(image.GetHeight(), 2) << s.w << " x " << s.h;
    const uint32_t one = 0xFF123456;
    // SetBits of a refused size must not read the (tiny) buffer it is given.
    image.SetBits(&one, s.w, s.h, true);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 0xFF000001,
                                                    0xFF000002, 0xFF000003}));
  }
}

TEST(ImageSizeLimits, EmptyAndVeryWideImagesDrawSafely) {
  MemoryImage empty;
  empty.Create(0, 0);
  empty.FillRect(Rect(0, 0, 0, 0), Color(1, 2, 3, 255), 0);
  MemoryImage src;
  FillWith(src, 4, 4, [](int, int) { return 0xFF8090A0u; });
  empty.Blit(&src, 0, 0, Rect(0, 0, 4, 4), Color::White, 0);
  empty.BlitRotated(&src, 0, 0, Rect(0, 0, 4, 4), Rect(0, 0, 0, 0), Color::White, 0, 1.0, 2, 2);
  empty.BlitStretched(&src, Rect(0, 0, 10, 10), Rect(0, 0, 4, 4), Rect(0, 0, 10, 10), Color::White,
                      0, false);

  MemoryImage wide;
  wide.Create(100000, 1);
  ASSERT_NE(wide.GetBits(), nullptr);
  wide.Blit(&src, 99998, -2, Rect(0, 0, 4, 4), Color::White, 0);
  wide.BlitStretched(&src, Rect(99990, 0, 20, 2), Rect(0, 0, 4, 4), Rect(0, 0, 100000, 1),
                     Color::White, 0, false);
  const uint32_t* bits = wide.GetBits();
  EXPECT_NE(bits[99998], 0u);
  EXPECT_NE(bits[99999], 0u);
  EXPECT_EQ(bits[99989], 0u);
  EXPECT_EQ(bits[100000], MemoryImage::kGuardWord);
}

// ---------------------------------------------------------------------------
// Copies of link views.

class LinkViewCopy : public ::testing::Test {
 protected:
  app_test::AppEnvironment env;
  Kovra::KovraAppBase app;
};

TEST_F(LinkViewCopy, CopyHoldsItsOwnReferenceAndTheTargetIsFreedOnce) {
  auto* target = new MemoryImage(&app);
  FillWith(*target, 8, 8, [](int x, int y) { return 0xFF000000u | uint32_t(x * 8 + y); });
  // The link loader's reference for the view.
  app.RetainLinkedTexture(target);
  auto view = std::make_unique<MemoryImage>(&app);
  view->SetLink(target, Rect(2, 3, 4, 4));

  {
    MemoryImage copy(*view);
    EXPECT_EQ(copy.linkTarget, target);
    EXPECT_EQ(copy.linkRect, Rect(2, 3, 4, 4));
    EXPECT_EQ(Kovra::ImageLinkCache::Instance().ReferenceCount(target), 2);
    // The copy draws what the view shows.
    MemoryImage dst(&app);
    FillWith(dst, 4, 4, [](int, int) { return kGround; });
    dst.Blit(&copy, 0, 0, Rect(0, 0, 4, 4), Color::White, 0);
    EXPECT_EQ(dst.GetBits()[0], 0xFF000000u | (2 * 8 + 3));
  }
  // The copy gave back only its own reference: the target is still alive.
  ASSERT_EQ(Kovra::ImageLinkCache::Instance().ReferenceCount(target), 1);
  EXPECT_EQ(target->GetWidth(), 8);

  view.reset();  // the last reference frees the target, once
  EXPECT_EQ(Kovra::ImageLinkCache::Instance().ReferenceCount(target), 0);
}

// ---------------------------------------------------------------------------
// Opaque pixels through PurgeBits and GetBits.

class PurgeRoundTrip : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    app = std::make_unique<Kovra::KovraAppBase>();
    app->ddInterface = new Kovra::DDInterface(app.get());
    Kovra::NativeDisplay& d = *app->ddInterface;
    d.bitsPerPixel = 32;
    d.redMask = 0xFF0000;
    d.greenMask = 0xFF00;
    d.blueMask = 0xFF;
    d.redBits = d.greenBits = d.blueBits = 8;
    d.redShift = 16;
    d.greenShift = 8;
    d.blueShift = 0;
  }
  void TearDown() override { app.reset(); }

  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
};

TEST_P(PurgeRoundTrip, OpaquePixelsSurvive) {
  const bool palette = GetParam();
  // Every channel value 0..255 in every channel, opaque; plus a few
  // transparent and translucent pixels around them.
  std::vector<uint32_t> px;
  const int w = palette ? 16 : 64, h = palette ? 15 : 16;
  for (int i = 0; i < w * h; ++i) {
    const uint32_t v = uint32_t(i) & 0xFF;
    uint32_t p = palette ? 0xFF000000u | (v * 0x010305u & 0xFFFFFF)
                         : 0xFF000000u | v << 16 | ((v * 7) & 0xFF) << 8 | ((255 - v) & 0xFF);
    if (i % 37 == 5) p = 0x00000000;
    if (i % 41 == 7) p = 0x80FFFFFF;
    px.push_back(p);
  }
  MemoryImage image(app.get());
  image.SetBits(px.data(), w, h, true);
  if (palette) {
    ASSERT_TRUE(image.Palletize());
  }

  image.PurgeBits();
  EXPECT_EQ(image.bits, nullptr) << "nothing was purged";
  const std::vector<uint32_t> back = Pixels(image);
  ASSERT_EQ(back.size(), px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    if ((px[i] >> 24) == 255) {
      EXPECT_EQ(back[i], px[i]) << "opaque pixel " << i;
    } else if ((px[i] >> 24) == 0) {
      EXPECT_EQ(back[i] >> 24, 0u) << "transparent pixel " << i;
    }
  }

  // Drawing after the purge works on the rebuilt pixels, and a second purge
  // round trip keeps the drawing.
  image.FillRect(Rect(1, 1, 3, 2), Color(10, 20, 30, 255), 0);
  image.PurgeBits();
  EXPECT_EQ(Pixels(image)[size_t(w) + 1], 0xFF0A141Eu);
}

INSTANTIATE_TEST_SUITE_P(Forms, PurgeRoundTrip, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PaletteForm" : "ArgbForm";
                         });

}  // namespace

// ---------------------------------------------------------------------------
// Degenerate geometry: nothing may be written outside the destination, and
// nothing may hang.

class DegenerateGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    FillWith(src, 8, 8,
             [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 8 | uint32_t(y * 30); });
    FillWith(dst, 16, 12, [](int, int) { return kGround; });
  }
  void ExpectGuardIntact() const { EXPECT_EQ(dst.bits[16 * 12], MemoryImage::kGuardWord); }
  MemoryImage src, dst;
};

TEST_F(DegenerateGeometry, RotatedBlitWithWildNumbersOrClips) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    Rect clip;
    double angle;
    float cx, cy;
  };
  const Case cases[] = {
      {4, 4, Rect(-50, -50, 500, 500), 0.4, 4, 4},  // clip far larger than the image
      {4, 4, Rect(100, 100, 10, 10), 0.4, 4, 4},    // clip wholly outside
      {4, 4, Rect(0, 0, 16, 12), nan, 4, 4},
      {4, 4, Rect(0, 0, 16, 12), inf, 4, 4},
      {4, 4, Rect(0, 0, 16, 12), 1e30, 4, 4},
      {4, 4, Rect(0, 0, 16, 12), -1e300, 4, 4},
      {fnan, 4, Rect(0, 0, 16, 12), 0.3, 4, 4},
      {4, fnan, Rect(0, 0, 16, 12), 0.3, 4, 4},
      {1e30f, -1e30f, Rect(0, 0, 16, 12), 0.3, 4, 4},
      {3e9f, 3e9f, Rect(0, 0, 16, 12), 0.0, 0, 0},
      {4, 4, Rect(0, 0, 16, 12), 0.3, fnan, 4},
      {4, 4, Rect(0, 0, 16, 12), 0.3, 1e30f, -1e30f},
      {-2.5f, -3.5f, Rect(-5, -5, 30, 30), 3.0, 0, 0},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) {
      dst.BlitRotated(&src, c.x, c.y, Rect(0, 0, 8, 8), c.clip, Color(200, 100, 50, 180), mode,
                      c.angle, c.cx, c.cy);
      dst.BlitSubpixel(&src, c.x, c.y, Rect(0, 0, 8, 8), c.clip, Color::White, mode);
      ExpectGuardIntact();
    }
  }
  // A clip far larger than the image still draws inside it.
  FillWith(dst, 16, 12, [](int, int) { return kGround; });
  dst.BlitRotated(&src, 4, 2, Rect(0, 0, 8, 8), Rect(-50, -50, 500, 500), Color::White, 0, 0.4, 4,
                  4);
  int drawn = 0;
  for (uint32_t p : Pixels(dst)) drawn += p != kGround;
  EXPECT_GT(drawn, 20);
  ExpectGuardIntact();
}

TEST_F(DegenerateGeometry, StretchToNothingOrBeyondDrawsNothingOutside) {
  const Rect dests[] = {Rect(5, 5, 0, 10),
                        Rect(5, 5, 10, 0),
                        Rect(5, 5, -4, 6),
                        Rect(5, 5, 6, -4),
                        Rect(-1000000, -1000000, 2000000, 2000000),
                        Rect(std::numeric_limits<int>::max() - 5, 0, 10, 10)};
  for (const Rect& d : dests) {
    for (bool fast : {true, false}) {
      dst.BlitStretched(&src, d, Rect(0, 0, 8, 8), Rect(0, 0, 16, 12), Color::White, 0, fast);
      dst.BlitStretched(&src, Rect(0, 0, 16, 12), Rect(0, 0, 8, 8), d, Color::White, 0, fast);
      dst.BlitStretched(&src, Rect(1, 1, 9, 9), Rect(2, 2, 0, 5), Rect(0, 0, 16, 12), Color::White,
                        0, fast);
      ExpectGuardIntact();
    }
  }
  // Zero or negative sizes leave the pixels as they were.
  FillWith(dst, 16, 12, [](int, int) { return kGround; });
  for (bool fast : {true, false})
    for (const Rect& d : {Rect(5, 5, 0, 10), Rect(5, 5, 10, 0), Rect(5, 5, -4, 6)})
      dst.BlitStretched(&src, d, Rect(0, 0, 8, 8), Rect(0, 0, 16, 12), Color::White, 0, fast);
  for (uint32_t p : Pixels(dst)) ASSERT_EQ(p, kGround);
}

// An x-major smooth line whose endpoints share the last row but are given
// right to left: it is the same line as given left to right, and it writes
// nothing below the image.
TEST_F(DegenerateGeometry, SmoothLineWithinOneRowRunsForward) {
  MemoryImage a, b;
  FillWith(a, 16, 4, [](int, int) { return kGround; });
  FillWith(b, 16, 4, [](int, int) { return kGround; });
  a.DrawLineSmooth(13.5, 3.7, 1.5, 3.2, Color(255, 255, 255, 255), 0);
  b.DrawLineSmooth(1.5, 3.2, 13.5, 3.7, Color(255, 255, 255, 255), 0);
  EXPECT_EQ(Pixels(a), Pixels(b));
  EXPECT_EQ(a.bits[16 * 4], MemoryImage::kGuardWord);
  int lit = 0;
  for (uint32_t p : Pixels(a)) lit += p != kGround;
  EXPECT_GE(lit, 12);
}

// The palette form of an opaque image of three colours has three table
// entries; the alpha flags computed over the palette see only those.
TEST(PaletteForm, FlagsReadOnlyTheEntriesSet) {
  MemoryImage image;
  const uint32_t c[] = {0xFF102030, 0xFF405060, 0xFF708090};
  FillWith(image, 6, 5, [&](int x, int y) { return c[(x + y) % 3]; });
  ASSERT_TRUE(image.Palletize());
  ASSERT_EQ(image.bits, nullptr);
  image.BitsChanged();
  image.CommitBits();
  EXPECT_FALSE(image.HasTrans);
  EXPECT_FALSE(image.HasAlpha);
  // The run-length table over the palette form: one opaque run per row.
  const uint8_t* runs = image.GetRLAlphaData();
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 6), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
  // An opaque destination copies it exactly through the run-length path.
  MemoryImage dst;
  FillWith(dst, 6, 5, [](int, int) { return kGround; });
  dst.Blit(&image, 0, 0, Rect(0, 0, 6, 5), Color::White, 0);
  EXPECT_EQ(dst.GetBits()[7], c[2]);
}

}  // namespace image_faults_test
