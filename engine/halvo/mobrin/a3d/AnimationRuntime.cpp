// Playing and drawing an animation: moving the controllers to a time,
// building the depth-sorted screen triangles of that time, drawing them
// through a drawing context, and the questions asked of an animation (its
// box, a point's colour, its length, whether it repeats, where a node is).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/a3d/Animation.h"

namespace halvo::mobrin::a3d {

namespace {

using Kovra::TexturedVertex;
using MorphKey = MeshMorph::KeyTrack::Key;

// The box of no vertices: its minimum starts far beyond its maximum.
constexpr float no_min = 9999999.0f;
constexpr float no_max = -999999.0f;
// The range of no controllers: the largest finite and the smallest normal float.
constexpr float no_start = 3.4028235e38f;
constexpr float no_end = 1.1754944e-38f;

// How a model-space vertex becomes a chunk vertex: placed by the world
// matrix, y flipped into screen orientation, shifted by half a pixel, its
// texture coordinates (u, v, 1, 1) through the texture matrix. The elements
// are copies: stores into the chunk could otherwise alias the matrices and
// force every element to be read again for every vertex.
class ChunkTransform {
 public:
  ChunkTransform(const Matrix4& world, const Matrix4& texture)
      : w0_(world[0]),
        w1_(world[1]),
        w2_(world[2]),
        w4_(world[4]),
        w5_(world[5]),
        w6_(world[6]),
        w8_(world[8]),
        w9_(world[9]),
        w10_(world[10]),
        w12_(world[12]),
        w13_(world[13]),
        w14_(world[14]),
        t0_(texture[0]),
        t1_(texture[1]),
        t4_(texture[4]),
        t5_(texture[5]),
        t8_(texture[8]),
        t9_(texture[9]),
        t12_(texture[12]),
        t13_(texture[13]) {}

  // `depth` receives the placed point's negated z.
  TexturedVertex operator()(float x, float y, float z, float u, float v, uint32_t colour,
                            float& depth) const {
    TexturedVertex out;
    out.x = (x * w0_ + y * w4_ + z * w8_ + w12_) - 0.5f;
    out.y = -(x * w1_ + y * w5_ + z * w9_ + w13_) - 0.5f;
    out.u = u * t0_ + v * t4_ + t8_ + t12_;
    out.v = u * t1_ + v * t5_ + t9_ + t13_;
    out.color = colour;
    depth = -(x * w2_ + y * w6_ + z * w10_ + w14_);
    return out;
  }

