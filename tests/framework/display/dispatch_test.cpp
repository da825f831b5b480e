// Where a display image's drawing goes: into its surface in each surface
// format (on padded pitches), into its memory copy, or to the Direct3D
// back-end; what becomes of the memory copy; injected lock failures; and the
// stretched, transformed and triangle drawing into surfaces, held against the
// memory image drawing the same thing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/Rect.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/surface.h"

namespace {

using Kovra::Color;
using Kovra::DDImage;
using Kovra::DDInterface;
using Kovra::Image;
using Kovra::Matrix3x3;
using Kovra::MemoryImage;
using Kovra::Rect;
using Kovra::Span;
using Kovra::TexturedVertex;
using platform::PixelFormat;
using platform::SurfaceCall;

// Extra room at the end of each surface row. A drawing loop that stepped by image width instead of
// by pitch would drift from the second row on and fail the pixel comparisons below.
constexpr int kPitchPadding = 12;

// An ARGB pixel in a surface format: the top bits of each channel.
uint32_t ToFormat(uint32_t argb, const PixelFormat& f) {
  // Finds the channel's place and width from its mask, then keeps that many top bits by
  // truncation. With the 5-6-5 red mask 0xF800, shift is 11 and bits is 5, so 0x80 becomes 0x10
  // and lands as 0x8000.
  auto channel = [](uint32_t value8, uint32_t mask) -> uint32_t {
    // An empty mask has no set bit, so the search for the shift below would run past bit 31
    // without ending properly.
    if (mask == 0) return 0;
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    // Counts the run of set bits, so a mask must be contiguous and at most 8 bits wide; a wider
    // one would make 8 - bits wrap around.
    uint32_t bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
    return ((value8 >> (8 - bits)) << shift) & mask;
  };
  // Alpha is dropped, so the result is to be compared with raw pixels that have their unused bits
  // masked off, as Raw does.
  return channel((argb >> 16) & 0xFF, f.red_mask) | channel((argb >> 8) & 0xFF, f.green_mask) |
         channel(argb & 0xFF, f.blue_mask);
}

// The channels of a raw pixel, each as 0..(2^n - 1).
struct Channels {
  int r, g, b;
};
// Unlike ToFormat this has no guard for an empty mask, so each of the three masks must have a set
// bit. The 5-6-5 pixel 0xFC10 splits into red 31, green 32 and blue 16.
Channels Split(uint32_t raw, const PixelFormat& f) {
  auto take = [raw](uint32_t mask) {
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    return static_cast<int>((raw & mask) >> shift);
  };
  return {take(f.red_mask), take(f.green_mask), take(f.blue_mask)};
}

// A memory image with no application, for reference drawing and as a
// source that is not a display image.
std::unique_ptr<MemoryImage> Memory(int w, int h, const std::vector<uint32_t>& px) {
  auto image = std::make_unique<MemoryImage>(nullptr);
  // Only a pointer goes in, so px must hold at least w * h entries. Many callers pass a temporary
  // vector and use the image afterwards, so they rely on the image not reading px once SetBits has
  // returned.
  image->SetBits(px.data(), w, h, true);
  return image;
}

// Repeatable noise: the same seed gives the same pixels, so a destination and its reference can
// start out equal. The state wraps modulo 2^32, and its low byte is thrown away because the low
// bits of such a generator repeat quickly. alpha is 0 to 255 and is the same for the whole
// picture.
std::vector<uint32_t> Pattern(int w, int h, uint32_t alpha, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  uint32_t state = seed;
  for (auto& p : px) {
    state = state * 1664525u + 1013904223u;
    p = (alpha << 24) | ((state >> 8) & 0xFFFFFF);
  }
  return px;
}

// An image kind that is not a memory image.
class BareImage : public Image {};

// Records what the display image hands to the Direct3D back-end.
class RecordingD3D : public Kovra::D3DInterface {
 public:
  // One recorded call. Members a given call has no value for keep their defaults, or are passed as
  // empty braces. The overrides below fill the leading members by position, so changing the member
  // order would silently move values.
  struct Call {
    std::string name;
    // Meant for comparing addresses. The image may be a temporary that is gone by the time a test
    // looks at the record, which is why size and first pixel are copied out during the call.
    Image* source = nullptr;
    float x = 0;
    float y = 0;
    Rect srcRect;
    Rect destRect;
    Rect clipRect;
    int drawMode = -1;
    bool flag = false;  // subpixel, mirror or centring, by call
    int sourceWidth = 0;
    int sourceHeight = 0;
    uint32_t firstPixel = 0;
    // Stored as u scale, v scale, u offset, v offset, whereas DrawTexturedTriangles receives the
    // offsets before the scales.
    float uvScaleOffset[4] = {};
  };
  std::vector<Call> calls;

