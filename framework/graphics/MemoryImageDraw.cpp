// Software fills and lines on a memory image's ARGB pixels.
//
// The drawing context clips before it calls these, but they are public
// entries of the image: every write is still kept inside the image, so a
// rectangle or a line that reaches outside (or a NaN or enormous coordinate)
// can never touch memory beyond the pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "framework/graphics/LineWalk.h"
#include "framework/graphics/MemoryImage.h"

namespace Kovra {

namespace {

// Lines whose endpoints lie further out than this are refused: their integer
// parts would not fit an int, and walking them would take too long.
constexpr double kMaxLineCoord = 16777216.0;  // 2^24

inline uint32_t Channel(int32_t value) {
  return static_cast<uint32_t>(std::clamp<int32_t>(value, 0, 255));
}

// The colour with every channel limited to 0..255, so that no arithmetic
// below overflows and no table index leaves its table.
struct Clamped {
  uint32_t r, g, b, a;
  explicit Clamped(const Color& c)
      : r(Channel(c.red)), g(Channel(c.green)), b(Channel(c.blue)), a(Channel(c.alpha)) {}
  uint32_t Packed() const { return a << 24 | r << 16 | g << 8 | b; }
};

// Integer part toward zero; callers keep |v| well inside the int range.
inline int Trunc(double v) { return static_cast<int>(v); }

bool LineInRange(double x1, double y1, double x2, double y2) {
  for (double v : {x1, y1, x2, y2}) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxLineCoord) return false;
  }
  return true;
}

// The part of r inside a width x height image, as [x0, x1) x [y0, y1);
// false when nothing is left.
bool ClipToImage(const Rect& r, int width, int height, int& x0, int& y0, int& x1, int& y1) {
  const int64_t left = std::max<int64_t>(r.x, 0);
  const int64_t top = std::max<int64_t>(r.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{r.x} + r.width, width);
  const int64_t bottom = std::min<int64_t>(int64_t{r.y} + r.height, height);
  if (right <= left || bottom <= top) return false;
  x0 = static_cast<int>(left);
  y0 = static_cast<int>(top);
  x1 = static_cast<int>(right);
  y1 = static_cast<int>(bottom);
  return true;
}

// The 16.16 step of the smooth line, limited to the int range so that a
// near-zero divisor cannot make the conversion undefined.
int SmoothStep(double num, double den) {
  if (den == 0) return 0;
  const double v = num / den * 65536.0;
  if (!(v == v)) return 0;
  return Trunc(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Axis-parallel lines are fills, whatever the mode (FillRect ignores it).
// False when the line is neither horizontal nor vertical.
bool FillAxisLine(MemoryImage& img, double x1, double y1, double x2, double y2, const Color& color,
                  int drawMode) {
  if (y1 == y2) {
    const int left = Trunc(std::min(x1, x2));
    const int right = Trunc(std::max(x1, x2));
    img.FillRect(Rect(left, Trunc(y1), right - left + 1, Trunc(y2 - y1 + 1.0)), color, drawMode);
    return true;
  }
  if (x1 == x2) {
    const int top = Trunc(std::min(y1, y2));
    const int bottom = Trunc(std::max(y1, y2));
    img.FillRect(Rect(Trunc(x1), top, Trunc(x2 - x1 + 1.0), bottom - top + 1), color, drawMode);
    return true;
  }
  return false;
}

}  // namespace

void MemoryImage::FillRect(const Rect& rect, const Color& color, int /*drawMode*/) {
  uint32_t* px = GetBits();
  if (px == nullptr) return;
  const Clamped c(color);
  const uint32_t s = c.Packed();
  const uint32_t sA = c.a;
  int x0, y0, x1, y1;
  if (ClipToImage(rect, width, height, x0, y0, x1, y1)) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = px + static_cast<size_t>(y) * static_cast<size_t>(width);
      if (sA == 255) {
        std::fill(row + x0, row + x1, s);
        continue;
      }
      for (int x = x0; x < x1; ++x) {
        const uint32_t d = row[x];
        const uint32_t dA = d >> 24;
        const uint32_t outA = dA + (255 - dA) * sA / 255;
        uint32_t k = 0, ik = 0;
        if (outA != 0) {
          k = sA * 255 / outA;
          ik = 256 - k;
        }
        row[x] = outA << 24 | ((((d & 0xFF00FF) * ik + (s & 0xFF00FF) * k) >> 8) & 0xFF00FF) |
                 ((((d & 0xFF00) * ik + (s & 0xFF00) * k) >> 8) & 0xFF00);
      }
    }
  }
  BitsChanged();
}