 private:
  float w0_, w1_, w2_, w4_, w5_, w6_, w8_, w9_, w10_, w12_, w13_, w14_;
  float t0_, t1_, t4_, t5_, t8_, t9_, t12_, t13_;
};

void clear_chunk(Animation::RenderChunk& chunk) {
  chunk.vertices.clear();
  chunk.depth = 0.0f;
}

// One vertex per index, from the static vertices. Indices are checked when a
// file is read; an animation built otherwise with an index out of range
// draws nothing for this mesh rather than reading past its vertices.
void build_static_chunk(Animation::RenderChunk& chunk, const StaticMesh& mesh,
                        const ChunkTransform& place) {
  ProfileScope scope("a3d::Animation::render.create_static_mesh_chunks");
  const Vertex* vertices = mesh.vertices.data();
  const size_t count = mesh.vertices.size();
  const int32_t* indices = mesh.indices.data();
  const size_t index_count = mesh.indices.size();
  chunk.vertices.resize(index_count);
  TexturedVertex* out = chunk.vertices.data();
  float depth = 0.0f;
  for (size_t i = 0; i < index_count; ++i) {
    const auto index = static_cast<size_t>(static_cast<uint32_t>(indices[i]));
    if (index >= count) return clear_chunk(chunk);
    const Vertex& s = vertices[index];
    out[i] = place(s.x, s.y, s.z, s.u, s.v, s.colour, depth);
  }
  chunk.depth = depth;
}

// Each 8-bit channel blended on its own; equal colours stay exactly as they
// are, and f = 0 gives the first.
uint32_t blend_colour(uint32_t first, uint32_t second, float f) {
  if (first == second) return first;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((first >> shift) & 0xFF);
    const int b = static_cast<int>((second >> shift) & 0xFF);
    const int channel = a + static_cast<int>(std::lround(static_cast<float>(b - a) * f));
    out |= static_cast<uint32_t>(channel) << shift;
  }
  return out;
}

// One vertex per index, blended between the targets of the two keys around
// the morph time (one key alone before the first and from the last on).
void build_morph_chunk(Animation::RenderChunk& chunk, const MeshMorph& morph,
                       const ChunkTransform& place) {
  ProfileScope scope("a3d::Animation::render.create_morph_mesh_chunks");
  const std::vector<MorphKey>& keys = morph.key_track.keys();
  if (keys.empty()) return clear_chunk(chunk);
  const float m = morph.morph_time;
  const auto next = std::upper_bound(
      keys.begin(), keys.end(), m, [](float time, const MorphKey& key) { return time < key.time; });
  const MorphKey* k0;
  const MorphKey* k1;
  float f = 0.0f;
  if (next == keys.begin()) {
    k0 = k1 = &keys.front();
  } else if (next == keys.end()) {
    k0 = k1 = &keys.back();
  } else {
    k0 = &*(next - 1);
    k1 = &*next;
    f = (m - k0->time) / (k1->time - k0->time);
    // Times near the float limits may overflow the quotient.
    if (!(f >= 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
  }
  const auto targets = morph.targets.size();
  const auto first = static_cast<size_t>(static_cast<uint32_t>(k0->value));
  const auto second = static_cast<size_t>(static_cast<uint32_t>(k1->value));
  if (first >= targets || second >= targets) return clear_chunk(chunk);
  const std::vector<Vertex>& from = morph.targets[first];
  const std::vector<Vertex>& to = morph.targets[second];
  const size_t count = std::min(from.size(), to.size());

  chunk.vertices.resize(morph.indices.size());
  float depth = 0.0f;
  const float g = 1.0f - f;
  for (size_t i = 0; i < morph.indices.size(); ++i) {
    const auto index = static_cast<size_t>(static_cast<uint32_t>(morph.indices[i]));
    if (index >= count) return clear_chunk(chunk);
    const Vertex& a = from[index];
    if (f == 0.0f) {
      // Exactly the first target, even where the second holds values that
      // would not survive a multiplication by 0.
      chunk.vertices[i] = place(a.x, a.y, a.z, a.u, a.v, a.colour, depth);
      continue;
    }
    const Vertex& b = to[index];
    chunk.vertices[i] =
        place(a.x * g + b.x * f, a.y * g + b.y * f, a.z * g + b.z * f, a.u * g + b.u * f,
              a.v * g + b.v * f, blend_colour(a.colour, b.colour, f), depth);
  }
  chunk.depth = depth;
}

// Depth order, smallest first; a depth that is not a number sorts after all
// others, so the order stays a strict weak one whatever the data.
bool drawn_before(const std::shared_ptr<Animation::RenderChunk>& a,
                  const std::shared_ptr<Animation::RenderChunk>& b) {
  if (std::isnan(a->depth)) return false;
  if (std::isnan(b->depth)) return true;
  return a->depth < b->depth;
}

// The colour's alpha times the material's, truncated and kept within 0..255
// (a material alpha above 1 or below 0 must not wrap into the packed colour).
int32_t modulated_alpha(int32_t colour_alpha, float material_alpha) {
  const float a = static_cast<float>(colour_alpha) * (material_alpha * 255.0f) / 255.0f;
  if (!(a > 0.0f)) return 0;
  if (a >= 255.0f) return 255;
  return static_cast<int32_t>(a);
}

// Every controller in the order duration and is_looped visit them: per mesh
// object its transform, its discrete transform when it has one, the
// material's and the morph's; then each named node's. `visit` returns true
// to stop the walk; the result says whether it was stopped.
template <class Visit>
bool visit_controllers(const Animation& animation, Visit&& visit) {
  for (const MeshObject& object : animation.mesh_objects) {
    if (visit(static_cast<const g::Controller&>(object.transform))) return true;
    if (object.has_discrete_transform &&
        visit(static_cast<const g::Controller&>(object.discrete_transform)))
      return true;
    for (const auto* list : {&object.material.controllers(), &object.morph.controllers()}) {
      for (const Refs<g::Controller>& controller : *list) {
        if (controller && visit(*controller)) return true;
      }
    }
  }
  for (const auto& [name, node] : animation.named_nodes) {
    if (visit(static_cast<const g::Controller&>(node))) return true;
  }
  return false;
}

// Puts back what render changes on the context.
class ContextState {
 public:
  explicit ContextState(Kovra::Graphics& g)
      : g_(g),
        colour_(g.GetColor()),
        draw_mode_(g.GetDrawMode()),
        colorize_(g.GetColorizeImages()) {}
  ~ContextState() {
    g_.SetColor(colour_);
    g_.SetDrawMode(draw_mode_);
    g_.SetColorizeImages(colorize_);
  }
  ContextState(const ContextState&) = delete;
  ContextState& operator=(const ContextState&) = delete;

 private:
  Kovra::Graphics& g_;
  Kovra::Color colour_;
  int draw_mode_;
  bool colorize_;
};

// The box of chunk coordinates outside which triangles are left out of a
// draw: they cannot reach the pixels that matter.
struct DrawWindow {
  float left;
  float top;
  float right;
  float bottom;

  // Whether the triangle lies wholly to one side (a NaN keeps it).
  bool misses(const TexturedVertex* v) const {
    return (v[0].x < left && v[1].x < left && v[2].x < left) ||
           (v[0].x > right && v[1].x > right && v[2].x > right) ||
           (v[0].y < top && v[1].y < top && v[2].y < top) ||
           (v[0].y > bottom && v[1].y > bottom && v[2].y > bottom);
  }
};

// render; with a window, only the triangles whose box meets it, in their
// order, so the pixels that matter come out as a full draw leaves them.
void draw_chunks(Animation& animation, Kovra::Graphics& g, const Matrix4& placement, float t,
                 const Kovra::Color& colour, int32_t override_mode, int32_t filter,
                 const DrawWindow* window) {
  ProfileScope scope("a3d::Animation::render");
  const ContextState restore(g);
  g.SetColorizeImages(true);
  animation.get_render_chunks(t);

  // This call's own buffer: animations may be drawn on several threads at
  // once (each animation on one), so no buffer is shared between calls.
  std::vector<TexturedVertex> buffer;
  const float m0 = placement[0], m1 = placement[1], m4 = placement[4], m5 = placement[5];
  const float m12 = placement[12], m13 = placement[13];
  // A large mesh is drawn in several calls rather than left out.
  const auto batch_limit = static_cast<size_t>(Animation::max_triangles_per_draw);
  for (const std::shared_ptr<Animation::RenderChunk>& slot : animation.render_chunks) {
    const Animation::RenderChunk& chunk = *slot;
    const Material& material = *chunk.material;
    if (filter != -1 && material.draw_mode != filter) continue;
    const int32_t alpha = modulated_alpha(colour.alpha, material.alpha);
    g.SetColor(Kovra::Color(colour.red, colour.green, colour.blue, alpha));
    g.SetDrawMode(override_mode != -1 ? override_mode : material.draw_mode);
    // Held for the draw.
    const std::shared_ptr<Kovra::Image> texture = material.current_texture;
    const size_t triangles = chunk.vertices.size() / 3;
    if (!texture || alpha <= 0 || triangles == 0) continue;

    const TexturedVertex* in = chunk.vertices.data();
    size_t next = 0;
    while (next < triangles) {
      size_t filled = 0;
      {
        ProfileScope copy("a3d::Animation::render.copy_triangles");
        buffer.resize(std::min(batch_limit, triangles - next) * 3);
        while (next < triangles && filled < batch_limit) {
          const TexturedVertex* corners = in + next * 3;
          ++next;
          if (window != nullptr && window->misses(corners)) continue;
          TexturedVertex* out = buffer.data() + filled * 3;
          for (int corner = 0; corner < 3; ++corner) {
            const TexturedVertex& v = corners[corner];
            out[corner].x = v.x * m0 + v.y * m4 + m12;
            out[corner].y = v.x * m1 + v.y * m5 + m13;
            out[corner].u = v.u;
            out[corner].v = v.v;
            out[corner].color = v.color;
          }
          ++filled;
        }
      }
      if (filled == 0) continue;
      ProfileScope draw("a3d::Animation::render.DrawTrianglesTex");
      g.DrawTexturedTriangles(texture.get(), buffer.data(), static_cast<int>(filled));
    }
  }
}

}  // namespace

void Animation::set_time(float t) {
  ProfileScope scope("a3d::Animation::set_time");
  if (t == last_set_time) return;
  for (MeshObject& object : mesh_objects) {
    object.transform.apply(t);
    if (object.has_discrete_transform) object.discrete_transform.apply(t);
    object.material.set_time(t);
    object.morph.set_time(t);
  }
  last_set_time = t;
}

void Animation::get_render_chunks(float t) {
  ProfileScope scope("a3d::Animation::get_render_chunks");
  if (t == chunk_time) return;
  set_time(t);
  chunk_time = t;
  ++chunk_build_;

  // The entries are kept between builds (only their contents change), so
  // after the first build nothing is allocated unless a mesh grows.
  render_chunks.resize(mesh_objects.size());
  size_t number = 0;
  for (const MeshObject& object : mesh_objects) {
    std::shared_ptr<RenderChunk>& slot = render_chunks[number++];
    if (!slot) slot = std::make_shared<RenderChunk>();
    RenderChunk& chunk = *slot;
    chunk.material = &object.material;
    // The discrete matrix acts first on a row vector.
    const Matrix4 world =
        object.has_discrete_transform
            ? Matrix4::product(object.discrete_transform.matrix(), object.transform.matrix())
            : object.transform.matrix();
    const ChunkTransform place(world, object.material.texture_matrix);
    if (!object.mesh.indices.empty()) {
      build_static_chunk(chunk, object.mesh, place);
    } else if (!object.morph.indices.empty()) {
      build_morph_chunk(chunk, object.morph, place);
    } else {
      clear_chunk(chunk);
    }
  }
  std::stable_sort(render_chunks.begin(), render_chunks.end(), drawn_before);
}

void Animation::render(Kovra::Graphics& g, const Matrix4& placement, float t,
                       const Kovra::Color& colour, int32_t override_mode, int32_t filter) {
  draw_chunks(*this, g, placement, t, colour, override_mode, filter, nullptr);
}

void Animation::render_at(Kovra::Graphics& g, float x, float y, float t, float scale,
                          const Kovra::Color& colour, int32_t override_mode) {
  Matrix4 placement;
  placement.set_scaling(Row4(scale, scale, scale, 1.0f));
  placement.post_translate(Vector3f(x, y, 0.0f));
  render(g, placement, t, colour, override_mode, -1);
}

void Animation::render_at(Kovra::Graphics& g, const math::Point2<float>& position, float t,
                          float scale, const Kovra::Color& colour, int32_t override_mode) {
  render_at(g, position.x, position.y, t, scale, colour, override_mode);
}

void Animation::render_flipped(Kovra::Graphics& g, float x, float y, float t, float scale,
                               const Kovra::Color& colour) {
  Matrix4 placement;
  placement.set_scaling(Row4(scale, -scale, scale, 1.0f));
  placement.post_translate(Vector3f(x, y, 0.0f));
  render(g, placement, t, colour, -1, -1);
}

uint32_t Animation::get_pixel(const math::Point2<float>& point, float t) {
  ProfileScope scope("a3d::Animation::get_pixel()");
  ProfileScope total("Animation::get_pixel() [global]", true);
  if (!box_contains(dimensions(t), point.x, point.y)) return 0;
  // The point's pixel drawn alone: the animation moved so that the point
  // lands on the first pixel of a tiny image of its own (no application:
  // nothing else ever sees it), as render_at(-x, -y) at scale 1 in white
  // would draw it. Only triangles that can reach that pixel are handed on.
  Kovra::MemoryImage image(nullptr);
  image.Create(2, 2);
  uint32_t* pixels = image.GetBits();
  if (pixels == nullptr) return 0;
  pixels[0] = 0;
  image.BitsChanged();
  Kovra::Graphics g(&image);
  Matrix4 placement;
  placement.set_scaling(Row4(1.0f, 1.0f, 1.0f, 1.0f));
  placement.post_translate(Vector3f(-point.x, -point.y, 0.0f));
  // The first pixel covers chunk coordinates [x, x + 1) x [y, y + 1); a
  // pixel of margin on every side.
  const DrawWindow first_pixel{point.x - 1.0f, point.y - 1.0f, point.x + 2.0f, point.y + 2.0f};
  draw_chunks(*this, g, placement, t, Kovra::Color(255, 255, 255, 255), -1, -1, &first_pixel);
  pixels = image.GetBits();
  return pixels != nullptr ? pixels[0] : 0;
}

math::Box2 Animation::dimensions(float t) {
  ProfileScope scope("a3d::Animation::dimensions");
  get_render_chunks(t);
  if (box_build_ == chunk_build_) return box_;
  float min_x = no_min, min_y = no_min, max_x = no_max, max_y = no_max;
  for (const std::shared_ptr<RenderChunk>& chunk : render_chunks) {
    for (const TexturedVertex& v : chunk->vertices) {
      if (v.x < min_x) min_x = v.x;
      if (v.y < min_y) min_y = v.y;
      if (v.x > max_x) max_x = v.x;
      if (v.y > max_y) max_y = v.y;
    }
  }
  box_ = math::Box2(min_x, min_y, max_x, max_y);
  box_build_ = chunk_build_;
  return box_;
}

float Animation::duration() const {
  float lo = no_start;
  float hi = no_end;
  visit_controllers(*this, [&](const g::Controller& controller) {
    const float start = controller.start_time();
    const float end = controller.end_time();
    if (start == end) return false;
    if (start < lo) lo = start;
    if (end > hi) hi = end;
    return false;
  });
  if (hi == no_end || lo == no_start) return 0.0f;
  return hi;
}

bool Animation::is_looped() const {
  return visit_controllers(*this, [](const g::Controller& controller) {
    return controller.mode() != g::Controller::clamp;
  });
}

Matrix4 Animation::node_matrix(const std::string& name, float t) {
  const auto it = named_nodes.find(name);
  if (it == named_nodes.end()) return Matrix4();
  g::TransformationController& node = it->second;
  Matrix4 local;
  node.compute_matrix(local, node.local_time(t));
  Matrix4 result = Matrix4::product(node.pivot_matrix(), local);
  // Into screen orientation: y down.
  result.post_scale(Row4(1.0f, -1.0f, 1.0f, 1.0f));
  return result;
}

math::Point2<float> Animation::node_position(const std::string& name, float t) {
  const auto it = named_nodes.find(name);
  if (it == named_nodes.end()) return math::Point2<float>(0.0f, 0.0f);
  g::TransformationController& node = it->second;
  Matrix4 local;
  node.compute_matrix(local, node.local_time(t));
  const Vector3f origin =
      transform_point(Vector3f(0.0f, 0.0f, 0.0f), Matrix4::product(node.pivot_matrix(), local));
  return math::Point2<float>(origin.x, -origin.y);
}

}  // namespace halvo::mobrin::a3d