  void DrawImage(MemoryImage* source, float x, float y, const Rect& srcRect, const Color&,
                 int drawMode, bool subpixel) override {
    Call c{"Blit", source, x, y, srcRect, {}, {}, drawMode, subpixel};
    c.sourceWidth = source->width;
    c.sourceHeight = source->height;
    // Has to be read now, while the source is certainly alive. It needs a source with at least one
    // pixel.
    c.firstPixel = source->GetBits()[0];
    calls.push_back(c);
  }
  void DrawImageAtF(MemoryImage* source, float x, float y, const Rect& srcRect,
                    const Rect& clipRect, const Color&, int drawMode) override {
    // This call has no subpixel argument, so flag is recorded as false and says nothing about how
    // the image was placed.
    calls.push_back({"BlitClipped", source, x, y, srcRect, {}, clipRect, drawMode, false});
  }
  void DrawImageMirrored(MemoryImage* source, float x, float y, const Rect& srcRect, const Color&,
                         int drawMode, bool subpixel) override {
    calls.push_back({"BlitMirrored", source, x, y, srcRect, {}, {}, drawMode, subpixel});
  }
  void DrawImageStretched(MemoryImage* source, const Rect& destRect, const Rect& srcRect,
                          const Rect& clipRect, const Color&, int drawMode, bool,
                          bool mirror) override {
    // The position is in destRect, so x and y stay 0. Of the two bool arguments just the last one,
    // mirror, is kept in flag.
    calls.push_back({"BlitStretched", source, 0, 0, srcRect, destRect, clipRect, drawMode, mirror});
  }
  void DrawImageMatrix(MemoryImage* source, const Rect* clipRect, const Color&, int drawMode,
                       const Rect& srcRect, const Matrix3x3&, bool, float x, float y,
                       bool center) override {
    // A null clip is recorded as a default Rect, so a test cannot tell the two apart from the
    // record.
    calls.push_back({"BlitTransformed",
                     source,
                     x,
                     y,
                     srcRect,
                     {},
                     clipRect ? *clipRect : Rect(),
                     drawMode,
                     center});
  }
  bool DrawTexturedTriangles(const TexturedVertex*, int, uint32_t, int drawMode,
                             MemoryImage* texture, float offsetX, float offsetY, bool,
                             float uOffset, float vOffset, float uScale, float vScale) override {
    // Keeps the texture, the offsets and the texture coordinate mapping; the vertices and their
    // count are not recorded.
    Call c{"DrawTexturedTriangles", texture, offsetX, offsetY, {}, {}, {}, drawMode, false};
    c.uvScaleOffset[0] = uScale;
    c.uvScaleOffset[1] = vScale;
    c.uvScaleOffset[2] = uOffset;
    c.uvScaleOffset[3] = vOffset;
    calls.push_back(c);
    return true;
  }
};

struct FormatCase {
  const char* name;
  PixelFormat format;
};

// GoogleTest finds this by argument-dependent lookup and prints the format's name in failure
// messages instead of the raw bytes of the struct. It must therefore stay in the same namespace as
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormats[] = {
    {"X8R8G8B8", PixelFormat::x8r8g8b8()},
    {"R5G6B5", PixelFormat::r5g6b5()},
    {"X1R5G5B5", PixelFormat::x1r5g5b5()},
};

// A display without a window whose surfaces have the case's format and
// padded rows.
class DisplayDraw : public testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    display_ = std::make_unique<DDInterface>(nullptr);
    display_->InitOffscreen(Format(), kPitchPadding);
  }
  void TearDown() override {
    // A hook left over from a test that stopped early must go first, or the faults would also hit
    // the surface calls made while the images are destroyed.
    platform::set_surface_fault_hook(nullptr);
    // The images were built with a raw pointer to the display, so they go while it is still alive.
    // The member order below, display before images, gives the same order on destruction.
    images_.clear();
    display_->screenImage = nullptr;
    display_->is3D = false;
  }

  const PixelFormat& Format() const { return GetParam().format; }
  // The bits that carry colour. The X bits of X8R8G8B8 and X1R5G5B5 hold nothing a test may rely
  // on, so they are masked out before comparing.
  uint32_t RgbMask() const { return Format().red_mask | Format().green_mask | Format().blue_mask; }

  // A display image holding the pixels, with its surface made from them.
  DDImage& Surfaced(int w, int h, const std::vector<uint32_t>& px, bool makeSurface = true) {
    auto image = std::make_unique<DDImage>(display_.get());
    image->SetBits(px.data(), w, h, true);
    // Without this step the pixels exist in the memory copy alone, which is the starting point for
    // the tests where no surface may appear.
    if (makeSurface) {
      EXPECT_NE(image->GetSurface(), nullptr);
    }
    // The vector owns the images through pointers, so a reference returned earlier stays valid
    // when the vector grows. Tests use this to hold two or more images at once.
    images_.push_back(std::move(image));
    return *images_.back();
  }
  DDImage& Filled(int w, int h, uint32_t argb, bool makeSurface = true) {
    return Surfaced(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb), makeSurface);
  }

  uint32_t Raw(const DDImage& image, int x, int y) const {
    // Reads the existing surface directly instead of through GetSurface, which could make a new
    // one and hide that it was gone. The image must have a surface here.
    return image.surface->pixel(x, y) & RgbMask();
  }

  // Every pixel of the surface equals the reference image converted.
  void ExpectSurfaceEquals(const DDImage& image, MemoryImage& reference) {
    // A failing ASSERT leaves this helper but not the test that called it, so the lines after the
    // call still run. The reference must have the same size as the image, since it is indexed with
    // the image's width.
    ASSERT_TRUE(image.HasSurface());
    const uint32_t* ref = reference.GetBits();
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        ASSERT_EQ(Raw(image, x, y), ToFormat(ref[y * image.width + x], Format()))
            << "at " << x << "," << y;
      }
    }
  }

  std::unique_ptr<DDInterface> display_;
  std::vector<std::unique_ptr<DDImage>> images_;
};

// Runs every DisplayDraw test once per format. The names become part of the test names, so they
// may contain just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DisplayDraw, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Blit and BlitMirrored ------------------------------------------------

TEST_P(DisplayDraw, BlitOfOpaqueSourceGoesIntoTheSurfaceAndDropsTheMemoryCopy) {
  // Both pictures are opaque, so nothing is blended. Copying and then converting gives the same
  // pixels as converting and then copying, and the comparison can be exact even in the 16-bit
  // formats.
  const auto background = Pattern(7, 5, 255, 1);
  const auto picture = Pattern(4, 3, 255, 2);
  struct Case {
    int x, y;
    Rect src;
  };
  // Inside; partly left of and above the image; reaching past the source.
  const Case cases[] = {{1, 1, Rect(0, 0, 4, 3)},
                        {-2, -1, Rect(0, 0, 4, 3)},
                        {5, 3, Rect(1, 0, 3, 3)},
                        {2, 1, Rect(-2, -1, 10, 10)}};
  for (const Case& c : cases) {
    // Each case needs a fresh destination, because the draw before it has changed the pixels and
    // dropped the memory copy.
    DDImage& dest = Surfaced(7, 5, background);
    auto source = Memory(4, 3, picture);
    auto reference = Memory(7, 5, background);
    reference->Blit(source.get(), c.x, c.y, c.src, Color::White, 0);

    dest.Blit(source.get(), c.x, c.y, c.src, Color::White, 0);
    ExpectSurfaceEquals(dest, *reference);
    // Must be checked before GetBits is called below, since that call brings the memory copy back.
    EXPECT_EQ(dest.bits, nullptr) << "the surface now holds the only copy";
    // The pixels come back from the surface when asked for.
    const uint32_t* back = dest.GetBits();
    ASSERT_NE(back, nullptr);
    // Index 6 is the last pixel of the first row of seven. Pixels read back from a 16-bit surface
    // have lost their low bits, so they are converted again before comparing with the raw value.
    EXPECT_EQ(ToFormat(back[6], Format()), Raw(dest, 6, 0));
  }
}

TEST_P(DisplayDraw, BlitMirroredDrawsIntoTheSurfaceLikeTheMemoryImage) {
  const auto background = Pattern(8, 4, 255, 3);
  const auto picture = Pattern(5, 3, 255, 4);
  // The 5x3 picture goes into an 8x4 image: wholly inside, then with two columns off the left
  // edge, then with two columns off the right edge and one row off the bottom. Cutting a mirrored
  // picture on the left must drop columns from the source's right side.
  const int positions[][2] = {{1, 0}, {-2, 1}, {5, 2}};
  for (const auto& at : positions) {
    DDImage& dest = Surfaced(8, 4, background);
    auto source = Memory(5, 3, picture);
    auto reference = Memory(8, 4, background);
    reference->BlitMirrored(source.get(), at[0], at[1], Rect(0, 0, 5, 3), Color::White, 0);
    dest.BlitMirrored(source.get(), at[0], at[1], Rect(0, 0, 5, 3), Color::White, 0);
    ExpectSurfaceEquals(dest, *reference);
    EXPECT_EQ(dest.bits, nullptr);
  }
}

