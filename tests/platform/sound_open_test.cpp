// Where no sound output can be opened, the program says so in one line and
// runs silent: the sound library's own account of every step that failed
// (ALSA prints eight lines at each try) stays out of standard error, and a
// second and third try say nothing more. The one line still says what
// failed. ALSA is made to find no device by a configuration of its own that
// names none, so the test behaves the same on a machine with a sound card.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using test_support::ChildProcess;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SoundOpen, WithoutADeviceOneLineSaysTheProgramRunsSilent) {
  struct Case {
    const char* what;
    std::vector<std::string> env;   // besides the headless environment
    std::string devices;            // what the child reports
    std::vector<std::string> said;  // parts of the one line on standard error, or none
  };
  test_support::TempDir dir;
  const std::string no_cards = dir.file("asound.conf");
  std::ofstream(no_cards) << "# no card, no default device\n";
  const Case cases[] = {
      {"ALSA without a device",
       {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + no_cards},
       "devices=0,0 music=0",
       {"No sound output could be opened (ALSA: Couldn't open audio device",
        "): the program runs silent."}},
      {"a driver that does not exist",
       {"SDL_AUDIODRIVER=no-such-driver"},
       "devices=0,0 music=0",
       {"No sound output could be opened (", "no-such-driver", "): the program runs silent."}},
      {"a device", {"SDL_AUDIODRIVER=dummy"}, "devices=1,1 music=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env;
    for (const std::string& e : test_support::HeadlessEnvironment(dir))
      if (e.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(e);
    env.insert(env.end(), c.env.begin(), c.env.end());
    // Standard error comes through standard output, in order.
    ChildProcess child("/bin/sh", {"-c", "exec \"$0\" 2>&1", SOUND_OPEN_CHILD}, env);
    ASSERT_TRUE(child.started());
    const ChildProcess::Outcome run = child.Wait();
    const std::string output = child.Output();
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    std::vector<std::string> lines = Lines(output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.devices);
    lines.pop_back();
    if (c.said.empty()) {
      EXPECT_TRUE(lines.empty()) << output;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << output;
    for (const std::string& part : c.said)
      EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
  }
}

}  // namespace
