// Random sequences of subscribe, unsubscribe and dispatch on the action
// dispatcher, with handlers that change the table while they run, checked
// against a model: a plain vector per name whose entries are only ever
// marked dead, walked by index, which is the dispatch rule read literally
// (handlers in subscription order over the live list; one appended during
// the walk is reached; one removed before the walk reaches it is not
// called; nested dispatches run to completion inside their handler).
//
// Input layout (bytes; a missing byte reads as 0):
//   scripts   1 byte: S = b % 8 + 1 handler scripts, each
//             1 byte: n = b % 4 effects, then n effects of 2 bytes.
//   program   the rest: top-level effects of 2 bytes, at most 256.
// An effect is (kind, argument); kind % 6:
//   0 subscribe directly: name = a % 3, script = (a / 3) % S
//   1 subscribe through registrator a & 1: name = (a >> 1) % 3,
//     script = (a >> 3) % S (the registrator is made when missing)
//   2 unsubscribe an id: a & 0x80 ? the id a & 0x7f : the id handed out
//     (a % 16) + 1 ids ago (either may be gone, or never handed out)
//   3 unsubscribe the running handler's own id (nothing at top level)
//   4 destroy registrator a & 1 (its subscriptions go, newest first)
//   5 dispatch name a % 3 (from a handler: a nested dispatch)
// A handler runs its script's effects every time it is called. Nested
// dispatches go 4 deep at most; after 512 handler calls in one top-level
// effect, and past 2,048 subscriptions, handlers only record their call;
// the model keeps the same limits, so both sides do the same work.
//
// After every top-level effect the calls (handler id and depth, in order)
// must match the model's, as must each name's live handler count, whether
// the name has handlers, and whether each id handed out is subscribed. A
// handler is let go of only when no handler runs (removals made during a
// dispatch are erased once the outermost dispatch has ended), never while
// still subscribed.
//
// The seeds (fuzz/corpus/fuzz_action_dispatch/) use every effect, at top
// level and inside handlers: self-removal, removal of a later and of an
// earlier handler, a registrator destroyed by its own handler, a
// subscription to the name being dispatched, nested dispatch of the same
// and of another name. A longer run, with a folder of your own (WORK below):
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_action_dispatch -max_total_time=60 WORK fuzz/corpus/fuzz_action_dispatch
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"

namespace fuzz_action_dispatch {

using halvo::mobrin_game::ActionDispatcher;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::PacketActionRegistrator;

constexpr const char* target = "fuzz_action_dispatch";
void Check(bool condition, const char* what) { fuzz_support::Check(condition, target, what); }

constexpr int name_count = 3;
constexpr int max_depth = 4;
constexpr int call_budget = 512;
constexpr int32_t subscription_limit = 2048;

const std::array<ActionName, name_count>& names() {
  static const std::array<ActionName, name_count> made = {
      ActionName("fuzz_dispatch_a"), ActionName("fuzz_dispatch_b"), ActionName("fuzz_dispatch_c")};
  return made;
}

struct Effect {
  uint8_t kind = 0;
  uint8_t argument = 0;
};
using Script = std::vector<Effect>;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Call {
  int32_t id;
  int depth;
  bool operator==(const Call& other) const { return id == other.id && depth == other.depth; }
};

// What both sides share: the scripts, the limits and the log of calls. A
// side supplies the table operations.
class Side {
 public:
  explicit Side(const std::vector<Script>& scripts) : scripts_(scripts) {}
  virtual ~Side() = default;

  // Runs one effect; `self` is the running handler's id (-1 at top level).
  void run(const Effect& effect, int32_t self) {
    const int script_count = static_cast<int>(scripts_.size());
    const uint8_t a = effect.argument;
    switch (effect.kind % 6) {
      case 0:
        if (next_id() < subscription_limit) subscribe(-1, a % name_count, (a / 3) % script_count);
        break;
      case 1:
        if (next_id() < subscription_limit)
          subscribe(a & 1, (a >> 1) % name_count, (a >> 3) % script_count);
        break;
      case 2:
        unsubscribe((a & 0x80) ? (a & 0x7f) : next_id() - 1 - (a % 16));
        break;
      case 3:
        if (self >= 0) unsubscribe(self);
        break;
      case 4:
        destroy_registrator(a & 1);
        break;
      case 5:
        if (depth_ < max_depth) dispatch(a % name_count);
        break;
    }
  }

  // Every handler call comes here.
  void called(int32_t id, int script) {
    log.push_back(Call{id, depth_});
    if (++calls_ > call_budget) return;
    for (const Effect& effect : scripts_[static_cast<size_t>(script)]) run(effect, id);
  }

  void begin_top_level() {
    log.clear();
    calls_ = 0;
  }

  std::vector<Call> log;

  virtual int32_t next_id() const = 0;
  virtual size_t handler_count(int name) const = 0;
  virtual bool has_handlers(int name) const = 0;
  virtual bool is_subscribed(int32_t id) const = 0;

 protected:
  // registrator -1: directly.
  virtual void subscribe(int registrator, int name, int script) = 0;
  virtual void unsubscribe(int32_t id) = 0;
  virtual void destroy_registrator(int registrator) = 0;
  virtual void dispatch(int name) = 0;

  int depth_ = 0;  // dispatches running

 private:
  const std::vector<Script>& scripts_;
  int calls_ = 0;
};

// The model: entries are never erased, only marked dead.
class Model : public Side {
 public:
  using Side::Side;

  int32_t next_id() const override { return next_id_; }
  size_t handler_count(int name) const override {
    size_t count = 0;
    for (const Entry& entry : lists_[static_cast<size_t>(name)]) count += entry.live ? 1 : 0;
    return count;
  }
  bool has_handlers(int name) const override { return handler_count(name) != 0; }
  bool is_subscribed(int32_t id) const override { return where_.count(id) != 0; }

