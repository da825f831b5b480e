// Surfaces in memory: formats and padded pitches, locks, blits (copy,
// nearest stretch, source colour key, fills), the refusal of rectangles
// outside a surface, flip chains, lost surfaces and injected failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fake_window.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "support/AllocationWatch.h"

namespace {

using namespace platform;
using namespace platform::dd;

// The tests drive in-memory surfaces through a display created on the headless backend, with a
// fixture that builds a window and display for each test and puts the global settings back
// afterwards. The pixel tests put known values in with a lock or a fill, make a blit, then compare
// pixels or raw bytes, padding included. Later tests follow the primary surface through
// cooperative levels, display modes, flips and loss, and check the record of written areas that
// tells a caller what to redraw. The last ones plan failures through a fault hook and check both
// the returned code and the state left behind.
struct FormatCase {
  const char* name;
  PixelFormat format;
  // The bits of a 32-bit fill value that one pixel can hold. X1R5G5B5 has 0xFFFF, so its unused
  // top bit is stored as well and not cleared.
  uint32_t value_mask;
};

// The order matters: the stretch and colour key tests pick formats by index, so a new entry
// belongs at the end unless those indexes are changed too.
const FormatCase kFormats[] = {
    {"X8R8G8B8", PixelFormat::x8r8g8b8(), 0xFFFFFFFFu},
    {"R5G6B5", PixelFormat::r5g6b5(), 0xFFFFu},
    {"X1R5G5B5", PixelFormat::x1r5g5b5(), 0xFFFFu},
    {"R8G8B8", PixelFormat::r8g8b8(), 0xFFFFFFu},
    {"palette8", PixelFormat::palette8(), 0xFFu},
};

// A display with a headless window; surfaces of any format and padding.
class Surfaces : public testing::Test {
 protected:
  // The backend is chosen before the window is created, so that the window is a headless one. Its
  // size of 64 by 48 is what later tests expect of a windowed primary and of the scan line range.
  void SetUp() override {
    set_backend(Backend::Headless);
    WindowConfig config;
    config.width = 64;
    config.height = 48;
    window_ = create_window(config);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(Display::create(display_), DD_OK);
  }
  // Undoes the process-wide settings a test may have changed, so that the next test starts from
  // the same state. The fault hook goes first, before anything is released, and the display goes
  // before the window, whose plain pointer it may have been given.
  void TearDown() override {
    set_surface_fault_hook(nullptr);
    display_.reset();
    window_.reset();
    set_display_depth(0);
    set_headless_desktop(nullptr);
    clear_messages();
    set_backend(Backend::Sdl);
  }

  // A failed creation is recorded but does not stop the test, because a function that returns a
  // value cannot use ASSERT. The caller then gets a null pointer, so a test that could meet a
  // failure here should check the result before using it.
  std::shared_ptr<Surface> make(int w, int h, const PixelFormat& format, int padding = 0) {
    SurfaceDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.pitch_padding = padding;
    std::shared_ptr<Surface> s;
    EXPECT_EQ(display_->create_surface(desc, s), DD_OK);
    return s;
  }

  // Fills every pixel with a value from a seeded generator, padding bytes
  // with 0xCD so stray writes show.
  static void scribble(Surface& s, uint32_t seed) {
    LockedSurface l;
    ASSERT_EQ(s.lock(l), DD_OK);
    std::mt19937 rng(seed);
    auto* bytes = static_cast<uint8_t*>(l.bits);
    // The whole block of pitch times height is filled first and the pixels are written over it,
    // which leaves 0xCD in the bytes between the end of a row's pixels and the next row.
    std::memset(bytes, 0xCD, static_cast<size_t>(l.pitch) * l.height);
    const int bpp = l.format.bytes_per_pixel();
    for (int y = 0; y < l.height; ++y) {
      for (int x = 0; x < l.width; ++x) {
        const uint32_t v = rng();
        // Copying bytes rather than storing an integer works for 3-byte pixels and for rows that
        // are not aligned. One number is drawn per pixel whatever the format, so a seed gives a
        // repeatable picture.
        std::memcpy(bytes + static_cast<size_t>(y) * l.pitch + x * bpp, &v, bpp);
      }
    }
    ASSERT_EQ(s.unlock(), DD_OK);
  }

  // Copies the block with its padding and without taking a lock, so comparing two snapshots also
  // shows stray writes beyond the visible width.
  static std::vector<uint8_t> snapshot(const Surface& s) {
    return std::vector<uint8_t>(s.raw_bits(),
                                s.raw_bits() + static_cast<size_t>(s.pitch()) * s.height());
  }