TEST_P(DisplayDraw, LinkViewSourcesReadTheirTargetsRectangle) {
  const auto background = Pattern(6, 6, 255, 22);
  const auto atlas = Pattern(8, 8, 255, 23);
  auto target = Memory(8, 8, atlas);
  MemoryImage view(nullptr);
  // The view covers atlas columns 3 to 6 and rows 2 to 5. The rectangle (1, 1, 5, 5) drawn below
  // is cut to 3x3 inside the view, which is atlas columns 4 to 6 and rows 3 to 5, although the
  // atlas itself goes on to column 7.
  view.SetLink(target.get(), Rect(3, 2, 4, 4));
  for (bool mirrored : {false, true}) {
    DDImage& dest = Surfaced(6, 6, background);
    auto reference = Memory(6, 6, background);
    // The rectangle reaches past the view: only the view's part is read.
    if (mirrored) {
      reference->BlitMirrored(&view, 1, 1, Rect(1, 1, 5, 5), Color::White, 0);
      dest.BlitMirrored(&view, 1, 1, Rect(1, 1, 5, 5), Color::White, 0);
    } else {
      reference->Blit(&view, 1, 1, Rect(1, 1, 5, 5), Color::White, 0);
      dest.Blit(&view, 1, 1, Rect(1, 1, 5, 5), Color::White, 0);
    }
    ExpectSurfaceEquals(dest, *reference);
  }
  view.linkTarget = nullptr;
}

TEST_P(DisplayDraw, DestinationWithTransparencyIsDrawnInItsMemoryCopy) {
  // One transparent pixel: a surface could not keep it.
  auto background = Pattern(6, 4, 255, 5);
  background[3] = 0;
  const auto picture = Pattern(3, 3, 200, 6);
  using Draw = void (*)(Image&, Image*);
  // Lambdas without captures turn into plain function pointers. As they take Image&, the same draw
  // runs on the memory image and on the display image through the common interface.
  const Draw draws[] = {
      [](Image& d, Image* s) { d.Blit(s, 1, 1, Rect(0, 0, 3, 3), Color::White, 0); },
      [](Image& d, Image* s) { d.BlitMirrored(s, 1, 0, Rect(0, 0, 3, 3), Color::White, 0); },
      [](Image& d, Image* s) {
        d.BlitStretched(s, Rect(0, 0, 6, 4), Rect(0, 0, 3, 3), Rect(0, 0, 6, 4), Color::White, 0,
                        false);
      },
      [](Image& d, Image* s) {
        d.BlitStretched(s, Rect(0, 0, 6, 4), Rect(0, 0, 3, 3), Rect(0, 0, 6, 4), Color::White, 0,
                        true);
      },
  };
  for (Draw draw : draws) {
    // Made without a surface, so the draw has to decide where to go, and the transparent pixel
    // must keep it in memory.
    DDImage& dest = Surfaced(6, 4, background, false);
    auto source = Memory(3, 3, picture);
    auto reference = Memory(6, 4, background);
    draw(*reference, source.get());
    draw(dest, source.get());
    EXPECT_FALSE(dest.HasSurface());
    ASSERT_NE(dest.bits, nullptr);
    // 24 is 6 * 4, the whole image. The values are compared as full 32-bit pixels, alpha included,
    // so the result has to be the same whichever format the display has.
    EXPECT_EQ(std::vector<uint32_t>(dest.bits.get(), dest.bits.get() + 24),
              std::vector<uint32_t>(reference->GetBits(), reference->GetBits() + 24));
  }
}

TEST_P(DisplayDraw, UnknownDrawModeDrawsNothingButStillDropsTheMemoryCopy) {
  const auto background = Pattern(4, 4, 255, 7);
  DDImage& dest = Surfaced(4, 4, background);
  auto source = Memory(2, 2, Pattern(2, 2, 255, 8));
  // Mode 3 selects none of the drawing routines. The surface keeps the background, yet it still
  // counts as the current picture, so the memory copy goes as it does after a real draw.
  dest.Blit(source.get(), 0, 0, Rect(0, 0, 2, 2), Color::White, 3);
  dest.BlitMirrored(source.get(), 0, 0, Rect(0, 0, 2, 2), Color::White, 3);
  EXPECT_EQ(dest.bits, nullptr);
  auto reference = Memory(4, 4, background);
  ExpectSurfaceEquals(dest, *reference);
}

TEST_P(DisplayDraw, DrawModesPickTheAdditiveAndMultiplyRoutines) {
  // Additive: grey 0x80 onto full red keeps red at its top and adds the grey.
  // Multiply: white times white loses one step per channel.
  struct Expected {
    const char* format;
    uint32_t additive;
    uint32_t multiply;
    uint32_t multiplyTwice;
  };
  // The multiply columns match a * b shifted right by the channel's width. For 5 bits, 31 * 31 >>
  // 5 is 30 and then 30 * 31 >> 5 is 29; for 6 bits, 63 gives 62 and then 61. Packed as 5-6-5, 30,
  // 62, 30 is 0xF7DE and 29, 61, 29 is 0xEFBD.
  const Expected table[] = {
      {"X8R8G8B8", 0xFF8080, 0xFEFEFE, 0xFDFDFD},
      {"R5G6B5", 0xFC10, 0xF7DE, 0xEFBD},
      {"X1R5G5B5", 0x7E10, 0x7BDE, 0x77BD},
  };
  const Expected* e = nullptr;
  for (const auto& row : table) {
    if (std::string(row.format) == GetParam().name) e = &row;
  }
  // Stops the test if a format is added to kFormats without a row in this table.
  ASSERT_NE(e, nullptr);

  DDImage& red = Filled(3, 2, 0xFFFF0000);
  auto grey = Memory(3, 2, std::vector<uint32_t>(6, 0xFF808080));
  red.Blit(grey.get(), 0, 0, Rect(0, 0, 3, 2), Color::White, 1);
  EXPECT_EQ(Raw(red, 2, 1), e->additive);

  DDImage& white = Filled(3, 2, 0xFFFFFFFF);
  auto whiteSource = Memory(3, 2, std::vector<uint32_t>(6, 0xFFFFFFFF));
  white.Blit(whiteSource.get(), 0, 0, Rect(0, 0, 3, 2), Color::White, 2);
  EXPECT_EQ(Raw(white, 0, 0), e->multiply);
  // Draws onto the result of the multiply before it, so the second step of loss shows that the
  // mirrored path uses the same routine.
  white.BlitMirrored(whiteSource.get(), 0, 0, Rect(0, 0, 3, 2), Color::White, 2);
  EXPECT_EQ(Raw(white, 1, 0), e->multiplyTwice);
}

// ---- Injected lock failures ---------------------------------------------------

