#include "platform/sdl/soft_raster.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

namespace {

// Positions are snapped to 1/256 of a pixel, so that the fill rule decides
// a pixel whose centre lies on an edge the same way for both triangles that
// share it.
constexpr int kSubBits = 8;
constexpr int64_t kOne = int64_t{1} << kSubBits;

int64_t fixed(float c) { return std::llround(static_cast<double>(c) * kOne); }

// floor(a / kOne) and ceil(a / kOne) for any sign.
int64_t floor_pixel(int64_t a) { return a >> kSubBits; }
int64_t ceil_pixel(int64_t a) { return -((-a) >> kSubBits); }

struct Point {
  int64_t x, y;
};

// The pixels whose centres lie within the vertices' bounds, inside `clip`.
Rect bounds(const Point p[3], const Rect& clip) {
  const int64_t x0 = ceil_pixel(std::min({p[0].x, p[1].x, p[2].x}));
  const int64_t x1 = floor_pixel(std::max({p[0].x, p[1].x, p[2].x})) + 1;
  const int64_t y0 = ceil_pixel(std::min({p[0].y, p[1].y, p[2].y}));
  const int64_t y1 = floor_pixel(std::max({p[0].y, p[1].y, p[2].y})) + 1;
  const Rect r{static_cast<int>(std::max<int64_t>(x0, clip.left)),
               static_cast<int>(std::max<int64_t>(y0, clip.top)),
               static_cast<int>(std::min<int64_t>(x1, clip.right)),
               static_cast<int>(std::min<int64_t>(y1, clip.bottom))};
  return r.empty() ? Rect{} : r;
}

// One edge's function, positive on the triangle's side, stepped pixel by
// pixel. A pixel centre exactly on it is inside only for a top edge (level,
// the triangle below) or a left edge.
struct Edge {
  int64_t dx = 0, dy = 0;
  int64_t bias = 0;  // 0 for a top or left edge, -1 otherwise
  Point from{};

  Edge(Point a, Point b) : dx(b.x - a.x), dy(b.y - a.y), from(a) {
    const bool top_left = (dy == 0 && dx > 0) || dy < 0;
    bias = top_left ? 0 : -1;
  }
  // At the centre of pixel (x, y).
  int64_t at(int x, int y) const {
    return dx * (int64_t{y} * kOne - from.y) - dy * (int64_t{x} * kOne - from.x) + bias;
  }
  int64_t step_x() const { return -dy * kOne; }
};

// A value interpolated over the triangle: value + dx * x + dy * y at a pixel
// centre (x, y).
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double at(double x, double y) const { return base + dx * x + dy * y; }
};

Plane plane(const double x[3], const double y[3], double f0, double f1, double f2) {
  const double ex1 = x[1] - x[0], ey1 = y[1] - y[0], ex2 = x[2] - x[0], ey2 = y[2] - y[0];
  const double det = ex1 * ey2 - ex2 * ey1;
  Plane p;
  p.dx = ((f1 - f0) * ey2 - (f2 - f0) * ey1) / det;
  p.dy = ((f2 - f0) * ex1 - (f1 - f0) * ex2) / det;
  p.base = f0 - p.dx * x[0] - p.dy * y[0];
  return p;
}

// A coordinate in texels brought near the texture (into it when wrapped, a
// little past its edges when clamped), so that any finite size can become an
// integer.
double reduce(double s, int size, bool wrap) {
  const double n = size;
  if (!std::isfinite(s)) return 0;
  if (!wrap) return std::clamp(s, -2.0, n + 2.0);
  // fmod is exact, where s - n * floor(s / n) can land far outside for a
  // large s.
  double r = std::fmod(s, n);
  if (r < 0) r += n;
  return r < n ? r : 0;
}

int address(int64_t k, int size, bool wrap) {
  if (wrap) {
    k %= size;
    if (k < 0) k += size;
    return static_cast<int>(k);
  }
  return static_cast<int>(std::clamp<int64_t>(k, 0, size - 1));
}

uint32_t texel(const RasterTexture& t, int x, int y) {
  return t.texels[static_cast<size_t>(y) * t.pitch + static_cast<size_t>(x)];
}

uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// The texel at texture coordinates (u, v), as the device samples it.
uint32_t sample(const RasterTexture& t, double u, double v) {
  if (!t.linear) {
    const auto ku = static_cast<int64_t>(std::floor(reduce(u * t.width, t.width, t.wrap_u)));
    const auto kv = static_cast<int64_t>(std::floor(reduce(v * t.height, t.height, t.wrap_v)));
    return texel(t, address(ku, t.width, t.wrap_u), address(kv, t.height, t.wrap_v));
  }
  // Bilinear: the four texels whose centres surround the point, weighted in
  // 1/256ths.
  const double su = reduce(u * t.width - 0.5, t.width, t.wrap_u);
  const double sv = reduce(v * t.height - 0.5, t.height, t.wrap_v);
  const double fu = std::floor(su), fv = std::floor(sv);
  const auto wu = static_cast<uint32_t>(std::clamp(std::lround((su - fu) * 256), 0L, 256L));
  const auto wv = static_cast<uint32_t>(std::clamp(std::lround((sv - fv) * 256), 0L, 256L));
  const auto ku = static_cast<int64_t>(fu), kv = static_cast<int64_t>(fv);
  const int u0 = address(ku, t.width, t.wrap_u), u1 = address(ku + 1, t.width, t.wrap_u);
  const int v0 = address(kv, t.height, t.wrap_v), v1 = address(kv + 1, t.height, t.wrap_v);
  const uint32_t t00 = texel(t, u0, v0), t10 = texel(t, u1, v0);
  const uint32_t t01 = texel(t, u0, v1), t11 = texel(t, u1, v1);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t top = channel(t00, shift) * (256 - wu) + channel(t10, shift) * wu;
    const uint32_t bottom = channel(t01, shift) * (256 - wu) + channel(t11, shift) * wu;
    const uint32_t c = (top * (256 - wv) + bottom * wv + (1u << 15)) >> 16;
    out |= std::min(c, 255u) << shift;
  }
  return out;
}