  // Declared before the display so that it is destroyed after it: tests hand the display a plain
  // pointer to this window.
  std::unique_ptr<Window> window_;
  std::unique_ptr<Display> display_;
};

TEST_F(Surfaces, FormatsForDepthsAndTheirMasks) {
  struct Case {
    int depth;
    uint32_t bits, red, green, blue;
  };
  // Depth 15 is stored in 16-bit pixels and differs from depth 16 in its masks: five bits of green
  // (0x03E0) against six (0x07E0). Depths 24 and 32 share their masks and differ in pixel size.
  // Depth 8 is a palette index, so its masks are zero.
  const Case cases[] = {
      {32, 32, 0xFF0000, 0xFF00, 0xFF},
      {16, 16, 0xF800, 0x07E0, 0x1F},
      {15, 16, 0x7C00, 0x03E0, 0x1F},
      {24, 24, 0xFF0000, 0xFF00, 0xFF},
      {8, 8, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const auto f = format_for_depth(c.depth);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->bits_per_pixel, c.bits);
    EXPECT_EQ(f->red_mask, c.red);
    EXPECT_EQ(f->green_mask, c.green);
    EXPECT_EQ(f->blue_mask, c.blue);
  }
  // A depth outside the table yields an empty result, which callers must test before they
  // dereference it.
  EXPECT_FALSE(format_for_depth(4));
  EXPECT_FALSE(format_for_depth(0));
  EXPECT_FALSE(format_for_depth(64));
}

TEST_F(Surfaces, LockDescribesTheWholeSurfaceWithPaddedPitch) {
  for (const FormatCase& f : kFormats) {
    for (int padding : {0, 1, 12, 100}) {
      SCOPED_TRACE(std::string(f.name) + " padding " + std::to_string(padding));
      auto s = make(13, 7, f.format, padding);
      ASSERT_TRUE(s);
      LockedSurface l;
      ASSERT_EQ(s->lock(l), DD_OK);
      EXPECT_EQ(l.width, 13);
      EXPECT_EQ(l.height, 7);
      EXPECT_EQ(l.format, f.format);
      // The pitch holds the row and the requested padding and is then a multiple of four. For
      // R8G8B8, 13 pixels take 39 bytes, so without padding the pitch must be at least 40.
      EXPECT_GE(l.pitch, 13 * f.format.bytes_per_pixel() + padding);
      EXPECT_EQ(l.pitch % 4, 0);
      EXPECT_NE(l.bits, nullptr);
      // The whole block is addressable: the last byte of the last row.
      static_cast<uint8_t*>(l.bits)[static_cast<size_t>(l.pitch) * 7 - 1] = 1;
      // Locked once: a second lock is refused, and so is a blit into it.
      LockedSurface again;
      EXPECT_EQ(s->lock(again), DDERR_SURFACEBUSY);
      EXPECT_EQ(s->color_fill(nullptr, 0), DDERR_SURFACEBUSY);
      EXPECT_EQ(s->unlock(), DD_OK);
      // The refused second lock must not have been counted: one unlock releases the surface, and
      // another finds nothing locked.
      EXPECT_EQ(s->unlock(), DDERR_NOTLOCKED);
    }
  }
}

TEST_F(Surfaces, BadSizesAreRefusedWithoutAllocating) {
  struct Case {
    int w, h, padding;
    uint32_t result;
  };
  // Sides and padding are checked one by one, then the total. The last case has two sides that are
  // each allowed but a product that is too large, and so gets the out-of-memory code instead of
  // the one for bad parameters.
  const Case cases[] = {
      {0, 10, 0, DDERR_INVALIDPARAMS},
      {10, 0, 0, DDERR_INVALIDPARAMS},
      {-5, 10, 0, DDERR_INVALIDPARAMS},
      {10, -1, 0, DDERR_INVALIDPARAMS},
      {kMaxSurfaceSide + 1, 1, 0, DDERR_INVALIDPARAMS},
      {10, 10, -4, DDERR_INVALIDPARAMS},
      {10, 10, kMaxPitchPadding + 1, DDERR_INVALIDPARAMS},
      {kMaxSurfaceSide, kMaxSurfaceSide, 0, DDERR_OUTOFMEMORY},
  };
  // Started before the loop so that it sees the allocations made by the refused calls. A size
  // check that came after the allocation would show in the peak.
  test_support::AllocationWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " +" << c.padding);
    SurfaceDesc desc;
    desc.width = c.w;
    desc.height = c.h;
    desc.pitch_padding = c.padding;
    std::shared_ptr<Surface> s;
    EXPECT_EQ(display_->create_surface(desc, s), c.result);
    EXPECT_EQ(s, nullptr);
  }
  // The limit is 1,048,576, not zero, since the trace messages and the calls themselves may
  // allocate a little.
  EXPECT_LT(watch.peak(), 1u << 20);
}

// Copies at the same size keep every pixel and touch no padding byte, in
// every format, between surfaces of different pitches.
TEST_F(Surfaces, SameSizeBlitCopiesRectangleExactly) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    auto src = make(20, 15, f.format, 8);
    auto dst = make(30, 25, f.format, 20);
    scribble(*src, 1);
    scribble(*dst, 2);
    const auto before = snapshot(*dst);
    // Both rectangles are 11 by 9, with right and bottom exclusive, so no scaling takes place.
    // They start at different offsets, so a mix-up of source and destination coordinates shows.
    const Rect from{3, 2, 14, 11};
    const Rect to{17, 9, 28, 18};
    ASSERT_EQ(dst->blt(&to, src.get(), &from, DDBLT_WAIT), DD_OK);
    const int bpp = f.format.bytes_per_pixel();
    for (int y = 0; y < dst->height(); ++y) {
      for (int x = 0; x < dst->pitch() / bpp; ++x) {
        const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
        if (inside) {
          ASSERT_EQ(dst->pixel(x, y), src->pixel(x - to.left + from.left, y - to.top + from.top))
              << x << "," << y;
        }
      }
      // Outside the rectangle (padding included) nothing changed.
      for (int b = 0; b < dst->pitch(); ++b) {
        // Gives the byte the column of the pixel it belongs to. At 3 bytes a pixel, byte 83 gives
        // column 27, the last one inside the rectangle, and byte 84 gives column 28, the first
        // outside. Padding bytes get columns past the right edge and so are compared too.
        const int x = b / bpp;
        if (y >= to.top && y < to.bottom && x >= to.left && x < to.right) continue;
        ASSERT_EQ(dst->raw_bits()[static_cast<size_t>(y) * dst->pitch() + b],
                  before[static_cast<size_t>(y) * dst->pitch() + b])
            << "byte " << b << " row " << y;
      }
    }
  }
}

