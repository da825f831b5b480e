#include "halvo/mobrin_game/utils/TimeParts.h"

#include <cmath>

namespace halvo::mobrin_game {

TimeParts::TimeParts(float seconds) {
  if (std::isnan(seconds)) return;
  // Splitting before rounding gives "5 s 1000 ms" for 5.9996 s: the whole
  // milliseconds come first, in 64 bits, and every part from them.
  constexpr int64_t ms_per_hour = int64_t{3600} * 1000;
  constexpr double limit = static_cast<double>(INT32_MAX) * static_cast<double>(ms_per_hour);
  const double ms = std::fmax(-limit, std::fmin(limit, static_cast<double>(seconds) * 1000.0));
  const int64_t total = std::llround(ms);
  hours_ = static_cast<int32_t>(total / ms_per_hour);
  minutes_ = static_cast<int32_t>(total % ms_per_hour / 60000);
  seconds_ = static_cast<int32_t>(total % 60000 / 1000);
  milliseconds_ = static_cast<int32_t>(total % 1000);
}

}  // namespace halvo::mobrin_game
