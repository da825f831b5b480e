#pragma once
// Clocks, timers, the frame-rate meter and profiling scopes.
//
// Two clocks: the tick clock (the high-resolution counter) serves timers and
// frame statistics; the profiling clock reads the processor's cycle counter
// when the processor information allows it, else the tick clock. Both read
// the platform clock, so tests can replace and step time.
#include <cstdint>
#include <map>
#include <memory>

namespace halvo {

class ProcessorInfo;

// The tick clock.
uint64_t timer_now();
uint64_t timer_frequency();            // counts per second
uint64_t ticks_to_ms(uint64_t count);  // count x 1000 / frequency
// count x 1000 / frequency for any clock (0 for a frequency of 0).
uint64_t counts_to_ms(uint64_t count, uint64_t frequency);

// The profiling clock.
struct ProfileClockSettings {
  bool cycle_counter = false;  // reads the cycle counter, else the tick clock
  uint64_t frequency = 0;      // counts per second
};
// The choice the given processor information leads to.
ProfileClockSettings profile_clock_settings(const ProcessorInfo& info);
uint64_t profile_timer_now();
uint64_t profile_timer_frequency();

struct TickClock {
  static uint64_t now() { return timer_now(); }
  static uint64_t frequency() { return timer_frequency(); }
};
struct ProfileClock {
  static uint64_t now() { return profile_timer_now(); }
  static uint64_t frequency() { return profile_timer_frequency(); }
};

// A timer on one of the clocks. Not started by construction. While stopped
// is set, its duration is the saved value instead of the elapsed time.
template <class Clock>
class BasicTimer {
 public:
  void start(uint64_t offset = 0) {
    stopped_ = false;
    base_ = Clock::now() + offset;
  }
  void restart(uint64_t offset = 0) {
    const uint64_t now = Clock::now();
    base_ = now > offset ? now - offset : 0;
    saved_ = offset;
  }
  // Counts since the base; 0 while the base lies ahead.
  uint64_t elapsed() const {
    const uint64_t now = Clock::now();
    return now > base_ ? now - base_ : 0;
  }
  uint64_t elapsed_ms() const { return counts_to_ms(elapsed(), Clock::frequency()); }
  // The saved value when stopped, else the elapsed time.
  uint64_t duration() const { return stopped_ ? saved_ : elapsed(); }

  bool stopped() const { return stopped_; }
  uint64_t saved() const { return saved_; }
  uint64_t base() const { return base_; }

 private:
  uint64_t base_ = 0;
  uint64_t saved_ = 0;
  bool stopped_ = false;
};

using Timer = BasicTimer<TickClock>;
using ProfileTimer = BasicTimer<ProfileClock>;

class ProfileScope;

// One per label and parent. Children are keyed by the label's address, so
// two strings with the same text make two nodes.
struct ProfileNode {
  using ChildMap = std::map<const char*, std::unique_ptr<ProfileNode>>;

  ChildMap children;
  uint64_t inclusive_time = 0;  // profiling clock counts
  uint64_t cost = 0;            // the profiler's own cost, same unit
  int call_count = 0;
  ProfileScope* open_scope = nullptr;
};

struct ProfileThreadTree;

// Marks a region of code by a static label for the calling thread's tree.
class ProfileScope {
 public:
  // `label` must outlive the process's trees (a string literal).
  explicit ProfileScope(const char* label, bool global = false);
  ~ProfileScope();
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

  // Opens the scope; a global scope lands at the thread's root whatever
  // encloses it. Does nothing while already started.
  void begin(bool global = false);
  // Closes the scope, adding its duration to its node.
  void end();

  const char* label() const { return label_; }
  ProfileNode* node() const { return node_; }
  bool started() const { return started_; }

 private:
  ProfileNode* node_ = nullptr;
  ProfileScope* enclosing_ = nullptr;
  ProfileTimer timer_;
  const char* label_;
  bool started_ = false;
  ProfileThreadTree* tree_ = nullptr;
};

// The root's children of the calling thread's tree (empty before the
// thread's first scope). For diagnostics and tests; read it on the owning
// thread only.
const ProfileNode::ChildMap& profile_root_of_current_thread();
// The innermost open scope of the calling thread, or null.
const ProfileScope* profile_innermost_scope();
// The per-scope cost estimate found by the calibration (0 before it).
uint64_t profile_cost_estimate();

// The label of the calibration passes.
extern const char* const profile_calibration_label;  // "one_profile_time_measure"

// Frames per second and the shortest and longest frame (tick clock counts).
class FrameRateMeter {
 public:
  FrameRateMeter();

  void frame_start();
  void frame_end();

  float fps() const { return fps_; }
  float longest_frame_seconds() const;
  uint64_t shortest_frame() const { return shortest_; }
  uint64_t longest_frame() const { return longest_; }

 private:
  Timer frame_timer_;
  float fps_ = 0.0f;
  uint64_t count_ = 0;
  uint64_t shortest_ = 10000000000000ull;
  uint64_t longest_ = 0;
  uint64_t half_second_;
  uint64_t two_seconds_;
  Timer rate_timer_;
  Timer window_timer_;
};

}  // namespace halvo
