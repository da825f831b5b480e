/*
 * Produces 32-bit pseudo-random numbers from a 624-word state that is renewed a whole block at a
 * time, and keeps two separate process-wide generators. One is handed out by reference, with no
 * lock around its use. The other sits behind a mutex together with an optional replacement source,
 * and SharedRand picks between the two on each draw.
 */
#include "framework/base/MersenneTwister.h"

#include <mutex>

namespace Kovra {

namespace {
constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
}  // namespace

void MersenneTwister::Seed(uint32_t seed) {
  state_[0] = seed == 0 ? kDefaultSeed : seed;
  for (int i = 1; i < kStateSize; ++i) {
    const uint32_t previous = state_[i - 1];
    state_[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
  }
  // Marks the block as used up, so the first Next() after seeding twists the state before it gives
  // a number.
  index_ = kStateSize;
}

uint32_t MersenneTwister::Next() {
  if (index_ >= kStateSize) {
    auto twist = [](uint32_t upper, uint32_t lower, uint32_t far) {
      const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
      return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    };
    int k = 0;
    // The twist works in place, so order matters: the first 227 words read 397 places ahead, from
    // the old block, and the rest read 227 places back, from words already renewed.
    for (; k < kStateSize - kShift; ++k)
      state_[k] = twist(state_[k], state_[k + 1], state_[k + kShift]);
    for (; k < kStateSize - 1; ++k)
      state_[k] = twist(state_[k], state_[k + 1], state_[k + (kShift - kStateSize)]);
    state_[kStateSize - 1] = twist(state_[kStateSize - 1], state_[0], state_[kShift - 1]);
    index_ = 0;
  }
  uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

MersenneTwister& GlobalMersenneTwister() {
  static MersenneTwister instance(MersenneTwister::kDefaultSeed);
  return instance;
}

namespace {
struct SharedRandState {
  std::mutex mutex;
  MersenneTwister generator{MersenneTwister::kDefaultSeed};
  SharedRandSource source;
};

SharedRandState& SharedRandInstance() {
  static SharedRandState state;
  return state;
}
}  // namespace

void SeedSharedRand(uint32_t seed) {
  SharedRandState& state = SharedRandInstance();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.generator.Seed(seed);
}

int SharedRand() {
  SharedRandState& state = SharedRandInstance();
  SharedRandSource source;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The top 15 bits: the best-mixed ones of the tempered output.
    if (!state.source) return static_cast<int>(state.generator.Next() >> 17);
    // The copy keeps the callable alive if another thread replaces the source during the call.
    source = state.source;
  }
  // Called outside the lock, so a source may itself draw.
  return source() & kSharedRandMax;
}

void SetSharedRandSource(SharedRandSource source) {
  SharedRandState& state = SharedRandInstance();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.source = std::move(source);
}

void RestoreSharedRandSource() { SetSharedRandSource({}); }

}  // namespace Kovra