// One blend factor for one channel, 0..255.
uint32_t factor(uint32_t f, uint32_t s, uint32_t sa, uint32_t d, uint32_t da, bool alpha) {
  switch (f) {
    case 1:
      return 0;
    case 3:
      return alpha ? sa : s;
    case 4:
      return 255 - (alpha ? sa : s);
    case 5:
      return sa;
    case 6:
      return 255 - sa;
    case 7:
      return da;
    case 8:
      return 255 - da;
    case 9:
      return alpha ? da : d;
    case 10:
      return 255 - (alpha ? da : d);
    case 11:
      return alpha ? 255 : std::min(sa, 255 - da);
    default:
      return 255;
  }
}

uint32_t blend(uint32_t src, uint32_t dst, const RasterStates& states) {
  if (!states.blend) return src;
  const uint32_t sa = src >> 24, da = dst >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const bool alpha = shift == 24;
    const uint32_t s = channel(src, shift), d = channel(dst, shift);
    const uint32_t fs = factor(states.source_factor, s, sa, d, da, alpha);
    const uint32_t fd = factor(states.target_factor, s, sa, d, da, alpha);
    out |= std::min((s * fs + d * fd + 127) / 255, 255u) << shift;
  }
  return out;
}

uint32_t vertex_channel(const Plane& p, double x, double y) {
  return static_cast<uint32_t>(std::lround(std::clamp(p.at(x, y), 0.0, 255.0)));
}

uint32_t times(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

}  // namespace

Rect triangle_reach(const Vtx tri[3], const Rect& clip) {
  const Point p[3] = {{fixed(tri[0].x), fixed(tri[0].y)},
                      {fixed(tri[1].x), fixed(tri[1].y)},
                      {fixed(tri[2].x), fixed(tri[2].y)}};
  return bounds(p, clip);
}

void raster_triangle(const Vtx tri[3], const RasterTexture* texture, const RasterStates& states,
                     const Rect& clip, RasterTarget& target) {
  Point p[3] = {{fixed(tri[0].x), fixed(tri[0].y)},
                {fixed(tri[1].x), fixed(tri[1].y)},
                {fixed(tri[2].x), fixed(tri[2].y)}};
  const Vtx* v[3] = {&tri[0], &tri[1], &tri[2]};
  const int64_t area = Edge(p[0], p[1]).dx * (p[2].y - p[0].y) -
                       Edge(p[0], p[1]).dy * (p[2].x - p[0].x);
  if (area == 0) return;
  // One winding for the edge functions: positive inside.
  if (area < 0) {
    std::swap(p[1], p[2]);
    std::swap(v[1], v[2]);
  }
  const Rect box = bounds(p, clip.intersected(target.area));
  if (box.empty()) return;
  const Edge edges[3] = {Edge(p[0], p[1]), Edge(p[1], p[2]), Edge(p[2], p[0])};

  const double xs[3] = {static_cast<double>(p[0].x) / kOne, static_cast<double>(p[1].x) / kOne,
                        static_cast<double>(p[2].x) / kOne};
  const double ys[3] = {static_cast<double>(p[0].y) / kOne, static_cast<double>(p[1].y) / kOne,
                        static_cast<double>(p[2].y) / kOne};
  auto over = [&](float Vtx::*field) {
    return plane(xs, ys, v[0]->*field, v[1]->*field, v[2]->*field);
  };
  const Plane r = over(&Vtx::r), g = over(&Vtx::g), b = over(&Vtx::b), a = over(&Vtx::a);
  const bool textured = texture && texture->texels && texture->width > 0 && texture->height > 0;
  const Plane u = textured ? over(&Vtx::u) : Plane{};
  const Plane tv = textured ? over(&Vtx::v) : Plane{};

  for (int y = box.top; y < box.bottom; ++y) {
    int64_t e[3] = {edges[0].at(box.left, y), edges[1].at(box.left, y), edges[2].at(box.left, y)};
    uint32_t* row = target.pixels + static_cast<size_t>(y - target.area.top) * target.pitch;
    for (int x = box.left; x < box.right; ++x) {
      if (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) {
        const double px = x, py = y;
        uint32_t t = 0xFFFFFFFFu;
        if (textured) t = sample(*texture, u.at(px, py), tv.at(px, py));
        const uint32_t tr = states.texture_rgb ? channel(t, 16) : 255;
        const uint32_t tg = states.texture_rgb ? channel(t, 8) : 255;
        const uint32_t tb = states.texture_rgb ? channel(t, 0) : 255;
        const uint32_t ta = states.texture_alpha ? channel(t, 24) : 255;
        const uint32_t src = times(ta, vertex_channel(a, px, py)) << 24 |
                             times(tr, vertex_channel(r, px, py)) << 16 |
                             times(tg, vertex_channel(g, px, py)) << 8 |
                             times(tb, vertex_channel(b, px, py));
        uint32_t& out = row[x - target.area.left];
        out = blend(src, out, states);
      }
      for (int k = 0; k < 3; ++k) e[k] += edges[k].step_x();
    }
  }
}

}  // namespace platform::sdl
