// The edge walker shared by every triangle variant: fill rule, span ends,
// exact coverage of shared edges, clipping of rows and spans, attribute
// stepping and row addressing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTriWalk.h"

namespace {

using Kovra::FixedVertex;
using Kovra::RasterClip;
using Kovra::swtri::DrawTriangleWith;
using raster_test::AttrOp;
using raster_test::CountOp;
using raster_test::CountOp16;
using raster_test::GuardedSurface;
using raster_test::Px;

using Surface = GuardedSurface<uint32_t>;

void Draw(Surface& s, const FixedVertex (&v)[3]) {
  const RasterClip clip = s.clip();
  DrawTriangleWith<CountOp>(v, s.pixels(), s.pitch(), nullptr, nullptr, &clip);
}

// Columns [begin, end) drawn on each row; an empty row has begin == end.
struct RowSpan {
  int row, begin, end;
};

std::vector<RowSpan> Spans(const Surface& s) {
  std::vector<RowSpan> out;
  for (int y = 0; y < s.height(); ++y) {
    int begin = -1;
    int end = -1;
    for (int x = 0; x < s.width(); ++x) {
      if (s.At(x, y) == 0) continue;
      EXPECT_EQ(s.At(x, y), 1u) << "pixel (" << x << ", " << y << ") written twice";
      if (begin < 0) begin = x;
      EXPECT_TRUE(end < 0 || end == x) << "gap in row " << y;
      end = x + 1;
    }
    if (begin >= 0) out.push_back({y, begin, end});
  }
  return out;
}

struct FillCase {
  const char* name;
  std::array<double, 6> xy;
  std::vector<RowSpan> rows;
};

class FillRule : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRule, DrawsExactlyTheseRowsAndSpans) {
  const FillCase& c = GetParam();
  Surface s(20, 20);
  const FixedVertex v[3] = {Px(c.xy[0], c.xy[1]), Px(c.xy[2], c.xy[3]), Px(c.xy[4], c.xy[5])};
  Draw(s, v);
  const std::vector<RowSpan> got = Spans(s);
  ASSERT_EQ(got.size(), c.rows.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].row, c.rows[i].row);
    EXPECT_EQ(got[i].begin, c.rows[i].begin) << "row " << got[i].row;
    EXPECT_EQ(got[i].end, c.rows[i].end) << "row " << got[i].row;
  }
  EXPECT_TRUE(s.GuardIntact());
}

