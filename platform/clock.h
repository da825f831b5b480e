#pragma once
// The monotonic clock of the platform layer. Everything that reads time
// (tick counts, the high-resolution counter, the cycle counter) reads it
// here, so that tests can replace the source and step time by hand.
#include <atomic>
#include <cstdint>

namespace platform::clock {

// A time source: nanoseconds on a monotonic scale.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t now_ns() = 0;
  // Lets ms milliseconds of this source's time pass. The base blocks the
  // thread for real time; a manual clock moves itself forward instead.
  virtual void wait_ms(uint32_t ms);
};

// A source that moves only when told to; tests install it with set_source.
// Installed, it is the whole process's clock: the cursor and loading
// threads read it while a test moves it.
class ManualClock : public Source {
 public:
  explicit ManualClock(uint64_t start_ns = 0) : now_(start_ns) {}
  uint64_t now_ns() override { return now_.load(); }
  void set_ns(uint64_t ns) { now_.store(ns); }
  void advance_ns(uint64_t ns) { now_.fetch_add(ns); }
  void advance_ms(uint64_t ms) { now_.fetch_add(ms * 1000000ull); }
  void wait_ms(uint32_t ms) override { advance_ms(ms); }

 private:
  std::atomic<uint64_t> now_;
};

// Replaces the time source for the whole process; nullptr restores the
// real monotonic clock. The caller keeps the source alive while installed.
void set_source(Source* source);
bool is_replaced();

uint64_t now_ns();

// Milliseconds since an arbitrary start, wrapping as a 32-bit tick count.
uint32_t tick_ms();
uint64_t tick_ms64();

// The high-resolution counter and its frequency (counts per second).
uint64_t perf_counter();
uint64_t perf_frequency();

// The processor's cycle counter (time-stamp counter on x86). While a
// replacement source is installed it reads that source in nanoseconds, so
// code that calibrates cycles against the counter stays deterministic.
uint64_t cycle_counter();
bool has_cycle_counter();

// Blocks the calling thread (real time, whatever the source).
void sleep_ms(uint32_t ms);

// Lets ms milliseconds pass on the installed source (its wait_ms): real
// sleep on the real clock, an instant step under a ManualClock. Code that
// paces itself against tick_ms sleeps through this, so tests never wait.
void wait_ms(uint32_t ms);

}  // namespace platform::clock
