// The dispatch table: handlers called in subscription order over the live
// list, handlers that change the table while they run, nested dispatches,
// and the registrator that withdraws its subscriptions newest first.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"

namespace {

using halvo::mobrin_game::ActionDispatcher;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::PacketActionRegistrator;

const ActionName ping("dispatcher_test_ping");
const ActionName pong("dispatcher_test_pong");

// A dispatcher whose handlers are named by a label; every call appends the
// label to `calls`, then runs the handler's effect (once: only on its first
// call, so a handler that dispatches its own name does it once).
struct Table {
  using Effect = std::function<void(Table&)>;

  ActionDispatcher dispatcher;
  std::map<std::string, int32_t> ids;
  std::unique_ptr<PacketActionRegistrator> registrator;
  std::string calls;

  // Subscribed directly, or through the registrator when `held` is true.
  void add(const std::string& label, ActionName name, Effect effect = {}, bool held = false) {
    auto handler = [this, label, effect, done = false](const BaseAction&) mutable {
      calls += label;
      if (effect && !done) {
        done = true;
        effect(*this);
      }
    };
    if (held) {
      if (!registrator) registrator = std::make_unique<PacketActionRegistrator>(&dispatcher);
      registrator->subscribe(name, handler);
      ids[label] = registrator->ids().back();
    } else {
      ids[label] = dispatcher.subscribe(name, handler);
    }
  }
  void remove(const std::string& label) { dispatcher.unsubscribe(ids.at(label)); }
  void dispatch(ActionName name) { dispatcher.dispatch(BaseAction(name)); }
};

Table::Effect removes(std::string label) {
  return [label](Table& t) { t.remove(label); };
}
Table::Effect subscribes(std::string label, ActionName name) {
  return [label, name](Table& t) { t.add(label, name); };
}
Table::Effect dispatches(ActionName name) {
  return [name](Table& t) { t.dispatch(name); };
}
Table::Effect destroys_registrator() {
  return [](Table& t) { t.registrator.reset(); };
}
Table::Effect both(Table::Effect first, Table::Effect second) {
  return [first, second](Table& t) {
    first(t);
    second(t);
  };
}

TEST(ActionDispatcher, CallsHandlersInSubscriptionOrderWithConsecutiveIds) {
  ActionDispatcher dispatcher;
  std::string calls;
  std::vector<int32_t> ids;
  for (const char label : std::string("abc")) {
    ids.push_back(dispatcher.subscribe(ping, [&calls, label](const BaseAction& action) {
      EXPECT_EQ(action.name, ping);
      calls += label;
    }));
    // Another name in between takes an id too: ids count per dispatcher.
    dispatcher.subscribe(pong, [&calls](const BaseAction&) { calls += '-'; });
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 4}));
  dispatcher.dispatch(BaseAction(ping));
  EXPECT_EQ(calls, "abc");
  EXPECT_EQ(dispatcher.handler_count(ping), 3u);
  // A name nobody subscribed to is dropped silently.
  dispatcher.dispatch(BaseAction(ActionName("dispatcher_test_nobody")));
  EXPECT_EQ(calls, "abc");
}

TEST(ActionDispatcher, UnsubscribingTheLastHandlerDropsTheName) {
  ActionDispatcher dispatcher;
  int called = 0;
  const int32_t first = dispatcher.subscribe(ping, [&](const BaseAction&) { ++called; });
  const int32_t second = dispatcher.subscribe(ping, [&](const BaseAction&) { ++called; });
  dispatcher.unsubscribe(first);
  EXPECT_TRUE(dispatcher.has_handlers(ping));
  dispatcher.unsubscribe(second);
  EXPECT_FALSE(dispatcher.has_handlers(ping));
  EXPECT_FALSE(dispatcher.is_subscribed(second));
  dispatcher.dispatch(BaseAction(ping));
  EXPECT_EQ(called, 0);
  // Ids that are not live (gone, or never handed out) are ignored.
  dispatcher.unsubscribe(second);
  dispatcher.unsubscribe(-1);
  dispatcher.unsubscribe(1000);
  // Ids are never reused.
  EXPECT_EQ(dispatcher.subscribe(ping, [](const BaseAction&) {}), 2);
}