void MemoryImage::ClearRect(const Rect& rect) {
  uint32_t* px = GetBits();
  if (px == nullptr) return;
  int x0, y0, x1, y1;
  if (ClipToImage(rect, width, height, x0, y0, x1, y1)) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = px + static_cast<size_t>(y) * static_cast<size_t>(width);
      std::fill(row + x0, row + x1, 0u);
    }
  }
  BitsChanged();
}

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                           int drawMode) {
  if (!LineInRange(x1, y1, x2, y2)) return;
  if (FillAxisLine(*this, x1, y1, x2, y2, color, drawMode)) return;
  uint32_t* px = GetBits();
  if (px == nullptr) return;
  if (drawMode != 0 && drawMode != 1) {
    BitsChanged();
    return;
  }
  const int w = width, h = height;
  const Clamped c(color);

  if (drawMode == 0) {
    // The line colour rounded into each channel's place; an opaque white
    // channel becomes 254.
    auto place = [](uint32_t v, uint32_t m) { return ((v * m + m / 2) >> 8) & m; };
    uint32_t cr = c.r, cg = c.g, cb = c.b;
    const bool opaque = c.a == 255;
    if (!opaque) {
      cr = (cr * c.a + 128) >> 8;
      cg = (cg * c.a + 128) >> 8;
      cb = (cb * c.a + 128) >> 8;
    }
    const uint32_t p = 0xFF000000u | place(cr, 0xFF0000) | place(cg, 0xFF00) | place(cb, 0xFF);
    const uint32_t ia = 256 - c.a;
    WalkLine(x1, y1, x2, y2, LineWalkRules{}, w, h, [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      uint32_t& d = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      if (opaque) {
        d = p;
        return;
      }
      uint32_t sum = 0;
      for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu}) sum += (((d & m) * ia + m / 2) >> 8) & m;
      d = sum + p;
    });
  } else {
    const uint8_t* t = GetAddClampTable();
    const uint32_t kR = c.r * c.a / 255, kG = c.g * c.a / 255, kB = c.b * c.a / 255;
    WalkLine(x1, y1, x2, y2, LineWalkRules{.correctStart = false}, w, h, [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      uint32_t& d = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      d = 0xFF000000u | uint32_t{t[kR + ((d >> 16) & 0xFF)]} << 16 |
          uint32_t{t[kG + ((d >> 8) & 0xFF)]} << 8 | t[kB + (d & 0xFF)];
    });
  }
  BitsChanged();
}

void MemoryImage::DrawLineSmooth(double x1, double y1, double x2, double y2, const Color& color,
                                 int drawMode) {
  if (!LineInRange(x1, y1, x2, y2)) return;
  if (FillAxisLine(*this, x1, y1, x2, y2, color, drawMode)) return;
  // The additive smooth line is an empty operation (its pixels stay as they
  // are), as is any other mode.
  if (drawMode != 0) {
    if (GetBits() != nullptr) BitsChanged();
    return;
  }
  uint32_t* px = GetBits();
  if (px == nullptr) return;
  const int w = width, h = height;
  const Clamped c(color);
  const uint32_t s = c.Packed();

  auto plot = [&](int x, int y, uint32_t weight) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint32_t& d = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    const uint32_t a = (weight * (c.a + 1)) >> 8;
    const uint32_t dA = d >> 24;
    const uint32_t outA = dA + (255 - dA) * a / 255;
    if (outA == 0) {
      d = 0;
      return;
    }
    const uint32_t k = a * 255 / outA;
    const uint32_t ik = 256 - k;
    uint32_t out = outA << 24;
    for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu}) out |= (((s & m) * k + (d & m) * ik) >> 8) & m;
    d = out;
  };

  int ix1 = Trunc(x1), iy1 = Trunc(y1), ix2 = Trunc(x2), iy2 = Trunc(y2);
  // Run downward. Endpoints in one pixel row are ordered by their exact y
  // too: otherwise the fraction would step backwards, wrap, and move the
  // line down a row at every column.
  if (iy1 > iy2 || (iy1 == iy2 && y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(ix1, ix2);
    std::swap(iy1, iy2);
  }
  int dx = ix2 - ix1;
  const int dy = iy2 - iy1;
  double fdx = x2 - x1;
  const double fdy = y2 - y1;
  int colStep = 1;
  // Within one pixel column the exact x decides the direction, for the same
  // reason.
  if (dx < 0 || (dx == 0 && fdx < 0)) {
    dx = -dx;
    fdx = -fdx;
    colStep = -1;
  }
  uint32_t f = static_cast<uint32_t>(Trunc(std::fabs(x1 - ix1) * std::fabs(y1 - iy1) * 65536.0));
  auto weightOf = [](uint32_t frac) { return 255 - ((frac >> 8) & 0xFF); };

  int x = ix1, y = iy1;
  plot(x, y, weightOf(f));
  if (dx >= dy) {
    const uint32_t step = static_cast<uint32_t>(SmoothStep(fdy, fdx));
    for (int i = 0; i < dx - 1; ++i) {
      f += step;
      if (f >= 0x10000u) {
        f &= 0xFFFF;
        ++y;
      }
      x += colStep;
      const uint32_t wgt = weightOf(f);
      plot(x, y, wgt);
      if (y < h - 1) plot(x, y + 1, 255 - wgt);
    }
  } else {
    const uint32_t step = static_cast<uint32_t>(SmoothStep(fdx, fdy));
    for (int i = 0; i < dy - 1; ++i) {
      f += step;
      if (f >= 0x10000u) {
        f &= 0xFFFF;
        x += colStep;
      }
      ++y;
      const uint32_t wgt = weightOf(f);
      plot(x, y, wgt);
      if (x + colStep >= 0 && x + colStep < w) plot(x + colStep, y, 255 - wgt);
    }
  }
  plot(ix2, iy2, weightOf(f));
  BitsChanged();
}

}  // namespace Kovra
