// The screen stack through recording screens: each case runs a script of
// queueing, calculating and destroying, and compares the hooks that fired,
// in order, with the expected list.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvo/Exception.h"
#include "halvo/screens/Screen.h"
#include "halvo/screens/ScreenSystem.h"

namespace {

using halvo::screens::Screen;
using halvo::screens::ScreenSystem;
using Log = std::vector<std::string>;

// Writes each hook as "name.hook" into a log shared with the system, so that one list shows the
// order across all objects. The log is held by reference and must outlive the screen.
class RecordingScreen : public Screen {
 public:
  RecordingScreen(ScreenSystem* system, std::string name, Log& log)
      : Screen(system), name_(std::move(name)), log_(log) {}

  void on_activated() override { note("activated"); }
  void on_deactivated() override { note("deactivated"); }
  void on_change_requested() override { note("change_requested"); }
  void on_become_top() override {
    note("become_top");
    // Runs after the note, so whatever the callback queues is logged behind "become_top" and, on a
    // push, ahead of "activated".
    if (on_top) on_top();
  }
  void on_lose_top() override { note("lose_top"); }
  void on_change_pending() override { note("change_pending"); }
  void update() override {
    note("update");
    if (on_update) on_update();
  }

  const std::string& name() const { return name_; }
  std::function<void()> on_update;
  std::function<void()> on_top;

 private:
  void note(const char* what) { log_.push_back(name_ + "." + what); }
  std::string name_;
  Log& log_;
};

// The cast is unchecked: each screen given to a RecordingSystem must be a RecordingScreen. Null is
// a normal input, since the top entry is null once its screen has been destroyed.
std::string name_of(Screen* screen) {
  return screen == nullptr ? "null" : static_cast<RecordingScreen*>(screen)->name();
}

class RecordingSystem : public ScreenSystem {
 public:
  explicit RecordingSystem(Log& log) : log_(log) {}
  void on_push_requested(Screen* s) override {
    log_.push_back("sys.push_requested(" + name_of(s) + ")");
  }
  void on_push_modal_requested(Screen* s) override {
    log_.push_back("sys.push_modal_requested(" + name_of(s) + ")");
  }
  void on_pop_requested() override { log_.push_back("sys.pop_requested"); }
  void on_pushed(Screen* s) override { log_.push_back("sys.pushed(" + name_of(s) + ")"); }
  void on_pushed_modal(Screen* s) override {
    log_.push_back("sys.pushed_modal(" + name_of(s) + ")");
  }
  // The hook gets no screen, so it asks for the top: the entry being popped is still on the stack
  // at this point.
  void on_popping() override { log_.push_back("sys.popping(" + name_of(top_screen()) + ")"); }
  void on_calculate() override { log_.push_back("sys.calculate"); }

 private:
  Log& log_;
};

// The member order matters. The screens are built from the system and the log, and are destroyed
// before them, in reverse order; a dying screen may still queue a pop, which writes to the log.
struct Stack {
  Log log;
  RecordingSystem system{log};
  std::unique_ptr<RecordingScreen> M = make("M"), A = make("A"), B = make("B"), C = make("C");

