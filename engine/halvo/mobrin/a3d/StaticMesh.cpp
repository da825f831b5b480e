#include "halvo/mobrin/a3d/StaticMesh.h"

#include <algorithm>
#include <cstring>

#include "halvo/stream.h"

namespace halvo::mobrin::a3d {

namespace {
// The version every vertex and static-mesh block is written with; readers
// do not look at it.
constexpr int32_t block_version = 0;
}  // namespace

io::OStream& operator<<(io::OStream& out, const Vertex& vertex) {
  return out << block_version << vertex.x << vertex.y << vertex.z << vertex.u << vertex.v
             << vertex.colour;
}

io::IStream& operator>>(io::IStream& in, Vertex& vertex) {
  // One transfer for the block; a short one leaves the vertex as it was.
  unsigned char block[vertex_block_size];
  if (!in.input_guard()) return in;
  in.read_raw(block, vertex_block_size);
  if (!in.good()) return in;
  std::memcpy(&vertex.x, block + 4, 4);
  std::memcpy(&vertex.y, block + 8, 4);
  std::memcpy(&vertex.z, block + 12, 4);
  std::memcpy(&vertex.u, block + 16, 4);
  std::memcpy(&vertex.v, block + 20, 4);
  std::memcpy(&vertex.colour, block + 24, 4);
  return in;
}

void write_vertices(io::OStream& out, const std::vector<Vertex>& vertices) {
  out << static_cast<int32_t>(vertices.size());
  for (const Vertex& vertex : vertices) {
    if (!out.good()) return;
    out << vertex;
  }
}

void read_vertices(io::IStream& in, std::vector<Vertex>& vertices) {
  vertices.clear();
  const int32_t count = io::detail::read_sequence_count(in, vertex_block_size);
  if (count <= 0) return;
  // What the count asks for is reserved only within what a bounded step
  // allows; beyond that the array grows as vertices arrive.
  constexpr int32_t step = static_cast<int32_t>(io::detail::reserve_limit / sizeof(Vertex));
  vertices.reserve(static_cast<size_t>(std::min(count, step)));
  for (int32_t i = 0; i < count; ++i) {
    Vertex vertex;
    in >> vertex;
    if (!in.good()) return;
    vertices.push_back(vertex);
  }
}

void write_static_mesh(io::OStream& out, const StaticMesh& mesh) {
  out << block_version << mesh.indices;
  write_vertices(out, mesh.vertices);
}

void read_static_mesh(io::IStream& in, StaticMesh& mesh) {
  int32_t version = 0;
  in >> version >> mesh.indices;
  read_vertices(in, mesh.vertices);
}

}  // namespace halvo::mobrin::a3d
