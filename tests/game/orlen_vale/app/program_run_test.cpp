// The program run as its own process under SDL's dummy drivers, over a
// working folder the test writes: it comes up with the main menu, ends with
// status 0 when asked to close, and writes only into its folders; a start-up
// failure is shown in a message box and ends it with status 1. Started with
// a request ignored (as nohup ignores SIGHUP), it leaves that one ignored
// and names only the others.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "halvo/orlen_vale/app/ProgramMain.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using test_support::ChildProcess;
using test_support::TempDir;

constexpr std::chrono::seconds kDeadline{60};

// Every file below `root`.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(entry.path().string());
  }
  return files;
}

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The smallest content a start needs.
    Write("xml/resources.xml",
          "<ResourceManifest>\n<Resources id=\"Common\">\n</Resources>\n</ResourceManifest>\n");
    Write("xml/properties.xml", "<root/>");
    Write("xml_en/properties_en.xml", "<root/>");
    Write("xml_en/en.xml", "<root><app title=\"Orlen Vale\"/></root>");
    program = test_support::CopyProgram(dir, ORLEN_VALE_PROGRAM, "bin");
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(
        std::filesystem::path(dir.file("game/" + name)).parent_path());
    dir.write("game/" + name, bytes);
  }

  // The copy of the program in the folder "game", its standard error joined
  // to its output; `before` runs in the shell first.
  std::vector<std::string> Command(const std::string& before = "") const {
    return {"-c", before + "cd \"$0\" && exec \"$1\" 2>&1", dir.file("game"), program};
  }

  TempDir dir;
  std::string program;
};

TEST_F(ProgramRunTest, ItComesUpClosesWithStatusZeroAndWritesOnlyIntoItsFolders) {
  const std::string own_folder = std::filesystem::current_path().string();
  const std::set<std::string> own_before = FilesBelow(own_folder);

  ChildProcess game("/bin/sh", Command(), test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
  ASSERT_TRUE(game.Signal(SIGTERM));
  const ChildProcess::Outcome run = game.WaitAtMost(kDeadline);
  ASSERT_FALSE(run.timedOut) << game.Output();
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << game.Output();
  EXPECT_EQ(run.exitCode, 0) << game.Output();

  // What it wrote: the language file and app.xml in its working folder, the
  // configuration beside itself, the settings store, and the user
  // configuration and the high scores in the product folder.
  const std::string product = dir.file("data/Halvo77/UnnamedProduct/pellbrook");
  for (const std::string& file :
       {dir.file("game/language_id.xml"), dir.file("game/xml/app.xml"),
        dir.file("bin/config/config.cfg.xml"), product + "/config/config_user.cfg.xml",
        product + "/profiles/orlen_vale.hs"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  const std::vector<std::string> allowed = {dir.file("game/"),   dir.file("bin/"),
                                            dir.file("config/"), dir.file("run/"),
                                            dir.file("home/"),   product + "/"};
  for (const std::string& file : FilesBelow(dir.path())) {
    bool inside = false;
    for (const std::string& folder : allowed) inside = inside || file.rfind(folder, 0) == 0;
    EXPECT_TRUE(inside) << file;
  }
  // Nothing in the folder the test runs in.
  EXPECT_EQ(FilesBelow(own_folder), own_before);
}

TEST_F(ProgramRunTest, AStartUpFailureIsShownAndEndsWithStatusOne) {
  // The common group names an image that is not there: loading it fails.
  Write("xml/resources.xml",
        "<ResourceManifest>\n<Resources id=\"Common\">\n"
        "<Image id=\"IMAGE_GONE\" path=\"data/images/gone\"/>\n"
        "</Resources>\n</ResourceManifest>\n");
  ChildProcess game("/bin/sh", Command(), test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  const ChildProcess::Outcome run = game.WaitAtMost(kDeadline);
  const std::string output = game.Output();
  ASSERT_FALSE(run.timedOut) << output;
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
  EXPECT_EQ(run.exitCode, 1) << output;
  EXPECT_EQ(output.find("ready"), std::string::npos) << output;
  // The headless message box writes its caption and text to standard error.
  EXPECT_NE(output.find("[message box] Error: Failed to load image: data/images/gone"),
            std::string::npos)
      << output;
}

// The signal masks /proc gives for a process: SigIgn, SigCgt.
struct Dispositions {
  uint64_t ignored = 0, caught = 0;
  bool Ignores(int sig) const { return (ignored >> (sig - 1) & 1) != 0; }
  bool Catches(int sig) const { return (caught >> (sig - 1) & 1) != 0; }
};
Dispositions DispositionsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Dispositions d;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) d.ignored = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigCgt:", 0) == 0) d.caught = std::stoull(line.substr(7), nullptr, 16);
  }
  return d;
}

TEST_F(ProgramRunTest, StartedWithTheHangUpIgnoredItKeepsItIgnoredAndSaysSo) {
  // As nohup starts it; the shell's exec hands the ignored signal on.
  ChildProcess game("/bin/sh", Command("trap '' HUP; "), test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
  EXPECT_NE(game.Output().find("The window is up; from now on SIGTERM or SIGINT end the program"),
            std::string::npos)
      << game.Output();
  EXPECT_EQ(game.Output().find("SIGHUP"), std::string::npos) << game.Output();
  const Dispositions d = DispositionsOf(game.pid());
  EXPECT_TRUE(d.Ignores(SIGHUP));
  EXPECT_TRUE(d.Catches(SIGTERM));
  EXPECT_TRUE(d.Catches(SIGINT));
  // A hang-up changes nothing: the program still runs, and ends when asked.
  ASSERT_TRUE(game.Signal(SIGHUP));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(DispositionsOf(game.pid()).Ignores(SIGHUP));
  ASSERT_TRUE(game.Signal(SIGTERM));
  const ChildProcess::Outcome run = game.WaitAtMost(kDeadline);
  ASSERT_FALSE(run.timedOut) << game.Output();
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << game.Output();
  EXPECT_EQ(run.exitCode, 0) << game.Output();
}

TEST(ProgramReadyLine, NamesOnlyTheRequestsTheProgramTakes) {
  const struct {
    std::vector<int> taken;
    const char* line;
  } cases[] = {
      {{SIGTERM, SIGINT, SIGHUP},
       "The window is up; from now on SIGTERM, SIGINT or SIGHUP end the program as closing its "
       "window does, saving the game in play: ready"},
      {{SIGTERM, SIGINT},
       "The window is up; from now on SIGTERM or SIGINT end the program as closing its window "
       "does, saving the game in play: ready"},
      {{SIGTERM, SIGHUP},
       "The window is up; from now on SIGTERM or SIGHUP end the program as closing its window "
       "does, saving the game in play: ready"},
      {{SIGTERM},
       "The window is up; from now on SIGTERM ends the program as closing its window does, saving "
       "the game in play: ready"},
      {{},
       "The window is up; no signal ends the program as closing its window does, saving the game "
       "in play: ready"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(halvo::orlen_vale::window_up_line(c.taken), c.line);
  }
}

}  // namespace
