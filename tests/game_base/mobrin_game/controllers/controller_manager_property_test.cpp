// The controller manager against a plain model over many seeded runs:
// random adds, finishes, finish_all and the manager's destruction, made
// from outside and from the controllers' own updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "halvo/mobrin_game/controllers/BaseController.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"

namespace {

using namespace halvo::mobrin_game;

// Drives the real ControllerManager and a plain Model through the same random operations and
// compares them after each step. Both sides get a controller's actions from decide(), a pure
// function of seed, tick, id and the number of controllers so far, so they stay in step without
// exchanging anything. Real sees what the manager still holds through weak pointers, while Model
// tracks it in plain lists of ids. Update order, held controllers and finished flags must all
// agree before the next step starts.
struct Action {
  enum Kind { add, finish, finish_all, destroy } kind;
  int target;  // finish
};

// What the controller `id` does when updated at `tick`; a destruction of
// the manager is always its last action.
std::vector<Action> decide(uint32_t seed, int tick, int id, int count) {
  // A fresh generator for each call makes the answer independent of how many decisions came
  // before, so Real and Model can each ask separately.
  std::mt19937 rng(seed * 2246822519u ^ static_cast<uint32_t>(tick) * 3266489917u ^
                   static_cast<uint32_t>(id) * 668265263u);
  std::vector<Action> actions;
  const int n = static_cast<int>(rng() % 3);
  for (int k = 0; k < n; ++k) {
    const int r = static_cast<int>(rng() % 100);
    // Drawn even when the action ignores it, which keeps the random sequence regular. The count
    // must be at least 1, which holds because the asking controller is itself counted.
    const int target = static_cast<int>(rng() % static_cast<uint32_t>(count));
    // At 150 controllers a roll under 35 falls through to the next branch and becomes a finish of
    // the controller itself.
    if (r < 35 && count < 150) {
      actions.push_back({Action::add, 0});
    } else if (r < 55) {
      actions.push_back({Action::finish, id});  // itself
    } else if (r < 95) {
      actions.push_back({Action::finish, target});
    } else if (r < 98) {
      actions.push_back({Action::finish_all, 0});
    } else {
      actions.push_back({Action::destroy, 0});
      // Nothing may follow a destroy, since Real::apply would then add through an empty manager
      // pointer.
      break;
    }
  }
  return actions;
}

struct Real;

class Node : public BaseController {
 public:
  Node(int id, Real& real) : id_(id), real_(real) {}
  void update(float) override;

 private:
  int id_;
  Real& real_;
};

struct Real {
  uint32_t seed = 0;
  int tick = 0;
  std::unique_ptr<ControllerManager> manager = std::make_unique<ControllerManager>();
  // Only the manager owns the controllers: a live one is one it holds.
  std::vector<std::weak_ptr<Node>> nodes;
  std::vector<int> updated;

  void apply(const Action& a) {
    switch (a.kind) {
      case Action::add: {
        // The id is the node's index in the list, the same number Model gives by the size of its
        // finished list.
        auto node = std::make_shared<Node>(static_cast<int>(nodes.size()), *this);
        nodes.push_back(node);
        manager->add(node);
        break;
      }
      case Action::finish:
        // A controller already dropped cannot be locked, so finishing it does nothing, as the
        // held() check does in Model.
        if (auto node = nodes[static_cast<size_t>(a.target)].lock()) node->finish();
        break;
      case Action::finish_all:
        manager->finish_all();
        break;
      case Action::destroy:
        manager.reset();
        break;
    }
  }
};

void Node::update(float) {
  real_.updated.push_back(id_);
  // The count is taken once, before any action is applied, so adds made by this update do not
  // alter its own choices.
  for (const Action& a : decide(real_.seed, real_.tick, id_, static_cast<int>(real_.nodes.size())))
    real_.apply(a);
}

// Ids index the finished list, which never shrinks; a controller is held while its id is in active
// or pending.
struct Model {
  uint32_t seed = 0;
  int tick = 0;
  std::vector<bool> finished;
  std::vector<int> active;
  std::vector<int> pending;
  std::vector<int> updated;
  bool walk_ended = false;

  bool held(int id) const {
    return std::find(active.begin(), active.end(), id) != active.end() ||
           std::find(pending.begin(), pending.end(), id) != pending.end();
  }
  void apply(const Action& a) {
    switch (a.kind) {
      case Action::add:
        finished.push_back(false);
        pending.push_back(static_cast<int>(finished.size()) - 1);
        break;
      case Action::finish:
        if (held(a.target)) finished[static_cast<size_t>(a.target)] = true;
        break;
      case Action::finish_all:
        // Pending controllers are finished too, though they have never run. One added after this
        // in the same update goes to the emptied pending list and survives.
        active.insert(active.end(), pending.begin(), pending.end());
        pending.clear();
        for (int id : active) finished[static_cast<size_t>(id)] = true;
        active.clear();
        walk_ended = true;
        break;
      case Action::destroy:
        active.clear();
        pending.clear();
        walk_ended = true;
        break;
    }
  }
  void update() {
    // Merging only here makes a controller added during the walk wait for the next update.
    active.insert(active.end(), pending.begin(), pending.end());
    pending.clear();
    walk_ended = false;
    for (size_t i = 0; i < active.size();) {
      const int id = active[i];
      // The index stays put because the erase moves the next id into its place. With 0, 1 and 2
      // active, if 1 finishes both others, 2 is dropped in this walk without running and 0 at the
      // next update.
      if (finished[static_cast<size_t>(id)]) {
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      updated.push_back(id);
      for (const Action& a : decide(seed, tick, id, static_cast<int>(finished.size()))) apply(a);
      if (walk_ended) return;
      ++i;
    }
  }
};

TEST(ControllerManagerProperty, MatchesThePlainModel) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Real real;
    Model model;
    real.seed = model.seed = seed;
    std::mt19937 rng(seed);
    for (int step = 0; step < 200; ++step) {
      const int r = static_cast<int>(rng() % 100);
      const int count = static_cast<int>(real.nodes.size());
      // With no controllers the target is -1, which avoids a modulo by zero and turns a finish
      // into an add below.
      const int target = count > 0 ? static_cast<int>(rng() % static_cast<uint32_t>(count)) : -1;
      if (r < 40) {
        real.tick = model.tick = step;
        real.updated.clear();
        model.updated.clear();
        real.manager->update(0.01f);
        model.update();
        ASSERT_EQ(real.updated, model.updated) << "step " << step;
      } else {
        // Rolls 40 to 59 finish a target, 98 finishes all, 99 destroys, and the rest keep this
        // add.
        Action action{Action::add, 0};
        if (r < 60 && target >= 0) {
          action = {Action::finish, target};
        } else if (r == 98) {
          action = {Action::finish_all, 0};
        } else if (r == 99) {
          action = {Action::destroy, 0};
        }
        real.apply(action);
        model.apply(action);
      }
      // The manager may have gone through the action above or inside its own update. Ids carry on,
      // and Model needs no counterpart because its lists were emptied.
      if (!real.manager) real.manager = std::make_unique<ControllerManager>();

      ASSERT_EQ(real.nodes.size(), model.finished.size());
      for (size_t id = 0; id < real.nodes.size(); ++id) {
        const std::shared_ptr<Node> node = real.nodes[id].lock();
        ASSERT_EQ(node != nullptr, model.held(static_cast<int>(id)))
            << "step " << step << " id " << id;
        if (node) {
          ASSERT_EQ(node->is_finished(), model.finished[id]) << "id " << id;
        }
      }
    }
  }
}

}  // namespace