TEST_F(Surfaces, StretchTakesNearestSourcePixel) {
  struct Case {
    Rect from, to;
  };
  const Case cases[] = {
      {{0, 0, 4, 3}, {0, 0, 12, 9}},   // up by 3
      {{1, 1, 9, 9}, {2, 3, 6, 5}},    // down, unequal axes
      {{0, 0, 5, 7}, {0, 0, 7, 5}},    // up in x, down in y
      {{2, 0, 3, 1}, {0, 0, 16, 16}},  // one pixel everywhere
  };
  // These three have pixels of 4, 2 and 3 bytes, so a stretch is tried at each of those widths.
  for (const FormatCase& f : {kFormats[0], kFormats[1], kFormats[3]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << f.name << " to " << c.to.width() << "x" << c.to.height());
      auto src = make(10, 10, f.format, 4);
      auto dst = make(16, 16, f.format, 12);
      scribble(*src, 3);
      ASSERT_EQ(dst->color_fill(nullptr, 0), DD_OK);
      ASSERT_EQ(dst->blt(&c.to, src.get(), &c.from, DDBLT_WAIT), DD_OK);
      const int sw = c.from.width(), sh = c.from.height();
      const int dw = c.to.width(), dh = c.to.height();
      for (int j = 0; j < dh; ++j) {
        for (int i = 0; i < dw; ++i) {
          // The source pixel is found by integer division, rounding down. Going from 5 columns to
          // 7, columns 0 to 6 read 0, 0, 1, 2, 2, 3, 4; going from 7 rows to 5, rows 0 to 4 read
          // 0, 1, 2, 4, 5, so rows 3 and 6 are dropped.
          const uint32_t want = src->pixel(c.from.left + i * sw / dw, c.from.top + j * sh / dh);
          ASSERT_EQ(dst->pixel(c.to.left + i, c.to.top + j), want) << i << "," << j;
        }
      }
      EXPECT_EQ(dst->pixel(c.to.right, c.to.bottom), 0u);
    }
  }
}

TEST_F(Surfaces, SourceColourKeyLeavesKeyedPixelsOut) {
  for (const FormatCase& f : {kFormats[0], kFormats[1], kFormats[2]}) {
    SCOPED_TRACE(f.name);
    auto src = make(8, 4, f.format, 4);
    auto dst = make(8, 4, f.format);
    LockedSurface l;
    ASSERT_EQ(src->lock(l), DD_OK);
    const int bpp = l.format.bytes_per_pixel();
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Each pixel holds its own index, so a result tells which source pixel it came from. These
        // values and the 0xAAAA background fit in 16 bits, and the background lies outside 0 to
        // 31, so a pixel left out cannot be taken for a copied one.
        const uint32_t v = static_cast<uint32_t>(y * 8 + x);  // 0 .. 31
        std::memcpy(static_cast<uint8_t*>(l.bits) + y * l.pitch + x * bpp, &v, bpp);
      }
    }
    ASSERT_EQ(src->unlock(), DD_OK);
    ASSERT_EQ(dst->color_fill(nullptr, 0xAAAA), DD_OK);

    // Without a key the keyed blit is refused and writes nothing.
    EXPECT_EQ(dst->blt(nullptr, src.get(), nullptr, DDBLT_WAIT | DDBLT_KEYSRC), DDERR_NOCOLORKEY);
    EXPECT_EQ(dst->pixel(3, 0), 0xAAAAu);

    // The key is a range with both ends included: values 5 to 9 are left out, while 4 and 10 are
    // copied.
    ASSERT_EQ(src->set_color_key(DDCKEY_SRCBLT, 5, 9), DD_OK);
    ASSERT_EQ(dst->blt(nullptr, src.get(), nullptr, DDBLT_WAIT | DDBLT_KEYSRC), DD_OK);
    for (uint32_t v = 0; v < 32; ++v) {
      const bool keyed = v >= 5 && v <= 9;
      EXPECT_EQ(dst->pixel(static_cast<int>(v % 8), static_cast<int>(v / 8)), keyed ? 0xAAAAu : v)
          << v;
    }
    // The key is ignored without the flag, and keys a stretch too.
    ASSERT_EQ(dst->blt(nullptr, src.get(), nullptr, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(dst->pixel(5, 0), 5u);
    auto big = make(16, 8, f.format);
    ASSERT_EQ(big->color_fill(nullptr, 0xAAAA), DD_OK);
    // The target is twice the size, so its coordinates are halved to find the source: (10, 0) and
    // (11, 1) both read (5, 0), which holds 5 and is keyed. The key is tested on the source value,
    // and the pixels left out keep the background.
    ASSERT_EQ(big->blt(nullptr, src.get(), nullptr, DDBLT_KEYSRC), DD_OK);
    EXPECT_EQ(big->pixel(10, 0), 0xAAAAu);  // source 5
    EXPECT_EQ(big->pixel(11, 1), 0xAAAAu);
    EXPECT_EQ(big->pixel(8, 0), 4u);
    EXPECT_EQ(big->pixel(14, 2), 15u);  // source (7, 1)
    // A range whose low end is above its high end is refused.
    EXPECT_EQ(src->set_color_key(DDCKEY_SRCBLT, 9, 5), DDERR_INVALIDPARAMS);
    ASSERT_EQ(src->clear_color_key(), DD_OK);
    EXPECT_FALSE(src->color_key());
  }
}

// A rectangle that reaches outside either surface, or is empty, fails the
// whole call: nothing is clipped and nothing written.
TEST_F(Surfaces, RectanglesOutsideASurfaceFailWithoutClipping) {
  struct Case {
    const char* name;
    Rect to;
    Rect from;
  };
  // The destination is 16 by 10 and the source 8 by 6. The cases past an edge go over by one
  // pixel, such as a right side of 17 or a source bottom of 7, so a bound that is off by one is
  // caught.
  const Case cases[] = {
      {"destination left of 0", {-1, 0, 4, 4}, {0, 0, 5, 4}},
      {"destination above 0", {0, -2, 4, 2}, {0, 0, 4, 4}},
      {"destination past right", {14, 0, 17, 4}, {0, 0, 3, 4}},
      {"destination past bottom", {0, 8, 4, 11}, {0, 0, 4, 3}},
      {"destination empty", {3, 3, 3, 6}, {0, 0, 1, 3}},
      {"destination inverted", {5, 5, 2, 2}, {0, 0, 3, 3}},
      {"source left of 0", {0, 0, 4, 4}, {-1, 0, 3, 4}},
      {"source past right", {0, 0, 4, 4}, {5, 0, 9, 4}},
      {"source past bottom", {0, 0, 4, 4}, {0, 3, 4, 7}},
      {"source empty", {0, 0, 4, 4}, {2, 2, 2, 2}},
  };
  auto src = make(8, 6, PixelFormat::x8r8g8b8());
  auto dst = make(16, 10, PixelFormat::x8r8g8b8(), 8);
  scribble(*src, 5);
  scribble(*dst, 6);
  // With a key set, the keyed blits below can fail only for their rectangle; without one they
  // could be refused for the missing key instead.
  ASSERT_EQ(src->set_color_key(DDCKEY_SRCBLT, 0, 0), DD_OK);
  const auto before = snapshot(*dst);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dst->blt(&c.to, src.get(), &c.from, DDBLT_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(dst->blt(&c.to, src.get(), &c.from, DDBLT_WAIT | DDBLT_KEYSRC), DDERR_INVALIDRECT);
    EXPECT_EQ(snapshot(*dst), before);
  }
  // A fill is held to the destination the same way.
  for (const Case& c : cases) {
    // A fill has no source, so cases about the source rectangle are skipped. They are told apart
    // by the start of their name, which makes that wording part of the test.
    if (std::string_view(c.name).starts_with("source")) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dst->color_fill(&c.to, 7u), DDERR_INVALIDRECT);
    EXPECT_EQ(snapshot(*dst), before);
  }
}

