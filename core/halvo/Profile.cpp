/*
 * Gives the rest of the program a tick clock, a profiling clock, timed scopes that add up in a
 * tree for each thread, and a frame-rate meter. Each clock's source and frequency are settled
 * together on first use and then kept, so counts taken at different times stay comparable. An
 * opening scope finds its thread's tree, hangs its node under the innermost open scope and becomes
 * the innermost itself; closing adds the time and puts the enclosing scope back. Scopes of one
 * thread must therefore close in the reverse order of opening. The lock covers just the list of
 * trees, not their contents.
 */
#include "halvo/Profile.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "halvo/ProcessorInfo.h"
#include "platform/clock.h"

namespace halvo {

namespace {

struct TickClockSettings {
  bool counter;  // the high-resolution counter, else milliseconds
  uint64_t frequency;
};

const TickClockSettings& tick_clock() {
  static const TickClockSettings settings = [] {
    const uint64_t frequency = platform::clock::perf_frequency();
    return frequency != 0 ? TickClockSettings{true, frequency} : TickClockSettings{false, 1000};
  }();
  return settings;
}

// The first call may build the process-wide processor information, which measures the cycle rate
// and so takes noticeably longer than later calls.
const ProfileClockSettings& profile_clock() {
  static const ProfileClockSettings settings = profile_clock_settings(processor_info());
  return settings;
}

}  // namespace

uint64_t timer_now() {
  return tick_clock().counter ? platform::clock::perf_counter() : platform::clock::tick_ms64();
}

uint64_t timer_frequency() { return tick_clock().frequency; }

uint64_t counts_to_ms(uint64_t count, uint64_t frequency) {
  if (frequency == 0) return 0;
  // A wide product: count x 1000 must not wrap for long durations on a
  // fast clock.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(count) * 1000u / frequency);
}

uint64_t ticks_to_ms(uint64_t count) { return counts_to_ms(count, timer_frequency()); }

ProfileClockSettings profile_clock_settings(const ProcessorInfo& info) {
  // Information gathered without measuring has a rate of 0 even when the counter is readable;
  // counts could not be turned into time then, so the tick clock serves.
  if ((info.flags() & ProcessorInfo::flag_tsc) != 0 && info.cycles_per_second() != 0) {
    return {true, info.cycles_per_second()};
  }
  return {false, timer_frequency()};
}

uint64_t profile_timer_now() {
  return profile_clock().cycle_counter ? platform::clock::cycle_counter() : timer_now();
}

uint64_t profile_timer_frequency() { return profile_clock().frequency; }

// ---------------------------------------------------------------------------
// Profiling scopes

struct ProfileThreadTree {
  ProfileScope* innermost = nullptr;
  ProfileNode::ChildMap root;
};

const char* const profile_calibration_label = "one_profile_time_measure";

namespace {

std::mutex& tree_list_lock() {
  static std::mutex lock;
  return lock;
}

// Every thread's tree, kept for the life of the process: scopes on other
// threads may still point into them at exit.
std::vector<ProfileThreadTree*>& tree_list() {
  static auto* list = new std::vector<ProfileThreadTree*>;
  return *list;
}

thread_local ProfileThreadTree* t_tree = nullptr;

ProfileThreadTree* tree_of_current_thread() {
  if (t_tree == nullptr) {
    std::lock_guard<std::mutex> guard(tree_list_lock());
    auto* tree = new ProfileThreadTree;
    tree_list().push_back(tree);
    t_tree = tree;
  }
  return t_tree;
}

std::atomic<uint64_t> g_cost_estimate{0};
std::atomic<bool> g_calibrated{false};

}  // namespace

ProfileScope::ProfileScope(const char* label, bool global) : label_(label) {
  timer_.start();
  tree_ = tree_of_current_thread();
  begin(global);
}

ProfileScope::~ProfileScope() { end(); }

void ProfileScope::begin(bool global) {
  // A second begin() on the innermost scope would record it as its own enclosing scope, and end()
  // could no longer unwind the chain.
  if (started_) return;
  ProfileTimer cost_timer;
  cost_timer.start();

  enclosing_ = tree_->innermost;
  // Global scopes join the chain too, so scopes opened inside one land under its node.
  tree_->innermost = this;

  ProfileNode::ChildMap& parent =
      (enclosing_ == nullptr || global) ? tree_->root : enclosing_->node_->children;
  // The map holds pointers, so node_ stays valid while siblings are added.
  std::unique_ptr<ProfileNode>& slot = parent[label_];
  if (!slot) slot = std::make_unique<ProfileNode>();
  node_ = slot.get();
  node_->open_scope = this;

  // The first scope of the process measures what a scope costs, with
  // scopes nested in this one. Only one thread gets to do it.
  if (!g_calibrated.exchange(true)) {
    g_cost_estimate.store(0);
    ProfileTimer passes;
    passes.start();
    for (int i = 0; i < 100; ++i) {
      ProfileScope pass(profile_calibration_label);
    }
    const uint64_t total = passes.elapsed();
    // All passes share one node, whose cost is what they timed themselves. The rest is overhead
    // they could not see: a total of 5000 with 3000 recorded gives 20 per scope.
    const uint64_t recorded = node_->children[profile_calibration_label]->cost;
    // A counter read on another core may run behind; never let that turn
    // into a huge estimate.
    g_cost_estimate.store(total > recorded ? (total - recorded) / 100 : 0);
  }

  ++node_->call_count;
  started_ = true;
  node_->cost += cost_timer.elapsed() + g_cost_estimate.load(std::memory_order_relaxed);

  // The bookkeeping above is not part of the measured duration.
  timer_.restart();
}

void ProfileScope::end() {
  ProfileTimer cost_timer;
  cost_timer.start();
  // After an explicit end() the destructor comes here again; the time is not added twice.
  if (started_) {
    node_->inclusive_time += timer_.duration();
    node_->open_scope = nullptr;
    tree_->innermost = enclosing_;
    started_ = false;
  }
  if (node_ != nullptr) node_->cost += cost_timer.elapsed();
}

const ProfileNode::ChildMap& profile_root_of_current_thread() {
  static const ProfileNode::ChildMap empty;
  return t_tree != nullptr ? t_tree->root : empty;
}

const ProfileScope* profile_innermost_scope() {
  return t_tree != nullptr ? t_tree->innermost : nullptr;
}

uint64_t profile_cost_estimate() { return g_cost_estimate.load(); }

// ---------------------------------------------------------------------------
// Frame-rate meter

FrameRateMeter::FrameRateMeter()
    : half_second_(timer_frequency() / 2), two_seconds_(timer_frequency() * 2) {
  frame_timer_.start();
  rate_timer_.start();
  window_timer_.start();
}

void FrameRateMeter::frame_start() { frame_timer_.restart(); }

void FrameRateMeter::frame_end() {
  const uint64_t duration = frame_timer_.duration();
  // Once the window has run out, this frame alone starts the new extremes, so an old spike does
  // not linger.
  if (window_timer_.elapsed() > two_seconds_) {
    shortest_ = longest_ = duration;
    window_timer_.restart();
  } else {
    if (duration < shortest_) shortest_ = duration;
    if (duration > longest_) longest_ = duration;
  }
  ++count_;
  if (rate_timer_.elapsed() > half_second_) {
    // With 30 frames in 510 ms the rate is about 58.8; at 0 ms the previous rate stays.
    const uint64_t ms = rate_timer_.elapsed_ms();
    if (ms != 0)
      fps_ = static_cast<float>(static_cast<double>(count_) * 1000.0 / static_cast<double>(ms));
    count_ = 0;
    rate_timer_.restart();
  }
}

float FrameRateMeter::longest_frame_seconds() const {
  return static_cast<float>(static_cast<double>(longest_) / static_cast<double>(timer_frequency()));
}

}  // namespace halvo
