#include "framework/base/HighResTimer.h"

#include <limits>

#include "framework/base/Utils.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace Kovra {

namespace {

// The profiling run; used by the main thread only.
bool g_perf_running = false;
uint64_t g_perf_start = 0;
double g_perf_total_ms = 0.0;
int64_t g_cycles_per_second = 0;

// A replaced clock moves only when a test moves it: the calibration waits
// for at most this many counter reads there instead of spinning for ever.
constexpr int kMaxSpinReadsOnReplacedClock = 1000000;
// While a replaced clock is installed the cycle counter counts its
// nanoseconds.
constexpr int64_t kReplacedClockCyclesPerSecond = 1000000000;

}  // namespace

void HighResTimer::Start() {
  running_ = true;
  start_ = platform::clock::perf_counter();
}

void HighResTimer::Stop() {
  if (!running_) return;
  Measure();
  running_ = false;
}

double HighResTimer::GetDuration() {
  if (running_) Measure();
  return duration_;
}

void HighResTimer::Measure() {
  const uint64_t counter = platform::clock::perf_counter();
  const uint64_t frequency = platform::clock::perf_frequency();
  if (frequency == 0) {
    duration_ = 0.0;
    return;
  }
  const int64_t elapsed = static_cast<int64_t>(counter - start_);
  // Counts x 1000 in integers while that cannot overflow, in doubles after.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
  if (elapsed <= kLimit && elapsed >= -kLimit)
    duration_ = static_cast<double>(elapsed * 1000) / static_cast<double>(frequency);
  else
    duration_ = static_cast<double>(elapsed) * 1000.0 / static_cast<double>(frequency);
}

HighResTimer& FrameRateTimer() {
  static HighResTimer timer;
  return timer;
}

void PerfStart(bool keep_running_flag) {
  if (!keep_running_flag) g_perf_running = true;
  g_perf_start = platform::clock::cycle_counter();
}

void PerfStop() {
  const uint64_t counter = platform::clock::cycle_counter();
  g_perf_running = false;
  const int64_t cycles_per_second = CyclesPerSecond();
  g_perf_total_ms = static_cast<double>(static_cast<int64_t>(counter - g_perf_start)) * 1000.0 /
                    static_cast<double>(cycles_per_second);
}

bool PerfIsRunning() { return g_perf_running; }

std::string PerfResults() { return FormatString("Total Time: %.2f\n", g_perf_total_ms); }

int64_t CyclesPerSecond() {
  if (g_cycles_per_second <= 0) {
    g_cycles_per_second = MeasureCyclesPerSecond();
    if (g_cycles_per_second <= 0) g_cycles_per_second = 1;
  }
  return g_cycles_per_second;
}

int64_t MeasureCyclesPerSecond() {
  platform::raise_thread_priority();
  const uint64_t frequency = platform::clock::perf_frequency();
  if (frequency == 0) {
    // Leave the thread as it was found, also on this path.
    platform::restore_thread_priority();
    return 0;
  }
  const uint64_t end_mark = platform::clock::perf_counter() + frequency / 100;
  const uint64_t cycles_before = platform::clock::cycle_counter();
  bool reached = true;
  if (platform::clock::is_replaced()) {
    reached = false;
    for (int i = 0; i < kMaxSpinReadsOnReplacedClock && !reached; ++i)
      reached = platform::clock::perf_counter() >= end_mark;
  } else {
    while (platform::clock::perf_counter() < end_mark) {
    }
  }
  const uint64_t cycles_after = platform::clock::cycle_counter();
  platform::restore_thread_priority();
  if (!reached) return kReplacedClockCyclesPerSecond;
  return static_cast<int64_t>(cycles_after - cycles_before) * 100;
}

void ResetPerfStateForTests() {
  g_perf_running = false;
  g_perf_start = 0;
  g_perf_total_ms = 0.0;
  g_cycles_per_second = 0;
}

}  // namespace Kovra