TEST_P(DisplayDraw, FailedLockDrawsNothingAndKeepsTheMemoryCopy) {
  const auto background = Pattern(6, 5, 255, 9);
  using Draw = void (*)(DDImage&, Image*);
  // One entry for each way of drawing that locks the destination. All of them share the same 6x5
  // destination and are handed the same 3x3 source.
  const std::pair<const char*, Draw> draws[] = {
      {"Blit", [](DDImage& d, Image* s) { d.Blit(s, 1, 1, Rect(0, 0, 3, 3), Color::White, 0); }},
      {"BlitMirrored",
       [](DDImage& d, Image* s) { d.BlitMirrored(s, 1, 1, Rect(0, 0, 3, 3), Color::White, 1); }},
      {"fast stretch",
       [](DDImage& d, Image* s) {
         d.BlitStretched(s, Rect(0, 0, 6, 5), Rect(0, 0, 3, 3), Rect(0, 0, 6, 5), Color::White, 0,
                         true);
       }},
      {"smooth stretch",
       [](DDImage& d, Image* s) {
         d.BlitStretched(s, Rect(0, 0, 6, 5), Rect(0, 0, 3, 3), Rect(0, 0, 6, 5), Color::White, 0,
                         false);
       }},
      {"mirrored stretch",
       [](DDImage& d, Image* s) {
         d.BlitStretchedMirrored(s, Rect(0, 0, 6, 5), Rect(0, 0, 3, 3), Rect(0, 0, 6, 5),
                                 Color::White, 0, true);
       }},
      {"transformed",
       [](DDImage& d, Image* s) {
         d.BlitTransformed(s, 3, 3, Matrix3x3(), Rect(0, 0, 6, 5), Color::White, 0,
                           Rect(0, 0, 3, 3), false);
       }},
      {"triangles",
       [](DDImage& d, Image* s) {
         const TexturedVertex tri[3] = {{0, 0, 0, 0, 0}, {6, 0, 1, 0, 0}, {0, 5, 0, 1, 0}};
         d.DrawTexturedTriangles(s, tri, 1, Rect(0, 0, 6, 5), Color::White, 0, 0, 0, false);
       }},
      {"coverage spans",
       [](DDImage& d, Image*) {
         // A span is row, left edge and width: here row 1 from column 0 over 6 pixels. The mask is
         // 6x1 with its corner at (0, 1), so it covers just that row.
         const Span spans[] = {{1, 0, 6}};
         const uint8_t coverage[6] = {255, 255, 255, 255, 255, 255};
         d.FillSpansWithCoverage(spans, 1, Color::White, 0, coverage, 0, 1, 6, 1);
       }},
  };
  for (const auto& [name, draw] : draws) {
    SCOPED_TRACE(name);
    // The surface has to exist before the hook is set, because filling it would otherwise meet the
    // injected lock failure as well.
    DDImage& dest = Surfaced(6, 5, background);
    auto source = Memory(3, 3, Pattern(3, 3, 255, 10));
    platform::SurfaceFaults faults;
    faults.fail(SurfaceCall::Lock, platform::dd::DDERR_SURFACEBUSY);
    // Declared after faults, so it is destroyed first and the hook does not outlive the object it
    // points to. It also ends with each round, before the next destination gets its surface.
    platform::ScopedSurfaceFaultHook hook(&faults);
    draw(dest, source.get());
    ASSERT_NE(dest.bits, nullptr) << "the memory copy must survive";
    // The memory copy must hold the background unchanged, all 30 pixels of it. Together with the
    // surface comparison below, this shows that the failed draw touched neither place.
    EXPECT_EQ(std::vector<uint32_t>(dest.bits.get(), dest.bits.get() + 30), background);
    auto reference = Memory(6, 5, background);
    ExpectSurfaceEquals(dest, *reference);
  }
}

// ---- FillSpansWithCoverage -------------------------------------------------

TEST(DisplayCoverage, BlendsWhiteInto565AsTheSurfaceArithmeticSays) {
  // The expected numbers belong to 5-6-5 alone, so this test stands outside the parameterized
  // fixture. That format uses all 16 bits, which is why raw pixels are compared without a mask.
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::r5g6b5(), kPitchPadding);
  DDImage dest(&display);
  const std::vector<uint32_t> black(8 * 3, 0xFF000000);
  dest.SetBits(black.data(), 8, 3, true);
  ASSERT_NE(dest.GetSurface(), nullptr);

  // Coverage 255, 127 and 0 along the row; a second span partly outside the
  // image and the mask is cut to both.
  const uint8_t coverage[8 * 2] = {255, 127, 0,   255, 255, 255, 255, 255,
                                   255, 255, 255, 255, 255, 255, 255, 255};
  const Span spans[] = {{1, 0, 3}, {2, -4, 40}};
  dest.FillSpansWithCoverage(spans, 2, Color(255, 255, 255, 255), 1, coverage, 0, 1, 8, 2);
  // Full coverage stops two steps short of white: 0xEFBD is 29 of 31 in red and blue and 61 of 63
  // in green. Coverage 127 gives 0x73CE, which is 14, 30 and 14.
  EXPECT_EQ(dest.surface->pixel(0, 1), 0xEFBDu);
  EXPECT_EQ(dest.surface->pixel(1, 1), 0x73CEu);
  EXPECT_EQ(dest.surface->pixel(2, 1), 0x0000u);
  // The mask is 255 at this column, so it is the span's width of 3 alone that keeps the pixel
  // black.
  EXPECT_EQ(dest.surface->pixel(3, 1), 0x0000u) << "past the span";
  // The second span runs from column -4 to 35 in row 2 and is cut to columns 0 to 7. Its mask row
  // is full, so the entire row takes the full-coverage value.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dest.surface->pixel(x, 2), 0xEFBDu);
  EXPECT_EQ(dest.surface->pixel(0, 0), 0x0000u);
  EXPECT_EQ(dest.bits, nullptr);
}

// ---- Palletize ---------------------------------------------------------------

TEST_P(DisplayDraw, PalletizeDropsTheSurfaceAndKeepsThePixels) {
  std::vector<uint32_t> px(5 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 3 == 0 ? 0xFF102030 : 0xFFF0E0D0;
  DDImage& image = Surfaced(5, 4, px);
  // Drawing leaves the surface as the only copy first.
  auto source = Memory(1, 1, {0xFF102030});
  // Pixel (4, 3) has index 19 and 19 % 3 is 1, so it starts out light; this draw makes it dark.
  // The dark value expected after Palletize therefore proves that the palette was built from what
  // the surface held, not from the first pixels.
  image.Blit(source.get(), 4, 3, Rect(0, 0, 1, 1), Color::White, 0);
  ASSERT_EQ(image.bits, nullptr);
  const uint32_t before = Raw(image, 1, 0);

  EXPECT_TRUE(image.Palletize());
  EXPECT_FALSE(image.HasSurface());
  ASSERT_NE(image.colorTable, nullptr);
  // Makes a new surface, this time from the palette and its indices, so the pixel checks below
  // cover the way there and back.
  ASSERT_NE(image.GetSurface(), nullptr);
  EXPECT_EQ(Raw(image, 1, 0), before);
  EXPECT_EQ(Raw(image, 4, 3), ToFormat(0xFF102030, Format()));

  // More than 256 colours: no palette, the surface stays.
  DDImage& busy = Surfaced(20, 20, Pattern(20, 20, 255, 11));
  EXPECT_FALSE(busy.Palletize());
  EXPECT_TRUE(busy.HasSurface());
}

// ---- BlitSubpixel ------------------------------------------------------------

TEST_P(DisplayDraw, BlitSubpixelWithout3DIsTheRotatedBlitAtAngleZero) {
  const auto background = Pattern(9, 7, 255, 12);
  const auto picture = Pattern(4, 4, 180, 13);
  DDImage& viaSubpixel = Surfaced(9, 7, background);
  DDImage& viaRotated = Surfaced(9, 7, background);
  auto source = Memory(4, 4, picture);
  // This fixture leaves is3D off. The fractional position and the translucent picture make the
  // result depend on sampling and blending, so a plain whole-pixel copy would not match the
  // rotated draw.
  viaSubpixel.BlitSubpixel(source.get(), 2.25f, 1.5f, Rect(0, 0, 4, 4), Rect(0, 0, 8, 6),
                           Color::White, 0);
  viaRotated.BlitRotated(source.get(), 2.25f, 1.5f, Rect(0, 0, 4, 4), Rect(0, 0, 8, 6),
                         Color::White, 0, 0.0, 0.0f, 0.0f);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Raw(viaSubpixel, x, y), Raw(viaRotated, x, y));
  }
}

