/*
 * Answers time reads and waits through one process-wide source pointer. While a source is
 * installed, its nanoseconds feed the tick, performance and cycle counters alike; otherwise
 * CLOCK_MONOTONIC does, except that cycle_counter reads the time-stamp counter on x86-64. wait_ms
 * follows the same pointer, while sleep_ms goes straight to the system.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace platform::clock {
namespace {

std::atomic<Source*> g_source{nullptr};

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

// The release store pairs with the acquire loads, so a thread that sees the pointer also sees what
// was written to the source before.
void set_source(Source* source) { g_source.store(source, std::memory_order_release); }

bool is_replaced() { return g_source.load(std::memory_order_acquire) != nullptr; }

uint64_t now_ns() {
  Source* source = g_source.load(std::memory_order_acquire);
  return source ? source->now_ns() : monotonic_ns();
}

uint64_t tick_ms64() { return now_ns() / 1000000ull; }

// Truncation is the wrap: 32-bit tick counts roll over every 49.7 days.
uint32_t tick_ms() { return static_cast<uint32_t>(tick_ms64()); }

uint64_t perf_counter() { return now_ns(); }

uint64_t perf_frequency() { return 1000000000ull; }

uint64_t cycle_counter() {
  if (Source* source = g_source.load(std::memory_order_acquire)) return source->now_ns();
#if defined(__x86_64__)
  return __rdtsc();
#else
  return monotonic_ns();
#endif
}

bool has_cycle_counter() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

// An interrupted nanosleep writes the rest into left, so a signal does not shorten the sleep.
void sleep_ms(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void Source::wait_ms(uint32_t ms) { sleep_ms(ms); }

void wait_ms(uint32_t ms) {
  if (Source* source = g_source.load(std::memory_order_acquire)) {
    source->wait_ms(ms);
  } else {
    sleep_ms(ms);
  }
}

}  // namespace platform::clock
