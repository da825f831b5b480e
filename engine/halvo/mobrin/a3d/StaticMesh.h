#pragma once
// The fixed geometry of a mesh object: vertices in model space (y up) with
// texture coordinates and a packed colour, and triangles as three indices
// each into the vertex array.
#include <cstdint>
#include <vector>

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::mobrin::a3d {

struct Vertex {
  float x = 0;
  float y = 0;
  float z = 0;
  float u = 0;
  float v = 0;
  // Copied unchanged into the drawn triangle vertex.
  uint32_t colour = 0;

  bool operator==(const Vertex&) const = default;
};

struct StaticMesh {
  std::vector<Vertex> vertices;
  std::vector<int32_t> indices;

  bool operator==(const StaticMesh&) const = default;
};

// Bytes of a vertex block: version, five floats, colour.
inline constexpr int32_t vertex_block_size = 28;

// A vertex block: int32 version (0, not looked at), x, y, z, u, v, colour.
io::OStream& operator<<(io::OStream& out, const Vertex& vertex);
io::IStream& operator>>(io::IStream& in, Vertex& vertex);

// A vector of vertex blocks; the count may be preceded by the -2 marker. It
// is bounded by the bytes that remain, and a count read from a failed stream
// leaves the array empty.
void write_vertices(io::OStream& out, const std::vector<Vertex>& vertices);
void read_vertices(io::IStream& in, std::vector<Vertex>& vertices);

// A static-mesh block: int32 version (0, not looked at), the indices, the
// vertices.
void write_static_mesh(io::OStream& out, const StaticMesh& mesh);
void read_static_mesh(io::IStream& in, StaticMesh& mesh);

}  // namespace halvo::mobrin::a3d
