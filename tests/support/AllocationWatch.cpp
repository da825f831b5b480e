#include "support/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define HALVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HALVO_THREAD_SANITIZER 1
#endif
#endif

#ifdef HALVO_THREAD_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

std::atomic<int> watchers{0};
std::atomic<std::size_t> largest{0};

void note(std::size_t size) {
  if (watchers.load(std::memory_order_relaxed) > 0) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
}

}  // namespace

#ifdef HALVO_THREAD_SANITIZER

// The thread sanitizer's runtime defines the global operator new and delete
// itself, so a second definition does not link: its allocator tells each
// allocation to a hook instead. The hook sees malloc's allocations as well
// as operator new's, so the watch is, if anything, stricter here.
namespace {

void on_allocation(const volatile void*, std::size_t size) { note(size); }
void on_release(const volatile void*) {}

const bool hooked = __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release) != 0;

}  // namespace

#else

namespace {

// Kept out of line so the compiler does not pair the malloc inside with the
// free in operator delete and warn about a mismatch.
[[gnu::noinline]] void* allocate(std::size_t size) {
  note(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// The no-throw forms too, so that memory they hand out is freed by the
// matching delete above (the sanitizer reports a mismatch otherwise).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

#endif

namespace test_support {

AllocationWatch::AllocationWatch() {
#ifdef HALVO_THREAD_SANITIZER
  // Without the hook every watch would read 0 and pass whatever was sized.
  if (!hooked) std::abort();
#endif
  largest = 0;
  ++watchers;
}

AllocationWatch::~AllocationWatch() { --watchers; }

std::size_t AllocationWatch::peak() const { return largest.load(); }

void AllocationWatch::restart() { largest = 0; }

}  // namespace test_support
