// Render layers against a plain model over many seeded runs: random adds
// (layers in and out of range), removals, level changes and clears, made
// from outside and from the renderables' own update hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace {

using namespace halvo::mobrin_game;

// Runs the same random actions on the real layers and on a simple model made of vectors, and
// compares the two after every step. The test picks a step and applies it to both sides; during an
// update, each renderable visited asks decide for further actions, and each side applies them to
// itself. Ids are indices into nodes and entries alike, so both sides must add in the same order.
// Seed and tick must match on both sides before an update, or their choices part.
struct Action {
  enum Kind { add, remove, level, clear } kind;
  int target;     // remove, level
  int32_t value;  // level: the level; add: the new renderable's level
  int32_t layer;  // add
};

// What the renderable `id` does when updated at `tick`: the same on both
// sides, as long as both agree on how many renderables exist.
std::vector<Action> decide(uint32_t seed, int tick, int id, int count) {
  // A fresh generator seeded from the arguments alone gives both sides the same list, without a
  // shared random stream that one side could advance.
  std::mt19937 rng(seed * 2654435761u ^ static_cast<uint32_t>(tick) * 40503u ^
                   static_cast<uint32_t>(id) * 9973u);
  std::vector<Action> actions;
  const int n = static_cast<int>(rng() % 3);
  for (int k = 0; k < n; ++k) {
    const int r = static_cast<int>(rng() % 100);
    const int target = static_cast<int>(rng() % static_cast<uint32_t>(count));
    const auto value = static_cast<int32_t>(rng() % 6);
    if (r < 30 && count < 150) {  // bounded: every update would otherwise grow the set
      actions.push_back({Action::add, 0, value, static_cast<int32_t>(rng() % 10) - 1});
    } else if (r < 50) {
      // With 150 or more renderables this branch also takes the rolls below 30, so removes rise
      // from 20 to 50 in 100.
      actions.push_back({Action::remove, target, 0, 0});
    } else if (r < 98) {
      actions.push_back({Action::level, target, value, 0});
    } else {
      actions.push_back({Action::clear, 0, 0, 0});
    }
  }
  return actions;
}

// ---- the real container ---------------------------------------------------------------------

struct Real;

class Node : public BaseRenderable {
 public:
  Node(int id, Real& real) : id_(id), real_(real) {}
  void update(float) override;
  int id() const { return id_; }
  int removed_calls = 0;

 protected:
  void on_removed() override { ++removed_calls; }
  void draw(Kovra::Graphics&) override;

 private:
  int id_;
  Real& real_;
};

struct Real {
  uint32_t seed = 0;
  int tick = 0;
  RenderableLayers layers;
  // Keeps every node alive after the layers let go of it, so its flags and counts can still be
  // compared.
  std::vector<std::shared_ptr<Node>> nodes;
  std::vector<int> updated;
  std::vector<int> drawn;

  void apply(const Action& a) {
    switch (a.kind) {
      case Action::add: {
        auto node = std::make_shared<Node>(static_cast<int>(nodes.size()), *this);
        node->set_deep_level(a.value);
        nodes.push_back(node);
        layers.add(node, a.layer);
        break;
      }
      case Action::remove:
        nodes[static_cast<size_t>(a.target)]->remove();
        break;
      case Action::level:
        nodes[static_cast<size_t>(a.target)]->set_deep_level(a.value);
        break;
      case Action::clear:
        layers.clear();
        break;
    }
  }
};

void Node::update(float) {
  real_.updated.push_back(id_);
  // The count is read once, before the first action is applied, so adds made in this loop can't
  // change the choices. The rest of the list still runs after a clear, as in the model.
  for (const Action& a : decide(real_.seed, real_.tick, id_, static_cast<int>(real_.nodes.size())))
    real_.apply(a);
}

void Node::draw(Kovra::Graphics&) { real_.drawn.push_back(id_); }

// ---- the model ------------------------------------------------------------------------------

struct Model {
  struct Entry {
    int32_t level = 0;
    bool removed = false;
    // Stands for the real node's owner being the container: set when an update lists the entry,
    // dropped when it leaves the list.
    bool placed = false;
    int removed_calls = 0;
  };
  uint32_t seed = 0;
  int tick = 0;
  std::vector<Entry> entries;
  std::vector<std::vector<int>> layers;
  std::vector<std::pair<int, int32_t>> pending;
  bool resort = false;
  bool cleared = false;
  std::vector<int> updated;

