// Plain, mirrored and subpixel blits between small memory images, checked
// pixel by pixel against values worked out by hand from the blend rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"

namespace {

using Kovra::Color;
using Kovra::Image;
using Kovra::MemoryImage;
using Kovra::Rect;

std::unique_ptr<MemoryImage> MakeImage(int w, int h, const std::vector<uint32_t>& px) {
  auto img = std::make_unique<MemoryImage>(nullptr);
  img->SetBits(px.data(), w, h, true);
  return img;
}

std::unique_ptr<MemoryImage> MakeFilled(int w, int h, uint32_t fill) {
  return MakeImage(w, h,
                   std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), fill));
}

std::vector<uint32_t> Pixels(const MemoryImage& img) {
  const size_t n = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
  EXPECT_EQ(img.bits[n], MemoryImage::kGuardWord) << "guard word overwritten";
  return std::vector<uint32_t>(img.bits.get(), img.bits.get() + n);
}

// A 10 x 1 opaque source whose pixel i is 0xFF0000(i + 1), so that every
// destination pixel tells which source column it came from.
std::unique_ptr<MemoryImage> Numbered(int w, int h) {
  std::vector<uint32_t> px;
  for (int i = 0; i < w * h; ++i) px.push_back(0xFF000000u | static_cast<uint32_t>(i + 1));
  return MakeImage(w, h, px);
}

constexpr uint32_t kBg = 0xFF000000;
constexpr uint32_t kImax = std::numeric_limits<int>::max();

enum Op { kBlit, kMirrored };

void Draw(MemoryImage& dest, Op op, Image* src, int x, int y, const Rect& r, const Color& c,
          int mode) {
  if (op == kBlit) {
    dest.Blit(src, x, y, r, c, mode);
  } else {
    dest.BlitMirrored(src, x, y, r, c, mode);
  }
}

// ---- Placement and clipping -------------------------------------------------

struct PlaceCase {
  const char* name;
  Op op;
  int x;
  Rect src;
  std::vector<uint32_t> expected;  // the 12 x 1 destination afterwards; 0 = background
};

class BlitPlacement : public ::testing::TestWithParam<PlaceCase> {};

