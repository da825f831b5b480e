// The drawing rules, one pixel and one channel at a time. Written for
// clarity, not speed: every formula is spelled out per channel in unsigned
// 32-bit arithmetic, with no run tables, pairs of channels or special loops.
#include "reference_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace refmodel {
namespace {

// Works on 32-bit pixels with alpha in the top byte, then red, green and blue. The RGraphics
// methods at the end add the translation, work out or pass on the clip, choose a tint and hand
// over to the free functions, which write directly into the target image. Pixel access has no
// bounds check, so fills and lines rely on their caller to clip first. The usual blend computes
// the new alpha, derives a source weight k from it and gives the old colour 256 - k. Places where
// channels shift at different moments are part of the expected result, so reordering a shift
// changes pixels.
uint32_t A(uint32_t p) { return p >> 24; }
uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t B(uint32_t p) { return p & 0xFF; }
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
uint32_t Packed(RColor c) {
  return Pack(uint32_t(c.a), uint32_t(c.r), uint32_t(c.g), uint32_t(c.b));
}

// Saturating add of two channels (the 512-entry table).
uint32_t Clamp(uint32_t v) { return v < 256 ? v : 255; }

int Trunc(double v) { return int(v); }  // toward zero

bool Inside(const RImage& img, int x, int y) { return x >= 0 && y >= 0 && x < img.w && y < img.h; }

// Rectangles that merely touch keep their position with a zero size: {0,0,4,4} and {4,0,4,4} give
// {4,0,0,4}. Only a negative extent yields the all-zero rectangle, so callers test the width and
// height themselves.
RRect Intersect(RRect a, RRect b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w);
  const int bottom = std::min(a.y + a.h, b.y + b.h);
  if (right - left < 0 || bottom - top < 0) return RRect{};
  return RRect{left, top, right - left, bottom - top};
}

// Over with destination alpha: effective source alpha e (1..255).
uint32_t Over(uint32_t d, uint32_t s, uint32_t e) {
  const uint32_t dA = A(d);
  // With e at least 1 this is at least 1 even when dA is 0, which the division below needs;
  // callers skip e = 0.
  const uint32_t outA = dA + (255 - dA) * e / 255;
  const uint32_t w = e * 255 / outA;
  // The weights add up to 256, so w = 255 still leaves the old colour 1/256. Source red 200 at e =
  // 128 on an empty black pixel gives outA 128, w 255 and red 199.
  const uint32_t iw = 256 - w;
  const uint32_t r = (R(d) * iw + R(s) * w) >> 8;
  const uint32_t g = (G(d) * iw + G(s) * w) >> 8;
  // Blue drops the fraction of each product separately and can end one lower than red: 101 over
  // 101 with w = 128 gives red 101 but blue 50 + 50 = 100.
  const uint32_t b = ((B(d) * iw) >> 8) + ((B(s) * w) >> 8);
  return Pack(outA, r, g, b);
}

}  // namespace

bool RImage::HasTrans() const {
  for (uint32_t p : px)
    if (A(p) == 0) return true;
  return false;
}

// Looks for alpha 1 to 254 only. An image made of alpha 0 and 255 has HasTrans true and HasAlpha
// false, and Blit chooses its formulas by that difference.
bool RImage::HasAlpha() const {
  for (uint32_t p : px)
    if (A(p) != 0 && A(p) != 255) return true;
  return false;
}

// ---------------------------------------------------------------- fills

void FillRect(RImage& dst, RRect r, RColor c) {
  const uint32_t s = Packed(c);
  const uint32_t sA = uint32_t(c.a);
  // A zero or negative width or height runs no iterations; DrawRect relies on this for side edges
  // of height h - 1.
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      uint32_t& d = dst.at(x, y);
      if (sA == 255) {
        d = s;
        continue;
      }
      const uint32_t dA = A(d);
      const uint32_t outA = dA + (255 - dA) * sA / 255;
      uint32_t k = 0, ik = 0;
      // outA is 0 only when both alphas are 0. The weights then stay 0, which avoids the division
      // and clears any colour left in the transparent pixel.
      if (outA != 0) {
        k = sA * 255 / outA;
        ik = 256 - k;
      }
      const uint32_t red = (R(d) * ik + R(s) * k) >> 8;
      const uint32_t green = (G(d) * ik + G(s) * k) >> 8;
      // Unlike in Over, blue is summed before the shift here, just like red and green.
      const uint32_t blue = (B(d) * ik + B(s) * k) >> 8;
      d = Pack(outA, red, green, blue);
    }
  }
}

// Stores zero in all four channels without blending, so the area becomes fully transparent. The
// rectangle must lie inside the image.
void ClearRect(RImage& dst, RRect r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) dst.at(x, y) = 0;
}

// ---------------------------------------------------------------- lines