std::vector<RowSpan> Staircase() {
  std::vector<RowSpan> rows;
  for (int r = 0; r < 10; ++r) rows.push_back({r, 0, 10 - r});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Walker, FillRule,
    ::testing::Values(
        // Pixels whose centres lie on the diagonal right edge are excluded.
        FillCase{"RightTriangle", {0, 0, 10, 0, 0, 10}, Staircase()},
        FillCase{"FlatTop", {0, 5, 8, 5, 0, 9}, {{5, 0, 8}, {6, 0, 6}, {7, 0, 4}, {8, 0, 2}}},
        // Apex row 5 has a span of no pixels; row 9 is the bottom and not drawn.
        FillCase{"FlatBottom", {0, 5, 8, 9, 0, 9}, {{6, 0, 2}, {7, 0, 4}, {8, 0, 6}}},
        FillCase{"OneRowBand", {1, 2.1, 9, 2.5, 4, 2.9}, {}},
        FillCase{"TouchesRowAtBottomOnly", {1, 10.25, 9, 10.5, 4, 11.0}, {}},
        FillCase{"Collinear", {0, 0, 2, 2, 4, 4}, {}},
        // A top vertex exactly on row 5 starts there; a bottom one on row 5 ends at 4.
        FillCase{"TopOnRow", {0, 5, 6, 5, 0, 8}, {{5, 0, 6}, {6, 0, 4}, {7, 0, 2}}},
        FillCase{"BottomOnRow", {0, 2, 6, 5, 0, 5}, {{3, 0, 2}, {4, 0, 4}}},
        // Span ends on a one-row triangle: 2.0 to 5.0 covers 2..4, 2.5 to 5.5 covers 3..5.
        FillCase{"WholeEnds", {2, 0, 5, 0, 3.5, 0.5}, {{0, 2, 5}}},
        FillCase{"HalfEnds", {2.5, 0, 5.5, 0, 4, 0.5}, {{0, 3, 6}}},
        // The middle vertex exactly on a row belongs to the lower half, whose
        // short edge starts exactly at its x (column 8 is the end of row 4).
        FillCase{"MiddleOnRow",
                 {4, 0, 8, 4, 0, 8},
                 {{1, 4, 5}, {2, 3, 6}, {3, 3, 7}, {4, 2, 8}, {5, 2, 6}, {6, 1, 4}, {7, 1, 2}}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(Walker, SquareSplitOnItsDiagonalFillsEveryPixelOnce) {
  for (bool otherDiagonal : {false, true}) {
    Surface s(14, 14);
    const FixedVertex a = Px(2, 2), b = Px(12, 2), c = Px(12, 12), d = Px(2, 12);
    if (!otherDiagonal) {
      Draw(s, {a, b, c});
      Draw(s, {a, c, d});
    } else {
      Draw(s, {a, b, d});
      Draw(s, {b, c, d});
    }
    int covered = 0;
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 14; ++x) {
        const bool inside = x >= 2 && x < 12 && y >= 2 && y < 12;
        EXPECT_EQ(s.At(x, y), inside ? 1u : 0u) << x << ", " << y;
        covered += s.At(x, y) != 0;
      }
    }
    EXPECT_EQ(covered, 100);
    EXPECT_TRUE(s.GuardIntact());
  }
}

// A fan from a random inner point around random points of a rectangle's
// border (its corners included) covers exactly the rectangle: every pixel once.
TEST(Walker, RandomFansFillEveryPixelExactlyOnce) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int w = 5 + static_cast<int>(unit(rng) * 40);
    const int h = 5 + static_cast<int>(unit(rng) * 40);
    const double x0 = 1 + unit(rng) * 3, y0 = 1 + unit(rng) * 3;
    // Rectangle corners on whole pixels so its coverage is known exactly.
    const double left = std::floor(x0), top = std::floor(y0), right = left + w, bottom = top + h;
    Surface s(w + 8, h + 8);
    // Border points by perimeter parameter, corners forced in.
    std::vector<double> params = {0, static_cast<double>(w), static_cast<double>(w + h),
                                  static_cast<double>(2 * w + h)};
    const int extra = static_cast<int>(unit(rng) * 12);
    for (int i = 0; i < extra; ++i) params.push_back(unit(rng) * 2 * (w + h));
    std::sort(params.begin(), params.end());
    std::vector<FixedVertex> border;
    for (double p : params) {
      double x, y;
      if (p < w) {
        x = left + p;
        y = top;
      } else if (p < w + h) {
        x = right;
        y = top + (p - w);
      } else if (p < 2 * w + h) {
        x = right - (p - w - h);
        y = bottom;
      } else {
        x = left;
        y = bottom - (p - 2 * w - h);
      }
      border.push_back(Px(x, y));
    }
    const FixedVertex centre =
        Px(left + 0.5 + unit(rng) * (w - 1), top + 0.5 + unit(rng) * (h - 1));
    for (size_t i = 0; i < border.size(); ++i) {
      Draw(s, {centre, border[i], border[(i + 1) % border.size()]});
    }
    for (int y = 0; y < s.height(); ++y) {
      for (int x = 0; x < s.width(); ++x) {
        const bool inside = x >= left && x < right && y >= top && y < bottom;
        ASSERT_EQ(s.At(x, y), inside ? 1u : 0u) << "trial " << trial << " at " << x << ", " << y;
      }
    }
    ASSERT_TRUE(s.GuardIntact());
  }
}

