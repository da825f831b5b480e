#include "platform/sdl/soft_raster.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// One edge's function, positive on the triangle's side. A pixel centre
// exactly on it is inside only for a top edge (level, the triangle below) or
// a left edge.
struct Edge {
  int64_t dx = 0, dy = 0;
  int64_t bias = 0;  // 0 for a top or left edge, -1 otherwise
  Point from{};

  Edge(Point a, Point b) : dx(b.x - a.x), dy(b.y - a.y), from(a) {
    const bool top_left = (dy == 0 && dx > 0) || dy < 0;
    bias = top_left ? 0 : -1;
  }
  // At the centre of pixel (x, y); inside where it is not negative.
  int64_t at(int x, int y) const {
    return dx * (int64_t{y} * kOne - from.y) - dy * (int64_t{x} * kOne - from.x) + bias;
  }
  // The change from one pixel to the next along a row.
  int64_t step_x() const { return -dy * kOne; }
};

// Narrows the row's pixels [lo, hi) to those inside the edge, whose function
// is e at pixel lo and changes by `step` a pixel.
void narrow(int64_t e, int64_t step, int64_t& lo, int64_t& hi) {
  if (step == 0) {
    if (e < 0) hi = lo;
  } else if (step > 0) {
    // e + k step >= 0 from k = ceil(-e / step).
    if (e < 0) lo = std::min(hi, lo + (-e + step - 1) / step);
  } else {
    // e + k step >= 0 up to k = floor(e / -step).
    if (e < 0) {
      hi = lo;
    } else {
      hi = std::min(hi, lo + e / -step + 1);
    }
  }
}

// A value interpolated over the triangle: base + dx * x + dy * y at a pixel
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

// Fixed point with 16 fractional bits, for values stepped along a row.
constexpr int kFraction = 16;
constexpr double kFixedOne = 1 << kFraction;

int64_t to_fixed(double v) { return static_cast<int64_t>(std::floor(v * kFixedOne + 0.5)); }

// A texture coordinate stepped along a row, in texels. Wrapped, it is kept
// within the texture by whole turns: stepping by the step's remainder is the
// same modulo the size, so nothing grows. Clamped, every value past an edge
// samples alike, so start and step are held to sizes that cannot overflow
// over any row.
struct Stepped {
  int64_t value = 0, step = 0, turn = 0;  // turn: the size in fixed point when wrapped

  Stepped(double start, double per_pixel, int size, bool wrap) {
    const double n = size;
    if (wrap) {
      double s = std::isfinite(start) ? std::fmod(start, n) : 0;
      if (s < 0) s += n;
      const double d = std::isfinite(per_pixel) ? std::fmod(per_pixel, n) : 0;
      turn = to_fixed(n);
      value = std::min(to_fixed(s), turn - 1);
      step = to_fixed(d);
    } else {
      constexpr double kFar = 1e12, kSteep = 1e8;
      value = to_fixed(std::isfinite(start) ? std::clamp(start, -kFar, kFar) : 0);
      step = to_fixed(std::isfinite(per_pixel) ? std::clamp(per_pixel, -kSteep, kSteep) : 0);
    }
  }
  void advance() {
    value += step;
    if (turn) {
      if (value >= turn) value -= turn;
      if (value < 0) value += turn;
    }
  }
};

int address(int64_t k, int size, bool wrap) {
  if (wrap) {
    if (k >= size) return static_cast<int>(k - size);
    if (k < 0) return static_cast<int>(k + size);
    return static_cast<int>(k);
  }
  return static_cast<int>(std::clamp<int64_t>(k, 0, size - 1));
}

uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// a * b / 255, rounded, for a and b in 0..255.
uint32_t times(uint32_t a, uint32_t b) {
  const uint32_t x = a * b + 128;
  return (x + (x >> 8)) >> 8;
}

struct Sampler {
  const RasterTexture& t;