  // Only marks the entry, which stays listed and placed until an update's walk reaches it or a
  // clear empties the lists. A second remove changes nothing, so removed_calls never passes 1.
  void remove(int id) {
    Entry& e = entries[static_cast<size_t>(id)];
    if (e.removed) return;
    e.removed = true;
    ++e.removed_calls;
  }
  void clear() {
    // Entries still waiting are dropped without being marked removed or counted.
    pending.clear();
    for (const auto& layer : layers) {
      for (int id : layer) {
        entries[static_cast<size_t>(id)].placed = false;
        remove(id);
      }
    }
    layers.clear();
    resort = false;
    cleared = true;
  }
  void apply(const Action& a) {
    switch (a.kind) {
      case Action::add:
        entries.push_back(Entry{a.value});
        pending.emplace_back(static_cast<int>(entries.size()) - 1, std::clamp(a.layer, 0, 63));
        break;
      case Action::remove:
        remove(a.target);
        break;
      case Action::level: {
        Entry& e = entries[static_cast<size_t>(a.target)];
        if (e.level != a.value) {
          e.level = a.value;
          // An entry still waiting needs no mark, because placing it sets resort anyway.
          if (e.placed) resort = true;
        }
        break;
      }
      case Action::clear:
        clear();
        break;
    }
  }
  void update() {
    for (const auto& [id, layer] : pending) {
      entries[static_cast<size_t>(id)].placed = true;
      // Layers grow only here, before the walk, so adds made by the renderables can't move the
      // lists under it.
      if (static_cast<size_t>(layer) >= layers.size())
        layers.resize(static_cast<size_t>(layer) + 1);
      layers[static_cast<size_t>(layer)].push_back(id);
    }
    if (!pending.empty()) resort = true;
    pending.clear();
    const bool sort = resort;
    // Lowered before the walk, so a level change made during it marks the next update. Yet each
    // layer is sorted only when the walk reaches it: if sort is set, a change made from layer 0
    // already counts in layer 1.
    resort = false;
    cleared = false;
    for (size_t l = 0; l < layers.size(); ++l) {
      std::vector<int>& list = layers[l];
      if (sort) {
        std::stable_sort(list.begin(), list.end(), [this](int a, int b) {
          return entries[static_cast<size_t>(a)].level < entries[static_cast<size_t>(b)].level;
        });
      }
      for (size_t i = 0; i < list.size();) {
        const int id = list[i];
        if (entries[static_cast<size_t>(id)].removed) {
          entries[static_cast<size_t>(id)].placed = false;
          // The next id slides into place i, so i stays: with {4, 7, 9} and 7 removed, i = 1 then
          // finds 9. An entry removed after the walk has passed it waits for the next update.
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        updated.push_back(id);
        for (const Action& a : decide(seed, tick, id, static_cast<int>(entries.size()))) apply(a);
        // The clear has destroyed the vector that list refers to, so list must not be touched
        // again.
        if (cleared) return;  // the walk ends with the clear
        ++i;
      }
    }
  }
  // Skips removed entries without dropping them and never sorts, so a new level shows only after
  // the next update.
  std::vector<int> draw() const {
    std::vector<int> order;
    for (const auto& layer : layers)
      for (int id : layer)
        if (!entries[static_cast<size_t>(id)].removed) order.push_back(id);
    return order;
  }
};

TEST(RenderLayersProperty, MatchesThePlainModel) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Real real;
    Model model;
    real.seed = model.seed = seed;
    std::mt19937 rng(seed);
    for (int step = 0; step < 250; ++step) {
      const int r = static_cast<int>(rng() % 100);
      const int count = static_cast<int>(real.nodes.size());
      const int target = count > 0 ? static_cast<int>(rng() % static_cast<uint32_t>(count)) : -1;
      const auto value = static_cast<int32_t>(rng() % 6);
      // Adding is the default: it takes rolls 80 to 98, and also 45 to 79 while there is nothing
      // to remove or change.
      Action action{Action::add, 0, value, static_cast<int32_t>(rng() % 10) - 1};
      if (r < 35) {
        real.tick = model.tick = step;
        real.updated.clear();
        model.updated.clear();
        real.layers.update(0.01f);
        model.update();
        ASSERT_EQ(real.updated, model.updated) << "step " << step;
      } else if (r < 45) {
        real.drawn.clear();
        Kovra::Graphics g(nullptr);
        real.layers.draw(g);
        ASSERT_EQ(real.drawn, model.draw()) << "step " << step;
      } else {
        if (r < 60 && target >= 0) {
          action = {Action::remove, target, 0, 0};
        } else if (r < 80 && target >= 0) {
          action = {Action::level, target, value, 0};
        } else if (r == 99) {
          action = {Action::clear, 0, 0, 0};
        }
        real.apply(action);
        model.apply(action);
      }

      // The sizes are checked first because the loops below use one side's index on the other.
      ASSERT_EQ(real.nodes.size(), model.entries.size());
      ASSERT_EQ(real.layers.layer_count(), model.layers.size()) << "step " << step;
      for (size_t l = 0; l < model.layers.size(); ++l) {
        std::vector<int> ids;
        for (const auto& renderable : real.layers.layer(l)) {
          ids.push_back(static_cast<const Node&>(*renderable).id());
        }
        ASSERT_EQ(ids, model.layers[l]) << "step " << step << " layer " << l;
      }
      for (size_t id = 0; id < real.nodes.size(); ++id) {
        const Node& node = *real.nodes[id];
        const Model::Entry& e = model.entries[id];
        ASSERT_EQ(node.is_removed(), e.removed) << "id " << id;
        ASSERT_EQ(node.removed_calls, e.removed_calls) << "id " << id;
        ASSERT_EQ(node.owner() == &real.layers, e.placed) << "id " << id;
        ASSERT_EQ(node.deep_level(), e.level) << "id " << id;
      }
    }
  }
}

}  // namespace