namespace {

// Axis-parallel lines are fills (the draw mode does not matter).
bool AxisLine(RImage& dst, double x1, double y1, double x2, double y2, RColor c) {
  // Both end pixels belong to the line: x from 2 to 5 gives width 4. A single point also lands
  // here and becomes a 1 by 1 fill. Being fills, these lines blend with the destination alpha,
  // while sloped lines from DrawLine set it to 255.
  if (y1 == y2) {
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    FillRect(dst, RRect{Trunc(lo), Trunc(y1), Trunc(hi) - Trunc(lo) + 1, Trunc(y2 - y1 + 1.0)}, c);
    return true;
  }
  if (x1 == x2) {
    const double lo = std::min(y1, y2), hi = std::max(y1, y2);
    FillRect(dst, RRect{Trunc(x1), Trunc(lo), Trunc(x2 - x1 + 1.0), Trunc(hi) - Trunc(lo) + 1}, c);
    return true;
  }
  return false;
}

// Channel c of the line colour placed in its field with mask m.
uint32_t LineChannel(uint32_t c, uint32_t m) { return ((c * m + m / 2) >> 8) & m; }

void LinePixelNormal(uint32_t& d, RColor c) {
  if (c.a == 255) {
    // LineChannel keeps values up to 127 and lowers larger ones by one, so an opaque 255 is stored
    // as 254: (255 * 255 + 127) >> 8.
    d = LineChannel(uint32_t(c.r), 0xFF0000) | LineChannel(uint32_t(c.g), 0xFF00) |
        LineChannel(uint32_t(c.b), 0xFF) | 0xFF000000u;
    return;
  }
  // The colour is scaled by its alpha first and then added to the old pixel scaled by 256 - a.
  // With a = 128 and both channels 255, the two parts are 127 + 127 = 254.
  const uint32_t a = uint32_t(c.a);
  const uint32_t r = (uint32_t(c.r) * a + 128) >> 8;
  const uint32_t g = (uint32_t(c.g) * a + 128) >> 8;
  const uint32_t b = (uint32_t(c.b) * a + 128) >> 8;
  const uint32_t p =
      LineChannel(r, 0xFF0000) | LineChannel(g, 0xFF00) | LineChannel(b, 0xFF) | 0xFF000000u;
  const uint32_t ia = 256 - a;
  uint32_t sum = 0;
  // Each channel is scaled in place under its mask. The largest intermediate, 0xFF0000 * 256 + m /
  // 2, still fits 32 bits, and the two parts of a channel never exceed 255 together, so plain
  // addition cannot carry into the next channel.
  for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu}) sum += ((((d & m) * ia) + m / 2) >> 8) & m;
  d = sum + p;
}

// Scales the colour by its alpha, rounding down, and saturates the sum: 200 at alpha 128 adds 100,
// so 180 becomes 255. The result is opaque whatever alpha the pixel had.
void LinePixelAdditive(uint32_t& d, RColor c) {
  const uint32_t kR = uint32_t(c.r * c.a / 255);
  const uint32_t kG = uint32_t(c.g * c.a / 255);
  const uint32_t kB = uint32_t(c.b * c.a / 255);
  d = Pack(255, Clamp(kR + R(d)), Clamp(kG + G(d)), Clamp(kB + B(d)));
}

}  // namespace

// Walks one pixel at a time along the longer axis and uses an integer error term to decide when to
// step along the shorter one. Modes other than 0 and 1 draw no sloped line, but axis-parallel
// lines are handled before that test. Endpoints must already be clipped to the image.
void DrawLine(RImage& dst, double x1, double y1, double x2, double y2, RColor c, int mode) {
  if (AxisLine(dst, x1, y1, x2, y2, c)) return;
  if (mode != 0 && mode != 1) return;
  const bool additive = mode == 1;
  auto plot = [&](int x, int y) {
    if (additive)
      LinePixelAdditive(dst.at(x, y), c);
    else
      LinePixelNormal(dst.at(x, y), c);
  };
  const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
  const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
  // Tested only after a diagonal step: the line ends as soon as such a step leaves the box spanned
  // by the two exact endpoints.
  auto outside = [&](int x, int y) { return x < minX || y < minY || x > maxX || y > maxY; };
  double dx = x2 - x1, dy = y2 - y1;
  // The comparison is strict, so an exact 45 degree line takes the row-by-row branch below.
  if (std::fabs(dx) > std::fabs(dy)) {
    if (dx < 0) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      dx = -dx;
      dy = -dy;
    }
    int rowStep = 1;
    if (dy < 0) {
      dy = -dy;
      rowStep = -1;
    }
    plot(Trunc(x1), Trunc(y1));
    int x = Trunc(x1 + 1.0), y = Trunc(y1);
    // For (0,0) to (4,2), e starts at 0, eDiag is -4 and eStraight is 4. The pixels are (0,0),
    // (1,0), (2,1), (3,1) and (4,2).
    int e = Trunc(2 * dy - dx);
    const int eDiag = Trunc((dy - dx) * 2);
    const int eStraight = Trunc(2 * dy);
    // Mode 0 lets the fraction of the start point shift the error. With the slope above and y1 at
    // 0.5, e starts at 2, so the first step is already diagonal. Additive lines ignore the
    // fraction.
    if (!additive) e = Trunc(eStraight * (y1 - Trunc(y1)) + e);
    while (x <= x2) {
      if (e > 0) {
        e += eDiag;
        y += rowStep;
        if (outside(x, y)) break;
      } else {
        e += eStraight;
      }
      plot(x, y);
      ++x;
    }
  } else {
    // The same walk with the axes exchanged: always downward, with colStep carrying the sideways
    // direction.
    if (dy < 0) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      dx = -dx;
      dy = -dy;
    }
    int colStep = 1;
    if (dx < 0) {
      dx = -dx;
      colStep = -1;
    }
    plot(Trunc(x1), Trunc(y1));
    int y = Trunc(y1 + 1.0), x = Trunc(x1);
    int e = Trunc(2 * dx - dy);
    const int eDiag = Trunc((dx - dy) * 2);
    const int eStraight = Trunc(2 * dx);
    if (!additive) e = Trunc(eStraight * (x1 - Trunc(x1)) + e);
    while (y <= y2) {
      if (e > 0) {
        e += eDiag;
        x += colStep;
        if (outside(x, y)) break;
      } else {
        e += eStraight;
      }
      plot(x, y);
      ++y;
    }
  }
}