// ---- Stretched drawing into the surface ------------------------------------

TEST_P(DisplayDraw, FastStretchSamplesNearestPixelsFromTheSourcesLeftEdge) {
  const auto picture = Pattern(4, 4, 255, 14);
  auto source = Memory(4, 4, picture);
  struct Case {
    Rect dest, src, clip;
    bool mirror;
  };
  const Case cases[] = {
      {Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), false},  // enlarged twice
      {Rect(1, 1, 2, 2), Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), false},  // halved
      {Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), Rect(2, 2, 4, 3), false},  // clipped
      {Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), true},
      // Cut on the right by the clip: the mirrored row loses its left columns.
      {Rect(0, 0, 8, 4), Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), true},
  };
  for (const Case& c : cases) {
    DDImage& dest = Filled(8, 8, 0xFF123456);
    if (c.mirror) {
      dest.BlitStretchedMirrored(source.get(), c.dest, c.src, c.clip, Color::White, 0, false);
    } else {
      dest.BlitStretched(source.get(), c.dest, c.src, c.clip, Color::White, 0, true);
    }
    // Pixels outside this area must keep the fill colour, so drawing past the clip fails just as a
    // wrong sample does.
    const Rect drawn = c.dest.Intersection(c.clip);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint32_t expected = 0xFF123456;
        if (x >= drawn.x && x < drawn.x + drawn.width && y >= drawn.y &&
            y < drawn.y + drawn.height) {
          // Positions count from the left edge of the destination rectangle, not of the clip, and
          // the division truncates. Enlarged from 4 to 8, x = 5 reads column 5 * 4 / 8 = 2; halved
          // from 4 to 2, the columns read are 0 and 2.
          int column = (x - c.dest.x) * c.src.width / c.dest.width;
          // Mirroring turns the column round within the source rectangle. In the last case x runs
          // from 0 to 3, giving columns 0, 0, 1, 1 and after turning 3, 3, 2, 2, so source columns
          // 0 and 1 are not seen.
          if (c.mirror) column = c.src.width - 1 - column;
          const int row = (y - c.dest.y) * c.src.height / c.dest.height;
          // The source rectangle's own corner is not added, which holds because every case above
          // starts its source at (0, 0).
          expected = picture[row * 4 + column];
        }
        ASSERT_EQ(Raw(dest, x, y), ToFormat(expected, Format()))
            << "at " << x << "," << y << " mirror " << c.mirror;
      }
    }
    EXPECT_EQ(dest.bits, nullptr);
  }
}

TEST_P(DisplayDraw, FastStretchOfAKeyedSurfaceSourceIsOneDirectDrawBlit) {
  // Left column transparent, the rest opaque.
  std::vector<uint32_t> picture(3 * 2, 0xFF00FF00);
  // Indices 0 and 3 are the first pixels of the two rows of three. Stretched from 3x2 to 6x4, each
  // source pixel covers 2x2, so destination columns 0 and 1 are the keyed ones and column 2 is the
  // first green one.
  picture[0] = picture[3] = 0x00000000;
  DDImage& source = Surfaced(3, 2, picture);
  ASSERT_TRUE(source.HasTrans);

  DDImage& dest = Filled(6, 4, 0xFF0000FF);
  DDImage& tinted = Filled(6, 4, 0xFF0000FF);
  // No fault is set, so this object merely counts calls. Both destinations and the source already
  // have their surfaces, so the count covers the stretches alone.
  platform::SurfaceFaults counter;
  platform::ScopedSurfaceFaultHook hook(&counter);
  dest.BlitStretched(&source, Rect(0, 0, 6, 4), Rect(0, 0, 3, 2), Rect(0, 0, 6, 4), Color::White, 0,
                     true);
  EXPECT_EQ(counter.calls(SurfaceCall::Blt), 1);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(Raw(dest, 0, y), ToFormat(0xFF0000FF, Format())) << "keyed out";
    EXPECT_EQ(Raw(dest, 1, y), ToFormat(0xFF0000FF, Format()));
    EXPECT_EQ(Raw(dest, 2, y), ToFormat(0xFF00FF00, Format()));
  }
  EXPECT_EQ(dest.bits, nullptr);

  // A tint goes through the software loop instead: no blit.
  tinted.BlitStretched(&source, Rect(0, 0, 6, 4), Rect(0, 0, 3, 2), Rect(0, 0, 6, 4),
                       Color(128, 128, 128, 255), 0, true);
  // Still 1: the tinted stretch added no blit.
  EXPECT_EQ(counter.calls(SurfaceCall::Blt), 1);
  EXPECT_EQ(Raw(tinted, 0, 0), ToFormat(0xFF0000FF, Format()));
  // Column 3 comes from the opaque source column 1, so it must change, while column 0 above shows
  // that the software loop leaves transparent pixels alone too.
  EXPECT_NE(Raw(tinted, 3, 0), ToFormat(0xFF0000FF, Format()));
}

TEST_P(DisplayDraw, HeldLockIsGivenBackAroundTheDirectDrawBlitAndTakenAgain) {
  DDImage& source = Filled(2, 2, 0xFF00FF00);
  for (bool relockFails : {false, true}) {
    DDImage& dest = Filled(4, 4, 0xFF0000FF);
    // Takes the caller's own lock. DirectDraw does not blit to a locked surface, so the stretch
    // has to give this lock back for the blit and take it again afterwards.
    ASSERT_TRUE(dest.LockSurface());
    platform::SurfaceFaults faults;
    // Set after the lock above has been taken, so the failure hits the relocking inside
    // BlitStretched and not the test's own preparation.
    if (relockFails) faults.fail(SurfaceCall::Lock, platform::dd::DDERR_SURFACELOST);
    platform::ScopedSurfaceFaultHook hook(&faults);
    dest.BlitStretched(&source, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White,
                       0, true);
    EXPECT_EQ(faults.calls(SurfaceCall::Blt), 1);
    // Holds in both rounds, because the blit is already done when the relock is tried.
    EXPECT_EQ(dest.surface->pixel(3, 3) & RgbMask(), ToFormat(0xFF00FF00, Format()));
    // The count stays 1 even when the relock fails, so the caller's UnlockSurface below still has
    // its partner.
    EXPECT_EQ(dest.lockCount, 1);
    if (relockFails) {
      EXPECT_NE(dest.bits, nullptr) << "the call ends at once, keeping the copy";
    } else {
      EXPECT_TRUE(dest.surface->is_locked());
      EXPECT_EQ(dest.bits, nullptr);
    }
    // Takes the hook away early, so the unlock and the making of the next round's destination run
    // without it.
    platform::set_surface_fault_hook(nullptr);
    dest.UnlockSurface();
  }
}

