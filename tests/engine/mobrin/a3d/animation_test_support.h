#pragma once
// What the runtime and placement tests share: generated textures, mesh
// objects built in chunk coordinates, an image that records the triangle
// draws handed to it, and the call counts of the profiler's labels.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Factories.h"

namespace animation_test {

namespace a3d = halvo::mobrin::a3d;
using halvo::mobrin::Matrix4;
using halvo::mobrin::Row4;
using halvo::mobrin::Vector3f;
using Kovra::Color;

// The stream factories of the animation classes, referenced so that they
// are linked and registered.
inline const auto* const registered_factories = a3d::a3d_factories();

// A memory image without an application (nothing else sees it).
inline std::shared_ptr<Kovra::MemoryImage> make_image(int width, int height, uint32_t fill) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  image->SetBits(words.data(), width, height, true);
  return image;
}

// A texture of two colours in a checkerboard of 1-texel squares.
inline std::shared_ptr<Kovra::MemoryImage> checker_texture(int size, uint32_t even, uint32_t odd) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(static_cast<size_t>(size) * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      words[static_cast<size_t>(y * size + x)] = (x + y) % 2 ? odd : even;
  image->SetBits(words.data(), size, size, true);
  return image;
}

// The material draws the image: as the texture loader would leave it.
inline void give_texture(a3d::Material& material, std::shared_ptr<Kovra::Image> texture) {
  material.textures = {texture};
  material.current_texture = std::move(texture);
}

// A model-space vertex whose chunk vertex (no transform) is (cx, cy): the
// chunk flips y and shifts both axes by -0.5. Colour 0: no colour of its own.
inline a3d::Vertex at_chunk(float cx, float cy, float z = 0.0f, float u = 0.0f, float v = 0.0f,
                            uint32_t colour = 0) {
  return a3d::Vertex{cx + 0.5f, -(cy + 0.5f), z, u, v, colour};
}

// A static rectangle of two triangles covering [left, right] x [top, bottom]
// in chunk coordinates, texture 0..1 across it.
inline void make_rectangle(a3d::MeshObject& object, float left, float top, float right,
                           float bottom, float z = 0.0f, uint32_t colour = 0) {
  object.mesh.vertices = {
      at_chunk(left, top, z, 0, 0, colour), at_chunk(right, top, z, 1, 0, colour),
      at_chunk(right, bottom, z, 1, 1, colour), at_chunk(left, bottom, z, 0, 1, colour)};
  object.mesh.indices = {0, 1, 2, 0, 2, 3};
}

// Every controller the object has, ranges set as reading sets them (a
// transform without keys: start 100000, end 0).
inline void settle_ranges(a3d::Animation& animation) {
  for (a3d::MeshObject& object : animation.mesh_objects) {
    object.transform.compute_range();
    object.discrete_transform.compute_range();
  }
  for (auto& [name, node] : animation.named_nodes) node.compute_range();
}

// One triangle draw call as the destination image received it.
struct TriangleCall {
  Kovra::Image* texture = nullptr;
  std::vector<Kovra::TexturedVertex> vertices;
  Color color;
  int draw_mode = 0;
};

// A destination that keeps the triangle draws handed to it.
class RecordingImage : public Kovra::Image {
 public:
  RecordingImage(int w = 256, int h = 256) {
    width = w;
    height = h;
  }
  void DrawTexturedTriangles(Kovra::Image* texture, const Kovra::TexturedVertex* triangles,
                             int numTriangles, const Kovra::Rect&, const Color& color, int drawMode,
                             float, float, bool) override {
    TriangleCall call;
    call.texture = texture;
    call.vertices.assign(triangles, triangles + 3 * static_cast<size_t>(numTriangles));
    call.color = color;
    call.draw_mode = drawMode;
    calls.push_back(std::move(call));
  }
  std::vector<TriangleCall> calls;
};

// How often the calling thread's profiler has opened scopes of the label,
// wherever in its tree.
inline int scope_count(const char* label, const halvo::ProfileNode::ChildMap& nodes) {
  int count = 0;
  for (const auto& [key, node] : nodes) {
    if (std::strcmp(key, label) == 0) count += node->call_count;
    count += scope_count(label, node->children);
  }
  return count;
}
inline int scope_count(const char* label) {
  return scope_count(label, halvo::profile_root_of_current_thread());
}

// The empty box of an animation without vertices.
constexpr float kNoMin = 9999999.0f;
constexpr float kNoMax = -999999.0f;

}  // namespace animation_test
