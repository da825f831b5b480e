// Render layers: when renderables are placed, sorted, updated, drawn and
// dropped; layer numbers held to 0..63; a container cleared or destroyed
// from inside its own walk; and drawing without allocating.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"
#include "support/AllocationWatch.h"

namespace {

using namespace halvo::mobrin_game;

// What the probes did, in order: their ids, as updated and as drawn. The
// buffers are reserved up front so that drawing never grows them.
struct Journal {
  Journal() {
    updated.reserve(1024);
    drawn.reserve(1024);
  }
  std::vector<int> updated;
  std::vector<int> drawn;
};

class Probe : public BaseRenderable {
 public:
  Probe(int id, Journal& journal, int32_t level = 0) : id_(id), journal_(journal) {
    set_deep_level(level);
  }
  void update(float) override {
    journal_.updated.push_back(id_);
    if (on_update) on_update();
    ++updates;  // after the hook, which may have cleared or destroyed the container
  }
  std::function<void()> on_update;
  std::function<void()> on_draw;
  int removed_calls = 0;
  int updates = 0;

 protected:
  void on_removed() override { ++removed_calls; }
  void draw(Kovra::Graphics&) override {
    journal_.drawn.push_back(id_);
    if (on_draw) on_draw();
  }

 private:
  int id_;
  Journal& journal_;
};

std::vector<int> drawn_ids(RenderableLayers& layers, Journal& journal) {
  journal.drawn.clear();
  Kovra::Graphics g(nullptr);
  layers.draw(g);
  return journal.drawn;
}

TEST(RenderLayers, PlacementWaitsForTheNextUpdate) {
  Journal journal;
  RenderableLayers layers;
  auto a = std::make_shared<Probe>(1, journal);
  auto b = std::make_shared<Probe>(2, journal);
  a->on_update = [&] {
    if (a->updates == 0) layers.add(b);
  };
  layers.add(a);
  EXPECT_EQ(layers.layer_count(), 0u);
  EXPECT_EQ(a->owner(), nullptr);
  EXPECT_TRUE(drawn_ids(layers, journal).empty());

  layers.update(0.1f);  // places and updates a; b added meanwhile waits
  EXPECT_EQ(a->owner(), &layers);
  EXPECT_EQ(b->owner(), nullptr);
  EXPECT_EQ(drawn_ids(layers, journal), std::vector<int>{1});
  layers.update(0.1f);
  EXPECT_EQ(journal.updated, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(drawn_ids(layers, journal), (std::vector<int>{1, 2}));
  EXPECT_EQ(b->owner(), &layers);
}

TEST(RenderLayers, LayersAreCreatedUpToTheHighestAndDrawnUpwardWhateverTheLevels) {
  Journal journal;
  RenderableLayers layers;
  layers.add(std::make_shared<Probe>(3, journal, -50), 3);
  layers.add(std::make_shared<Probe>(1, journal, 90), 1);
  layers.update(0.0f);
  ASSERT_EQ(layers.layer_count(), 4u);
  EXPECT_TRUE(layers.layer(0).empty());
  EXPECT_EQ(layers.layer(1).size(), 1u);
  EXPECT_TRUE(layers.layer(2).empty());
  EXPECT_EQ(layers.layer(3).size(), 1u);
  EXPECT_EQ(drawn_ids(layers, journal), (std::vector<int>{1, 3}));
}

TEST(RenderLayers, LayerNumbersOutsideTheRangeAreHeldToIt) {
  // A huge layer (a damaged saved game, say) would size the vector of layers.
  Journal journal;
  RenderableLayers layers;
  auto below = std::make_shared<Probe>(1, journal);
  auto above = std::make_shared<Probe>(2, journal);
  layers.add(below, -7);
  layers.add(above, 2000000000);
  layers.update(0.0f);
  ASSERT_EQ(layers.layer_count(), 64u);
  ASSERT_EQ(layers.layer(0).size(), 1u);
  EXPECT_EQ(layers.layer(0)[0], below);
  ASSERT_EQ(layers.layer(63).size(), 1u);
  EXPECT_EQ(layers.layer(63)[0], above);
}

TEST(RenderLayers, EqualLevelsKeepTheirOrderWhenAnotherRenderableMoves) {
  Journal journal;
  RenderableLayers layers;
  std::vector<std::shared_ptr<Probe>> probes;
  // Ids 0..5 at level 0, interleaved with 10..12 at levels 5, 3, 1.
  const std::pair<int, int32_t> placed[] = {{0, 0}, {10, 5}, {1, 0},  {2, 0}, {11, 3},
                                            {3, 0}, {4, 0},  {12, 1}, {5, 0}};
  for (const auto& [id, level] : placed) {
    probes.push_back(std::make_shared<Probe>(id, journal, level));
    layers.add(probes.back());
  }
  layers.update(0.0f);
  EXPECT_EQ(drawn_ids(layers, journal), (std::vector<int>{0, 1, 2, 3, 4, 5, 12, 11, 10}));
  probes[1]->set_deep_level(-1);  // id 10 goes to the front
  layers.update(0.0f);
  EXPECT_EQ(drawn_ids(layers, journal), (std::vector<int>{10, 0, 1, 2, 3, 4, 5, 12, 11}));
  probes[7]->set_deep_level(0);  // id 12 joins the equals, after them
  layers.update(0.0f);
  EXPECT_EQ(drawn_ids(layers, journal), (std::vector<int>{10, 0, 1, 2, 3, 4, 5, 12, 11}));
}

TEST(RenderLayers, ManyLevelChangesAtOnceStillSortStably) {
  // Enough moves to leave the insertion path for the full stable sort.
  Journal journal;
  RenderableLayers layers;
  std::vector<std::shared_ptr<Probe>> probes;
  for (int id = 0; id < 300; ++id) {
    probes.push_back(std::make_shared<Probe>(id, journal, id));
    layers.add(probes.back());
  }
  layers.update(0.0f);
  // Reversed in groups of three equal levels: 299..297 at level 0, and so on.
  for (int id = 0; id < 300; ++id) probes[id]->set_deep_level((299 - id) / 3);
  layers.update(0.0f);
  std::vector<int> expected;
  for (int group = 99; group >= 0; --group) {
    for (int k = 0; k < 3; ++k) expected.push_back(group * 3 + k);
  }
  EXPECT_EQ(drawn_ids(layers, journal), expected);
}

TEST(RenderLayers, TheSameLevelAgainMarksNoResort) {
  Journal journal;
  RenderableLayers layers;
  auto a = std::make_shared<Probe>(1, journal, 4);
  auto pending = std::make_shared<Probe>(2, journal, 4);
  layers.add(a);
  layers.update(0.0f);
  layers.add(pending);
  ASSERT_FALSE(layers.resort_marked());
  a->set_deep_level(4);
  EXPECT_FALSE(layers.resort_marked());
  pending->set_deep_level(9);  // not placed yet: its placement sorts anyway
  EXPECT_FALSE(layers.resort_marked());
  a->set_deep_level(5);
  EXPECT_TRUE(layers.resort_marked());
  layers.update(0.0f);
  EXPECT_FALSE(layers.resort_marked());
}

TEST(RenderLayers, RemovedRenderableIsNotDrawnAndToldOnce) {
  Journal journal;
  RenderableLayers layers;
  auto a = std::make_shared<Probe>(1, journal);
  auto b = std::make_shared<Probe>(2, journal);
  layers.add(a);
  layers.add(b);
  layers.update(0.0f);
  a->remove();
  a->remove();
  EXPECT_EQ(drawn_ids(layers, journal), std::vector<int>{2});
  EXPECT_EQ(a->owner(), &layers);  // still listed until the next update
  journal.updated.clear();
  layers.update(0.0f);
  EXPECT_EQ(journal.updated, std::vector<int>{2});
  EXPECT_EQ(a->owner(), nullptr);
  EXPECT_EQ(layers.layer(0).size(), 1u);
  a->remove();
  layers.clear();
  EXPECT_EQ(a->removed_calls, 1);
  EXPECT_EQ(b->removed_calls, 1);
}

TEST(RenderLayers, ClearRemovesPlacedRenderablesAndDropsPendingOnesUntold) {
  Journal journal;
  auto placed = std::make_shared<Probe>(1, journal);
  auto pending = std::make_shared<Probe>(2, journal);
  auto on_destruction = std::make_shared<Probe>(3, journal);
  {
    RenderableLayers layers;
    layers.add(placed, 2);
    layers.update(0.0f);
    layers.add(pending);
    layers.clear();
    EXPECT_EQ(layers.layer_count(), 0u);
    EXPECT_EQ(placed->owner(), nullptr);
    EXPECT_TRUE(placed->is_removed());
    EXPECT_EQ(placed->removed_calls, 1);
    EXPECT_FALSE(pending->is_removed());
    EXPECT_EQ(pending->removed_calls, 0);
    layers.update(0.0f);
    EXPECT_EQ(layers.layer_count(), 0u);
    EXPECT_EQ(pending->owner(), nullptr);

    layers.add(on_destruction);
    layers.update(0.0f);
  }
  EXPECT_EQ(on_destruction->removed_calls, 1);
  EXPECT_EQ(on_destruction->owner(), nullptr);
}

// The container cleared or destroyed by a renderable's hook, in an update
// or a draw: the walk ends there, the renderable whose hook did it lives
// until the hook returns (the probe counts after its hook), and nobody after
// it is updated or drawn.
TEST(RenderLayers, ClearedOrDestroyedFromInsideItsOwnWalk) {
  enum class Act { clear, destroy };
  for (const Act act : {Act::clear, Act::destroy}) {
    for (const bool in_draw : {false, true}) {
      SCOPED_TRACE(testing::Message() << (act == Act::clear ? "clear" : "destroy")
                                      << (in_draw ? " in draw" : " in update"));
      Journal journal;
      auto layers = std::make_unique<RenderableLayers>();
      auto first = std::make_shared<Probe>(1, journal);
      auto second = std::make_shared<Probe>(2, journal, 1);
      auto other_layer = std::make_shared<Probe>(3, journal);
      const std::function<void()> hook = [&] {
        if (act == Act::clear) {
          layers->clear();
        } else {
          layers.reset();
        }
      };
      layers->add(first);
      layers->add(second);
      layers->add(other_layer, 1);
      layers->update(0.0f);
      const std::weak_ptr<Probe> watch = first;
      first->on_update = in_draw ? nullptr : hook;
      first->on_draw = in_draw ? hook : nullptr;
      first.reset();  // the container is its only owner
      journal.updated.clear();
      journal.drawn.clear();
      if (in_draw) {
        Kovra::Graphics g(nullptr);
        layers->draw(g);
        EXPECT_EQ(journal.drawn, std::vector<int>{1});
      } else {
        layers->update(0.0f);
        EXPECT_EQ(journal.updated, std::vector<int>{1});
      }
      EXPECT_TRUE(watch.expired());
      EXPECT_TRUE(second->is_removed());
      EXPECT_EQ(second->removed_calls, 1);
      EXPECT_EQ(second->owner(), nullptr);
      if (layers) {
        // Still usable.
        layers->add(std::make_shared<Probe>(4, journal));
        layers->update(0.0f);
        EXPECT_EQ(drawn_ids(*layers, journal), std::vector<int>{4});
      }
    }
  }
}

TEST(RenderLayers, DrawingAllocatesNothing) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(16 * 16, 0xFF336699u);
  image->SetBits(words.data(), 16, 16, true);
  Kovra::MemoryImage target(nullptr);
  target.Create(64, 64);
  Journal journal;
  RenderableLayers layers;
  for (int i = 0; i < 40; ++i) {
    layers.add(std::make_shared<Probe>(i, journal, i % 5), i % 4);
    auto picture = std::make_shared<ImageRenderable>(image, i % 3);
    picture->set_position({i, i});
    picture->set_alpha(i % 2 ? 1.0f : 0.5f);
    layers.add(picture, i % 3);
  }
  layers.update(0.0f);
  Kovra::Graphics g(&target);
  layers.draw(g);  // the first draw may build the image's cached tables
  journal.drawn.clear();
  test_support::AllocationWatch watch;
  layers.draw(g);
  EXPECT_EQ(watch.peak(), 0u);
  EXPECT_EQ(journal.drawn.size(), 40u);
}

}  // namespace