TEST_P(DisplayDraw, StretchDrawModesAdditiveAndNothing) {
  auto grey = Memory(2, 2, std::vector<uint32_t>(4, 0xFF808080));
  const uint32_t red = ToFormat(0xFFFF0000, Format());
  // Adding 0x80 to full red leaves red at its top and raises green and blue from 0 to 0x80.
  const uint32_t added = ToFormat(0xFFFF8080, Format());
  struct Case {
    int drawMode;
    bool mirrored;
    uint32_t expected;
  };
  // Draw mode 2 is additive in a fast stretch and draws nothing mirrored.
  const Case cases[] = {{1, false, added}, {2, false, added}, {1, true, added}, {2, true, red}};
  // Every case stretches a single-colour source over the whole destination, so one pixel is enough
  // to tell which routine ran.
  for (const Case& c : cases) {
    DDImage& dest = Filled(4, 4, 0xFFFF0000);
    if (c.mirrored) {
      dest.BlitStretchedMirrored(grey.get(), Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4),
                                 Color::White, c.drawMode, true);
    } else {
      dest.BlitStretched(grey.get(), Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4),
                         Color::White, c.drawMode, true);
    }
    EXPECT_EQ(Raw(dest, 3, 3), c.expected) << c.drawMode << " mirrored " << c.mirrored;
  }
}

TEST_P(DisplayDraw, StretchKeepsOrDropsTheMemoryCopy) {
  auto source = Memory(2, 2, Pattern(2, 2, 255, 15));
  // Clipped away entirely: nothing drawn, the copy stays.
  DDImage& missed = Filled(4, 4, 0xFF445566);
  // The clip starts at (10, 10), beyond the 4x4 image, so the draw ends before the surface changes
  // and the memory copy remains valid.
  missed.BlitStretched(source.get(), Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(10, 10, 4, 4),
                       Color::White, 0, true);
  EXPECT_NE(missed.bits, nullptr);
  // A source that is no memory image draws nothing; the surface stands for
  // the picture.
  BareImage bare;
  // The size is set so that the geometry is valid and the draw is not turned away for being empty;
  // what is lacking is pixels to read.
  bare.width = 2;
  bare.height = 2;
  DDImage& bareDest = Filled(4, 4, 0xFF445566);
  bareDest.BlitStretched(&bare, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White,
                         0, true);
  EXPECT_EQ(bareDest.bits, nullptr);
  EXPECT_EQ(Raw(bareDest, 1, 1), ToFormat(0xFF445566, Format()));
}

// The smooth stretch weights each translucent pixel by its alpha once, as the
// memory image does; weighting it twice darkened the edges.
TEST_P(DisplayDraw, SmoothStretchWeightsTranslucentPixelsOnce) {
  std::vector<uint32_t> picture = Pattern(6, 4, 0, 16);
  // Gives the 24 pixels alphas 0, 11, 22 and so on up to 253, so that one picture covers nearly
  // the whole range from clear to opaque.
  for (size_t i = 0; i < picture.size(); ++i) {
    picture[i] = (picture[i] & 0xFFFFFF) | (static_cast<uint32_t>(i * 11 % 256) << 24);
  }
  picture[0] = 0x80FFFFFF;
  const auto background = Pattern(9, 7, 255, 17);
  struct Case {
    Rect dest, src;
  };
  const Case cases[] = {{Rect(0, 0, 6, 4), Rect(0, 0, 6, 4)},   // same size
                        {Rect(1, 1, 3, 2), Rect(0, 0, 6, 4)},   // shrunk
                        {Rect(0, 0, 9, 7), Rect(0, 0, 6, 4)}};  // enlarged
  for (const Case& c : cases) {
    auto source = Memory(6, 4, picture);
    auto reference = Memory(9, 7, background);
    reference->BlitStretched(source.get(), c.dest, c.src, Rect(0, 0, 9, 7), Color::White, 0, false);
    DDImage& dest = Surfaced(9, 7, background);
    dest.BlitStretched(source.get(), c.dest, c.src, Rect(0, 0, 9, 7), Color::White, 0, false);
    ASSERT_TRUE(dest.HasSurface());
    const uint32_t* ref = reference->GetBits();
    // A 32-bit surface keeps 8 bits per channel like the memory image, so its blend must match
    // exactly; the 16-bit formats get a tolerance instead.
    const bool wide = Format().bits_per_pixel == 32;
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        const uint32_t got = Raw(dest, x, y);
        const uint32_t want = ToFormat(ref[y * 9 + x], Format());
        if (wide) {
          ASSERT_EQ(got, want) << "at " << x << "," << y;
        } else {
          // The 16-bit blend scales 5- and 6-bit channels and truncates each
          // term on its own, so it may fall a few steps short.
          const Channels g = Split(got, Format());
          const Channels w = Split(want, Format());
          // The difference is counted in the format's own steps, out of 31 for a 5-bit channel and
          // out of 63 for 6-bit green.
          ASSERT_LE(std::abs(g.r - w.r), 3) << "at " << x << "," << y;
          ASSERT_LE(std::abs(g.g - w.g), 3) << "at " << x << "," << y;
          ASSERT_LE(std::abs(g.b - w.b), 3) << "at " << x << "," << y;
        }
      }
    }
  }

  // Half-transparent white over black comes out mid-grey, not quarter-grey.
  DDImage& black = Filled(2, 2, 0xFF000000);
  auto white = Memory(2, 2, std::vector<uint32_t>(4, 0x80FFFFFF));
  black.BlitStretched(white.get(), Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(0, 0, 2, 2),
                      Color::White, 0, false);
  const Channels mid = Split(Raw(black, 1, 1), Format());
  // Splitting the full mask gives each channel's top value, for example 31, 63, 31 in 5-6-5.
  const Channels full = Split(RgbMask(), Format());
  // With green at most 63 the two limits allow 31 or 32; with 31 they allow 15 or 16, and with 255
  // they allow 127 or 128. Weighting by alpha twice would give about a quarter, such as 16 of 63,
  // and fail the first check.
  EXPECT_GE(mid.g * 2 + 2, full.g);
  EXPECT_LE(mid.g * 2, full.g + 1);
}

// ---- Transformed and triangle drawing into the surface -----------------------