TEST_F(Surfaces, BlitNeedsUnlockedSurfacesOfOneFormat) {
  auto a = make(4, 4, PixelFormat::r5g6b5());
  auto b = make(4, 4, PixelFormat::r5g6b5());
  auto c = make(4, 4, PixelFormat::x1r5g5b5());
  LockedSurface l;
  // Locking the source is enough to refuse the blit, even though the destination is free.
  ASSERT_EQ(b->lock(l), DD_OK);
  EXPECT_EQ(a->blt(nullptr, b.get(), nullptr, DDBLT_WAIT), DDERR_SURFACEBUSY);
  ASSERT_EQ(b->unlock(), DD_OK);
  // Both formats have 16-bit pixels, so equal pixel size is not enough: the formats themselves
  // must match, and no conversion is made.
  EXPECT_EQ(a->blt(nullptr, c.get(), nullptr, DDBLT_WAIT), DDERR_INVALIDPIXELFORMAT);
  EXPECT_EQ(a->blt(nullptr, nullptr, nullptr, DDBLT_WAIT), DDERR_INVALIDPARAMS);
  // The first pair again, now unlocked: the refusals before it left nothing behind that blocks a
  // valid blit.
  EXPECT_EQ(a->blt(nullptr, b.get(), nullptr, DDBLT_WAIT), DD_OK);
}

TEST_F(Surfaces, ColourFillWritesTheValueMaskedToThePixel) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    auto s = make(9, 5, f.format, 7);
    scribble(*s, 9);
    const auto before = snapshot(*s);
    const Rect r{2, 1, 7, 4};
    ASSERT_EQ(s->color_fill(&r, 0x12345678u), DD_OK);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
        if (inside) {
          // The upper bits are dropped, not scaled: 0x12345678 becomes 0x345678 in 24 bits, 0x5678
          // in 16 and 0x78 in 8.
          ASSERT_EQ(s->pixel(x, y), 0x12345678u & f.value_mask);
        }
      }
    }
    // Padding untouched.
    const int row = 9 * f.format.bytes_per_pixel();
    for (int y = 0; y < 5; ++y) {
      for (int b = row; b < s->pitch(); ++b) {
        ASSERT_EQ(s->raw_bits()[static_cast<size_t>(y) * s->pitch() + b],
                  before[static_cast<size_t>(y) * s->pitch() + b]);
      }
    }
  }
}

TEST_F(Surfaces, BlitWithinOneSurfaceReadsTheSourceFirst) {
  auto s = make(10, 1, PixelFormat::x8r8g8b8());
  LockedSurface l;
  ASSERT_EQ(s->lock(l), DD_OK);
  for (uint32_t x = 0; x < 10; ++x) static_cast<uint32_t*>(l.bits)[x] = x;
  ASSERT_EQ(s->unlock(), DD_OK);
  // Source and destination share columns 2 to 5. A plain copy from left to right would read
  // columns it had already overwritten and give 0, 1, 0, 1, 0, 1, 0, 1, 8, 9.
  const Rect from{0, 0, 6, 1}, to{2, 0, 8, 1};
  ASSERT_EQ(s->blt(&to, s.get(), &from, DDBLT_WAIT), DD_OK);
  const uint32_t want[10] = {0, 1, 0, 1, 2, 3, 4, 5, 8, 9};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(s->pixel(x, 0), want[x]) << x;
}

// --- the primary, the flip chain and lost surfaces --------------------------

TEST_F(Surfaces, PrimaryCoversTheWindowAreaInTheDisplayDepth) {
  SurfaceDesc desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE;
  std::shared_ptr<Surface> primary;
  // A primary needs a cooperative level first, unlike the off-screen surfaces that the fixture
  // makes without one.
  EXPECT_EQ(display_->create_surface(desc, primary), DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);

  struct Case {
    int setting;
    int desktop_bits;
    PixelFormat format;
  };
  // A setting of 0 follows the desktop's depth, and any other setting wins over it: 32 on an 8-bit
  // desktop still gives X8R8G8B8.
  const Case cases[] = {
      {0, 32, PixelFormat::x8r8g8b8()},  {16, 32, PixelFormat::r5g6b5()},
      {15, 32, PixelFormat::x1r5g5b5()}, {0, 16, PixelFormat::r5g6b5()},
      {0, 24, PixelFormat::r8g8b8()},    {0, 8, PixelFormat::palette8()},
      {32, 8, PixelFormat::x8r8g8b8()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " on a " << c.desktop_bits << "-bit desktop");
    DesktopInfo d;
    d.bits_per_pixel = c.desktop_bits;
    // The desktop and the depth are put in place before the primary is created, because its format
    // is taken from them.
    set_headless_desktop(&d);
    set_display_depth(c.setting);
    ASSERT_EQ(display_->create_surface(desc, primary), DD_OK);
    EXPECT_TRUE(primary->is_primary());
    EXPECT_EQ(primary->width(), 64);
    EXPECT_EQ(primary->height(), 48);
    EXPECT_EQ(primary->format(), c.format);
    EXPECT_EQ(display_->display_format(), c.format);
    std::shared_ptr<Surface> second;
    EXPECT_EQ(display_->create_surface(desc, second), DDERR_PRIMARYSURFACEALREADYEXISTS);
    // A display has one primary at a time, so this one must be released or the next case would be
    // refused as the second was.
    primary.reset();
  }
  // An off-screen surface without a format takes the display's.
  set_headless_desktop(nullptr);
  set_display_depth(16);
  SurfaceDesc plain;
  plain.width = 3;
  plain.height = 3;
  std::shared_ptr<Surface> s;
  ASSERT_EQ(display_->create_surface(plain, s), DD_OK);
  EXPECT_EQ(s->format(), PixelFormat::r5g6b5());
}

