#pragma once
// The framework's random generator: the Mersenne Twister MT19937.
#include <cstdint>
#include <functional>
#include <utility>

namespace Kovra {

class MersenneTwister {
 public:
  static constexpr int kStateSize = 624;
  static constexpr uint32_t kDefaultSeed = 4357;

  explicit MersenneTwister(uint32_t seed = kDefaultSeed) { Seed(seed); }

  // The published initialisation, except that 0 stands for 4357.
  void Seed(uint32_t seed);
  // The next 32-bit number of the published generator.
  uint32_t Next();

  bool operator==(const MersenneTwister& other) const = default;

 private:
  uint32_t state_[kStateSize];
  int index_;
};

// The process-wide generator, seeded with 4357 before first use; SeedRandom
// reseeds it.
MersenneTwister& GlobalMersenneTwister();

// The generator behind every use of the C library's rand() in the game: one
// shared Mersenne Twister, separate from the global one, giving 0..32767 per
// draw. The application seeds it from its random seed, so a played-back demo
// repeats every draw. Safe to use from several threads.
inline constexpr int kSharedRandMax = 32767;
void SeedSharedRand(uint32_t seed);
int SharedRand();

// Test hook: until restored, every SharedRand() returns the low 15 bits of
// what the source gives and the shared generator is left as it is, so the
// game's draws can be chosen. An empty source restores the generator.
using SharedRandSource = std::function<int()>;
void SetSharedRandSource(SharedRandSource source);
void RestoreSharedRandSource();

// Replaces the source for its lifetime.
class ScopedSharedRandSource {
 public:
  explicit ScopedSharedRandSource(SharedRandSource source) {
    SetSharedRandSource(std::move(source));
  }
  ~ScopedSharedRandSource() { RestoreSharedRandSource(); }
  ScopedSharedRandSource(const ScopedSharedRandSource&) = delete;
  ScopedSharedRandSource& operator=(const ScopedSharedRandSource&) = delete;
};

}  // namespace Kovra