 protected:
  void subscribe(int registrator, int name, int script) override {
    const int32_t id = next_id_++;
    auto& list = lists_[static_cast<size_t>(name)];
    where_[id] = {name, list.size()};
    list.push_back(Entry{id, script, true});
    if (registrator >= 0) registrators_[static_cast<size_t>(registrator)].push_back(id);
  }
  void unsubscribe(int32_t id) override {
    const auto found = where_.find(id);
    if (found == where_.end()) return;
    lists_[static_cast<size_t>(found->second.first)][found->second.second].live = false;
    where_.erase(found);
  }
  void destroy_registrator(int registrator) override {
    auto& ids = registrators_[static_cast<size_t>(registrator)];
    while (!ids.empty()) {
      const int32_t id = ids.back();
      ids.pop_back();
      unsubscribe(id);
    }
  }
  void dispatch(int name) override {
    ++depth_;
    const auto& list = lists_[static_cast<size_t>(name)];
    for (size_t i = 0; i < list.size(); ++i) {
      const Entry entry = list[i];  // the list may grow during the call
      if (entry.live) called(entry.id, entry.script);
    }
    --depth_;
  }

 private:
  struct Entry {
    int32_t id;
    int script;
    bool live;
  };
  int32_t next_id_ = 0;
  std::array<std::vector<Entry>, name_count> lists_;
  std::map<int32_t, std::pair<int, size_t>> where_;
  std::array<std::vector<int32_t>, 2> registrators_;
};

// The dispatcher and its registrators.
class Real : public Side {
 public:
  using Side::Side;
  ~Real() override {
    for (auto& registrator : registrators_) registrator.reset();
    // From here the dispatcher itself goes, and its handlers with it.
    closing_ = true;
  }

  int32_t next_id() const override { return next_id_; }
  size_t handler_count(int name) const override {
    return dispatcher_.handler_count(names()[static_cast<size_t>(name)]);
  }
  bool has_handlers(int name) const override {
    return dispatcher_.has_handlers(names()[static_cast<size_t>(name)]);
  }
  bool is_subscribed(int32_t id) const override { return dispatcher_.is_subscribed(id); }

 protected:
  // Let go of by the dispatcher when it erases the handler: never while a
  // handler runs (it may be that one, or stand in a walk) and never while
  // the id is still subscribed.
  struct Token {
    Token(Real* owner, int32_t handler_id) : side(owner), id(handler_id) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    Real* side;
    int32_t id;
    ~Token() {
      if (side->closing_) return;
      Check(side->running_ == 0, "a handler was let go of while handlers ran");
      Check(!side->dispatcher_.is_subscribed(id), "a subscribed handler was let go of");
    }
  };

  void subscribe(int registrator, int name, int script) override {
    const int32_t id = next_id_++;
    auto token = std::make_shared<Token>(this, id);
    ActionDispatcher::Handler handler = [this, token, script, name](const BaseAction& action) {
      Check(action.name == names()[static_cast<size_t>(name)], "a handler got another name");
      ++running_;
      called(token->id, script);
      --running_;
    };
    int32_t given = 0;
    if (registrator < 0) {
      given = dispatcher_.subscribe(names()[static_cast<size_t>(name)], std::move(handler));
    } else {
      auto& held = registrators_[static_cast<size_t>(registrator)];
      if (!held) held = std::make_unique<PacketActionRegistrator>(&dispatcher_);
      held->subscribe(names()[static_cast<size_t>(name)], std::move(handler));
      given = held->ids().back();
    }
    Check(given == id, "ids are not handed out from 0 in order");
  }
  void unsubscribe(int32_t id) override { dispatcher_.unsubscribe(id); }
  void destroy_registrator(int registrator) override {
    registrators_[static_cast<size_t>(registrator)].reset();
  }
  void dispatch(int name) override {
    ++depth_;
    dispatcher_.dispatch(BaseAction(names()[static_cast<size_t>(name)]));
    --depth_;
  }

 private:
  bool closing_ = false;
  int running_ = 0;  // handlers being called
  int32_t next_id_ = 0;
  ActionDispatcher dispatcher_;
  std::array<std::unique_ptr<PacketActionRegistrator>, 2> registrators_;
};

void compare(const Real& real, const Model& model) {
  Check(real.log == model.log, "the handlers called differ from the model's");
  Check(real.next_id() == model.next_id(), "the subscription counts differ");
  for (int name = 0; name < name_count; ++name) {
    Check(real.handler_count(name) == model.handler_count(name), "a name's handler count differs");
    Check(real.has_handlers(name) == model.has_handlers(name), "a name's entry differs");
  }
  for (int32_t id = -1; id <= model.next_id(); ++id)
    Check(real.is_subscribed(id) == model.is_subscribed(id), "a subscription differs");
}

}  // namespace fuzz_action_dispatch

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_action_dispatch;
  Bytes bytes(data, size);
  std::vector<Script> scripts(static_cast<size_t>(bytes.next() % 8 + 1));
  for (Script& script : scripts) {
    script.resize(bytes.next() % 4);
    for (Effect& effect : script) effect = Effect{bytes.next(), bytes.next()};
  }
  Real real(scripts);
  Model model(scripts);
  for (int step = 0; step < 256 && !bytes.done(); ++step) {
    const Effect effect{bytes.next(), bytes.next()};
    real.begin_top_level();
    model.begin_top_level();
    real.run(effect, -1);
    model.run(effect, -1);
    compare(real, model);
  }
  return 0;
}
