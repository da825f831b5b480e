#pragma once
// The framework's random generator: the Mersenne Twister MT19937.
#include <cstdint>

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

}  // namespace Kovra
