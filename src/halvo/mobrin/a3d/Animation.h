#pragma once
// A 3D animation as an .a3d file holds it: textured triangle meshes, each
// moved by keyframe transforms and drawn with an animated material and an
// optional morph, and named node transforms that placements attach to.
//
// The file is an object stream (header, then the Animation's body). The body
// is written inline, block by block, each block headed by its version; only
// the controllers of materials and morphs are object references, created by
// class on reading. Readers accept every version; writers write the highest.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/g/TransformationController.h"
#include "halvo/mobrin/a3d/MeshObject.h"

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
};

// An .a3d stream: the object stream header, then the body.
void write_a3d(io::OStream& out, const Animation& animation);
// Reads the header (a stream without one is read from its first byte as a
// legacy stream), then the body, validated.
std::shared_ptr<Animation> read_a3d(io::IStream& in);

}  // namespace halvo::mobrin::a3d
