#pragma once
// What the game's renderables share when they place and step what they draw.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace halvo::orlen_vale {

// Every pool step is one emitter step of 0.01 s.
inline constexpr float one_step_per_pool_step = 0.0f;

// Positions and offsets come from layout files: a sum beyond the int range
// stays at its end.
inline int saturated_sum(int a, int b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int>(
      std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace halvo::orlen_vale