TEST_P(DisplayDraw, TransformedBlitAndTrianglesDrawIntoTheSurface) {
  const auto picture = Pattern(4, 4, 255, 18);
  const auto background = Pattern(10, 8, 255, 19);

  // The same draw into a memory image described as opaque 32-bit pixels.
  auto reference = Memory(10, 8, background);
  reference->SetAlphaFlags(false, false);
  auto source = Memory(4, 4, picture);
  Matrix3x3 identity;
  reference->BlitTransformed(source.get(), 5.5f, 4.5f, identity, Rect(0, 0, 10, 8), Color::White, 0,
                             Rect(0, 0, 4, 4), false);
  DDImage& dest = Surfaced(10, 8, background);
  dest.BlitTransformed(source.get(), 5.5f, 4.5f, identity, Rect(0, 0, 10, 8), Color::White, 0,
                       Rect(0, 0, 4, 4), false);
  ExpectSurfaceEquals(dest, *reference);
  EXPECT_EQ(dest.bits, nullptr);

  // Triangles of a link view onto the source's lower right quarter.
  DDImage& view = Filled(1, 1, 0xFF000000, false);
  // The view's texture coordinates 0 to 1 have to be mapped to the lower right quarter of the 4x4
  // source, which is 0.5 to 1 in both directions.
  view.SetLink(source.get(), Rect(2, 2, 2, 2));
  // Each vertex starts with x, y, u, v. The two triangles share the diagonal from (6, 2) to (2, 6)
  // and form a square from 2 to 6, which the x offset of 1 below moves to columns 3 to 7.
  const TexturedVertex quad[6] = {{2, 2, 0, 0, 0}, {6, 2, 1, 0, 0}, {2, 6, 0, 1, 0},
                                  {6, 2, 1, 0, 0}, {6, 6, 1, 1, 0}, {2, 6, 0, 1, 0}};
  auto triReference = Memory(10, 8, background);
  triReference->SetAlphaFlags(false, false);
  triReference->DrawTexturedTriangles(&view, quad, 2, Rect(0, 0, 10, 8), Color::White, 0, 1.0f,
                                      0.0f, false);
  DDImage& triDest = Surfaced(10, 8, background);
  triDest.DrawTexturedTriangles(&view, quad, 2, Rect(0, 0, 10, 8), Color::White, 0, 1.0f, 0.0f,
                                false);
  ExpectSurfaceEquals(triDest, *triReference);
  // The comparison above would also pass if both images had drawn nothing. Pixel (4, 3) lies
  // inside the moved square, so it must differ from the background.
  EXPECT_NE(Raw(triDest, 4, 3), ToFormat(background[3 * 10 + 4], Format())) << "drew something";
  // The view stays in images_ until TearDown, but source is destroyed when the test body ends.
  // Cutting the link here keeps the view from pointing at a dead image.
  view.linkTarget = nullptr;
}

// ---- Bad geometry ------------------------------------------------------------

TEST_P(DisplayDraw, BadGeometryNeverReadsOrWritesOutsideTheImages) {
  const auto background = Pattern(5, 4, 255, 24);
  auto source = Memory(3, 3, Pattern(3, 3, 200, 25));
  constexpr int kBig = 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  constexpr int kSmall = -2147483647 - 1;
  // Chosen so that x + width leaves the int range (kBig + kBig), ends just below zero (kSmall +
  // kBig is -1), is negative or empty in size, or spans far more than the image (-1000000 to
  // 2000000).
  const Rect rects[] = {Rect(kSmall, kSmall, kBig, kBig),
                        Rect(kBig, kBig, kBig, kBig),
                        Rect(-5, -5, -3, -3),
                        Rect(0, 0, 0, 0),
                        Rect(2, 2, kBig, 3),
                        Rect(-1000000, 1, 3000000, 2)};
  for (const Rect& r : rects) {
    // Every rectangle is paired with every other and with itself, so a bad destination meets good
    // and bad sources alike, 36 rounds in all.
    for (const Rect& other : rects) {
      DDImage& dest = Surfaced(5, 4, background);
      dest.Blit(source.get(), r.x, r.y, other, Color::White, 0);
      dest.BlitMirrored(source.get(), r.x, r.y, other, Color::White, 1);
      dest.BlitStretched(source.get(), r, other, Rect(0, 0, 5, 4), Color::White, 0, true);
      // Here r serves as the clip as well, so a broken clip rectangle is covered along with a
      // broken destination.
      dest.BlitStretched(source.get(), r, other, r, Color(1, 2, 3, 4), 0, false);
      dest.BlitStretchedMirrored(source.get(), r, other, Rect(0, 0, 5, 4), Color::White, 1, true);
      // kBig rounds up to 2147483648 as a float, which no longer fits an int, so turning such a
      // position back into whole pixels needs a range check first.
      dest.BlitTransformed(source.get(), static_cast<float>(r.x), static_cast<float>(r.y),
                           Matrix3x3(), other, Color::White, 0, Rect(0, 0, 3, 3), false);
      const Span spans[] = {{r.y, r.x, r.width}, {other.y, other.x, other.width}};
      const uint8_t coverage[4] = {255, 255, 255, 255};
      // The 2x2 mask is placed at the odd corner too, so spans, mask and image each have to be cut
      // against the others without overflow.
      dest.FillSpansWithCoverage(spans, 2, Color::White, 0, coverage, other.x, other.y, 2, 2);
      // No pixels are compared. A stray access would show as a crash or in a memory checker, and
      // an intact width shows that the object itself was not overwritten.
      EXPECT_EQ(dest.width, 5);
    }
  }
}

// ---- With Direct3D drawing the screen image -----------------------------------

class ScreenThrough3D : public testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<DDInterface>(nullptr);
    display_->InitOffscreen(PixelFormat::x8r8g8b8(), kPitchPadding);
    screen_ = std::make_unique<DDImage>(display_.get());
    screen_->Create(32, 16);
    auto recorder = std::make_unique<RecordingD3D>();
    // The raw pointer is taken before ownership moves to the display. It stays valid as long as
    // the display keeps this back-end.
    d3d_ = recorder.get();
    display_->d3dInterface = std::move(recorder);
  }
  // Kept apart from SetUp so that a test can create and fill its surfaces before drawing is sent
  // to Direct3D.
  void Enable3D() {
    display_->screenImage = screen_.get();
    display_->is3D = true;
  }
  void TearDown() override {
    display_->screenImage = nullptr;
    display_->is3D = false;
  }

  std::unique_ptr<DDInterface> display_;
  std::unique_ptr<DDImage> screen_;
  // Not owned; the display holds the recorder.
  RecordingD3D* d3d_ = nullptr;
};

TEST_F(ScreenThrough3D, KeyedSurfaceSourceIsCopiedByDirectDrawOtherwiseDirect3DBlits) {
  // The screen keeps an adopted surface; the source has a surface and a key.
  std::shared_ptr<platform::Surface> target;
  ASSERT_EQ(display_->CreateDisplaySurface(32, 16, false, target), 0u);
  target->color_fill(nullptr, 0x123456);
  screen_->SetSurface(target);
  std::vector<uint32_t> picture(4, 0xFFABCDEF);
  // Pixel (1, 0) becomes transparent. Drawn at (3, 4) it falls on (4, 4), where the fill colour
  // has to remain.
  picture[1] = 0;
  DDImage source(display_.get());
  source.SetBits(picture.data(), 2, 2, true);
  ASSERT_NE(source.GetSurface(), nullptr);
  Enable3D();

  screen_->Blit(&source, 3, 4, Rect(0, 0, 2, 2), Color::White, 0);
  EXPECT_TRUE(d3d_->calls.empty());
  EXPECT_EQ(target->pixel(3, 4) & 0xFFFFFF, 0xABCDEFu);
  EXPECT_EQ(target->pixel(4, 4) & 0xFFFFFF, 0x123456u) << "keyed out";

  // Column 0 falls off the left edge, so one column of two rows remains: source rectangle (1, 0,
  // 1, 2) drawn at x = 0.
  screen_->Blit(&source, -1, 2, Rect(0, 0, 2, 2), Color::White, 1);
  ASSERT_EQ(d3d_->calls.size(), 1u);
  EXPECT_EQ(d3d_->calls[0].name, "Blit");
  EXPECT_EQ(d3d_->calls[0].x, 0.0f) << "clipped to the screen";
  EXPECT_EQ(d3d_->calls[0].srcRect, Rect(1, 0, 1, 2));
  EXPECT_FALSE(d3d_->calls[0].flag);

  // While a transform is pushed the copy goes through Direct3D too.
  d3d_->transformStack.push_back(Matrix3x3());
  // The same arguments as in the first draw, which recorded no call. The pushed matrix is the one
  // thing that can send it to Direct3D now.
  screen_->Blit(&source, 3, 4, Rect(0, 0, 2, 2), Color::White, 0);
  EXPECT_EQ(d3d_->calls.size(), 2u);
}

