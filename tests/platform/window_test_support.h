#pragma once
// What the window tests compare: one (message, wparam, lparam) triple.
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/win_codes.h"

namespace window_test {

struct Triple {
  uint32_t message;
  uint64_t wparam;
  uint64_t lparam;
  friend bool operator==(const Triple&, const Triple&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Triple& t) {
  return os << "{0x" << std::hex << t.message << ", 0x" << t.wparam << ", 0x" << t.lparam
            << std::dec << "}";
}

// A client position packed as the mouse messages carry it.
constexpr uint64_t pos(int x, int y) {
  return platform::win::make_long(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

}  // namespace window_test
