#include "halvo/mobrin/a3d/Animation.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <utility>

#include "halvo/CopyContext.h"
#include "halvo/Exception.h"
#include "halvo/stream.h"

namespace halvo::mobrin::a3d {

namespace {

// The first mesh-object and body versions with their later parts.
constexpr int32_t discrete_transform_from = 1;
constexpr int32_t named_nodes_from = 1;

// The fewest bytes of a transformation controller: an untagged controller
// record of version 0 (8 bytes), three null counted references (8 each),
// the defaults and the pivot.
constexpr int64_t min_transform_bytes = 8 + 3 * 8 + 40 + 64;
// The fewest bytes of a mesh-object block: its version, an empty static
// mesh (version and two counts), a morph of version 0, a material of
// version 0 (version, empty name, alpha, no controller) and the transform.
constexpr int64_t min_mesh_object_bytes = 4 + 12 + 4 + 16 + min_transform_bytes;
// The fewest bytes of a named node: its name's length and the transform.
constexpr int64_t min_node_bytes = 4 + min_transform_bytes;

// A failure of validate: names the block and what is wrong with it.
[[noreturn]] void invalid(size_t object, const char* block, const char* what, int64_t value,
                          int64_t limit) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Invalid a3d data: mesh object %zu, %s: %s (%" PRId64 ", limit %" PRId64 ").",
                object, block, what, value, limit);
  HALVO_THROW(Exception(text));
}

void validate_mesh(size_t object, const StaticMesh& mesh) {
  const auto count = static_cast<int64_t>(mesh.vertices.size());
  for (const int32_t index : mesh.indices) {
    if (index < 0 || index >= count)
      invalid(object, "static mesh", "index out of range", index, count);
  }
}

void validate_morph(size_t object, const MeshMorph& morph) {
  // Only a morph with indices is drawn, and only then are its keys used.
  if (morph.indices.empty()) return;
  const auto targets = static_cast<int64_t>(morph.targets.size());
  if (morph.key_track.empty()) invalid(object, "morph", "indices without keys", 0, 1);
  for (const auto& key : morph.key_track.keys()) {
    if (key.value < 0 || key.value >= targets)
      invalid(object, "morph", "key value names no target", key.value, targets);
  }
  int64_t shortest = std::numeric_limits<int64_t>::max();
  for (const std::vector<Vertex>& target : morph.targets)
    shortest = std::min(shortest, static_cast<int64_t>(target.size()));
  for (const int32_t index : morph.indices) {
    if (index < 0 || index >= shortest)
      invalid(object, "morph", "index out of range of a target", index, shortest);
  }
}

}  // namespace

// ---- mesh objects ---------------------------------------------------------------------

void write_mesh_object(io::OStream& out, const MeshObject& object) {
  out << MeshObject::version_written;
  write_static_mesh(out, object.mesh);
  if (out.good()) object.morph.write(out);
  if (out.good()) object.material.write(out);
  if (out.good()) object.transform.write(out);
  if (out.good()) object.discrete_transform.write(out);
  out << object.has_discrete_transform;
}

void read_mesh_object(io::IStream& in, MeshObject& object) {
  int32_t version = 0;
  in >> version;
  read_static_mesh(in, object.mesh);
  if (in.good()) object.morph.read(in);
  if (in.good()) object.material.read(in);
  if (in.good()) object.transform.read(in);
  object.has_discrete_transform = false;
  if (!in.good()) return;
  if (version < discrete_transform_from) {
    // Any version below 1, negative ones too, has no discrete transform.
    // The object holds an empty one as reading gives it: its range from its
    // (missing) keys, not the constructor's. The writer writes it, so what
    // was read writes back to bytes that read the same.
    object.discrete_transform.compute_range();
    return;
  }
  object.discrete_transform.read(in);
  in >> object.has_discrete_transform;
}

// ---- the animation --------------------------------------------------------------------

Animation::Animation(const Animation& other)
    : chunk_time(-1.0f), last_set_time(other.last_set_time) {
  // One context for the whole copy: every path to one controller reaches
  // one copy of it.
  CopyContext context;
  for (const MeshObject& object : other.mesh_objects) mesh_objects.emplace_back(object);
  for (const auto& [name, node] : other.named_nodes) named_nodes.emplace(name, node);
}

Animation::~Animation() = default;

void Animation::write(io::OStream& out) const {
  out << version_written << static_cast<int32_t>(mesh_objects.size());
  for (const MeshObject& object : mesh_objects) {
    if (!out.good()) return;
    write_mesh_object(out, object);
  }
  if (!out.good()) return;
  out << static_cast<int32_t>(named_nodes.size());
  for (const auto& [name, node] : named_nodes) {
    if (!out.good()) return;
    out << name;
    if (out.good()) node.write(out);
  }
}

void Animation::read(io::IStream& in) {
  mesh_objects.clear();
  named_nodes.clear();
  render_chunks.clear();
  ++chunk_build_;
  // Every controller and count block read for the body stays pinned until
  // the whole body is read, as for any one object of the stream.
  io::IStream::ReadScope scope(in);
  int32_t version = 0;
  in >> version;
  const int32_t count = io::detail::read_sequence_count(in, min_mesh_object_bytes);
  for (int32_t i = 0; i < count; ++i) {
    read_mesh_object(in, mesh_objects.emplace_back());
    // A mesh object cut short is dropped, as any container drops its
    // element that failed.
    if (!in.good()) {
      mesh_objects.pop_back();
      break;
    }
  }
  if (in.good() && version >= named_nodes_from) {
    int32_t nodes = 0;
    in >> nodes;
    // No -2 marker here: a negative count holds no node.
    if (in.good() && nodes > 0 &&
        io::detail::check_count(in, nodes, min_node_bytes, "node count")) {
      for (int32_t i = 0; i < nodes; ++i) {
        std::string name;
        in >> name;
        if (!in.good()) break;
        // Read beside the map and moved in as a node: a controller is not
        // copied or assigned for it, and a failed one is not kept.
        std::map<std::string, g::TransformationController> staging;
        auto entry = staging.try_emplace(std::move(name)).first;
        entry->second.read(in);
        if (!in.good()) break;
        auto node = staging.extract(entry);
        named_nodes.erase(node.key());
        named_nodes.insert(std::move(node));
      }
    }
  }
  chunk_time = -1.0f;
  validate();
}

void Animation::validate() const {
  size_t number = 0;
  for (const MeshObject& object : mesh_objects) {
    validate_mesh(number, object.mesh);
    validate_morph(number, object.morph);
    ++number;
  }
}

// ---- files ----------------------------------------------------------------------------

void write_a3d(io::OStream& out, const Animation& animation) {
  out.write_header();
  if (out.good()) animation.write(out);
}

std::shared_ptr<Animation> read_a3d(io::IStream& in) {
  in.read_header();
  if (!in.good()) return nullptr;
  auto animation = std::make_shared<Animation>();
  animation->read(in);
  if (!in.good()) return nullptr;
  return animation;
}

}  // namespace halvo::mobrin::a3d
