#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"

namespace test_support {

std::vector<std::string> HeadlessEnvironment(const TempDir& dir) {
  for (const char* sub : {"config", "data", "run", "home"})
    std::filesystem::create_directories(dir.file(sub));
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
  // A sanitized child reads the run's settings too: its suppressions above all.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

std::string CopyProgram(const TempDir& dir, const std::string& program, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path target = fs::path(dir.file(folder)) / fs::path(program).filename();
  fs::create_directories(target.parent_path());
  fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
  return target.string();
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<std::string> argStrings;
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = environment;
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // Close-on-exec, so that no other child started meanwhile keeps the
  // pipe open; dup2 clears the flag on the child's own standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Dies with the test process (strictly: with the thread that started
    // it), so that a test killed at its time-out leaves nothing behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  outputFd_ = fds[0];
  reader_ = std::thread([this] { ReadOutput(); });
}

ChildProcess::~ChildProcess() {
  if (started() && !reaped_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (reader_.joinable()) reader_.join();
  if (outputFd_ >= 0) close(outputFd_);
}

void ChildProcess::ReadOutput() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(outputFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<size_t>(n));
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  outputClosed_ = true;
  changed_.notify_all();
}

bool ChildProcess::WaitForOutput(const std::string& text) {
  if (!started()) return false;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return output_.find(text) != std::string::npos || outputClosed_; });
  return output_.find(text) != std::string::npos;
}

bool ChildProcess::Signal(int signal) {
  if (!started() || reaped_) return false;
  return kill(pid_, signal) == 0;
}

ChildProcess::Outcome ChildProcess::Wait() {
  if (!started() || reaped_) return outcome_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  outcome_.exited = WIFEXITED(status);
  outcome_.exitCode = outcome_.exited ? WEXITSTATUS(status) : -1;
  outcome_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // The output ends with the child (unless a process it started holds it).
  if (reader_.joinable()) reader_.join();
  return outcome_;
}

ChildProcess::Outcome ChildProcess::WaitAtMost(std::chrono::milliseconds limit) {
  if (!started() || reaped_) return outcome_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Looks without reaping: Wait reaps and reads the status.
    siginfo_t info{};
    const int looked = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (looked == 0 && info.si_pid == pid_) return Wait();
    if (looked < 0 && errno != EINTR) return Wait();
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  Wait();
  outcome_.timedOut = true;
  return outcome_;
}

std::string ChildProcess::Output() {
  std::lock_guard lock(mutex_);
  return output_;
}

namespace {
// The traced child's status when it may not be traced; no body returns it.
constexpr int kNotTraced = 125;
}  // namespace

TracedRun RunTraced(const std::function<int()>& body) {
  TracedRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t child = fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNotTraced);
    _exit(body());
  }
  ::close(fds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    run.debuggerOutput.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.traced = !(run.exited && run.exitCode == kNotTraced);
  return run;
}

}  // namespace test_support