TEST_F(Surfaces, DepthSettingFromTheEnvironment) {
  const char* before = std::getenv("HALVO_DISPLAY_DEPTH");
  // Copied into a string because the pointer from getenv may stop being valid once the variable is
  // changed below.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  DesktopInfo d;
  d.bits_per_pixel = 24;  // none of the depths one can ask for
  set_headless_desktop(&d);
  struct Case {
    const char* value;  // null: unset
    int depth;
    bool reported;
  };
  // An unknown value is said on standard error, once while it stays the
  // same, and the desktop's depth is used as when none is set.
  const Case cases[] = {{"16", 16, false},    {"15", 15, false}, {"32", 32, false},
                        {nullptr, 24, false}, {"24", 24, true},  {"24", 24, false},
                        {"8", 24, true},      {"", 24, true},    {"16x", 24, true},
                        {"-16", 24, true},    {"16", 16, false}, {"32 ", 24, true}};
  // The order of the cases is part of the test. The first 24 is reported and the one right after
  // it is not, since the value stayed the same. A value must match as a whole: 16x, -16 and 32
  // with a blank after it are all unknown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("HALVO_DISPLAY_DEPTH", c.value, 1);
    } else {
      unsetenv("HALVO_DISPLAY_DEPTH");
    }
    // The capture holds just this one call, so whatever is caught was said while the depth was
    // read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(display_depth(), c.depth);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.reported) {
      // A reported case must have a value, since it is turned into a string here; the one null
      // entry is marked as not reported.
      EXPECT_NE(said.find("HALVO_DISPLAY_DEPTH=\"" + std::string(c.value) + "\""),
                std::string::npos)
          << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
  setenv("HALVO_DISPLAY_DEPTH", "16", 1);
  set_display_depth(32);  // a depth set by the program wins
  EXPECT_EQ(display_depth(), 32);
  // Gives the process its own setting back for later tests. The checks above are EXPECT and not
  // ASSERT, so a failed one does not skip this step. The depth set by the program is cleared in
  // TearDown.
  if (saved) {
    setenv("HALVO_DISPLAY_DEPTH", saved->c_str(), 1);
  } else {
    unsetenv("HALVO_DISPLAY_DEPTH");
  }
}

TEST_F(Surfaces, PrimaryKeepsTheClippersWindowAfterTheClipperIsGone) {
  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);
  SurfaceDesc desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE;
  std::shared_ptr<Surface> primary;
  ASSERT_EQ(display_->create_surface(desc, primary), DD_OK);
  {
    std::unique_ptr<Clipper> clipper;
    ASSERT_EQ(display_->create_clipper(0, clipper), DD_OK);
    ASSERT_EQ(clipper->set_window(0, window_.get()), DD_OK);
    ASSERT_EQ(primary->set_clipper(clipper.get()), DD_OK);
  }
  // The clipper was destroyed at the end of the block, so the primary has to know the window
  // itself and not look it up through the clipper.
  EXPECT_EQ(primary->clipper_window(), window_.get());
  EXPECT_EQ(primary->color_fill(nullptr, 1), DD_OK);
}