// Opaque source over an opaque destination with opaque white copies pixels
// exactly (run-length path) and adds their channels in the additive mode
// over black, so both modes give the same numbers here.
TEST_P(BlitPlacement, ClipsAgainstSourceAndDestinationInBothModes) {
  const PlaceCase& c = GetParam();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    auto src = Numbered(10, 1);
    auto dest = MakeFilled(12, 1, kBg);
    const int before = dest->bitsChangedCount;
    Draw(*dest, c.op, src.get(), c.x, 0, c.src, Color::White, mode);
    std::vector<uint32_t> want;
    for (uint32_t v : c.expected) want.push_back(v == 0 ? kBg : 0xFF000000u | v);
    EXPECT_EQ(Pixels(*dest), want);
    const bool drewSomething = want != std::vector<uint32_t>(12, kBg);
    EXPECT_EQ(dest->bitsChangedCount != before, drewSomething);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlitPlacement,
    ::testing::Values(
        PlaceCase{"plain", kBlit, 1, Rect(2, 0, 3, 1), {0, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"mirrored", kMirrored, 1, Rect(2, 0, 3, 1), {0, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
        // At x = -3 a 10-wide rectangle draws 7 columns from the source's fourth;
        // mirrored it draws the source's first 7, the first at column 6.
        PlaceCase{
            "negative_x", kBlit, -3, Rect(0, 0, 10, 1), {4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0}},
        PlaceCase{"negative_x_mirrored",
                  kMirrored,
                  -3,
                  Rect(0, 0, 10, 1),
                  {7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0}},
        PlaceCase{"right_edge", kBlit, 5, Rect(0, 0, 10, 1), {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}},
        PlaceCase{"right_edge_mirrored",
                  kMirrored,
                  5,
                  Rect(0, 0, 10, 1),
                  {0, 0, 0, 0, 0, 10, 9, 8, 7, 6, 5, 4}},
        PlaceCase{"both_edges_mirrored",
                  kMirrored,
                  -1,
                  Rect(0, 0, 10, 1),
                  {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}},
        // Source rectangles reaching outside the source are cut to it; the
        // destination moves with the part cut from the rectangle's start.
        PlaceCase{
            "source_negative_x", kBlit, 0, Rect(-2, 0, 5, 1), {0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"source_negative_x_mirrored",
                  kMirrored,
                  0,
                  Rect(-2, 0, 5, 1),
                  {3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{
            "source_past_right", kBlit, 0, Rect(8, 0, 5, 1), {9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"source_past_right_mirrored",
                  kMirrored,
                  0,
                  Rect(8, 0, 5, 1),
                  {0, 0, 0, 10, 9, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{
            "source_past_bottom", kBlit, 0, Rect(0, 0, 2, 5), {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{
            "source_above", kBlit, 0, Rect(0, -1, 2, 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{
            "source_outside", kBlit, 0, Rect(10, 0, 3, 1), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"source_outside_mirrored",
                  kMirrored,
                  0,
                  Rect(-5, 0, 5, 1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"zero_width", kBlit, 0, Rect(0, 0, 0, 1), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"negative_size",
                  kMirrored,
                  4,
                  Rect(5, 0, -3, -1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"destination_outside",
                  kBlit,
                  12,
                  Rect(0, 0, 10, 1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"huge_position",
                  kMirrored,
                  std::numeric_limits<int>::max(),
                  Rect(0, 0, 10, 1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"huge_negative_position",
                  kBlit,
                  std::numeric_limits<int>::min(),
                  Rect(0, 0, 10, 1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"huge_source",
                  kBlit,
                  0,
                  Rect(std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"huge_source_extent",
                  kMirrored,
                  0,
                  Rect(7, 0, static_cast<int>(kImax), 1),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PlaceCase{"huge_source_extent_plain",
                  kBlit,
                  0,
                  Rect(7, 0, static_cast<int>(kImax), 1),
                  {8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Blit, RowsOfATwoDimensionalSourceLandOnTheRightRows) {
  // 3 x 3 source, numbered 1..9, mirrored at (-1, -1) into a 3 x 3 image:
  // source rows 1..2, columns 0..1, reversed.
  auto src = Numbered(3, 3);
  auto dest = MakeFilled(3, 3, kBg);
  dest->BlitMirrored(src.get(), -1, -1, Rect(0, 0, 3, 3), Color::White, 0);
  EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{0xFF000005, 0xFF000004, kBg,  //
                                                  0xFF000008, 0xFF000007, kBg,  //
                                                  kBg, kBg, kBg}));
  auto plain = MakeFilled(3, 3, kBg);
  plain->Blit(src.get(), 1, 2, Rect(0, -1, 3, 3), Color::White, 0);
  EXPECT_EQ(Pixels(*plain), (std::vector<uint32_t>{kBg, kBg, kBg, kBg, kBg, kBg,  //
                                                   kBg, kBg, kBg}));
  plain->Blit(src.get(), 1, 0, Rect(1, 1, 3, 3), Color::White, 0);
  EXPECT_EQ(Pixels(*plain), (std::vector<uint32_t>{kBg, 0xFF000005, 0xFF000006,  //
                                                   kBg, 0xFF000008, 0xFF000009,  //
                                                   kBg, kBg, kBg}));
}

TEST(Blit, LinkViewsAreClippedToTheViewThenToTheTarget) {
  // A 4 x 4 target numbered 1..16 and a 2 x 2 view of it at (1, 1).
  auto target = Numbered(4, 4);
  for (bool mirror : {false, true}) {
    Image view;
    view.SetLink(target.get(), Rect(1, 1, 2, 2));
    auto dest = MakeFilled(4, 2, kBg);
    // The rectangle asks for more than the view holds: only the view's
    // pixels 6, 7 / 10, 11 may be read.
    const Rect r(-1, 0, 4, 3);
    if (mirror) {
      dest->BlitMirrored(&view, 0, 0, r, Color::White, 0);
      EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{kBg, 0xFF000007, 0xFF000006, kBg,  //
                                                      kBg, 0xFF00000B, 0xFF00000A, kBg}));
    } else {
      dest->Blit(&view, 0, 0, r, Color::White, 0);
      EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{kBg, 0xFF000006, 0xFF000007, kBg,  //
                                                      kBg, 0xFF00000A, 0xFF00000B, kBg}));
    }
    // A view that reaches past its target reads only the target's pixels.
    Image overhang;
    overhang.SetLink(target.get(), Rect(3, 3, 3, 3));
    auto small = MakeFilled(3, 3, kBg);
    small->Blit(&overhang, 0, 0, Rect(0, 0, 3, 3), Color::White, 1);
    EXPECT_EQ(Pixels(*small),
              (std::vector<uint32_t>{0xFF000010, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg}));
    view.linkTarget = nullptr;  // no image-link cache holds a reference here
    overhang.linkTarget = nullptr;
  }
}

TEST(Blit, NothingIsDrawnForBadModesSourcesOrSizes) {
  auto src = Numbered(4, 4);
  for (Op op : {kBlit, kMirrored}) {
    auto dest = MakeFilled(4, 4, kBg);
    const int before = dest->bitsChangedCount;
    Draw(*dest, op, src.get(), 0, 0, Rect(0, 0, 4, 4), Color::White, 2);
    Draw(*dest, op, src.get(), 0, 0, Rect(0, 0, 4, 4), Color::White, -1);
    Draw(*dest, op, nullptr, 0, 0, Rect(0, 0, 4, 4), Color::White, 0);
    Image notMemory;
    notMemory.width = 4;
    notMemory.height = 4;
    Draw(*dest, op, &notMemory, 0, 0, Rect(0, 0, 4, 4), Color::White, 0);
    Draw(*dest, op, &notMemory, 0, 0, Rect(0, 0, 4, 4), Color::White, 1);
    MemoryImage empty(nullptr);
    Draw(*dest, op, &empty, 0, 0, Rect(0, 0, 4, 4), Color::White, 0);
    EXPECT_EQ(Pixels(*dest), std::vector<uint32_t>(16, kBg));
    EXPECT_EQ(dest->bitsChangedCount, before);

    MemoryImage emptyDest(nullptr);
    Draw(emptyDest, op, src.get(), 0, 0, Rect(0, 0, 4, 4), Color::White, 0);
    Draw(emptyDest, op, src.get(), 0, 0, Rect(0, 0, 4, 4), Color::White, 1);
    auto one = MakeFilled(1, 1, kBg);
    Draw(*one, op, src.get(), -2, -3, Rect(0, 0, 4, 4), Color::White, 0);
    // Source row 3; column 2, or mirrored column 1 (the rectangle's right
    // end lands at x = 1 and column c at 1 - c).
    EXPECT_EQ(Pixels(*one), std::vector<uint32_t>{op == kBlit ? 0xFF00000Fu : 0xFF00000Eu});
  }
}

// ---- Normal-mode arithmetic -------------------------------------------------

struct BlendCase {
  const char* name;
  uint32_t dest;
  uint32_t src;
  Color color;
  uint32_t expected;
  bool opaqueDestFlags;  // the destination's HasTrans and HasAlpha are clear
};

class NormalBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(NormalBlend, GivesTheExactPixelPlainAndMirrored) {
  const BlendCase& c = GetParam();
  for (Op op : {kBlit, kMirrored}) {
    auto dest = MakeFilled(1, 1, c.dest);
    dest->SetAlphaFlags(!c.opaqueDestFlags, false);
    auto src = MakeFilled(1, 1, c.src);
    Draw(*dest, op, src.get(), 0, 0, Rect(0, 0, 1, 1), c.color, 0);
    EXPECT_EQ(Pixels(*dest)[0], c.expected) << std::hex << Pixels(*dest)[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalBlend,
    ::testing::Values(
        // Run-length path (opaque destination, opaque white): opaque pixels are
        // copied exactly, transparent ones skipped, translucent ones blended
        // with their own alpha and made opaque.
        BlendCase{"run_opaque_copied", 0xFF102030, 0xFFFFFFFF, Color::White, 0xFFFFFFFF, true},
        BlendCase{"run_transparent_skipped", 0xFF102030, 0x00FFFFFF, Color::White, 0xFF102030,
                  true},
        BlendCase{"run_translucent", 0xFF646464, 0x80C8C8C8, Color::White, 0xFF969696, true},
        // The path follows the destination's flags, not its pixels: the same
        // translucent pixel ends opaque on the run-length path and keeps the
        // computed alpha (outA 159, w 205, iw 51) on the per-pixel path.
        BlendCase{"flags_clear_run_path", 0x40646464, 0x80C8C8C8, Color::White, 0xFF969696, true},
        BlendCase{"flags_set_per_pixel", 0x40646464, 0x80C8C8C8, Color::White, 0x9FB4B4B3, false},
        // Per-pixel path: w = 255, iw = 1 turns 255 into 254 unless the
        // destination channel is 255 too.
        BlendCase{"over_opaque_white_source", 0xFF00FF00, 0xFFFFFFFF, Color::White, 0xFFFEFFFE,
                  false},
        // Onto a transparent pixel outA = e and w = 255.
        BlendCase{"over_transparent", 0x00000000, 0x80C86432, Color::White, 0x80C76331, false},
        BlendCase{"over_transparent_skip", 0x12345678, 0x00FFFFFF, Color::White, 0x12345678, false},
        // Translucent over translucent: outA = 64 + 191 * 128 / 255 = 159,
        // w = 128 * 255 / 159 = 205, iw = 51.
        BlendCase{"over_translucent", 0x40FF0000, 0x800000FF, Color::White, 0x9F3200CC, false},
        // Modulated, grey: k = 128 over opaque black.
        BlendCase{"grey_tint", 0xFF000000, 0xFFC86432, Color(128, 128, 128), 0xFF633118, true},
        // Modulated, general colour.
        BlendCase{"colour_tint", 0xFF000000, 0xFFC86432, Color(255, 128, 0), 0xFFC63100, true},
        // e = 255 * 128 / 255 = 128 onto a transparent pixel: outA 128, w 255.
        BlendCase{"colour_tint_half_alpha", 0x00000000, 0xFFC86432, Color(255, 128, 0, 128),
                  0x80C63100, false},
        // Alpha 0 in the colour changes nothing.
        BlendCase{"colour_alpha_zero", 0xFF102030, 0xFFC86432, Color(255, 128, 0, 0), 0xFF102030,
                  true},
        BlendCase{"grey_alpha_zero", 0x00102030, 0xFFC86432, Color(9, 9, 9, 0), 0x00102030, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Blit, RunLengthPathCopiesLongRowsAndRunsStartedMidway) {
  // 600 opaque pixels: three runs of at most 255, copied exactly.
  std::vector<uint32_t> row;
  for (uint32_t i = 0; i < 600; ++i) row.push_back(0xFF000000u | (i * 0x010203u & 0xFFFFFF));
  auto src = MakeImage(600, 1, row);
  auto dest = MakeFilled(600, 1, kBg);
  dest->Blit(src.get(), 0, 0, Rect(0, 0, 600, 1), Color::White, 0);
  EXPECT_EQ(Pixels(*dest), row);

  // Alpha classes 0 0 0 | 255 255 | 128 128 | 0; starting at column 1 and
  // at column 4 uses the rest of the run there.
  auto mixed = MakeImage(8, 1,
                         {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0xFF000011, 0xFF000022, 0x80C8C8C8,
                          0x80646464, 0x00FFFFFF});
  auto out = MakeFilled(7, 1, 0xFF646464);
  out->Blit(mixed.get(), 0, 0, Rect(1, 0, 7, 1), Color::White, 0);
  EXPECT_EQ(Pixels(*out), (std::vector<uint32_t>{0xFF646464, 0xFF646464, 0xFF000011, 0xFF000022,
                                                 0xFF969696, 0xFF646464, 0xFF646464}));
  auto out2 = MakeFilled(3, 1, 0xFF646464);
  out2->BlitMirrored(mixed.get(), 0, 0, Rect(4, 0, 3, 1), Color::White, 0);
  EXPECT_EQ(Pixels(*out2), (std::vector<uint32_t>{0xFF646464, 0xFF969696, 0xFF000022}));
}

TEST(Blit, PaletteSourceDrawsLikeItsPixels) {
  const std::vector<uint32_t> px = {0xFF102030, 0x80C8C8C8, 0x00FFFFFF,
                                    0xFF102030, 0x40FF0000, 0xFFFFFFFF};
  for (int mode : {0, 1}) {
    for (Op op : {kBlit, kMirrored}) {
      for (const Color& c : {Color::White, Color(200, 100, 50, 180), Color(90, 90, 90)}) {
        for (uint32_t bg : {0xFF404040u, 0x80404040u}) {
          auto argb = MakeImage(3, 2, px);
          auto pal = MakeImage(3, 2, px);
          ASSERT_TRUE(pal->Palletize());
          ASSERT_EQ(pal->bits, nullptr);
          auto d1 = MakeFilled(4, 3, bg);
          auto d2 = MakeFilled(4, 3, bg);
          Draw(*d1, op, argb.get(), 1, 1, Rect(0, 0, 3, 2), c, mode);
          Draw(*d2, op, pal.get(), 1, 1, Rect(0, 0, 3, 2), c, mode);
          EXPECT_EQ(Pixels(*d1), Pixels(*d2)) << mode << " " << op << " " << bg;
          EXPECT_NE(Pixels(*d1), std::vector<uint32_t>(12, bg));
        }
      }
    }
  }
}

// ---- Additive arithmetic ----------------------------------------------------

struct AddCase {
  const char* name;
  uint32_t dest;
  uint32_t src;
  bool srcHasAlpha;
  Color color;
  uint32_t expected;
};

class AdditiveBlend : public ::testing::TestWithParam<AddCase> {};

TEST_P(AdditiveBlend, AddsThroughTheClampTableAndKeepsDestinationAlpha) {
  const AddCase& c = GetParam();
  for (Op op : {kBlit, kMirrored}) {
    auto dest = MakeFilled(1, 1, c.dest);
    auto src = MakeFilled(1, 1, c.src);
    src->SetAlphaFlags(false, c.srcHasAlpha);
    Draw(*dest, op, src.get(), 0, 0, Rect(0, 0, 1, 1), c.color, 1);
    EXPECT_EQ(Pixels(*dest)[0], c.expected) << std::hex << Pixels(*dest)[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdditiveBlend,
    ::testing::Values(
        AddCase{"white_alpha", 0x40102030, 0x80C86432, true, Color::White, 0x40745249},
        AddCase{"white_no_alpha_flag", 0x40102030, 0x80C86432, false, Color::White, 0x40D88462},
        AddCase{"colour_alpha", 0x40102030, 0x80C86432, true, Color(128, 255, 64), 0x40425136},
        AddCase{"colour_no_alpha_flag", 0x40102030, 0x80C86432, false, Color(128, 255, 64),
                0x4074833C},
        AddCase{"saturates", 0xFFF0F0F0, 0xFF202020, false, Color::White, 0xFFFFFFFF},
        // Without the flag the alpha of a transparent pixel is not looked at.
        AddCase{"transparent_adds_without_flag", 0xFF102030, 0x00FF0000, false, Color::White,
                0xFFFF2030},
        AddCase{"transparent_adds_nothing_with_flag", 0xFF102030, 0x00FF0000, true, Color::White,
                0xFF102030},
        // k = channel * 0 / 255 = 0.
        AddCase{"colour_alpha_zero", 0xFF102030, 0xFFFFFFFF, false, Color(255, 255, 255, 0),
                0xFF102030},
        // Channels outside 0..255 are held to it; the table is never left.
        AddCase{"colour_out_of_range", 0xFF102030, 0xFFFFFFFF, false, Color(900, -5, 300, 255),
                0xFFFF20FF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Subpixel ---------------------------------------------------------------

TEST(BlitSubpixel, SourceRectangleOutsideTheSourceReadsNothingOutside) {
  // Out-of-range rectangles are cut to the source before the rotated blit
  // walks them; with a rectangle already inside, both calls draw the same.
  auto src = Numbered(4, 4);
  for (int mode : {0, 1}) {
    auto a = MakeFilled(8, 8, kBg);
    auto b = MakeFilled(8, 8, kBg);
    a->BlitSubpixel(src.get(), 1.0f, 1.0f, Rect(-3, -2, 12, 12), Rect(0, 0, 8, 8), Color::White,
                    mode);
    b->BlitSubpixel(src.get(), 4.0f, 3.0f, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, mode);
    EXPECT_EQ(Pixels(*a), Pixels(*b));
    a->BlitSubpixel(src.get(), 0.5f, 0.5f, Rect(4, 0, 3, 3), Rect(0, 0, 8, 8), Color::White, mode);
    a->BlitSubpixel(nullptr, 0.5f, 0.5f, Rect(0, 0, 3, 3), Rect(0, 0, 8, 8), Color::White, mode);
    EXPECT_EQ(Pixels(*a), Pixels(*b));
  }
}

}  // namespace

namespace {

TEST(BlitSubpixel, AtAnIntegerPositionDrawsLessThanBlit) {
  // The rotated blit at angle 0 leaves out the source rectangle's first and
  // last columns and its last row, and takes 254/256 of an opaque pixel.
  auto src = MakeFilled(4, 4, 0xFFFFFFFF);
  auto plain = MakeFilled(8, 8, kBg);
  auto sub = MakeFilled(8, 8, kBg);
  plain->Blit(src.get(), 2, 2, Rect(0, 0, 4, 4), Color::White, 0);
  sub->BlitSubpixel(src.get(), 2.0f, 2.0f, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 0);
  const auto p = Pixels(*plain);
  const auto s = Pixels(*sub);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inBlit = x >= 2 && x < 6 && y >= 2 && y < 6;
      const bool inSub = x >= 3 && x < 5 && y >= 2 && y < 5;
      EXPECT_EQ(p[size_t(y * 8 + x)], inBlit ? 0xFFFFFFFFu : kBg) << x << "," << y;
      EXPECT_EQ(s[size_t(y * 8 + x)], inSub ? 0xFFFDFDFDu : kBg) << x << "," << y;
    }
  }
}

}  // namespace
