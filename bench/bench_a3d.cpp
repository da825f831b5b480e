// The 3D animation runtime against public or direct code doing the same
// work, in one run:
//   - chunks: Animation::get_render_chunks at a new time on a mesh of 5,000
//     triangles (keyed position, rotation and scale, a scrolling texture)
//     against glm interpolating the same keys, building the same matrices
//     and transforming the same vertices into the same screen triangles;
//   - render: Animation::render_at of those 5,000 small triangles (chunks
//     current) into a 256 x 256 memory image against one direct
//     Graphics::DrawTexturedTriangles of the same triangles: the runtime's
//     overhead;
//   - get_pixel: Animation::get_pixel at points of the box (it draws the
//     animation into a 2 x 2 image) against an analytic point-in-triangle
//     test over the same chunk triangles.
// Each case reports items per second (triangles for the first two, points
// for the last); at the end a table gives ours / reference (above 1: ours is
// faster).
// glm at its best: its operators forced inline (the compiler's own
// heuristics leave its matrix-vector product out of line).
#define GLM_FORCE_INLINE
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <random>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Refs.h"
#include "halvo/g/Interpolators.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/TextureControllers.h"

#include "bench_common.h"

namespace {

namespace a3d = halvo::mobrin::a3d;
namespace g = halvo::g;
using halvo::mobrin::Vector3f;
using Kovra::TexturedVertex;

constexpr int kCells = 50;  // 50 x 50 cells of two triangles
constexpr int kTriangles = 2 * kCells * kCells;
constexpr float kCell = 4.0f;  // pixels (model units) per cell
constexpr int kPoints = 64;

// The keys both sides play: position and scale over 2 s, a quarter turn
// about z over 2 s, the texture's u offset over 2 s.
const Vector3f kPositions[2] = {Vector3f(20, -20, 0), Vector3f(40, -30, 0)};
const Vector3f kScales[2] = {Vector3f(1, 1, 1), Vector3f(1.2f, 0.9f, 1)};
const g::Quaternionf kRotations[2] = {g::Quaternionf(0, 0, 0, 1),
                                      g::Quaternionf(0, 0, 0.38268343f, 0.92387953f)};
const float kOffsets[2] = {0.0f, 0.5f};
constexpr float kEnd = 2.0f;

template <class Keys>
halvo::Refs<Keys> two_keys(const typename Keys::Value& a, const typename Keys::Value& b) {
  halvo::Refs<Keys> keys(new Keys);
  keys->insert({a, 0.0f});
  keys->insert({b, kEnd});
  keys->set_first_time(0.0f);
  keys->set_last_time(kEnd);
  return keys;
}

// The grid's vertices (model space, y up) and its triangles.
struct Grid {
  Grid() {
    for (int y = 0; y <= kCells; ++y) {
      for (int x = 0; x <= kCells; ++x) {
        const float u = static_cast<float>(x) / kCells, v = static_cast<float>(y) / kCells;
        vertices.push_back({x * kCell, -y * kCell, 0.01f * static_cast<float>(x), u, v, 0});
      }
    }
    auto at = [](int x, int y) { return static_cast<int32_t>(y * (kCells + 1) + x); };
    for (int y = 0; y < kCells; ++y) {
      for (int x = 0; x < kCells; ++x) {
        indices.insert(indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
        indices.insert(indices.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
      }
    }
  }
  std::vector<a3d::Vertex> vertices;
  std::vector<int32_t> indices;
};

std::shared_ptr<Kovra::MemoryImage> texture() {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(64 * 64);
  for (int i = 0; i < 64 * 64; ++i)
    words[static_cast<size_t>(i)] = ((i / 64 + i) % 2) ? 0xFFE04010 : 0x8020A0F0;
  image->SetBits(words.data(), 64, 64, true);
  return image;
}

std::unique_ptr<a3d::Animation> make_animation() {
  static const Grid grid;
  auto animation = std::make_unique<a3d::Animation>();
  a3d::MeshObject& object = animation->mesh_objects.emplace_back();
  object.mesh.vertices = grid.vertices;
  object.mesh.indices = grid.indices;
  object.transform.set_position_keys(
      two_keys<g::LinearInterpolator<g::LinearKey<Vector3f>>>(kPositions[0], kPositions[1]));
  object.transform.set_rotation_keys(
      two_keys<g::LinearInterpolator<g::LinearKey<g::Quaternionf>>>(kRotations[0], kRotations[1]));
  object.transform.set_scale_keys(
      two_keys<g::LinearInterpolator<g::LinearKey<Vector3f>>>(kScales[0], kScales[1]));
  object.transform.compute_range();
  object.transform.set_mode(g::Controller::clamp);
  auto* scroll = new a3d::TextureTransformationController;
  scroll->keys(a3d::TextureChannel::offset_u).insert({kOffsets[0], 0.0f});
  scroll->keys(a3d::TextureChannel::offset_u).insert({kOffsets[1], kEnd});
  scroll->compute_range();
  scroll->set_mode(g::Controller::clamp);
  object.material.add_controller(halvo::Refs<g::Controller>(scroll));
  auto image = texture();
  object.material.textures = {image};
  object.material.current_texture = image;
  return animation;
}

// Times that never repeat back to back, within the keys.
float next_time(float& t) {
  t += 0.001f;
  if (t > kEnd) t = 0.0f;
  return t;
}

// ---- chunks --------------------------------------------------------------------------------

void BM_Chunks_Ours(benchmark::State& state) {
  auto animation = make_animation();
  float t = 0.0f;
  for (auto _ : state) {
    animation->get_render_chunks(next_time(t));
    benchmark::DoNotOptimize(animation->render_chunks.front()->vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

// The same keys blended, the same matrices built and the same vertices
// placed, flipped, shifted and texture-mapped, written by glm.
void BM_Chunks_Glm(benchmark::State& state) {
  static const Grid grid;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> colours;
  for (const a3d::Vertex& v : grid.vertices) {
    positions.emplace_back(v.x, v.y, v.z);
    uvs.emplace_back(v.u, v.v);
    colours.push_back(v.colour);
  }
  auto vec = [](const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); };
  const glm::quat q0(kRotations[0].w, kRotations[0].x, kRotations[0].y, kRotations[0].z);
  const glm::quat q1(kRotations[1].w, kRotations[1].x, kRotations[1].y, kRotations[1].z);
  std::vector<TexturedVertex> out(grid.indices.size());
  float t = 0.0f;
  for (auto _ : state) {
    const float a = next_time(t) / kEnd;
    const glm::vec3 p = glm::mix(vec(kPositions[0]), vec(kPositions[1]), a);
    const glm::vec3 s = glm::mix(vec(kScales[0]), vec(kScales[1]), a);
    const glm::quat q = glm::normalize(glm::slerp(q0, q1, a));
    const glm::mat4 world =
        glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), s);
    const float offset = kOffsets[0] + (kOffsets[1] - kOffsets[0]) * a;
    const glm::mat4 tex = glm::translate(glm::mat4(1.0f), glm::vec3(-offset, 0.0f, 0.0f));
    float depth = 0.0f;
    for (size_t i = 0; i < grid.indices.size(); ++i) {
      const auto index = static_cast<size_t>(grid.indices[i]);
      const glm::vec4 placed = world * glm::vec4(positions[index], 1.0f);
      const glm::vec4 mapped = tex * glm::vec4(uvs[index], 0.0f, 1.0f);
      TexturedVertex& v = out[i];
      v.x = placed.x - 0.5f;
      v.y = -placed.y - 0.5f;
      v.u = mapped.x;
      v.v = mapped.y;
      v.color = colours[index];
      depth = -placed.z;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(depth);
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

// ---- render overhead ---------------------------------------------------------------------

void BM_Render_Ours(benchmark::State& state) {
  auto animation = make_animation();
  Kovra::MemoryImage image(nullptr);
  image.Create(256, 256);
  Kovra::Graphics g(&image);
  for (auto _ : state) {
    animation->render_at(g, 0, 0, 1.0f, 1.0f, Kovra::Color(255, 255, 255, 255));
    benchmark::DoNotOptimize(image.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_Render_Direct(benchmark::State& state) {
  auto animation = make_animation();
  animation->get_render_chunks(1.0f);
  const std::vector<TexturedVertex> triangles = animation->render_chunks.front()->vertices;
  const auto texture = animation->mesh_objects.front().material.current_texture;
  Kovra::MemoryImage image(nullptr);
  image.Create(256, 256);
  Kovra::Graphics g(&image);
  g.SetColorizeImages(true);
  for (auto _ : state) {
    g.DrawTexturedTriangles(texture.get(), triangles.data(), kTriangles);
    benchmark::DoNotOptimize(image.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

// ---- hit tests -----------------------------------------------------------------------------

std::vector<halvo::math::Point2<float>> points_in(const halvo::math::Box2& box) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(box.left(), box.right());
  std::uniform_real_distribution<float> y(box.top(), box.bottom());
  std::vector<halvo::math::Point2<float>> points;
  for (int i = 0; i < kPoints; ++i) points.emplace_back(x(rng), y(rng));
  return points;
}

void BM_GetPixel_Ours(benchmark::State& state) {
  auto animation = make_animation();
  const auto points = points_in(animation->dimensions(1.0f));
  for (auto _ : state) {
    uint32_t hits = 0;
    for (const auto& p : points) hits += animation->get_pixel(p, 1.0f) != 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Whether the pixel's centre lies in the triangle (edge functions of either
// winding), the last triangle hit counting as the one on top.
void BM_GetPixel_Analytic(benchmark::State& state) {
  auto animation = make_animation();
  const auto points = points_in(animation->dimensions(1.0f));
  const std::vector<TexturedVertex>& v = animation->render_chunks.front()->vertices;
  for (auto _ : state) {
    uint32_t hits = 0;
    for (const auto& p : points) {
      const float px = p.x + 0.5f, py = p.y + 0.5f;
      int top = -1;
      for (size_t i = 0; i + 2 < v.size(); i += 3) {
        const float e0 =
            (v[i + 1].x - v[i].x) * (py - v[i].y) - (v[i + 1].y - v[i].y) * (px - v[i].x);
        const float e1 = (v[i + 2].x - v[i + 1].x) * (py - v[i + 1].y) -
                         (v[i + 2].y - v[i + 1].y) * (px - v[i + 1].x);
        const float e2 =
            (v[i].x - v[i + 2].x) * (py - v[i + 2].y) - (v[i].y - v[i + 2].y) * (px - v[i + 2].x);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
          top = static_cast<int>(i);
      }
      hits += top >= 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_Chunks_Ours);
BENCHMARK(BM_Chunks_Glm);
BENCHMARK(BM_Render_Ours);
BENCHMARK(BM_Render_Direct);
BENCHMARK(BM_GetPixel_Ours);
BENCHMARK(BM_GetPixel_Analytic);

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-18s %14s %-22s %14s %8s\n", "case", "ours items/s", "reference", "items/s",
                "ratio");
    const struct {
      const char* ours;
      const char* reference;
    } rows[] = {
        {"BM_Chunks_Ours", "BM_Chunks_Glm"},
        {"BM_Render_Ours", "BM_Render_Direct"},
        {"BM_GetPixel_Ours", "BM_GetPixel_Analytic"},
    };
    for (const auto& row : rows) {
      const double ours = bench_common::Rate(row.ours);
      const double theirs = bench_common::Rate(row.reference);
      if (ours <= 0) continue;
      std::printf("%-18s %14.4g %-22s %14.4g %8.3f\n", row.ours, ours, row.reference, theirs,
                  bench_common::Ratio(ours, theirs));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
