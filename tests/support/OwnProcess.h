#pragma once
// A test's part that needs a process of its own, started afresh: the program
// takes one request to end it per process, so a case that raises one does not
// leave the next case, or the next test of the same program, without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace test_support {

// Runs `body` in a new run of this test program that goes to it directly
// (SetUp included); it passes when the body does. The body's failures are
// told on the new run's output.
template <typename Body>
void InAProcessOfItsOwn(Body&& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::forward<Body>(body)();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace test_support