TEST(Walker, AllSixVertexOrdersDrawTheSamePixels) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(0, 30 << 16);
  std::uniform_int_distribution<int32_t> whole(0, 30);
  for (int trial = 0; trial < 300; ++trial) {
    FixedVertex p[3];
    for (FixedVertex& v : p) {
      // Some triangles on whole coordinates, to hit ties in y and x.
      v = trial % 3 == 0 ? Px(whole(rng), whole(rng))
                         : FixedVertex{coord(rng), coord(rng), 0, 0, 0, 0, 0, 0};
    }
    if (trial % 5 == 0) p[1].y = p[0].y;  // flat top or bottom
    std::array<int, 3> order = {0, 1, 2};
    std::vector<uint32_t> first;
    do {
      Surface s(32, 32);
      Draw(s, {p[order[0]], p[order[1]], p[order[2]]});
      ASSERT_TRUE(s.GuardIntact());
      if (first.empty()) {
        first = s.Picture();
      } else {
        ASSERT_EQ(s.Picture(), first) << "trial " << trial;
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Triangles drawn through a smaller clip write exactly the pixels, and the
// attribute values, they write without it inside the clip, and nothing outside.
TEST(Walker, ClippedDrawEqualsUnclippedDrawInsideTheClip) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> coord(0, 63 << 16);
  std::uniform_int_distribution<int32_t> attr(-(200 << 16), 200 << 16);
  std::uniform_int_distribution<int> edge(0, 63);
  for (int trial = 0; trial < 400; ++trial) {
    FixedVertex v[3];
    for (FixedVertex& p : v)
      p = FixedVertex{coord(rng), coord(rng), attr(rng), attr(rng),
                      attr(rng),  attr(rng),  attr(rng), attr(rng)};
    int l = edge(rng), r = edge(rng), t = edge(rng), b = edge(rng);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const RasterClip clip{l, t, r + 1, b + 1};

    GuardedSurface<uint32_t> whole(64, 64, 0);
    GuardedSurface<uint32_t> clipped(64, 64, 0);
    const RasterClip all = whole.clip();
    DrawTriangleWith<AttrOp>(v, whole.pixels(), whole.pitch(), nullptr, nullptr, &all);
    DrawTriangleWith<AttrOp>(v, clipped.pixels(), clipped.pitch(), nullptr, nullptr, &clip);
    ASSERT_TRUE(clipped.GuardIntact());
    ASSERT_TRUE(clipped.OutsideUnchanged(clip, 0));
    for (int y = clip.top; y < clip.bottom; ++y) {
      for (int x = clip.left; x < clip.right; ++x) {
        ASSERT_EQ(clipped.At(x, y), whole.At(x, y))
            << "trial " << trial << " at " << x << ", " << y;
      }
    }
  }
}

// Slivers whose edges move tens of thousands of pixels per row, and triangles
// far outside the clip, break the 32-bit slopes; they must still stay inside.
TEST(Walker, SliversAndHugeTrianglesNeverWriteOutsideTheClip) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> nearRow(-3, 3);
  std::uniform_int_distribution<int32_t> inside(0, 40 << 16);
  const RasterClip clip{5, 6, 33, 30};
  for (int trial = 0; trial < 3000; ++trial) {
    FixedVertex v[3];
    switch (trial % 3) {
      case 0:  // anything at all
        for (FixedVertex& p : v) p = FixedVertex{any(rng), any(rng), 0, 0, 0, 0, 0, 0};
        break;
      case 1: {  // a hair-thin sliver across one row boundary, spread wide
        const int32_t row = (10 + trial % 15) << 16;
        v[0] = FixedVertex{any(rng) / 4, row + nearRow(rng), 0, 0, 0, 0, 0, 0};
        v[1] = FixedVertex{any(rng) / 4, row + nearRow(rng), 0, 0, 0, 0, 0, 0};
        v[2] = FixedVertex{inside(rng), row + nearRow(rng), 0, 0, 0, 0, 0, 0};
        break;
      }
      default:  // inside the buffer but across the clip's edges, thin
        v[0] = FixedVertex{inside(rng), inside(rng), 0, 0, 0, 0, 0, 0};
        v[1] = FixedVertex{inside(rng), v[0].y + nearRow(rng) * 20000, 0, 0, 0, 0, 0, 0};
        v[2] = FixedVertex{inside(rng), inside(rng), 0, 0, 0, 0, 0, 0};
        break;
    }
    GuardedSurface<uint32_t> s(40, 40, 0);
    DrawTriangleWith<AttrOp>(v, s.pixels(), s.pitch(), nullptr, nullptr, &clip);
    ASSERT_TRUE(s.GuardIntact()) << "trial " << trial;
    ASSERT_TRUE(s.OutsideUnchanged(clip, 0)) << "trial " << trial;
    GuardedSurface<uint16_t> s16(40, 40, 0);
    DrawTriangleWith<CountOp16>(v, s16.pixels(), s16.pitch(), nullptr, nullptr, &clip);
    ASSERT_TRUE(s16.GuardIntact()) << "trial " << trial;
    ASSERT_TRUE(s16.OutsideUnchanged(clip, 0)) << "trial " << trial;
  }
}

TEST(Walker, EmptyOrMissingClipDrawsNothing) {
  Surface s(10, 10);
  const FixedVertex v[3] = {Px(0, 0), Px(10, 0), Px(0, 10)};
  for (const RasterClip& c :
       {RasterClip{0, 0, 0, 10}, RasterClip{0, 5, 10, 5}, RasterClip{8, 0, 2, 10}}) {
    DrawTriangleWith<CountOp>(v, s.pixels(), s.pitch(), nullptr, nullptr, &c);
  }
  DrawTriangleWith<CountOp>(v, s.pixels(), s.pitch(), nullptr, nullptr, nullptr);
  EXPECT_EQ(s.Picture(), std::vector<uint32_t>(100, 0));
  EXPECT_TRUE(s.GuardIntact());
}

// The first pixel of each row on a left long edge at x = 0 shows the long
// edge's value: a step of 3 texels over 3 rows is 0xFFFF per row (two
// truncations), 4 over 4 exactly 0x10000.
TEST(Walker, LongEdgeStepTruncatesTwice) {
  struct Case {
    int rows;
    uint32_t step;
  };
  for (const Case& c : {Case{3, 0xFFFF}, Case{4, 0x10000}}) {
    Surface s(8, 8);
    FixedVertex v[3] = {Px(0, 0), Px(4, c.rows), Px(0, c.rows)};
    v[2].v = c.rows << 16;  // v grows by one texel per row along the long edge
    v[1].v = c.rows << 16;
    const RasterClip clip = s.clip();
    DrawTriangleWith<raster_test::VOp>(v, s.pixels(), s.pitch(), nullptr, nullptr, &clip);
    for (int r = 1; r < c.rows; ++r)
      EXPECT_EQ(s.At(0, r), c.step * r) << "rows " << c.rows << " row " << r;
    EXPECT_TRUE(s.GuardIntact());
  }
}

// The reciprocal behind every slope, 2^48 / d truncated toward zero, is
// formed in double precision; it must be the integer quotient for every
// distance a triangle can have (|d| < 2^33): all small ones, those around
// powers of two and their neighbours, where a quotient is whole or just
// below a whole number, and random ones of every size, of both signs.
TEST(Walker, ReciprocalIsTheIntegerQuotient) {
  using Kovra::swtri::walk::Recip;
  constexpr int64_t kNumerator = int64_t{1} << 48;
  auto check = [](int64_t d) {
    ASSERT_EQ(Recip(d), kNumerator / d) << "d " << d;
    ASSERT_EQ(Recip(-d), kNumerator / -d) << "d " << -d;
  };
  for (int64_t d = 1; d <= (1 << 20); ++d) check(d);
  for (int shift = 20; shift < 33; ++shift) {
    for (int64_t k = -300; k <= 300; ++k) check((int64_t{1} << shift) + k);
  }
  // Divisors of 2^48 times small factors: quotients next to whole numbers.
  for (int64_t d = 3; d < (int64_t{1} << 33); d = d * 2 + 1) {
    for (int64_t k = -2; k <= 2; ++k) check(d + k);
  }
  std::mt19937_64 rng(48);
  for (int n = 0; n < 2000000; ++n) {
    const int bits = 1 + static_cast<int>(rng() % 33);
    const int64_t d = static_cast<int64_t>(rng() & ((uint64_t{1} << bits) - 1));
    if (d != 0) check(d);
  }
}

// Rows are the pitch cut down to whole pixels apart.
TEST(Walker, RowStepIsThePitchInWholePixels) {
  const FixedVertex v[3] = {Px(0, 0), Px(2, 0), Px(0, 2)};
  const RasterClip clip{0, 0, 4, 4};
  {
    std::vector<uint32_t> buf(1100, 0);
    DrawTriangleWith<CountOp>(v, buf.data(), 1026, nullptr, nullptr, &clip);
    EXPECT_EQ(buf[0], 1u);
    EXPECT_EQ(buf[1], 1u);
    EXPECT_EQ(buf[256], 1u);  // 1024 bytes on
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 1u), 3);
  }
  {
    std::vector<uint16_t> buf(1100, 0);
    DrawTriangleWith<CountOp16>(v, buf.data(), 1026, nullptr, nullptr, &clip);
    EXPECT_EQ(buf[0], 1u);
    EXPECT_EQ(buf[1], 1u);
    EXPECT_EQ(buf[513], 1u);  // 1026 bytes on
    EXPECT_EQ(std::count(buf.begin(), buf.end(), uint16_t{1}), 3);
  }
}

