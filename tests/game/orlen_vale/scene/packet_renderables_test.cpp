// A group of renderables announced together and taken away together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace packet_renderables_test {

namespace {

using halvo::mobrin_game::ActionDispatcher;
using halvo::mobrin_game::BaseRenderable;
using halvo::mobrin_game::logic::AddRenderableParameter;
using halvo::mobrin_game::logic::BaseAction;
using halvo::orlen_vale::PacketRenderables;
namespace names = halvo::mobrin_game::action_names;

// Counts its removal hooks into a shared log.
class Marked : public BaseRenderable {
 public:
  Marked(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

 protected:
  void on_removed() override { log_->push_back("removed " + name_); }
  void draw(Kovra::Graphics&) override {}

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(PacketRenderables, AddDispatchesBeforeKeepingTheRenderable) {
  ActionDispatcher dispatcher;
  std::vector<std::string> log;
  PacketRenderables group(&dispatcher);
  auto mask = std::make_shared<Marked>("mask", &log);
  size_t size_seen = 99;
  AddRenderableParameter seen;
  dispatcher.subscribe(names::add_renderable, [&](const BaseAction& action) {
    size_seen = group.size();
    seen = action.parameter<AddRenderableParameter>();
  });
  group.add(mask, 2, 7);
  EXPECT_EQ(size_seen, 0u);  // not kept yet while the handlers run
  EXPECT_EQ(seen.renderable, mask);
  EXPECT_EQ(seen.render_set, 2);
  EXPECT_EQ(seen.layer, 7);
  EXPECT_EQ(group.size(), 1u);
  EXPECT_FALSE(group.empty());
}

TEST(PacketRenderables, RemoveAllRemovesEachOnceInOrder) {
  ActionDispatcher dispatcher;
  std::vector<std::string> log;
  auto a = std::make_shared<Marked>("a", &log);
  auto b = std::make_shared<Marked>("b", &log);
  auto c = std::make_shared<Marked>("c", &log);
  {
    PacketRenderables group(&dispatcher);
    group.remove_all();  // empty: nothing happens
    EXPECT_TRUE(log.empty());
    group.add(a, 0, 0);
    group.add(b, 0, 0);
    b->remove();  // removed elsewhere: its hook has run, not again
    group.add(c, 0, 0);
    group.remove_all();
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"removed b", "removed a", "removed c"}));
    log.clear();
    auto d = std::make_shared<Marked>("d", &log);
    group.add(d, 1, 0);
  }  // the destructor removes what is left
  EXPECT_EQ(log, (std::vector<std::string>{"removed d"}));
  EXPECT_TRUE(a->is_removed() && b->is_removed() && c->is_removed());
}

TEST(PacketRenderables, RemoveFinishedDropsThoseRemovedElsewhere) {
  ActionDispatcher dispatcher;
  std::vector<std::string> log;
  PacketRenderables group(&dispatcher);
  auto a = std::make_shared<Marked>("a", &log);
  auto b = std::make_shared<Marked>("b", &log);
  auto c = std::make_shared<Marked>("c", &log);
  group.add(a, 0, 0);
  group.add(b, 0, 0);
  group.add(c, 0, 0);
  b->remove();
  group.remove_finished();
  EXPECT_EQ(group.size(), 2u);
  log.clear();
  group.remove_all();  // a and c remain, in their order; b is not touched again
  EXPECT_EQ(log, (std::vector<std::string>{"removed a", "removed c"}));
}

}  // namespace

}  // namespace packet_renderables_test