// What the handlers of one dispatch see when they change the table while
// they run. Handlers are subscribed in the order given, all to `ping` unless
// said otherwise; `first` is the calls of one dispatch of `ping`, `second`
// those of a dispatch after it (the effects ran only the first time).
TEST(ActionDispatcher, HandlersChangingTheTableDuringADispatch) {
  struct Handler {
    std::string label;
    Table::Effect effect = {};
    ActionName name = ping;
    bool held = false;  // through the registrator
  };
  const struct Case {
    const char* what;
    std::vector<Handler> handlers;
    std::string first, second;
    bool ping_left = true;
  } cases[] = {
      {"removes itself", {{"a"}, {"b", removes("b")}, {"c"}}, "abc", "ac"},
      {"removes a later handler: not called", {{"a", removes("c")}, {"b"}, {"c"}}, "ab", "ab"},
      {"removes an earlier handler", {{"a"}, {"b", removes("a")}, {"c"}}, "abc", "bc"},
      {"removes the next handler, then itself",
       {{"a", both(removes("b"), removes("a"))}, {"b"}, {"c"}},
       "ac",
       "c"},
      {"removes the last handler of the name (itself)", {{"a", removes("a")}}, "a", "", false},
      {"removes every handler of the name",
       {{"a"}, {"b", both(removes("a"), both(removes("b"), removes("c")))}, {"c"}},
       "ab",
       "",
       false},
      {"destroys its registrator: the registrator's later handlers are not called",
       {{"a"}, {"b", destroys_registrator(), ping, true}, {"c", {}, ping, true}, {"d"}},
       "abd",
       "ad"},
      {"destroys its registrator as the only subscriber",
       {{"a", destroys_registrator(), ping, true}, {"b", {}, ping, true}},
       "a",
       "",
       false},
      {"subscribes to the name being dispatched: called in the same dispatch",
       {{"a", subscribes("n", ping)}, {"b"}},
       "abn",
       "abn"},
      {"removes itself and subscribes again: the new one is called",
       {{"a", both(removes("a"), subscribes("n", ping))}},
       "an",
       "n"},
      {"subscribes to another name: not called", {{"a", subscribes("n", pong)}, {"b"}}, "ab", "ab"},
      {"removes another name's handler: the walk goes on",
       {{"a", removes("p")}, {"p", {}, pong}, {"b"}},
       "ab",
       "ab"},
      {"dispatches the same name: the nested dispatch completes first",
       {{"a", dispatches(ping)}, {"b"}},
       "aabb",
       "ab"},
      {"dispatches another name", {{"a", dispatches(pong)}, {"p", {}, pong}, {"b"}}, "apb", "ab"},
      {"a nested handler removes a later handler of the outer name",
       {{"a", dispatches(pong)}, {"p", removes("b"), pong}, {"b"}, {"c"}},
       "apc",
       "ac"},
      {"a nested handler removes the outer handler that is running",
       {{"a", dispatches(pong)}, {"p", removes("a"), pong}, {"b"}},
       "apb",
       "b"},
      {"a nested dispatch of the same name after removing itself",
       {{"a", both(removes("a"), dispatches(ping))}, {"b"}},
       "abb",
       "b"},
      {"a nested dispatch removes a handler the outer walk has passed",
       {{"a"}, {"b", dispatches(pong)}, {"p", removes("a"), pong}, {"c"}},
       "abpc",
       "bc"},
      {"a nested handler destroys the registrator of the outer handler",
       {{"a", dispatches(pong), ping, true},
        {"p", destroys_registrator(), pong},
        {"b", {}, ping, true},
        {"c"}},
       "apc",
       "c"},
  };
  for (const Case& c : cases) {
    Table table;
    for (const Handler& h : c.handlers) table.add(h.label, h.name, h.effect, h.held);
    table.dispatch(ping);
    EXPECT_EQ(table.calls, c.first) << c.what;
    EXPECT_EQ(table.dispatcher.has_handlers(ping), c.ping_left) << c.what;
    table.calls.clear();
    table.dispatch(ping);
    EXPECT_EQ(table.calls, c.second) << c.what;
  }
}

