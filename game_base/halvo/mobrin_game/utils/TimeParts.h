#pragma once
// A play time split into hours, minutes, seconds and milliseconds, as the
// high-score screen prints it.
#include <cstdint>

namespace halvo::mobrin_game {

class TimeParts {
 public:
  // The time is rounded to whole milliseconds first (half away from zero),
  // then split, so 5.9996 s is 6 s 0 ms. A negative time gives parts of
  // that sign; a time that is no number gives 0, and one too long for the
  // hours is cut to the longest that fits.
  explicit TimeParts(float seconds);

  int32_t hours() const { return hours_; }
  int32_t minutes() const { return minutes_; }
  int32_t seconds() const { return seconds_; }
  int32_t milliseconds() const { return milliseconds_; }

 private:
  int32_t hours_ = 0;
  int32_t minutes_ = 0;
  int32_t seconds_ = 0;
  int32_t milliseconds_ = 0;
};

}  // namespace halvo::mobrin_game