  uint32_t texel(int x, int y) const {
    return t.texels[static_cast<size_t>(y) * t.pitch + static_cast<size_t>(x)];
  }

  // At (s, v) in fixed-point texels, already brought into the texture when
  // wrapped.
  uint32_t at(int64_t s, int64_t v) const {
    if (!t.linear) {
      return texel(address(s >> kFraction, t.width, t.wrap_u),
                   address(v >> kFraction, t.height, t.wrap_v));
    }
    // Bilinear: the four texels whose centres surround the point, weighted
    // in 1/256ths (the position rounded to them).
    constexpr int64_t kHalf = int64_t{1} << (kFraction - 1);
    constexpr int64_t kHalfWeight = int64_t{1} << (kFraction - 9);
    const int64_t bs = (s - kHalf + kHalfWeight) >> (kFraction - 8);
    const int64_t bv = (v - kHalf + kHalfWeight) >> (kFraction - 8);
    const int64_t ks = bs >> 8, kv = bv >> 8;
    const auto ws = static_cast<uint32_t>(bs & 0xFF);
    const auto wv = static_cast<uint32_t>(bv & 0xFF);
    const int u0 = address(ks, t.width, t.wrap_u), u1 = address(ks + 1, t.width, t.wrap_u);
    const int v0 = address(kv, t.height, t.wrap_v), v1 = address(kv + 1, t.height, t.wrap_v);
    const uint32_t t00 = texel(u0, v0), t10 = texel(u1, v0);
    const uint32_t t01 = texel(u0, v1), t11 = texel(u1, v1);
    // The four channels in 16-bit lanes of one word (blue, red, green,
    // alpha), so that blending two texels takes two multiplications: 255 *
    // 256 + 128 fits a lane. Rounded, not truncated: two truncating steps
    // would darken every filtered pixel by most of a level.
    auto spread = [](uint32_t t) {
      return uint64_t{t & 0xFF00FFu} | uint64_t{t & 0xFF00FF00u} << 24;
    };
    auto mix = [](uint64_t a, uint64_t b, uint64_t w) {
      constexpr uint64_t kRound = 0x0080008000800080u, kLanes = 0x00FF00FF00FF00FFu;
      return ((a * (256 - w) + b * w + kRound) >> 8) & kLanes;
    };
    const uint64_t m =
        mix(mix(spread(t00), spread(t10), ws), mix(spread(t01), spread(t11), ws), wv);
    return static_cast<uint32_t>(m & 0xFF00FFu) | static_cast<uint32_t>(m >> 24 & 0xFF00FF00u);
  }
};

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

// The pairs the display draws with, and every other pair by the table.
enum class BlendKind { Off, Alpha, Add, Multiply, Any };

BlendKind kind_of(const RasterStates& s) {
  if (!s.blend) return BlendKind::Off;
  if (s.source_factor == 5 && s.target_factor == 6) return BlendKind::Alpha;
  if (s.source_factor == 5 && s.target_factor == 2) return BlendKind::Add;
  if (s.source_factor == 1 && s.target_factor == 3) return BlendKind::Multiply;
  return BlendKind::Any;
}

