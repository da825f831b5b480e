// What a click hits: pick_material_object over a scene of 2,000 clickable
// objects, each a 48 x 48 box whose mask lets about half its pixels through,
// against std::find_if walking the same boxes and mask bytes held in plain
// std::vectors, top-most first. Both answer the same probe points. Goal: the
// pick within a few times the bare walk (it goes through weak pointers and
// virtual hit tests).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::orlen_vale::MaterialSceneObject;
using halvo::orlen_vale::OrlenValeScene;

// Builds one fixed pseudo-random world twice over, as a scene of masked objects and as parallel
// vectors of boxes and masks in the scene's own order, then times the same hit query on each. Both
// walks must go from the last index to the first, because the top-most object comes last. Before
// any timing, main compares the two answers for each probe and stops with an error if one differs.
// That check also makes the first use of the shared world, so its construction stays out of the
// figures.
constexpr int kObjects = 2000;
constexpr int kSide = 48;
constexpr int kProbes = 256;

struct Box {
  int x, y;
};

// A box hit where its mask byte is set.
class MaskedRenderable : public halvo::orlen_vale::SceneObjectRenderableInterface {
 public:
  // The mask is borrowed, not copied: it must outlive this object and hold kSide * kSide bytes.
  explicit MaskedRenderable(const std::vector<uint8_t>* mask) : mask_(mask) {}
  void set_position(const Point2<int>& position) override { position_ = position; }
  void set_alpha(float) override {}
  void set_scale(float) override {}
  void set_draw_mode(int32_t) override {}
  Point2<int> position() const override { return position_; }
  Dimensions2<int> dimensions() const override { return {kSide, kSide}; }
  float alpha() const override { return 1.0f; }
  float scale() const override { return 1.0f; }
  bool is_ready() const override { return true; }
  bool hit_test(const Point2<int>& p) const override {
    const int dx = p.x - position_.x;
    const int dy = p.y - position_.y;
    // The bounds come first, as they keep the row-major index inside the mask. For a box at (100,
    // 50), the point (103, 52) gives dx 3, dy 2 and byte 2 * 48 + 3 = 99; dx 48 is already a miss.
    if (dx < 0 || dy < 0 || dx >= kSide || dy >= kSide) return false;
    return (*mask_)[static_cast<size_t>(dy * kSide + dx)] != 0;
  }

 protected:
  void draw(Kovra::Graphics&) override {}

 private:
  const std::vector<uint8_t>* mask_;
  Point2<int> position_;
};

struct World {
  World() {
    std::mt19937 rng(5);
    // Sized once, before the loop, because the renderables keep pointers to the elements and a
    // later reallocation would leave them dangling.
    masks.resize(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      masks[i].resize(kSide * kSide);
      for (auto& byte : masks[i]) byte = static_cast<uint8_t>(rng() % 2);
      auto object = std::make_shared<MaterialSceneObject>("object_" + std::to_string(i),
                                                          static_cast<int32_t>(rng() % 100));
      object->set_renderable(std::make_shared<MaskedRenderable>(&masks[i]));
      // x is at most 975 and y at most 719, so each box lies wholly within 1024 x 768.
      object->set_position(
          {static_cast<int>(rng() % (1024 - kSide)), static_cast<int>(rng() % (768 - kSide))});
      objects.push_back(object);
      scene.add_object(object);
    }
    // The plain copy, in the scene's depth order.
    for (size_t i = 0; i < scene.material_object_count(); ++i) {
      // The order is read back from the scene instead of sorted here: 2,000 objects share 100
      // depth values, so ties are certain and the scene decides how they fall.
      const auto object = scene.material_object(i).lock();
      boxes.push_back({object->position().x, object->position().y});
      // Skips the 7 characters of "object_": "object_42" gives 42, the creation index, which is
      // also the index into masks.
      const auto index = std::stoi(object->name().substr(7));
      ordered_masks.push_back(masks[static_cast<size_t>(index)]);
    }
    for (int i = 0; i < kProbes; ++i)
      probes.push_back({static_cast<int>(rng() % 1024), static_cast<int>(rng() % 768)});
  }

  OrlenValeScene scene{"bench"};
  std::vector<std::vector<uint8_t>> masks;
  // Keeps the objects alive, since the scene hands out only weak pointers. Declared after masks,
  // so the objects are destroyed before the bytes their renderables point to.
  std::vector<std::shared_ptr<MaterialSceneObject>> objects;
  std::vector<Box> boxes;
  std::vector<std::vector<uint8_t>> ordered_masks;
  std::vector<Point2<int>> probes;
};

World& Shared() {
  static World world;
  return world;
}

void BM_PickMaterialObject(benchmark::State& state) {
  World& world = Shared();
  size_t probe = 0;
  for (auto _ : state) {
    auto hit = halvo::orlen_vale::pick_material_object(world.scene, world.probes[probe]);
    benchmark::DoNotOptimize(hit);
    // One probe per iteration, starting again after 256, so hits at different depths and misses
    // are averaged.
    probe = (probe + 1) % kProbes;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindIfOverVectors(benchmark::State& state) {
  World& world = Shared();
  const size_t count = world.boxes.size();
  std::vector<size_t> order(count);
  // Indices from top-most to bottom: with 2,000 boxes, order[0] is 1999. Built outside the timing,
  // it lets find_if stop at the first hit from the top.
  for (size_t i = 0; i < count; ++i) order[i] = count - 1 - i;
  size_t probe = 0;
  for (auto _ : state) {
    const Point2<int> p = world.probes[probe];
    const auto hit = std::find_if(order.begin(), order.end(), [&](size_t i) {
      const int dx = p.x - world.boxes[i].x;
      const int dy = p.y - world.boxes[i].y;
      if (dx < 0 || dy < 0 || dx >= kSide || dy >= kSide) return false;
      return world.ordered_masks[i][static_cast<size_t>(dy * kSide + dx)] != 0;
    });
    benchmark::DoNotOptimize(hit);
    probe = (probe + 1) % kProbes;
  }
  state.SetItemsProcessed(state.iterations());
}

// Both must answer alike, or the figures say nothing.
bool SameAnswers() {
  World& world = Shared();
  const size_t count = world.boxes.size();
  for (const auto& p : world.probes) {
    const auto picked = halvo::orlen_vale::pick_material_object(world.scene, p);
    std::string expected;
    // Testing before the decrement lets the unsigned index visit count - 1 down to 0 and stop
    // without wrapping.
    for (size_t i = count; i-- > 0;) {
      const int dx = p.x - world.boxes[i].x;
      const int dy = p.y - world.boxes[i].y;
      if (dx < 0 || dy < 0 || dx >= kSide || dy >= kSide) continue;
      if (world.ordered_masks[i][static_cast<size_t>(dy * kSide + dx)] == 0) continue;
      expected = world.scene.material_object(i).lock()->name();
      break;
    }
    // A miss on both sides compares as two empty names; a real object's name is never empty.
    if ((picked ? picked->name() : std::string()) != expected) return false;
  }
  return true;
}

BENCHMARK(BM_PickMaterialObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindIfOverVectors)->Unit(benchmark::kMicrosecond);

// The first two strings must stay equal to the names of the benchmarks registered above.
const bench_common::AddComparison kPick{
    {"BM_PickMaterialObject", "BM_FindIfOverVectors",
     "pick_material_object over 2,000 masked objects against std::find_if over plain vectors",
     4.0}};

}  // namespace

int main(int argc, char** argv) {
  if (!SameAnswers()) {
    std::fprintf(stderr, "pick_material_object and the plain walk disagree\n");
    return 1;
  }
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
