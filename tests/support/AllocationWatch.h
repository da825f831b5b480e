#pragma once
// Watches the largest single heap allocation of the test program, so a test
// can show that nothing was sized by a count read from damaged data.
// Linking a test that uses it replaces the global operator new and delete.
#include <cstddef>

namespace test_support {

class AllocationWatch {
 public:
  AllocationWatch();  // starts watching afresh
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // The largest allocation since construction (or the last restart).
  std::size_t peak() const;
  void restart();
};

}  // namespace test_support
