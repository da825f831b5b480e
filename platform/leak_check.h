#pragma once
// The leak checker of the address sanitizer, told to look away from
// allocations that are lost on purpose or by a library. gcc and clang
// announce the sanitizer differently; in a build without it both calls do
// nothing.
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_LEAK_CHECK 1
#endif
#endif

#if defined(PLATFORM_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::leak_check {

// What is allocated between pause() and resume() on this thread is never
// reported as lost.
inline void pause() {
#if defined(PLATFORM_LEAK_CHECK)
  __lsan_disable();
#endif
}

inline void resume() {
#if defined(PLATFORM_LEAK_CHECK)
  __lsan_enable();
#endif
}

}  // namespace platform::leak_check
