#pragma once
// A fixture for tests that go through the process's log: the "executable"
// is moved into a fresh temporary folder, so the log file "prog.log" and the
// configuration "prog.log.ini" live there, and the records start as the
// program's main function leaves them (every limit lowered).
#include <gtest/gtest.h>

#include <string>

#include "halvo/Log.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace log_test {

class ProcessLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::set_module_path_for_tests(dir.file("prog"));
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
  }

  void TearDown() override {
    // Whatever is still buffered goes to this test's file, then the log is
    // silenced again before the folder disappears.
    halvo::default_log_stream()->flush();
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
  }

  void write_config(const std::string& text) { dir.write("prog.log.ini", text); }
  std::string log_text() {
    halvo::default_log_stream()->flush();
    return dir.read("prog.log");
  }
  bool log_exists() const { return platform::fs::attributes(dir.file("prog.log")).has_value(); }

  test_support::TempDir dir;
};

}  // namespace log_test
