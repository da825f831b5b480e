// The program run end to end as its own process under SDL's dummy video and
// audio drivers: it starts, runs its updates, gets a close request and ends
// with exit code 0, leaving its settings in the store.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/settings.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

struct RunResult {
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  std::string output;
};

// Starts `program` with a private environment below `dir`; when
// `terminateAfterMs` is not 0, sends SIGTERM (what a session end or a window
// manager's close does) after that time. Gives up after 60 s.
RunResult RunProgram(const std::string& program, const test_support::TempDir& dir,
              int terminateAfterMs) {
  for (const char* sub : {"config", "data", "run", "home"})
    platform::fs::create_directory(dir.file(sub));
  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy",
      "SDL_AUDIODRIVER=dummy",
      "XDG_CONFIG_HOME=" + dir.file("config"),
      "XDG_DATA_HOME=" + dir.file("data"),
      "XDG_RUNTIME_DIR=" + dir.file("run"),
      "XDG_CACHE_HOME=" + dir.file("home"),
      "HOME=" + dir.file("home"),
  };
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  RunResult result;
  if (pipe(pipeFds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string programCopy = program;
  char* argv[] = {programCopy.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return result;
  }

  std::thread reader([&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  });

  const auto start = std::chrono::steady_clock::now();
  bool terminated = false;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (terminateAfterMs != 0 && !terminated && elapsed >= terminateAfterMs) {
      kill(pid, SIGTERM);
      terminated = true;
    }
    if (elapsed > 60000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  close(pipeFds[0]);
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

uint32_t ReadDword(const test_support::TempDir& dir, const std::string& key,
                   const std::string& name, bool* found) {
  platform::SettingsStore store(dir.file("config") + "/kovra-registry.dat");
  uint32_t value = 0;
  *found = store.read_dword(key, name, &value);
  return value;
}

TEST(AppEndToEndTest, ProgramRunsAHundredUpdatesClosesAndLeavesItsSettings) {
  test_support::TempDir dir;
  const RunResult run = RunProgram(APP_E2E_PROGRAM, dir, 0);
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const auto at = run.output.find("updates=");
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_GE(std::atoi(run.output.c_str() + at + 8), 100) << run.output;

  bool found = false;
  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\EndToEnd", "InProgress", &found), 0u);
  EXPECT_TRUE(found);
  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\EndToEnd", "MusicVolume", &found), 85u);
  EXPECT_TRUE(found);
}

TEST(AppEndToEndTest, GameProgramEndsCleanlyWhenAskedToClose) {
  test_support::TempDir dir;
  const RunResult run = RunProgram(APP_MAIN_PROGRAM, dir, 1500);
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 0);

  bool found = false;
  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\UnnamedProduct", "InProgress", &found), 0u);
  EXPECT_TRUE(found);
}

}  // namespace