// Prepare works on the walker's own copies: the records passed in, which a
// fan passes again for its next triangle, stay as they were.
struct ScalingOp : CountOp {
  static void Prepare(FixedVertex (&copy)[3], const Kovra::ModulateColor*) {
    for (FixedVertex& v : copy) v.x *= 2;
  }
  using CountOp::CountOp;
};

TEST(Walker, LeavesTheVerticesItIsGivenUnchanged) {
  Surface s(20, 10);
  const FixedVertex v[3] = {Px(0, 0), Px(5, 0), Px(0, 5)};
  FixedVertex copy[3];
  std::memcpy(copy, v, sizeof v);
  const RasterClip clip = s.clip();
  DrawTriangleWith<ScalingOp>(v, s.pixels(), s.pitch(), nullptr, nullptr, &clip);
  EXPECT_EQ(std::memcmp(copy, v, sizeof v), 0);
  EXPECT_EQ(s.At(9, 0), 1u);  // drawn from the scaled copies
  EXPECT_EQ(s.At(10, 0), 0u);
}

TEST(Walker, EmptyOpsWalkAndWriteNothing) {
  GuardedSurface<uint32_t> s32(10, 10, 0x12345678);
  GuardedSurface<uint16_t> s16(10, 10, 0x1234);
  const FixedVertex v[3] = {Px(0, 0), Px(10, 0), Px(0, 10)};
  const RasterClip clip{0, 0, 10, 10};
  DrawTriangleWith<Kovra::swtri::EmptyOp32>(v, s32.pixels(), s32.pitch(), nullptr, nullptr, &clip);
  DrawTriangleWith<Kovra::swtri::EmptyOp16>(v, s16.pixels(), s16.pitch(), nullptr, nullptr, &clip);
  EXPECT_EQ(s32.Picture(), std::vector<uint32_t>(100, 0x12345678));
  EXPECT_EQ(s16.Picture(), std::vector<uint16_t>(100, 0x1234));
  EXPECT_TRUE(s32.GuardIntact());
  EXPECT_TRUE(s16.GuardIntact());
}

}  // namespace
