// The display end to end: a program on the application object runs as its
// own process under SDL's dummy video driver, draws a picture every frame,
// and reports whether the frame its window was given equals what it drew,
// at the default depth and with the 16-bit display the setting offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

struct DepthCase {
  const char* setting;  // empty: the default
  const char* depth;
  const char* red;
};

TEST(DisplayEndToEnd, PresentedFrameIsWhatTheProgramDrew) {
  const DepthCase cases[] = {
      {"", "depth=32", "red=fe0000"},
      {"HALVO_DISPLAY_DEPTH=16", "depth=16", "red=ff0000"},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.depth);
    test_support::TempDir dir;
    std::vector<std::string> env = test_support::HeadlessEnvironment(dir);
    if (*c.setting != '\0') env.push_back(c.setting);
    test_support::ChildProcess program(DISPLAY_E2E_PROGRAM, {}, env);
    ASSERT_TRUE(program.started());
    const test_support::ChildProcess::Outcome run = program.Wait();
    const std::string output = program.Output();
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_NE(output.find(c.depth), std::string::npos) << output;
    EXPECT_NE(output.find("3d=0"), std::string::npos) << output;
    EXPECT_NE(output.find("frame=match"), std::string::npos) << output;
    EXPECT_NE(output.find(c.red), std::string::npos) << output;
    EXPECT_EQ(output.find("frames=0"), std::string::npos) << output;
  }
}

}  // namespace
