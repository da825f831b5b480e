#pragma once
// What the two music back-ends share inside the sound folder: their warning
// channel, the conversion of volumes to the library's integer arguments, and
// the one process-wide library instance each keeps by reference count.
#include <mutex>

#include "halvo/Log.h"

namespace Kovra::music_support {

inline halvo::LogChannel& MusicWarnings() {
  static halvo::LogChannel channel("kovra.music", halvo::log_kind::warning, 0);
  return channel;
}

// Truncated toward zero and kept in a range the library's integer arguments
// hold (a NaN or a negative volume is silence).
inline int Truncate(double value) {
  if (!(value > 0.0)) return 0;
  if (value > 1e6) return 1000000;
  return static_cast<int>(value);
}

// One instance of T per process: made by the first Acquire, deleted by the
// Release that brings the count back to 0. A Release without an instance
// does nothing, so the count never goes below 0.
template <class T>
class SharedInstance {
 public:
  static T* Acquire() {
    std::lock_guard<std::mutex> hold(lock_);
    ++references_;
    if (instance_ == nullptr) instance_ = new T();
    return instance_;
  }
  static void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    if (instance_ == nullptr) return;
    if (--references_ <= 0) {
      references_ = 0;
      delete instance_;
      instance_ = nullptr;
    }
  }

 private:
  static inline std::mutex lock_;
  static inline int references_ = 0;
  static inline T* instance_ = nullptr;
};

}  // namespace Kovra::music_support