namespace {

void SmoothPlot(uint32_t& d, RColor c, uint32_t w) {
  const uint32_t s = Packed(c);
  // w is the coverage, 0 to 255. The + 1 lets full alpha pass it unchanged: 255 * 256 >> 8 is 255.
  const uint32_t a = (w * (uint32_t(c.a) + 1)) >> 8;
  const uint32_t dA = A(d);
  const uint32_t outA = dA + (255 - dA) * a / 255;
  // Happens only when the pixel and the added coverage are both fully transparent; returning here
  // also keeps the division below from seeing zero.
  if (outA == 0) {
    d = 0;
    return;
  }
  const uint32_t k = a * 255 / outA;
  const uint32_t ik = 256 - k;
  d = Pack(outA, (R(s) * k + R(d) * ik) >> 8, (G(s) * k + G(d) * ik) >> 8,
           (B(s) * k + B(d) * ik) >> 8);
}

}  // namespace

// Steps along the longer axis and splits the coverage between two neighbouring pixels, w on one
// and 255 - w on the other, following a 16-bit fraction f. Sloped lines appear only in mode 0.
void DrawLineSmooth(RImage& dst, double x1, double y1, double x2, double y2, RColor c, int mode) {
  if (AxisLine(dst, x1, y1, x2, y2, c)) return;
  if (mode != 0) return;
  int ix1 = Trunc(x1), iy1 = Trunc(y1), ix2 = Trunc(x2), iy2 = Trunc(y2);
  int colStep = 1;
  // Run downward; within one row, from the smaller y.
  if (iy1 > iy2 || (iy1 == iy2 && y1 > y2)) {
    std::swap(ix1, ix2);
    std::swap(iy1, iy2);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int dx = ix2 - ix1, dy = iy2 - iy1;
  double fdx = x2 - x1, fdy = y2 - y1;
  if (dx < 0) {
    dx = -dx;
    fdx = -fdx;
    colStep = -1;
  }
  // The start fraction is the product of the x and y fractions in 1/65536 units, so an endpoint
  // with a whole coordinate starts at 0 and its first pixel gets full weight.
  uint32_t f = uint32_t(Trunc(std::fabs(x1 - ix1) * std::fabs(y1 - iy1) * 65536));
  auto weight = [&]() { return 255 - ((f >> 8) & 0xFF); };
  int col = ix1, row = iy1;
  if (dx >= dy) {
    // For dx = 4 and dy = 2 the step is 0x8000. Column 1 gets weight 127 on row 0 and 128 on row
    // 1; at column 2, f reaches 0x10000, wraps to 0 and row 1 gets the full 255.
    const uint32_t step = uint32_t(Trunc(fdy / fdx * 65536));
    SmoothPlot(dst.at(col, row), c, weight());
    for (int n = 0; n < dx - 1; ++n) {
      f += step;
      if (f >= 0x10000) {
        f &= 0xFFFF;
        ++row;
      }
      col += colStep;
      const uint32_t w = weight();
      SmoothPlot(dst.at(col, row), c, w);
      // On the bottom row the lower neighbour would lie outside the image, so its share is
      // dropped.
      if (row < dst.h - 1) SmoothPlot(dst.at(col, row + 1), c, 255 - w);
    }
  } else {
    const uint32_t step = uint32_t(Trunc(fdx / fdy * 65536));
    SmoothPlot(dst.at(col, row), c, weight());
    for (int n = 0; n < dy - 1; ++n) {
      f += step;
      if (f >= 0x10000) {
        f &= 0xFFFF;
        col += colStep;
      }
      ++row;
      const uint32_t w = weight();
      SmoothPlot(dst.at(col, row), c, w);
      if (Inside(dst, col + colStep, row)) SmoothPlot(dst.at(col + colStep, row), c, 255 - w);
    }
  }
  // The loops stop one short so the end pixel is plotted here, with the weight left by the last
  // step. If both endpoints fall in one pixel, it is blended twice.
  SmoothPlot(dst.at(ix2, iy2), c, weight());
}

// ---------------------------------------------------------------- blits

void Blit(RImage& dst, const RImage& src, int x, int y, RRect srcRect, RColor c, int mode,
          bool mirror) {
  if (mode != 0 && mode != 1) return;
  const RRect cut = Intersect(RRect{x, y, srcRect.w, srcRect.h}, RRect{0, 0, dst.w, dst.h});
  if (cut.w <= 0 || cut.h <= 0) return;
  RRect s = srcRect;
  // Mirroring sends the right end of the source to the left of the target, so what is cut on the
  // right moves the source start. Width 10 at x = -3 leaves 7 columns: the mirrored source starts
  // at column 0, the plain one at column 3.
  if (mirror)
    s.x += (x + srcRect.w) - (cut.x + cut.w);
  else
    s.x += cut.x - x;
  s.y += cut.y - y;
  // The flags come from whole images, not just the copied area, and are read once before any pixel
  // is written, so the formula cannot change halfway through the blit.
  const bool destTrans = dst.HasTrans(), destAlpha = dst.HasAlpha();
  const bool srcAlpha = src.HasAlpha();
  const bool white = c.IsOpaqueWhite();
  for (int j = 0; j < cut.h; ++j) {
    for (int i = 0; i < cut.w; ++i) {
      const uint32_t sp = src.at(s.x + i, s.y + j);
      const int dxp = mirror ? cut.x + cut.w - 1 - i : cut.x + i;
      uint32_t& d = dst.at(dxp, cut.y + j);
      const uint32_t sa = A(sp);
      // Additive drawing keeps the destination alpha. If the source has no partial alpha, sa is
      // not used at all and a pixel of alpha 0 adds its colour too.
      if (mode == 1) {
        uint32_t add[3];
        const uint32_t ch[3] = {R(sp), G(sp), B(sp)};
        const int col[3] = {c.r, c.g, c.b};
        for (int n = 0; n < 3; ++n) {
          const uint32_t k = uint32_t(col[n] * c.a / 255);
          if (white)
            add[n] = srcAlpha ? (ch[n] * sa) >> 8 : ch[n];
          else if (!srcAlpha)
            add[n] = (ch[n] * k) >> 8;
          else if (n < 2)
            add[n] = (ch[n] * k * sa) >> 16;
          else
            add[n] = (((ch[n] * k) >> 8) * sa) >> 8;
        }
        d = Pack(A(d), Clamp(R(d) + add[0]), Clamp(G(d) + add[1]), Clamp(B(d) + add[2]));
        continue;
      }
      // In a fully opaque target an opaque source pixel is copied exactly. One non-opaque pixel
      // anywhere in the target sends the whole blit through Over, where 255 over 0 becomes 254.
      if (!destTrans && !destAlpha && white) {
        if (sa == 255) {
          d = sp;
        } else if (sa != 0) {
          d = Pack(255, (R(d) * (256 - sa) + R(sp) * sa) >> 8,
                   (G(d) * (256 - sa) + G(sp) * sa) >> 8,
                   ((B(d) * (256 - sa)) >> 8) + ((B(sp) * sa) >> 8));
        }
        continue;
      }
      if (white) {
        if (sa != 0) d = Over(d, sp, sa);
        continue;
      }
      const uint32_t e = sa * uint32_t(c.a) / 255;
      // Small alphas can round to nothing, such as 1 * 128 / 255. The skip must come before the
      // division by outA.
      if (e == 0) continue;
      const uint32_t dA = A(d);
      const uint32_t outA = dA + (255 - dA) * e / 255;
      const uint32_t w = e * 255 / outA;
      const uint32_t iw = 256 - w;
      uint32_t r, g, b;
      // A grey tint rounds differently in each channel. Source 255 with k = 128 and w = 255 over
      // black gives red 126, green 127 and blue 126, so the branches cannot be merged.
      if (c.r == c.g && c.g == c.b) {
        const uint32_t k = uint32_t(c.r);
        r = (R(d) * iw + ((R(sp) * k) >> 8) * w) >> 8;
        g = (G(d) * iw + ((G(sp) * k * w) >> 8)) >> 8;
        b = ((B(d) * iw) >> 8) + ((((B(sp) * k) >> 8) * w) >> 8);
      } else {
        r = (R(d) * iw * 256 + R(sp) * w * uint32_t(c.r)) >> 16;
        g = (G(d) * iw + ((G(sp) * w * uint32_t(c.g)) >> 8)) >> 8;
        b = ((B(d) * iw) >> 8) + ((B(sp) * w * uint32_t(c.b)) >> 16);
      }
      d = Pack(outA, r, g, b);
    }
  }
}

// ---------------------------------------------------------------- stretch

void BlitStretched(RImage& dst, const RImage& src, RRect D, RRect S, RRect clip, RColor c,
                   int /*mode*/, bool fast) {
  const RRect C = Intersect(D, clip);
  const double sx = double(S.w) / double(D.w);
  const double sy = double(S.h) / double(D.h);
  // Maps the clipped target back to source coordinates using the scale of the unclipped one.
  // Stretching 20 columns to 10 with 3 clipped on the left gives fx = S.x + 6 and fw = 14.
  const double fx = (C.x - D.x) * sx + S.x;
  const double fy = (C.y - D.y) * sy + S.y;
  const double fw = (C.w - D.w) * sx + S.w;
  const double fh = (C.h - D.h) * sy + S.h;
  // Written as a negated test so that NaN also returns; a target of zero width gives infinity
  // times zero in fw.
  if (!(fw > 0 && fh > 0)) return;

  if (fast) {
    if (!c.IsOpaqueWhite()) return;
    double yy = fy;
    for (int i = 0; i < C.h; ++i, yy += sy) {
      double xx = fx;
      for (int j = 0; j < C.w; ++j, xx += sx) {
        const uint32_t sp = src.at(Trunc(xx), Trunc(yy));
        if (A(sp) != 0) dst.at(C.x + j, C.y + i) = Over(dst.at(C.x + j, C.y + i), sp, A(sp));
      }
    }
    return;
  }

  // Smooth: horizontal pass into one buffer row per source row, vertical
  // pass into one row per destination row, then composite.
  const int dw = C.w, dh = C.h;
  int m = int(std::floor(fx)), o = int(std::floor(fy));
  // Counts each source column touched, even partly: fx = 1.5 and fw = 2 give m = 1 and count = 3.
  int count = int(std::ceil(fw + fx - m));
  int n = int(std::ceil(fh + fy - o));
  if (m < 0) m = 0;
  if (o < 0) o = 0;
  if (m + count > src.w) count = src.w - m;
  if (o + n > src.h) n = src.h - o;
  if (count <= 0 || n <= 0) return;
  // Output columns are 1 to dw; the extra ones catch shares that spill over an edge, so the
  // accumulation needs no edge tests. The rows of vb have the same margin.
  const int bw = dw + 4;
  struct Sum {
    int64_t ch[4] = {0, 0, 0, 0};  // blue, green, red, alpha
  };
  std::vector<std::vector<Sum>> hb(static_cast<size_t>(n),
                                   std::vector<Sum>(static_cast<size_t>(bw)));
  std::vector<std::vector<Sum>> vb(static_cast<size_t>(dh + 4),
                                   std::vector<Sum>(static_cast<size_t>(bw)));
  auto chans = [](uint32_t p, int64_t out[4]) {
    out[0] = B(p);
    out[1] = G(p);
    out[2] = R(p);
    out[3] = A(p);
  };
  for (int row = 0; row < n; ++row) {
    std::vector<Sum>& hrow = hb[size_t(row)];
    const int sr = o + row;
    // Shrinking: each source pixel is U target pixels wide and is added to one column, or split
    // where it crosses into the next. For 4 columns into 2, U is 0.5 and each output column
    // collects 128 + 128.
    if (dw <= fw) {
      const double U = double(dw) / fw;
      for (int i = 0; i < count; ++i) {
        const double X = (m + i - fx) * U + 1;
        const int k0 = Trunc(X), k1 = Trunc(X + U);
        int64_t v[4];
        chans(src.at(m + i, sr), v);
        for (int ch = 0; ch < 4; ++ch) {
          if (k0 == k1) {
            hrow[size_t(k0)].ch[ch] += v[ch] * Trunc(U * 257);
          } else {
            hrow[size_t(k0)].ch[ch] += v[ch] * Trunc((k1 - X) * 257);
            hrow[size_t(k0 + 1)].ch[ch] += v[ch] * Trunc((X + U - k1) * 257);
          }
        }
      }
    } else {
      // Enlarging: the first and last outputs sit on the first and last source positions, so 2
      // columns into 3 sample at 0, 0.5 and 1. A single output column needs its own formula to
      // avoid dividing by zero.
      const double step = dw == 1 ? fw / dw : (fw - 1) / (dw - 1);
      for (int e = 1; e <= dw; ++e) {
        const double V = fx + (e - 1) * step;
        const int x0 = Trunc(V);
        const int wl = Trunc((1 - (V - x0)) * 257);
        const int wr = 257 - wl;
        const int x1 = x0 + 1 > src.w - 1 ? x0 : x0 + 1;
        int64_t a[4], b[4];
        chans(src.at(x0, sr), a);
        chans(src.at(x1, sr), b);
        for (int ch = 0; ch < 4; ++ch) hrow[size_t(e)].ch[ch] = a[ch] * wl + b[ch] * wr;
      }
    }
  }
  // The same two cases for rows, now with weights out of 256 and reading the buffered rows instead
  // of the source.
  if (dh <= fh) {
    const double u = double(dh) / fh;
    for (int i = 0; i < n; ++i) {
      const double V = (o - fy) * u + 1 + i * u;
      const int r0 = int(std::floor(V)), r1 = int(std::floor(V + u));
      for (int e = 0; e < bw; ++e) {
        for (int ch = 0; ch < 4; ++ch) {
          const int64_t v = hb[size_t(i)][size_t(e)].ch[ch];
          if (r0 == r1) {
            vb[size_t(r0)][size_t(e)].ch[ch] += v * Trunc(u * 256);
          } else {
            vb[size_t(r0)][size_t(e)].ch[ch] += v * Trunc((r1 - V) * 256);
            vb[size_t(r1)][size_t(e)].ch[ch] += v * Trunc((V + u - r1) * 256);
          }
        }
      }
    }
  } else {
    const double step = dh == 1 ? fh / dh : (fh - 1) / (dh - 1);
    for (int r = 1; r <= dh; ++r) {
      // Positions are relative to the first buffered row, so only the fraction of fy remains.
      const double V = (fy - Trunc(fy)) + (r - 1) * step;
      const int t = Trunc(V);
      const int wt = Trunc((1 - (V - t)) * 256);
      const int wb = 256 - wt;
      const int t1 = t + 1 == n ? t : t + 1;
      for (int e = 1; e <= dw; ++e)
        for (int ch = 0; ch < 4; ++ch)
          vb[size_t(r)][size_t(e)].ch[ch] =
              hb[size_t(t)][size_t(e)].ch[ch] * wt + hb[size_t(t1)][size_t(e)].ch[ch] * wb;
    }
  }
  for (int i = 0; i < dh; ++i) {
    for (int j = 0; j < dw; ++j) {
      const Sum& s = vb[size_t(i + 1)][size_t(j + 1)];
      // The weights of both passes multiply to about 65536, which the shift removes: 255 * 257 *
      // 256 >> 16 is 255.
      const uint32_t b = uint32_t(s.ch[0] >> 16), g = uint32_t(s.ch[1] >> 16);
      const uint32_t r = uint32_t(s.ch[2] >> 16), a = uint32_t(s.ch[3] >> 16);
      if (a == 0) continue;
      uint32_t& d = dst.at(C.x + j, C.y + i);
      const uint32_t dA = A(d);
      // Colours are weighted by a and 256 - a whatever the destination alpha is. Red 200 at a =
      // 128 on an empty pixel is stored as 100, where Over would give 199.
      d = Pack(dA + (255 - dA) * a / 255, ((R(d) * (256 - a)) >> 8) + ((r * a) >> 8),
               ((G(d) * (256 - a)) >> 8) + ((g * a) >> 8),
               ((B(d) * (256 - a)) >> 8) + ((b * a) >> 8));
    }
  }
}

// ---------------------------------------------------------------- rotation

namespace {

// Turns the four corners around (cx, cy), measured from the source's top left, and intersects
// their bounding box with the clip. With y pointing down, a positive angle turns
// counter-clockwise. The sums are done in float, which decides the box's rounding.
bool RotatedBounds(float x, float y, RRect s, RRect clip, double angle, float cx, float cy,
                   double box[4]) {
  const float c = float(std::cos(double(float(angle))));
  const float sn = float(std::sin(double(float(angle))));
  float minX = 10000000.0f, minY = 10000000.0f, maxX = -10000000.0f, maxY = -10000000.0f;
  const float corners[4][2] = {
      {0.0f, 0.0f}, {float(s.w), 0.0f}, {float(s.w), float(s.h)}, {0.0f, float(s.h)}};
  for (const auto& p : corners) {
    const float dx = p[0] - cx, dy = p[1] - cy;
    const float X = ((dx * c + cx) + dy * sn) + x;
    const float Y = ((dy * c + cy) - dx * sn) + y;
    if (X < minX) minX = X;
    if (X > maxX) maxX = X;
    if (Y < minY) minY = Y;
    if (Y > maxY) maxY = Y;
  }
  const double ax = minX, ay = minY, aw = double(maxX - minX), ah = double(maxY - minY);
  const double left = std::max(ax, double(clip.x)), top = std::max(ay, double(clip.y));
  const double right = std::min(ax + aw, double(clip.x) + clip.w);
  const double bottom = std::min(ay + ah, double(clip.y) + clip.h);
  if (right - left < 0 || bottom - top < 0) return false;
  box[0] = left;
  box[1] = top;
  box[2] = right - left;
  box[3] = bottom - top;
  return box[2] > 0 && box[3] > 0;
}

// Narrows [first, last] for one axis; false when the row is skipped.
bool ClipAxis(int pos, int step, int size, bool yAxis, int& first, int& last) {
  // pos is the source position at column 0 in 1/65536 pixels, and step its change per column, at
  // most one pixel either way. The limits keep both the position and its next neighbour inside the
  // source, which the four-pixel read needs. With size 5, pos 0 and step 0x10000, columns 1 to 3
  // remain.
  if (step < 0) {
    if (pos < 0) return false;
    first = std::max(first, (size * 65536 - 0x27FFF - pos) / step);
    // Moving backwards, x stops about half a pixel before the source edge while y may run down to
    // 0.
    last = std::min(last, ((yAxis ? 0 : 0x7FFF) - pos) / step);
  } else if (step > 0) {
    if ((pos >> 16) >= size - 1) return false;
    first = std::max(first, (0x10000 - pos) / step);
    last = std::min(last, (size * 65536 - 0x17FFF - pos) / step);
  } else {
    if (pos < 0 || pos >= (size - 1) * 65536) return false;
  }
  return true;
}

}  // namespace

void BlitRotated(RImage& dst, const RImage& src, float x, float y, RRect srcRect, RRect clip,
                 RColor c, int mode, double angle, float cx, float cy) {
  double box[4];
  if (!RotatedBounds(x, y, srcRect, clip, angle, cx, cy, box)) return;
  const double cs = std::cos(angle), sn = std::sin(angle);
  const int cosStep = Trunc(cs * 65536), sinStep = Trunc(sn * 65536);
  const int X0 = Trunc(box[0]), Y0 = Trunc(box[1]);
  const int lastColumn = Trunc(box[2] - 1.0);
  const bool white = c.IsOpaqueWhite();
  for (int i = 0; double(i) < box[3]; ++i) {
    const float rx = float(X0) - cx - x;
    const float ry = float(Y0 + i) - cy - y;
    // Applies the inverse rotation to the row's first pixel, giving source x in F and source y in
    // E; cosStep and sinStep then advance them column by column.
    int F = Trunc((rx * cs - ry * sn + cx) * 65536);
    int E = Trunc((ry * cs + rx * sn + cy) * 65536);
    int first = 0, last = lastColumn;
    if (!ClipAxis(F, cosStep, srcRect.w, false, first, last)) continue;
    if (!ClipAxis(E, sinStep, srcRect.h, true, first, last)) continue;
    if (first > last) continue;
    // Both axes have narrowed the same column range by now, so the two positions jump together to
    // its first column.
    F += first * cosStep;
    E += first * sinStep;
    for (int col = first; col <= last; ++col, F += cosStep, E += sinStep) {
      const int px = F >> 16, py = E >> 16;
      const uint32_t taps[4] = {src.at(srcRect.x + px, srcRect.y + py),
                                src.at(srcRect.x + px + 1, srcRect.y + py),
                                src.at(srcRect.x + px, srcRect.y + py + 1),
                                src.at(srcRect.x + px + 1, srcRect.y + py + 1)};
      // Setting the low bit keeps the fraction between 1 and 65535. With a fraction of 0, 65536 *
      // 65536 would wrap to 0 in 32 bits.
      const uint32_t fx = (uint32_t(F) & 0xFFFE) | 1, fy = (uint32_t(E) & 0xFFFE) | 1;
      const uint32_t bil[4] = {((65536 - fx) * (65536 - fy)) >> 16, ((65536 - fy) * fx) >> 16,
                               ((65536 - fx) * fy) >> 16, (fx * fy) >> 16};
      uint32_t w[4], T = 0, SR = 0, SG = 0, SB = 0;
      for (int t = 0; t < 4; ++t) {
        // Each weight includes the pixel's alpha, so the colour sums are premultiplied and
        // transparent neighbours add no colour.
        w[t] = (A(taps[t]) * bil[t]) >> 16;
        T += w[t];
        SR += R(taps[t]) * w[t];
        SG += G(taps[t]) * w[t];
        SB += B(taps[t]) * w[t];
      }
      uint32_t& d = dst.at(X0 + col, Y0 + i);
      if (T == 0) continue;
      if (mode != 0) {
        if (white) {
          d = Pack(A(d), Clamp(R(d) + (SR >> 8)), Clamp(G(d) + (SG >> 8)), Clamp(B(d) + (SB >> 8)));
        } else {
          const uint32_t kr = uint32_t(c.r * c.a / 255), kg = uint32_t(c.g * c.a / 255),
                         kb = uint32_t(c.b * c.a / 255);
          d = Pack(A(d), Clamp(R(d) + (((SR >> 8) * kr) >> 8)), Clamp(G(d) + ((SG * kg) >> 16)),
                   Clamp(B(d) + ((SB * kb) >> 16)));
        }
        continue;
      }
      uint32_t Tn = T, PR = SR >> 8, PG = SG >> 8, PB = SB >> 8;
      if (!white) {
        uint32_t SR2 = 0, SG2 = 0, SB2 = 0;
        Tn = 0;
        for (int t = 0; t < 4; ++t) {
          const uint32_t w2 = (w[t] * uint32_t(c.a)) >> 8;
          Tn += w2;
          SR2 += R(taps[t]) * w2;
          SG2 += G(taps[t]) * w2;
          SB2 += B(taps[t]) * w2;
        }
        // The + 1 makes a tint of 255 a factor of 256, which the shift cancels exactly.
        PR = (SR2 * (uint32_t(c.r) + 1)) >> 16;
        PG = ((SG2 >> 8) * (uint32_t(c.g) + 1)) >> 8;
        PB = ((SB2 >> 8) * (uint32_t(c.b) + 1)) >> 8;
      }
      if (Tn == 0) continue;
      // Rounding keeps opaque areas below 255: halfway between four opaque pixels the weights are
      // 4 * 63 = 252. Anything above 250 therefore counts as opaque.
      if (Tn > 250) {
        d = Pack(255, PR, PG, PB);
        continue;
      }
      const uint32_t da = A(d);
      // outA is one more than the stored alpha and at least 1, as Tn is not 0. On an empty pixel,
      // Tn = 128 and PR = 100 give red 256 * 100 / 128 = 200.
      const uint32_t outA = 256 - (((256 - Tn) * (256 - da)) >> 8);
      auto mix = [&](uint32_t P, uint32_t dc) {
        return (256 * P + (256 - Tn) * ((dc * da) >> 8)) / outA;
      };
      d = Pack(outA - 1, mix(PR, R(d)), mix(PG, G(d)), mix(PB, B(d)));
    }
  }
}

// ---------------------------------------------------------------- context

void RGraphics::SetClipRect(int x, int y, int w, int h) {
  // Can only shrink the current clip; a rectangle outside it leaves an empty clip.
  clip = Intersect(clip, RRect{TX(x), TY(y), w, h});
}

void RGraphics::FillRect(int x, int y, int w, int h) {
  if (color.a == 0) return;
  refmodel::FillRect(*dst, Intersect(RRect{TX(x), TY(y), w, h}, clip), color);
}

void RGraphics::DrawRect(int x, int y, int w, int h) {
  if (color.a == 0) return;
  // The outline covers w + 1 by h + 1 pixels. The sides leave out the corner rows so that a
  // translucent colour is not blended twice there.
  const RRect r{TX(x), TY(y), w + 1, h + 1};
  const RRect in = Intersect(r, clip);
  if (in.x == r.x && in.y == r.y && in.w == r.w && in.h == r.h) {
    refmodel::FillRect(*dst, RRect{r.x, r.y, w + 1, 1}, color);
    refmodel::FillRect(*dst, RRect{r.x, r.y + h, w + 1, 1}, color);
    refmodel::FillRect(*dst, RRect{r.x, r.y + 1, 1, h - 1}, color);
    refmodel::FillRect(*dst, RRect{r.x + w, r.y + 1, 1, h - 1}, color);
    return;
  }
  // A partly clipped outline goes through the clipping FillRect, which translates by itself, so it
  // gets the original coordinates.
  FillRect(x, y, w + 1, 1);
  FillRect(x, y + h, w + 1, 1);
  FillRect(x, y + 1, 1, h - 1);
  FillRect(x + w, y + 1, 1, h - 1);
}

// Shortens the line in place, sorting by x and then by y, so the endpoints may return in the other
// order. False means nothing is left.
bool RGraphics::ClipLine(double& x1, double& y1, double& x2, double& y2) const {
  const RRect c = clip;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (c.x > x1) {
    if (c.x > x2) return false;
    y1 += (c.x - x1) * ((y2 - y1) / (x2 - x1));
    x1 = c.x;
  }
  // The new end is the last column inside: with clip columns 0 to 9, (0,0) to (18,9) ends at (9,
  // 4.5). A vertical line never reaches the division, because the test before it returns first.
  if (x2 >= c.x + c.w) {
    if (c.x + c.w <= x1) return false;
    const double nx = c.x + c.w - 1;
    y2 = y2 + (nx - x2) * ((y2 - y1) / (x2 - x1));
    x2 = nx;
  }
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (c.y > y1) {
    if (c.y > y2) return false;
    x1 += (c.y - y1) * ((x2 - x1) / (y2 - y1));
    y1 = c.y;
  }
  if (y2 >= c.y + c.h) {
    if (c.y + c.h <= y1) return false;
    const double ny = c.y + c.h - 1;
    x2 = x2 + (ny - y2) * ((x2 - x1) / (y2 - y1));
    y2 = ny;
  }
  return true;
}

void RGraphics::DrawLine(int x1, int y1, int x2, int y2) {
  // Lines keep the fractional translation, while fills and whole-pixel images truncate it through
  // TX and TY.
  double a = double(x1) + transX, b = double(y1) + transY;
  double c = double(x2) + transX, d = double(y2) + transY;
  if (!ClipLine(a, b, c, d)) return;
  refmodel::DrawLine(*dst, a, b, c, d, color, mode);
}

void RGraphics::DrawImage(const RImage& img, int x, int y) {
  const RRect d{TX(x), TY(y), img.w, img.h};
  const RRect c = Intersect(d, clip);
  const RRect s{c.x - d.x, c.y - d.y, c.w, c.h};
  if (s.w < 1 || s.h < 1) return;
  refmodel::Blit(*dst, img, c.x, c.y, s, ImageColor(), mode, false);
}

void RGraphics::DrawImage(const RImage& img, int x, int y, RRect s) {
  // A source rectangle reaching past the right or bottom of the image draws nothing instead of
  // being cropped.
  if (s.x + s.w > img.w || s.y + s.h > img.h) return;
  const int tx = TX(x), ty = TY(y);
  const RRect c = Intersect(RRect{tx, ty, s.w, s.h}, clip);
  const RRect part{s.x + c.x - tx, s.y + c.y - ty, c.w, c.h};
  if (part.w < 1 || part.h < 1) return;
  refmodel::Blit(*dst, img, c.x, c.y, part, ImageColor(), mode, false);
}

void RGraphics::DrawImage(const RImage& img, RRect d, RRect s) {
  // The full target and the clip are passed separately because the scale depends on the unclipped
  // size.
  refmodel::BlitStretched(*dst, img, RRect{TX(d.x), TY(d.y), d.w, d.h}, s, clip, ImageColor(), mode,
                          fast);
}

void RGraphics::DrawImageMirror(const RImage& img, int x, int y, RRect s) {
  if (s.x + s.w > img.w || s.y + s.h > img.h) return;
  const int tx = TX(x), ty = TY(y);
  const RRect c = Intersect(RRect{tx, ty, s.w, s.h}, clip);
  // Clipping on the left removes columns from the right of the source. Of 10 columns, 3 cut on the
  // left leave source 0 to 6, and 3 cut on the right leave 3 to 9.
  const RRect part{s.x + s.w - c.w - (c.x - tx), s.y + c.y - ty, c.w, c.h};
  if (part.w < 1 || part.h < 1) return;
  refmodel::Blit(*dst, img, c.x, c.y, part, ImageColor(), mode, true);
}

void RGraphics::DrawImageF(const RImage& img, float x, float y, RRect s) {
  // Angle 0 still uses the four-pixel sampling, so a fractional position blends neighbouring
  // pixels.
  refmodel::BlitRotated(*dst, img, x + transX, y + transY, s, clip, ImageColor(), mode, 0.0, 0.0f,
                        0.0f);
}

void RGraphics::DrawImageRotatedF(const RImage& img, float x, float y, double angle, float cx,
                                  float cy, RRect s) {
  refmodel::BlitRotated(*dst, img, x + transX, y + transY, s, clip, ImageColor(), mode, angle, cx,
                        cy);
}

}  // namespace refmodel