TEST_F(Surfaces, FlipChainSwapsFrontAndBack) {
  SurfaceDesc desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.back_buffer_count = 1;
  std::shared_ptr<Surface> primary;
  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);
  // A flip chain and a mode change both need exclusive mode; the normal level is not enough.
  EXPECT_EQ(display_->create_surface(desc, primary), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(display_->set_display_mode(64, 48, 32), DDERR_NOEXCLUSIVEMODE);

  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DD_OK);
  // A depth of 15 is refused as a mode, although it is accepted as a display depth setting
  // elsewhere.
  for (int bad : {15, 12, 0, 64})
    EXPECT_EQ(display_->set_display_mode(32, 24, bad), DDERR_INVALIDMODE);
  EXPECT_EQ(display_->set_display_mode(0, 24, 32), DDERR_INVALIDMODE);
  ASSERT_EQ(display_->set_display_mode(32, 24, 16), DD_OK);
  ASSERT_EQ(display_->create_surface(desc, primary), DD_OK);
  // In a set mode the primary takes the size and depth of the mode, 32 by 24 at 16 bits, and not
  // the window's 64 by 48.
  EXPECT_EQ(primary->width(), 32);
  EXPECT_EQ(primary->height(), 24);
  EXPECT_EQ(primary->format(), PixelFormat::r5g6b5());

  std::shared_ptr<Surface> back;
  EXPECT_EQ(primary->get_attached_surface(DDSCAPS_OFFSCREENPLAIN, back), DDERR_NOTFOUND);
  ASSERT_EQ(primary->get_attached_surface(DDSCAPS_BACKBUFFER, back), DD_OK);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->format(), primary->format());
  EXPECT_EQ(back->width(), 32);

  ASSERT_EQ(primary->color_fill(nullptr, 0x1111), DD_OK);
  ASSERT_EQ(back->color_fill(nullptr, 0x2222), DD_OK);
  // The contents change places while the two handles stay: the primary still names what is shown,
  // so callers can keep drawing through the same back buffer pointer.
  ASSERT_EQ(primary->flip(DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(primary->pixel(5, 5), 0x2222u);
  EXPECT_EQ(back->pixel(5, 5), 0x1111u);

  // Frames copied whole into the back buffer: after their flip the back
  // buffer holds the shown frame too, not the one before, so that the next
  // whole copy need rewrite only the rows that change.
  auto frame = make(32, 24, PixelFormat::r5g6b5());
  ASSERT_EQ(frame->color_fill(nullptr, 0x3333), DD_OK);
  ASSERT_EQ(back->blt(nullptr, frame.get(), nullptr, DDBLT_WAIT), DD_OK);
  ASSERT_EQ(primary->flip(), DD_OK);
  const Rect part{4, 5, 9, 8};
  ASSERT_EQ(frame->color_fill(&part, 0x4444), DD_OK);
  ASSERT_EQ(back->blt(nullptr, frame.get(), nullptr, DDBLT_WAIT), DD_OK);
  ASSERT_EQ(primary->flip(), DD_OK);
  // Point (5, 6) lies in the changed part and holds 0x4444; point (20, 20) lies outside it and
  // keeps 0x3333. Both surfaces must agree with the frame at both points.
  for (const auto& [x, y] : {std::pair{5, 6}, std::pair{20, 20}}) {
    EXPECT_EQ(primary->pixel(x, y), frame->pixel(x, y));
    EXPECT_EQ(back->pixel(x, y), frame->pixel(x, y));
  }

  LockedSurface l;
  ASSERT_EQ(back->lock(l), DD_OK);
  // The flip is started on the primary, but a lock on the back buffer is enough to refuse it.
  EXPECT_EQ(primary->flip(), DDERR_SURFACEBUSY);
  ASSERT_EQ(back->unlock(), DD_OK);
  // A flip has to be asked of the front of the chain; the back buffer cannot start one.
  EXPECT_EQ(back->flip(), DDERR_NOTFLIPPABLE);

  // Another display cannot take full screen meanwhile.
  std::unique_ptr<Display> other;
  ASSERT_EQ(Display::create(other), DD_OK);
  EXPECT_EQ(other->set_cooperative_level(window_.get(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DDERR_EXCLUSIVEMODEALREADYSET);
}

// What a surface says was written since its mark: rectangles that cover
// every write, merged past the limit, or anywhere.
TEST(WrittenAreas, KeepEveryWriteCoveredWithinTheLimit) {
  WrittenArea area;
  EXPECT_TRUE(area.anywhere()) << "nothing is known before a first mark";
  area.clear();
  EXPECT_FALSE(area.anywhere());
  EXPECT_TRUE(area.rects().empty());

  const Rect a{10, 10, 20, 20};
  area.add(&a);
  const Rect inside{12, 12, 18, 18}, empty{5, 5, 5, 9};
  area.add(&inside);
  area.add(&empty);
  // A write inside a kept rectangle and an empty one add nothing, so the list stays at the single
  // rectangle.
  EXPECT_EQ(area.rects(), std::vector<Rect>{a});

  // Many small writes far apart: never more rectangles than the limit, and
  // each write inside one of them.
  area.clear();
  std::vector<Rect> written;
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    const int x = static_cast<int>(rng() % 1000), y = static_cast<int>(rng() % 700);
    const Rect r{x, y, x + 1 + static_cast<int>(rng() % 40), y + 1 + static_cast<int>(rng() % 40)};
    area.add(&r);
    written.push_back(r);
    // Checked after each write and not just at the end, so the list may not pass the limit even
    // for a moment.
    ASSERT_LE(area.rects().size(), WrittenArea::kMaxRects);
  }
  for (const Rect& r : written) {
    bool covered = false;
    // If joining a write to a kept rectangle leaves that rectangle as it was, the write lies
    // wholly inside it. Being covered by several rectangles together does not count.
    for (const Rect& kept : area.rects()) covered = covered || kept.united(r) == kept;
    EXPECT_TRUE(covered) << r.left << "," << r.top;
  }

  // Null stands for the whole surface. From then on the area stays at anywhere, and adding a
  // rectangle does not narrow it again.
  area.add(nullptr);
  EXPECT_TRUE(area.anywhere());
  area.add(&a);
  EXPECT_TRUE(area.anywhere());
}

TEST_F(Surfaces, EveryWayOfWritingIsNoted) {
  struct Case {
    const char* name;
    // Gets the surface under test and a second one of the same size and format to serve as a blit
    // source. A failed ASSERT inside leaves just this function, and the checks after the call
    // still run.
    std::function<void(Surface&, Surface& other)> write;
    bool anywhere;
    std::vector<Rect> rects;
  };
  const Rect part{2, 3, 7, 9};
  const std::vector<Case> cases = {
      {"blit",
       [&](Surface& s, Surface& o) { ASSERT_EQ(s.blt(&part, &o, &part, DDBLT_WAIT), DD_OK); },
       false,
       {part}},
      {"fill",
       [&](Surface& s, Surface&) { ASSERT_EQ(s.color_fill(&part, 1), DD_OK); },
       false,
       {part}},
      {"a blit refused writes nothing",
       [&](Surface& s, Surface& o) {
         const Rect outside{0, 0, 99, 99};
         ASSERT_NE(s.blt(&outside, &o, nullptr, DDBLT_WAIT), DD_OK);
       },
       false,
       {}},
      {"lock",
       [](Surface& s, Surface&) {
         // The surface cannot tell what is written through the pointer of a plain lock, so it must
         // assume anywhere, even though nothing is written here.
         LockedSurface l;
         ASSERT_EQ(s.lock(l), DD_OK);
         ASSERT_EQ(s.unlock(), DD_OK);
       },
       true,
       {}},
      {"read-only lock",
       [](Surface& s, Surface&) {
         LockedSurface l;
         ASSERT_EQ(s.lock(l, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
         ASSERT_EQ(s.unlock(), DD_OK);
       },
       false,
       {}},
      {"lock whose holder notes its writes",
       [&](Surface& s, Surface&) {
         LockedSurface l;
         ASSERT_EQ(s.lock(l, DDLOCK_WAIT | DDLOCK_NOTEWRITES), DD_OK);
         // With this flag the holder takes over the duty to name what it wrote; a write it does
         // not name would be missing from the record.
         s.note_written(&part);
         ASSERT_EQ(s.unlock(), DD_OK);
       },
       false,
       {part}},
      {"loss", [](Surface& s, Surface&) { s.lose(); }, true, {}},
      {"restore",
       [](Surface& s, Surface&) {
         s.lose();
         // Starts a new record after the loss, so that the anywhere found afterwards comes from
         // the restore and not from the loss.
         s.mark_written();
         ASSERT_EQ(s.restore(), DD_OK);
       },
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = make(16, 16, PixelFormat::x8r8g8b8());
    auto other = make(16, 16, PixelFormat::x8r8g8b8());
    ASSERT_TRUE(surface && other);
    EXPECT_TRUE(surface->written().anywhere()) << "a new surface";
    // Despite its name, this clears the record and starts it afresh. A new surface begins at
    // anywhere, which would otherwise hide what the case adds.
    surface->mark_written();
    c.write(*surface, *other);
    EXPECT_EQ(surface->written().anywhere(), c.anywhere);
    EXPECT_EQ(surface->written().rects(), c.rects);
  }
}

TEST_F(Surfaces, ModeChangeLosesSurfacesAndRestoreGivesThemBack) {
  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DD_OK);
  ASSERT_EQ(display_->set_display_mode(64, 48, 32), DD_OK);
  SurfaceDesc desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE;
  std::shared_ptr<Surface> primary;
  ASSERT_EQ(display_->create_surface(desc, primary), DD_OK);
  auto plain = make(8, 8, PixelFormat::x8r8g8b8());
  ASSERT_EQ(plain->color_fill(nullptr, 0x123456), DD_OK);
  // Both records are cleared here, so the anywhere found below can come only from the mode change.
  primary->mark_written();
  plain->mark_written();

  ASSERT_EQ(display_->set_display_mode(32, 32, 16), DD_OK);
  for (Surface* s : {primary.get(), plain.get()}) {
    EXPECT_TRUE(s->is_lost());
    // A holder of a picture there must draw it whole again.
    EXPECT_TRUE(s->written().anywhere());
    EXPECT_EQ(s->is_lost_result(), DDERR_SURFACELOST);
    // Zeroed so that the null check after the refused lock shows that no pointer was handed out.
    LockedSurface l{};
    EXPECT_EQ(s->lock(l), DDERR_SURFACELOST);
    EXPECT_EQ(l.bits, nullptr);
    EXPECT_EQ(s->color_fill(nullptr, 1), DDERR_SURFACELOST);
  }
  auto fresh = make(8, 8, PixelFormat::x8r8g8b8());
  // A lost source fails the call even when the destination is a good surface made in the new mode.
  EXPECT_EQ(fresh->blt(nullptr, plain.get(), nullptr, DDBLT_WAIT), DDERR_SURFACELOST);

  // An off-screen surface comes back (its contents are gone); the primary
  // of the old mode does not.
  EXPECT_EQ(plain->restore(), DD_OK);
  EXPECT_FALSE(plain->is_lost());
  // Before the mode change this pixel was 0x123456; a restored surface reads zero, so its owner
  // has to draw it again.
  EXPECT_EQ(plain->pixel(3, 3), 0u);
  EXPECT_EQ(primary->restore(), DDERR_WRONGMODE);
  EXPECT_TRUE(primary->is_lost());
  // The old primary belongs to a mode that is gone, so it is released and a new one is created,
  // which takes the size and format of the new mode.
  primary.reset();
  ASSERT_EQ(display_->create_surface(desc, primary), DD_OK);
  EXPECT_EQ(primary->width(), 32);
  EXPECT_EQ(primary->format(), PixelFormat::r5g6b5());

  // Lost on its own (what the tests of the display code inject): a restore
  // in the same mode works.
  primary->lose();
  EXPECT_EQ(primary->restore(), DD_OK);
  EXPECT_EQ(primary->color_fill(nullptr, 5), DD_OK);
}

TEST_F(Surfaces, SurfaceOutlivingItsDisplayIsLostNotDangling) {
  auto s = make(4, 4, PixelFormat::x8r8g8b8());
  // The surface is shared, so it lives on here without its display. It must report itself lost,
  // and a restore must fail because there is no display to restore it on.
  display_.reset();
  EXPECT_TRUE(s->is_lost());
  EXPECT_EQ(s->restore(), DDERR_GENERIC);
  s.reset();  // must not reach the display that is gone
}

// --- injected failures ---------------------------------------------------------

TEST_F(Surfaces, InjectedLockFailureLeavesTheDescriptionAlone) {
  auto s = make(4, 4, PixelFormat::x8r8g8b8());
  SurfaceFaults faults;
  // Declared after the plan of faults, so it is destroyed first and never outlives the object it
  // points to.
  ScopedSurfaceFaultHook hook(&faults);
  // The numbers ask for two failures after one call that goes through, for this surface alone.
  faults.fail(SurfaceCall::Lock, DDERR_SURFACEBUSY, 2, 1, s.get());
  LockedSurface l;
  ASSERT_EQ(s->lock(l), DD_OK);  // the first goes through
  ASSERT_EQ(s->unlock(), DD_OK);
  LockedSurface untouched{};
  EXPECT_EQ(s->lock(untouched), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->lock(untouched), DDERR_SURFACEBUSY);
  EXPECT_EQ(untouched.bits, nullptr);
  EXPECT_FALSE(s->is_locked());
  EXPECT_EQ(s->lock(l), DD_OK);  // two failures, then fine again
  EXPECT_EQ(s->unlock(), DD_OK);
  // The refused calls are counted too: one success, two failures and one more success.
  EXPECT_EQ(faults.calls(SurfaceCall::Lock), 4);

  // A failed unlock reports the failure but gives the lock back.
  faults.fail(SurfaceCall::Unlock, DDERR_GENERIC, 1);
  ASSERT_EQ(s->lock(l), DD_OK);
  // The caller sees an error, yet the surface is free, so a caller must not answer a failed unlock
  // by unlocking again.
  EXPECT_EQ(s->unlock(), DDERR_GENERIC);
  EXPECT_FALSE(s->is_locked());
  EXPECT_EQ(s->color_fill(nullptr, 3), DD_OK);

  // Only the named surface fails.
  auto other = make(4, 4, PixelFormat::x8r8g8b8());
  faults.fail(SurfaceCall::Lock, DDERR_GENERIC, -1, 0, s.get());
  EXPECT_EQ(s->lock(l), DDERR_GENERIC);
  EXPECT_EQ(other->lock(l), DD_OK);
  EXPECT_EQ(other->unlock(), DD_OK);
}

TEST_F(Surfaces, InjectedLossAndFailingCalls) {
  auto src = make(4, 4, PixelFormat::x8r8g8b8());
  auto dst = make(4, 4, PixelFormat::x8r8g8b8());
  ASSERT_EQ(src->color_fill(nullptr, 0xABCDEF), DD_OK);
  ASSERT_EQ(dst->color_fill(nullptr, 0x111111), DD_OK);
  SurfaceFaults faults;
  ScopedSurfaceFaultHook hook(&faults);

  // One failure, with no surface named, meets the next blit. That blit must leave the destination
  // as it was.
  faults.fail(SurfaceCall::Blt, DDERR_GENERIC, 1);
  EXPECT_EQ(dst->blt(nullptr, src.get(), nullptr, DDBLT_WAIT), DDERR_GENERIC);
  EXPECT_EQ(dst->pixel(0, 0), 0x111111u);

  faults.fail(SurfaceCall::Lock, DDERR_SURFACELOST, 1);
  LockedSurface l;
  EXPECT_EQ(dst->lock(l), DDERR_SURFACELOST);
  EXPECT_TRUE(dst->is_lost());  // the injected loss sticks until restore
  // The single planned fault is already used up; this failure comes from the lost state that the
  // fault left in the surface.
  EXPECT_EQ(dst->blt(nullptr, src.get(), nullptr, DDBLT_WAIT), DDERR_SURFACELOST);
  ASSERT_EQ(dst->restore(), DD_OK);
  EXPECT_EQ(dst->blt(nullptr, src.get(), nullptr, DDBLT_WAIT), DD_OK);
  EXPECT_EQ(dst->pixel(2, 2), 0xABCDEFu);

  struct Case {
    SurfaceCall call;
    uint32_t result;
  };
  const Case display_calls[] = {
      {SurfaceCall::CreateSurface, DDERR_OUTOFVIDEOMEMORY},
      {SurfaceCall::CreateClipper, DDERR_GENERIC},
      {SurfaceCall::SetCooperativeLevel, DDERR_EXCLUSIVEMODEALREADYSET},
      {SurfaceCall::SetDisplayMode, DDERR_INVALIDMODE},
      {SurfaceCall::GetMonitorFrequency, DDERR_UNSUPPORTED},
      {SurfaceCall::CreateDisplay, DDERR_GENERIC},
  };
  for (const Case& c : display_calls) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // Drops what an earlier case may have left, so that one plan alone is active.
    faults.clear();
    faults.fail(c.call, c.result, 1);
    std::shared_ptr<Surface> s;
    std::unique_ptr<Clipper> clipper;
    std::unique_ptr<Display> d;
    uint32_t hz = 0;
    SurfaceDesc desc;
    desc.width = desc.height = 2;
    switch (c.call) {
      case SurfaceCall::CreateSurface:
        EXPECT_EQ(display_->create_surface(desc, s), c.result);
        EXPECT_EQ(s, nullptr);
        break;
      case SurfaceCall::CreateClipper:
        EXPECT_EQ(display_->create_clipper(0, clipper), c.result);
        break;
      case SurfaceCall::SetCooperativeLevel:
        EXPECT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), c.result);
        break;
      case SurfaceCall::SetDisplayMode:
        EXPECT_EQ(display_->set_display_mode(64, 48, 32), c.result);
        break;
      case SurfaceCall::GetMonitorFrequency:
        EXPECT_EQ(display_->get_monitor_frequency(hz), c.result);
        break;
      // Stands for the creation of a display. An entry added to the table without its own branch
      // would land here and test the wrong call.
      default:
        EXPECT_EQ(Display::create(d), c.result);
        EXPECT_EQ(d, nullptr);
        break;
    }
  }
}

TEST_F(Surfaces, RefreshRateScanLineAndVerticalBlank) {
  DesktopInfo d;
  d.refresh_rate = 75;
  set_headless_desktop(&d);
  uint32_t hz = 0;
  ASSERT_EQ(display_->get_monitor_frequency(hz), DD_OK);
  EXPECT_EQ(hz, 75u);
  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);
  for (int i = 0; i < 50; ++i) {
    uint32_t line = 0;
    const uint32_t r = display_->get_scan_line(line);
    // Where the scan stands depends on the time of the call, so both answers are accepted. A line
    // is checked only when one was given, and then it lies within the window's 48 rows.
    ASSERT_TRUE(r == DD_OK || r == DDERR_VERTICALBLANKINPROGRESS);
    if (r == DD_OK) {
      EXPECT_LT(line, 48u);
    }
  }
  EXPECT_EQ(display_->wait_for_vertical_blank(DDWAITVB_BLOCKBEGIN), DD_OK);

  // A rate of zero means that the rate is unknown. Asking for the frequency still succeeds and
  // gives 0, the scan line is unsupported, and the wait returns at once instead of failing.
  d.refresh_rate = 0;
  set_headless_desktop(&d);
  ASSERT_EQ(display_->get_monitor_frequency(hz), DD_OK);
  EXPECT_EQ(hz, 0u);
  uint32_t line = 7;
  EXPECT_EQ(display_->get_scan_line(line), DDERR_UNSUPPORTED);
  EXPECT_EQ(display_->wait_for_vertical_blank(DDWAITVB_BLOCKBEGIN), DD_OK);  // no wait
}

}  // namespace
