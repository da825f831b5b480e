#pragma once
// Interval timing in milliseconds on the high-resolution counter, and the
// profiling run that measures in processor cycles.
#include <cstdint>
#include <string>

namespace Kovra {

class HighResTimer {
 public:
  void Start();
  // Measures once; a second Stop keeps the first measurement.
  void Stop();
  // Milliseconds: since Start while running, else the last measured length.
  double GetDuration();

  bool IsRunning() const { return running_; }

 private:
  void Measure();

  uint64_t start_ = 0;
  double duration_ = 0.0;
  bool running_ = false;
};

// The timer of the frame-rate overlay.
HighResTimer& FrameRateTimer();

// The profiling run. PerfStart(true) takes the start mark without setting
// the running flag.
void PerfStart(bool keep_running_flag = false);
void PerfStop();
bool PerfIsRunning();
// "Total Time: %.2f\n" with the length of the last finished run in ms.
std::string PerfResults();

// The processor speed, measured once and kept; 1 when it cannot be measured.
int64_t CyclesPerSecond();
// Counts cycles over 10 ms of the high-resolution counter; 0 when there is
// no such counter.
int64_t MeasureCyclesPerSecond();

// Clears the profiling run and the cached processor speed.
void ResetPerfStateForTests();

}  // namespace Kovra