TEST_F(ScreenThrough3D, BlitSubpixelChoosesByTheClip) {
  Enable3D();
  auto source = Memory(4, 4, Pattern(4, 4, 255, 20));
  struct Case {
    Rect clip;
    const char* call;  // null: nothing
  };
  // The 4x4 image at (2.5, 1.5) reaches to (6.5, 5.5). The first clip contains it, the second cuts
  // it at 4, and the third starts at column 20 and misses it.
  const Case cases[] = {{Rect(0, 0, 32, 16), "Blit"},
                        {Rect(0, 0, 4, 4), "BlitClipped"},
                        {Rect(20, 0, 4, 4), nullptr}};
  for (const Case& c : cases) {
    d3d_->calls.clear();
    screen_->BlitSubpixel(source.get(), 2.5f, 1.5f, Rect(0, 0, 4, 4), c.clip, Color::White, 0);
    if (c.call == nullptr) {
      EXPECT_TRUE(d3d_->calls.empty());
      // Nothing was recorded, so calls[0] below must not be read.
      continue;
    }
    ASSERT_EQ(d3d_->calls.size(), 1u);
    EXPECT_EQ(d3d_->calls[0].name, c.call);
    EXPECT_EQ(d3d_->calls[0].x, 2.5f);
    // The clipped call carries no subpixel argument, so the flag has a meaning for the plain blit
    // alone.
    if (std::string(c.call) == "Blit") {
      EXPECT_TRUE(d3d_->calls[0].flag) << "subpixel";
    }
  }
}

TEST_F(ScreenThrough3D, CoverageSpansAreFilledIntoATemporaryImageAndBlitted) {
  Enable3D();
  // Row 5 covers columns 10 to 13 and row 6 columns 8 to 10. Together they span columns 8 to 13
  // over two rows, which gives the 6x2 temporary image drawn at (8, 5).
  Span spans[] = {{5, 10, 4}, {6, 8, 3}};
  std::vector<uint8_t> coverage(20 * 10, 255);
  screen_->FillSpansWithCoverage(spans, 2, Color(255, 0, 0, 255), 0, coverage.data(), 0, 0, 20, 10);
  ASSERT_EQ(d3d_->calls.size(), 1u);
  const auto& call = d3d_->calls[0];
  EXPECT_EQ(call.name, "Blit");
  EXPECT_EQ(call.sourceWidth, 6);
  EXPECT_EQ(call.sourceHeight, 2);
  EXPECT_EQ(call.x, 8.0f);
  EXPECT_EQ(call.y, 5.0f);
  EXPECT_EQ(call.srcRect, Rect(0, 0, 6, 2));
  EXPECT_EQ(call.firstPixel, 0u) << "(8, 5) lies outside both spans";
  // The caller's spans are read, not rewritten.
  EXPECT_EQ(spans[0].x, 10);
  // Shifting the spans into the temporary image's coordinates in place would have left 1 here, and
  // 2 as the x of the first span.
  EXPECT_EQ(spans[1].y, 6);
}

TEST_F(ScreenThrough3D, StretchedTransformedAndTrianglesGoToDirect3D) {
  Enable3D();
  auto texture = Memory(8, 8, Pattern(8, 8, 255, 21));
  DDImage view(display_.get());
  // The view is the 4x2 area of the 8x8 texture with its corner at (2, 4). The source rectangles
  // in the calls below are relative to the view, and that corner has to be added before they reach
  // Direct3D.
  view.SetLink(texture.get(), Rect(2, 4, 4, 2));

  screen_->BlitStretched(&view, Rect(0, 0, 8, 4), Rect(0, 0, 4, 2), Rect(0, 0, 32, 16),
                         Color::White, 1, true);
  screen_->BlitStretchedMirrored(&view, Rect(0, 0, 8, 4), Rect(0, 0, 4, 2), Rect(0, 0, 32, 16),
                                 Color::White, 0, false);
  screen_->BlitTransformed(&view, 3.0f, 4.0f, Matrix3x3(), Rect(0, 0, 32, 16), Color::White, 0,
                           Rect(1, 0, 2, 2), true);
  const TexturedVertex tri[3] = {{0, 0, 0, 0, 0}, {4, 0, 1, 0, 0}, {0, 4, 0, 1, 0}};
  screen_->DrawTexturedTriangles(&view, tri, 1, Rect(0, 0, 32, 16), Color::White, 0, 1.0f, 2.0f,
                                 false);

  screen_->BlitMirrored(&view, -3, 2, Rect(0, 0, 4, 2), Color::White, 1);

  // Recorded in the order drawn, so the indices below follow the five calls above.
  ASSERT_EQ(d3d_->calls.size(), 5u);
  EXPECT_EQ(d3d_->calls[0].name, "BlitStretched");
  EXPECT_EQ(d3d_->calls[0].source, texture.get()) << "the link is resolved";
  EXPECT_EQ(d3d_->calls[0].srcRect, Rect(2, 4, 4, 2));
  EXPECT_FALSE(d3d_->calls[0].flag);
  EXPECT_EQ(d3d_->calls[1].name, "BlitStretched");
  EXPECT_TRUE(d3d_->calls[1].flag) << "mirrored";
  EXPECT_EQ(d3d_->calls[2].name, "BlitTransformed");
  // The view's (1, 0) plus the corner (2, 4) gives (3, 4); the size stays 2x2.
  EXPECT_EQ(d3d_->calls[2].srcRect, Rect(3, 4, 2, 2));
  EXPECT_TRUE(d3d_->calls[2].flag) << "about the centre";
  EXPECT_EQ(d3d_->calls[3].name, "DrawTexturedTriangles");
  EXPECT_EQ(d3d_->calls[3].source, texture.get());
  // Texture coordinates 0 to 1 of the view become part of the whole texture: scale 4 / 8 = 0.5
  // across and 2 / 8 = 0.25 down, offset 2 / 8 = 0.25 across and 4 / 8 = 0.5 down.
  EXPECT_FLOAT_EQ(d3d_->calls[3].uvScaleOffset[0], 0.5f);
  EXPECT_FLOAT_EQ(d3d_->calls[3].uvScaleOffset[1], 0.25f);
  EXPECT_FLOAT_EQ(d3d_->calls[3].uvScaleOffset[2], 0.25f);
  EXPECT_FLOAT_EQ(d3d_->calls[3].uvScaleOffset[3], 0.5f);
  EXPECT_EQ(d3d_->calls[3].y, 2.0f);
  EXPECT_EQ(d3d_->calls[4].name, "BlitMirrored");
  // Three of the four columns lie left of the screen, yet position and source rectangle arrive
  // whole, unlike the plain Blit, which is cut to the screen first.
  EXPECT_EQ(d3d_->calls[4].x, -3.0f) << "handed on unclipped";
  EXPECT_EQ(d3d_->calls[4].srcRect, Rect(2, 4, 4, 2));
}

}  // namespace