// Records its label when destroyed: shows when the dispatcher lets go of a
// handler.
struct Token {
  std::string label;
  std::function<void(const std::string&)> on_destroyed;
  ~Token() {
    if (on_destroyed) on_destroyed(label);
  }
};
std::shared_ptr<Token> make_token(std::string label,
                                  std::function<void(const std::string&)> on_destroyed) {
  auto token = std::make_shared<Token>();
  token->label = std::move(label);
  token->on_destroyed = std::move(on_destroyed);
  return token;
}

TEST(PacketActionRegistrator, WithdrawsTheNewestSubscriptionFirst) {
  ActionDispatcher dispatcher;
  std::string destroyed;
  {
    PacketActionRegistrator registrator(&dispatcher);
    for (const char* label : {"1", "2", "3"}) {
      auto token = make_token(label, [&](const std::string& which) { destroyed += which; });
      registrator.subscribe(label[0] == '2' ? pong : ping, [token](const BaseAction&) {});
    }
    EXPECT_EQ(registrator.ids(), (std::vector<int32_t>{0, 1, 2}));
  }
  EXPECT_EQ(destroyed, "321");
  EXPECT_FALSE(dispatcher.has_handlers(ping));
  EXPECT_FALSE(dispatcher.has_handlers(pong));
}

// A handler is let go of only once the table is whole again (its destructor
// may look at the table, unsubscribe or dispatch), and a handler removed
// during a dispatch only once the outermost dispatch has ended.
TEST(ActionDispatcher, LetsGoOfAHandlerOnlyWhenTheTableIsConsistent) {
  ActionDispatcher dispatcher;
  std::string events;
  int32_t other = -1;
  auto watched = make_token("w", [&](const std::string&) {
    events += "destroyed;";
    // Its own subscription is gone already.
    EXPECT_EQ(dispatcher.handler_count(ping), 0u);
    // The table takes further changes.
    dispatcher.unsubscribe(other);
    dispatcher.dispatch(BaseAction(pong));
  });
  const int32_t id = dispatcher.subscribe(ping, [watched](const BaseAction&) {});
  watched.reset();
  other = dispatcher.subscribe(pong, [&](const BaseAction&) { events += "pong;"; });

  // Removed with no dispatch running: let go of at once.
  dispatcher.unsubscribe(id);
  EXPECT_EQ(events, "destroyed;");
  EXPECT_FALSE(dispatcher.has_handlers(pong));

  // Removed inside a nested dispatch: kept until the outer one has ended.
  events.clear();
  auto inner = make_token("i", [&](const std::string&) { events += "destroyed;"; });
  const int32_t inner_id = dispatcher.subscribe(pong, [inner](const BaseAction&) {});
  inner.reset();
  dispatcher.subscribe(ping, [&](const BaseAction&) {
    events += "outer;";
    dispatcher.dispatch(BaseAction(pong));  // calls the inner handler
    dispatcher.subscribe(pong, [&](const BaseAction&) {
      dispatcher.unsubscribe(inner_id);
      events += "removed;";
    });
    dispatcher.dispatch(BaseAction(pong));
    events += "inner ended;";
  });
  dispatcher.dispatch(BaseAction(ping));
  EXPECT_EQ(events, "outer;removed;inner ended;destroyed;");
}

}  // namespace