// Two channels in 16-bit lanes, each times w / 255, rounded.
uint32_t lanes_times(uint32_t lanes, uint32_t w) {
  const uint32_t x = lanes * w + 0x800080u;
  return ((x + ((x >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
}

// Each channel of p times the same channel of q / 255, rounded.
uint32_t modulate(uint32_t p, uint32_t q) {
  return times(p >> 24, q >> 24) << 24 | times(channel(p, 16), channel(q, 16)) << 16 |
         times(channel(p, 8), channel(q, 8)) << 8 | times(channel(p, 0), channel(q, 0));
}

// Each channel of a + b, at most 255.
uint32_t saturating_add(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= std::min(channel(a, shift) + channel(b, shift), 255u) << shift;
  }
  return out;
}

template <BlendKind kKind>
uint32_t blend(uint32_t src, uint32_t dst, const RasterStates& states) {
  const uint32_t sa = src >> 24;
  if constexpr (kKind == BlendKind::Off) {
    return src;
  } else if constexpr (kKind == BlendKind::Alpha) {
    // Each channel s * sa + d * (255 - sa), alpha included.
    auto part = [&](uint32_t s, uint32_t d) {
      const uint32_t x = s * sa + d * (255 - sa) + 0x800080u;
      return ((x + ((x >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    };
    return part(src & 0xFF00FFu, dst & 0xFF00FFu) |
           part((src >> 8) & 0xFF00FFu, (dst >> 8) & 0xFF00FFu) << 8;
  } else if constexpr (kKind == BlendKind::Add) {
    const uint32_t scaled =
        lanes_times(src & 0xFF00FFu, sa) | lanes_times((src >> 8) & 0xFF00FFu, sa) << 8;
    return saturating_add(scaled, dst);
  } else if constexpr (kKind == BlendKind::Multiply) {
    return modulate(dst, src);
  } else {
    const uint32_t da = dst >> 24;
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
}

// Everything a triangle's pixels need, set up once.
struct Setup {
  const RasterStates& states;
  const RasterTexture* texture;  // null: untextured
  Plane s, v;                    // in texels
  Plane r, g, b, a;
  bool flat = false;  // one colour over the whole triangle
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t unused_texel = 0;  // the channels of the texel that take no part, set
};

// The pixels [from, to) of row y, all inside the triangle.
template <BlendKind kKind>
void span(const Setup& k, int y, int from, int to, uint32_t* out) {
  const double x0 = from, y0 = y;
  std::optional<Stepped> s, v;
  std::optional<Sampler> sampler;
  if (k.texture) {
    s.emplace(k.s.at(x0, y0), k.s.dx, k.texture->width, k.texture->wrap_u);
    v.emplace(k.v.at(x0, y0), k.v.dx, k.texture->height, k.texture->wrap_v);
    sampler.emplace(Sampler{*k.texture});
  }
  // Vertex colours in fixed point, stepped along the row.
  int64_t c[4] = {}, dc[4] = {};
  const Plane* planes[4] = {&k.a, &k.r, &k.g, &k.b};
  if (!k.flat) {
    for (int i = 0; i < 4; ++i) {
      c[i] = to_fixed(std::clamp(planes[i]->at(x0, y0), 0.0, 255.0));
      // Two pixels of one row inside the triangle differ by 255 at most, so
      // a steeper slope only ever reaches one of them.
      dc[i] = to_fixed(std::clamp(planes[i]->dx, -256.0, 256.0));
    }
  }
  for (int x = from; x < to; ++x) {
    uint32_t vertex = k.colour;
    if (!k.flat) {
      vertex = 0;
      for (int i = 0; i < 4; ++i) {
        const int64_t value =
            std::clamp<int64_t>((c[i] + (1 << (kFraction - 1))) >> kFraction, 0, 255);
        vertex |= static_cast<uint32_t>(value) << (24 - 8 * i);
        c[i] += dc[i];
      }
    }
    uint32_t src = vertex;
    if (sampler) {
      // The parts of the texel the stage leaves out read as white.
      const uint32_t t = sampler->at(s->value, v->value) | k.unused_texel;
      src = vertex == 0xFFFFFFFFu ? t : modulate(t, vertex);
      s->advance();
      v->advance();
    }
    out[x] = blend<kKind>(src, out[x], k.states);
  }
}

template <BlendKind kKind>
void fill(const Setup& k, const Edge edges[3], const Rect& box, RasterTarget& target) {
  for (int y = box.top; y < box.bottom; ++y) {
    int64_t lo = box.left, hi = box.right;
    for (int e = 0; e < 3 && lo < hi; ++e) {
      narrow(edges[e].at(static_cast<int>(lo), y), edges[e].step_x(), lo, hi);
    }
    if (lo >= hi) continue;
    uint32_t* row =
        target.pixels + static_cast<size_t>(y - target.area.top) * target.pitch - target.area.left;
    span<kKind>(k, y, static_cast<int>(lo), static_cast<int>(hi), row);
  }
}

// Whether the positions are numbers the fixed point holds, with room for
// the products of the edge functions; the device clips far triangles to a
// guard band well inside this.
bool positions_held(const Vtx tri[3]) {
  constexpr float kMost = 1 << 22;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(tri[i].x) < kMost && std::fabs(tri[i].y) < kMost)) return false;
  }
  return true;
}

// A box's pixels, in a type that holds any product of its sides.
int64_t area_of(const Rect& r) { return int64_t{r.width()} * r.height(); }

}  // namespace

void ReachClusters::form(const std::vector<Rect>& reaches, int64_t piece_pixels) {
  clusters_.clear();
  members_.clear();
  const size_t n = reaches.size();
  boxes_.assign(reaches.begin(), reaches.end());
  parent_.resize(n);
  alive_.clear();
  for (size_t t = 0; t < n; ++t) {
    parent_[t] = static_cast<uint32_t>(t);
    if (!reaches[t].empty()) alive_.push_back(static_cast<uint32_t>(t));
  }
  if (alive_.empty()) return;
  // Box pairs looked at, at most: past it (many triangles in a tangle) the
  // call is drawn as one piece, which is always right.
  constexpr int64_t kMostLooks = int64_t{1} << 22;
  int64_t looks = 0;
  bool one_piece = false;
  // Joining boxes makes them larger, so that a joined box may come to
  // overlap another: passes go on until none joins.
  for (bool joined = true; joined && !one_piece;) {
    joined = false;
    std::sort(alive_.begin(), alive_.end(),
              [&](uint32_t a, uint32_t b) { return boxes_[a].left < boxes_[b].left; });
    for (size_t i = 0; i < alive_.size() && !one_piece; ++i) {
      const uint32_t a = alive_[i];
      if (parent_[a] != a) continue;
      Rect& box = boxes_[a];
      for (size_t j = i + 1; j < alive_.size(); ++j) {
        const uint32_t b = alive_[j];
        const Rect& other = boxes_[b];
        // Sorted by their left edges: a box starting this far right, and
        // every one after it, adds more than a piece costs (at least the
        // gap times this box's height).
        if (other.left >= box.right &&
            int64_t{other.left - box.right} * box.height() > piece_pixels)
          break;
        if (++looks > kMostLooks) {
          one_piece = true;
          break;
        }
        if (parent_[b] != b) continue;
        const Rect both = box.united(other);
        const bool overlap = !box.intersected(other).empty();
        if (!overlap && area_of(both) - area_of(box) - area_of(other) > piece_pixels) continue;
        box = both;
        parent_[b] = a;
        joined = true;
      }
    }
    std::erase_if(alive_, [&](uint32_t t) { return parent_[t] != t; });
  }
  if (!one_piece && alive_.size() > 1) {
    // Many small pieces close together cost more than their whole box.
    int64_t apart = 0;
    Rect all;
    for (uint32_t t : alive_) {
      apart += area_of(boxes_[t]) + piece_pixels;
      all = all.united(boxes_[t]);
    }
    one_piece = area_of(all) + piece_pixels <= apart;
  }
  auto lead = [&](uint32_t t) {
    while (parent_[t] != t) {
      parent_[t] = parent_[parent_[t]];
      t = parent_[t];
    }
    return t;
  };
  if (one_piece) {
    Rect all;
    for (const Rect& r : reaches) all = all.united(r);
    clusters_.push_back(Cluster{all, 0, 0});
  }
  // Clusters in the order of their first triangles, each triangle's place
  // counted out first.
  constexpr size_t kNone = ~size_t{0};
  slot_.assign(n, kNone);
  for (size_t t = 0; t < n; ++t) {
    if (reaches[t].empty()) continue;
    const uint32_t k = one_piece ? 0 : lead(static_cast<uint32_t>(t));
    if (!one_piece && slot_[k] == kNone) {
      slot_[k] = clusters_.size();
      clusters_.push_back(Cluster{boxes_[k], 0, 0});
    }
    ++clusters_[one_piece ? 0 : slot_[k]].count;
  }
  size_t first = 0;
  for (Cluster& c : clusters_) {
    c.first = first;
    first += c.count;
    c.count = 0;
  }
  members_.resize(first);
  for (size_t t = 0; t < n; ++t) {
    if (reaches[t].empty()) continue;
    Cluster& c = clusters_[one_piece ? 0 : slot_[lead(static_cast<uint32_t>(t))]];
    members_[c.first + c.count++] = static_cast<uint32_t>(t);
  }
}

Rect triangle_reach(const Vtx tri[3], const Rect& clip) {
  if (!positions_held(tri)) return Rect{};
  const Point p[3] = {{fixed(tri[0].x), fixed(tri[0].y)},
                      {fixed(tri[1].x), fixed(tri[1].y)},
                      {fixed(tri[2].x), fixed(tri[2].y)}};
  return bounds(p, clip);
}

void raster_triangle(const Vtx tri[3], const RasterTexture* texture, const RasterStates& states,
                     const Rect& clip, RasterTarget& target) {
  if (!positions_held(tri)) return;
  Point p[3] = {{fixed(tri[0].x), fixed(tri[0].y)},
                {fixed(tri[1].x), fixed(tri[1].y)},
                {fixed(tri[2].x), fixed(tri[2].y)}};
  const Vtx* v[3] = {&tri[0], &tri[1], &tri[2]};
  const Edge first(p[0], p[1]);
  const int64_t area = first.dx * (p[2].y - p[0].y) - first.dy * (p[2].x - p[0].x);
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
  auto over = [&](float Vtx::*field, double scale = 1) {
    return plane(xs, ys, v[0]->*field * scale, v[1]->*field * scale, v[2]->*field * scale);
  };
  const bool textured = texture && texture->texels && texture->width > 0 && texture->height > 0;
  Setup k{states, textured ? texture : nullptr, {}, {}, {}, {}, {}, {}};
  if (textured) {
    k.unused_texel =
        (states.texture_alpha ? 0u : 0xFF000000u) | (states.texture_rgb ? 0u : 0xFFFFFFu);
    k.s = over(&Vtx::u, texture->width);
    k.v = over(&Vtx::v, texture->height);
  }
  k.flat = v[0]->r == v[1]->r && v[0]->r == v[2]->r && v[0]->g == v[1]->g && v[0]->g == v[2]->g &&
           v[0]->b == v[1]->b && v[0]->b == v[2]->b && v[0]->a == v[1]->a && v[0]->a == v[2]->a;
  if (k.flat) {
    auto c = [&](float value) {
      return static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
    };
    k.colour = c(v[0]->a) << 24 | c(v[0]->r) << 16 | c(v[0]->g) << 8 | c(v[0]->b);
  } else {
    k.r = over(&Vtx::r);
    k.g = over(&Vtx::g);
    k.b = over(&Vtx::b);
    k.a = over(&Vtx::a);
  }
  switch (kind_of(states)) {
    case BlendKind::Off:
      fill<BlendKind::Off>(k, edges, box, target);
      break;
    case BlendKind::Alpha:
      fill<BlendKind::Alpha>(k, edges, box, target);
      break;
    case BlendKind::Add:
      fill<BlendKind::Add>(k, edges, box, target);
      break;
    case BlendKind::Multiply:
      fill<BlendKind::Multiply>(k, edges, box, target);
      break;
    case BlendKind::Any:
      fill<BlendKind::Any>(k, edges, box, target);
      break;
  }
}

}  // namespace platform::sdl
