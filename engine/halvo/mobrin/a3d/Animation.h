#pragma once
// A 3D animation as an .a3d file holds it: textured triangle meshes, each
// moved by keyframe transforms and drawn with an animated material and an
// optional morph, and named node transforms that placements attach to.
//
// The file is an object stream (header, then the Animation's body). The body
// is written inline, block by block, each block headed by its version; only
// the controllers of materials and morphs are object references, created by
// class on reading. Readers accept every version; writers write the highest.
//
// An animation has no clock: every query and draw names a time in seconds.
// The controllers are moved and the screen triangles (render chunks) built
// once per new time and reused until another time is asked for, so one
// animation shared by several owners must be drawn from one thread.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "halvo/g/TransformationController.h"
#include "halvo/math/Box2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/a3d/MeshObject.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin::a3d {

class Animation {
 public:
  // The version the body is written with; named nodes exist from version 1.
  static constexpr int32_t version_written = 1;

  struct RenderChunk;

  Animation() = default;
  // Every mesh object and node copied in one copy context, so a controller
  // shared between materials stays shared between the copies.
  Animation(const Animation& other);
  Animation& operator=(const Animation&) = delete;
  ~Animation();

  // The body: version 1, the mesh objects, the named nodes.
  void write(io::OStream& out) const;
  // A body of any version, into an empty animation; then validated (see
  // validate). The chunk time becomes -1.
  void read(io::IStream& in);

  // Checks what drawing relies on: every static index below the static
  // vertex count; for a morph with indices, at least one key, every key
  // value naming a target and every index below the length of every target.
  // Throws halvo::Exception naming the mesh object and block otherwise.
  void validate() const;

  // ---- playing and drawing (AnimationRuntime.cpp) -------------------------------------

  // The most triangles handed to the drawing context in one call.
  static constexpr int max_triangles_per_draw = 5000;

  // Moves every mesh object's transforms, material and morph to t; nothing
  // when t is the time of the last call. Named nodes move on demand only.
  void set_time(float t);
  // Makes the render chunks those of time t (one per mesh object, sorted by
  // depth, smallest first); nothing when they already are.
  void get_render_chunks(float t);
  // Draws the chunks of time t through the context: each chunk vertex
  // (x, y, 0, 1) x placement; colour modulated by each material's alpha;
  // draw mode `override_mode`, or each material's when -1; with a `filter`
  // other than -1 only the chunks of materials of that draw mode. The
  // context's colour, draw mode and colorize flag are put back afterwards.
  void render(Kovra::Graphics& g, const Matrix4& placement, float t, const Kovra::Color& colour,
              int32_t override_mode = -1, int32_t filter = -1);
  // render with diag(scale, scale, scale, 1) x translation(x, y, 0): a chunk
  // vertex (cx, cy) lands at (cx * scale + x, cy * scale + y).
  void render_at(Kovra::Graphics& g, float x, float y, float t, float scale,
                 const Kovra::Color& colour, int32_t override_mode = -1);
  void render_at(Kovra::Graphics& g, const math::Point2<float>& position, float t, float scale,
                 const Kovra::Color& colour, int32_t override_mode = -1);
  // render with diag(scale, -scale, scale, 1) x translation(x, y, 0).
  void render_flipped(Kovra::Graphics& g, float x, float y, float t, float scale,
                      const Kovra::Color& colour);
  // The 0xAARRGGBB colour drawn at the point at time t (0 outside the box of
  // `dimensions`, whose right and bottom edges lie outside).
  uint32_t get_pixel(const math::Point2<float>& point, float t);
  // The box of every chunk vertex at t; with none, the empty box
  // (9999999, 9999999) to (-999999, -999999).
  math::Box2 dimensions(float t);
  // The latest end time of the controllers whose range is not empty; 0 when
  // there is none.
  float duration() const;
  // Whether any controller loops or runs back and forth.
  bool is_looped() const;
  // The placement of a named node at t, in screen orientation (y down); the
  // identity for a name that is not a node.
  Matrix4 node_matrix(const std::string& name, float t);
  // The origin of a named node at t, y flipped; (0, 0) for a name that is
  // not a node.
  math::Point2<float> node_position(const std::string& name, float t);

  // In file order. A deque: mesh objects are appended while reading and
  // never move (their controllers point back at their materials and morphs).
  std::deque<MeshObject> mesh_objects;
  // A later node of the same name replaces an earlier one.
  std::map<std::string, g::TransformationController> named_nodes;
  // Time of the current render chunks; -1 when there are none for any time.
  float chunk_time = -1.0f;
  // Time of the last set_time; -1 before the first.
  float last_set_time = -1.0f;
  std::vector<std::shared_ptr<RenderChunk>> render_chunks;

 private:
  // Counts the builds of the chunks (and reads, which drop them); the box
  // of the chunks is worked out once per build, as hit tests ask for it
  // each time. Only get_render_chunks changes the chunks.
  uint64_t chunk_build_ = 0;
  uint64_t box_build_ = ~uint64_t{0};
  math::Box2 box_;
};

// The screen triangles of one mesh object at one time.
struct Animation::RenderChunk {
  // Three per triangle, in index order; x and y in screen space (y down,
  // shifted by -0.5 on both axes), u and v through the texture matrix.
  std::vector<Kovra::TexturedVertex> vertices;
  // The mesh object's material; owned by the animation.
  const Material* material = nullptr;
  // The sort key: the negated z of the last vertex built (0 for none).
  float depth = 0.0f;
};

// An .a3d stream: the object stream header, then the body.
void write_a3d(io::OStream& out, const Animation& animation);
// Reads the header (a stream without one is read from its first byte as a
// legacy stream), then the body, validated.
std::shared_ptr<Animation> read_a3d(io::IStream& in);

}  // namespace halvo::mobrin::a3d
