#pragma once
// What the window tests compare: one (message, wparam, lparam) triple.
#include <sys/types.h>

#include <cstdint>
#include <fstream>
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

// A process's state letter from /proc ('S', 'T' stopped, 'Z' ended, ...);
// 0 when it is gone.
inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

}  // namespace window_test
