// The display end to end: a program on the application object runs as its
// own process under SDL's dummy video driver, draws a picture every frame,
// and reports whether the frame its window was given equals what it drew,
// at the default depth and with the 16-bit display the setting offers.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

struct RunOutcome {
  bool exited = false;
  int exitCode = -1;
  std::string output;
};

// Starts the program with a private environment below `dir` plus `extra`;
// gives up after 60 s.
RunOutcome RunProgram(const test_support::TempDir& dir, const std::vector<std::string>& extra) {
  for (const char* sub : {"config", "data", "run", "home"}) platform::fs::create_directory(dir.file(sub));
  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
      "XDG_CONFIG_HOME=" + dir.file("config"), "XDG_DATA_HOME=" + dir.file("data"),
      "XDG_RUNTIME_DIR=" + dir.file("run"), "XDG_CACHE_HOME=" + dir.file("home"),
      "HOME=" + dir.file("home"),
  };
  env.insert(env.end(), extra.begin(), extra.end());
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  RunOutcome run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = DISPLAY_E2E_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  std::thread reader([&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
  });
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  close(fds[0]);
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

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
    test_support::TempDir dir;
    std::vector<std::string> extra;
    if (*c.setting != '\0') extra.push_back(c.setting);
    const RunOutcome run = RunProgram(dir, extra);
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.depth), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("3d=0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame=match"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.red), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frames=0"), std::string::npos) << run.output;
  }
}

}  // namespace