  std::unique_ptr<RecordingScreen> make(const char* name) {
    return std::make_unique<RecordingScreen>(&system, name, log);
  }
  // Pushes the screens and runs a step; the log starts afresh.
  void setup(std::initializer_list<RecordingScreen*> screens) {
    // The pushes are queued together and run in one step, so the last screen listed ends up on top
    // and active.
    for (RecordingScreen* s : screens) system.push_screen(s);
    system.calculate();
    log.clear();
  }
};

struct Case {
  const char* name;
  std::function<void(Stack&)> script;
  Log expected;
  // Runs after the log has been compared, for state the hooks don't show; null when the log says
  // enough.
  std::function<void(Stack&)> check;
};

const Case kCases[] = {
    {"two pushes in one step over M",
     [](Stack& s) {
       s.setup({s.M.get()});
       s.system.push_screen(s.A.get());
       s.system.push_screen(s.B.get());
       // The marker separates what queueing logs at once from what the step logs later.
       s.log.push_back("--");
       // Requests run in the order they were queued. A comes up completely and is taken down again
       // for B before "sys.calculate", so B alone is updated. M was told of a change twice because
       // it stayed on top while both pushes were queued.
       s.system.calculate();
     },
     {"sys.push_requested(A)", "M.change_requested", "M.change_pending", "sys.push_requested(B)",
      "M.change_requested", "M.change_pending", "--", "M.deactivated", "M.lose_top",
      "sys.pushed(A)", "A.become_top", "A.activated", "A.deactivated", "A.lose_top",
      "sys.pushed(B)", "B.become_top", "B.activated", "sys.calculate", "B.update"},
     [](Stack& s) {
       EXPECT_EQ(s.system.top_screen(), s.B.get());
       EXPECT_TRUE(s.system.contains(s.M.get()) && s.system.contains(s.A.get()));
       EXPECT_FALSE(s.M->is_active() || s.A->is_active());
       EXPECT_TRUE(s.system.requests_empty());
       EXPECT_FALSE(s.system.requests_pending());
     }},
    {"modal push keeps the screen below updating, bottom first",
     [](Stack& s) {
       s.setup({s.A.get()});
       // Under a modal push A loses the top but gets no "deactivated", which is why it goes on
       // being updated ahead of B.
       s.system.push_modal_screen(s.B.get());
       s.log.push_back("--");
       s.system.calculate();
       s.log.push_back("--");
       s.system.calculate();
     },
     {"sys.push_modal_requested(B)", "A.change_requested", "A.change_pending", "--", "A.lose_top",
      "sys.pushed_modal(B)", "B.become_top", "B.activated", "sys.calculate", "A.update", "B.update",
      "--", "sys.calculate", "A.update", "B.update"},
     [](Stack& s) {
       EXPECT_TRUE(s.B->is_modal());
       EXPECT_FALSE(s.A->is_modal());
     }},
    {"a modal top hears of pending changes but not of requested ones",
     [](Stack& s) {
       s.system.push_modal_screen(s.A.get());
       // A has to be on the stack before the pop is queued, since the notices go to the current
       // top. The pop itself is never run here.
       s.system.calculate();
       s.log.clear();
       s.system.pop_screen();
     },
     {"sys.pop_requested", "A.change_pending"},
     nullptr},
    {"a request queued by an update waits for the next step",
     [](Stack& s) {
       s.setup({s.A.get()});
       s.A->on_update = [&s] {
         s.A->on_update = nullptr;
         s.system.push_screen(s.B.get());
       };
       s.system.calculate();
       // The step had already passed its requests when A's update queued the push, so A is still
       // the top and B waits.
       EXPECT_TRUE(s.system.requests_pending());
       EXPECT_FALSE(s.system.requests_empty());
       EXPECT_EQ(s.system.top_screen(), s.A.get());
       s.log.push_back("--");
       s.system.calculate();
     },
     {"sys.calculate", "A.update", "sys.push_requested(B)", "A.change_requested",
      "A.change_pending", "--", "A.deactivated", "A.lose_top", "sys.pushed(B)", "B.become_top",
      "B.activated", "sys.calculate", "B.update"},
     [](Stack& s) { EXPECT_FALSE(s.system.requests_pending()); }},
    {"requests queued by hooks run in the same step",
     [](Stack& s) {
       // Unlike a push from an update, this one is queued while requests are being run, so B
       // replaces A within the same step and A never gets an update. A still receives its
       // "activated" first, because the hook fires in the middle of its push.
       s.A->on_top = [&s] { s.system.push_screen(s.B.get()); };
       s.system.push_screen(s.A.get());
       s.system.calculate();
     },
     {"sys.push_requested(A)", "sys.pushed(A)", "A.become_top", "sys.push_requested(B)",
      "A.change_requested", "A.change_pending", "A.activated", "A.deactivated", "A.lose_top",
      "sys.pushed(B)", "B.become_top", "B.activated", "sys.calculate", "B.update"},
     nullptr},
    {"pushing a stacked screen moves it to the top without a second entry",
     [](Stack& s) {
       s.setup({s.A.get(), s.B.get(), s.C.get()});
       // The order A, B, C becomes B, C, A. The pop then uncovers C, and A is gone from the stack,
       // which a leftover lower entry would contradict.
       s.system.push_screen(s.A.get());
       s.system.calculate();
       s.log.push_back("--");
       s.system.pop_screen();
       s.system.calculate();
     },
     {"sys.push_requested(A)",
      "C.change_requested",
      "C.change_pending",
      "C.deactivated",
      "C.lose_top",
      "sys.pushed(A)",
      "A.become_top",
      "A.activated",
      "sys.calculate",
      "A.update",
      "--",
      "sys.pop_requested",
      "A.change_requested",
      "A.change_pending",
      "A.deactivated",
      "A.lose_top",
      "sys.popping(A)",
      "C.become_top",
      "C.activated",
      "sys.calculate",
      "C.update"},
     [](Stack& s) { EXPECT_FALSE(s.system.contains(s.A.get())); }},
    {"destroying the active top while a pop is queued queues no second pop",
     [](Stack& s) {
       s.setup({s.A.get(), s.B.get()});
       s.system.pop_screen();
       // B's entry stays behind as null and the pop already queued removes it. A second pop would
       // take A as well and leave the stack empty.
       s.B.reset();
       s.log.push_back("--");
       s.system.calculate();
     },
     {"sys.pop_requested", "B.change_requested", "B.change_pending", "--", "sys.popping(null)",
      "A.become_top", "A.activated", "sys.calculate", "A.update"},
     [](Stack& s) {
       EXPECT_EQ(s.system.top_screen(), s.A.get());
       EXPECT_TRUE(s.system.requests_empty());
     }},
    {"destroying the active top queues a pop through the system only",
     [](Stack& s) {
       s.setup({s.A.get(), s.B.get()});
       // By the time the base destructor runs, the RecordingScreen part is gone, so none of B's
       // hooks can be logged; the system is still whole and logs the pop request.
       s.B.reset();
       // Until the pop runs, the entry remains as null: there is no top screen, yet the stack is
       // not empty.
       EXPECT_EQ(s.system.top_screen(), nullptr);
       EXPECT_FALSE(s.system.is_empty());
       s.log.push_back("--");
       s.system.calculate();
     },
     {"sys.pop_requested", "--", "sys.popping(null)", "A.become_top", "A.activated",
      "sys.calculate", "A.update"},
     nullptr},
    {"a pop takes a null entry below the top along",
     [](Stack& s) {
       s.setup({s.A.get(), s.B.get(), s.C.get()});
       s.B.reset();  // not the top: no pop of its own
       // One request gives two "sys.popping" entries, C and then the null left by B, so that A
       // rather than a dead entry becomes the top.
       s.system.pop_screen();
       s.system.calculate();
     },
     {"sys.pop_requested", "C.change_requested", "C.change_pending", "C.deactivated", "C.lose_top",
      "sys.popping(C)", "sys.popping(null)", "A.become_top", "A.activated", "sys.calculate",
      "A.update"},
     [](Stack& s) { EXPECT_EQ(s.system.top_screen(), s.A.get()); }},
    {"popping the last screen empties the stack; popping again does nothing",
     [](Stack& s) {
       s.setup({s.A.get()});
       s.system.pop_screen();
       // A is still on top while both pops are queued, so it is told twice. The first empties the
       // stack and the second finds nothing, hence a single "sys.popping(A)".
       s.system.pop_screen();
       s.system.calculate();
     },
     {"sys.pop_requested", "A.change_requested", "A.change_pending", "sys.pop_requested",
      "A.change_requested", "A.change_pending", "A.deactivated", "A.lose_top", "sys.popping(A)",
      "sys.calculate"},
     [](Stack& s) { EXPECT_TRUE(s.system.is_empty()); }},
    {"a screen once pushed modally stays modal",
     [](Stack& s) {
       s.system.push_modal_screen(s.A.get());
       s.system.calculate();
       s.system.pop_screen();
       s.system.calculate();
       s.log.clear();
       // An ordinary push does not reset the modal mark from the first one, and neither did the
       // pop in between.
       s.system.push_screen(s.A.get());
       s.system.calculate();
     },
     {"sys.push_requested(A)", "sys.pushed(A)", "A.become_top", "A.activated", "sys.calculate",
      "A.update"},
     [](Stack& s) { EXPECT_TRUE(s.A->is_modal()); }},
    {"a destroyed screen's queued push is dropped",
     [](Stack& s) {
       s.setup({s.M.get()});
       s.system.push_screen(s.A.get());
       // M has already heard of the change and gets no word that it was dropped; it simply stays
       // active and is updated.
       s.A.reset();
       s.log.push_back("--");
       s.system.calculate();
     },
     {"sys.push_requested(A)", "M.change_requested", "M.change_pending", "--", "sys.calculate",
      "M.update"},
     [](Stack& s) {
       EXPECT_EQ(s.system.top_screen(), s.M.get());
       EXPECT_TRUE(s.M->is_active());
     }},
    {"a screen destroyed by a hook before its push executes is skipped",
     [](Stack& s) {
       // B dies during the step, while its own push is still waiting behind M's. M is therefore
       // not deactivated for a screen that no longer exists.
       s.M->on_top = [&s] { s.B.reset(); };
       s.system.push_screen(s.M.get());
       s.system.push_screen(s.B.get());
       s.log.clear();
       s.system.calculate();
     },
     {"sys.pushed(M)", "M.become_top", "M.activated", "sys.calculate", "M.update"},
     [](Stack& s) { EXPECT_EQ(s.system.top_screen(), s.M.get()); }},
};

// GoogleTest finds this by its name and parameter types and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ScreenStackTest : public testing::TestWithParam<Case> {};

TEST_P(ScreenStackTest, HookOrder) {
  const Case& c = GetParam();
  // A fresh stack for each case keeps hooks and log entries from leaking into the next one; the
  // callbacks capture it by reference.
  Stack s;
  c.script(s);
  EXPECT_EQ(s.log, c.expected);
  if (c.check) c.check(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenStackTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, and names must be unique, so two cases may not differ in
                             // punctuation alone. The cast is needed because std::isalnum is
                             // undefined for negative values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(ScreenStack, HooksThatKeepQueueingStopAfterBoundedPasses) {
  Log log;
  RecordingSystem system(log);
  RecordingScreen a(&system, "A", log);
  int pushes = 0;
  // Each time A becomes top it queues itself again, so without a limit calculate() would never
  // return.
  a.on_top = [&] {
    ++pushes;
    system.push_screen(&a);
  };
  system.push_screen(&a);
  system.calculate();
  // The first push comes from the test and each pass adds one more; the one queued in the last
  // allowed pass is left for the next step.
  EXPECT_EQ(pushes, ScreenSystem::max_request_passes);
  EXPECT_TRUE(system.requests_pending());
  EXPECT_FALSE(system.requests_empty());
  // With the hook gone, the leftover push runs without queueing another, and the queue drains.
  a.on_top = nullptr;
  system.calculate();
  EXPECT_TRUE(system.requests_empty());
  EXPECT_EQ(system.top_screen(), &a);
}

TEST(ScreenStack, ScreensOutliveTheirSystemDetached) {
  Log log;
  // The system and A are held by pointers so that the test can destroy the system first; B, a
  // local, also outlives it.
  auto system = std::make_unique<RecordingSystem>(log);
  auto a = std::make_unique<RecordingScreen>(system.get(), "A", log);
  RecordingScreen b(system.get(), "B", log);
  system->push_screen(a.get());
  system->push_screen(&b);
  system->calculate();
  system.reset();
  EXPECT_EQ(a->system(), nullptr);
  EXPECT_FALSE(a->is_top());
  a.reset();  // must not reach the dead system
}

TEST(ScreenStack, PushesOfForeignOrNullScreensAreNotQueued) {
  Log log;
  RecordingSystem system(log), other(log);
  RecordingScreen foreign(&other, "F", log);
  system.push_screen(&foreign);
  // Neither push is even announced: the log shared by both systems stays empty.
  system.push_modal_screen(nullptr);
  EXPECT_TRUE(system.requests_empty());
  EXPECT_TRUE(log.empty());
}

TEST(ScreenStack, SetActiveNotifiesOnlyOnChange) {
  Log log;
  RecordingSystem system(log);
  RecordingScreen a(&system, "A", log);
  // A starts inactive, so the first two calls change nothing, nor does the repeated
  // set_active(true): five calls leave two entries. No push is needed for the hooks to fire.
  a.set_active(false);
  a.deactivate();
  a.set_active(true);
  a.set_active(true);
  a.deactivate();
  EXPECT_EQ(log, (Log{"A.activated", "A.deactivated"}));
}

}  // namespace
