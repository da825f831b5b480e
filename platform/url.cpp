// Opening web addresses in the user's browser. Only http and https are
// opened, and the opener is started directly with the address as its one
// argument: an address never passes through a shell, so no character in it
// can run anything.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/window.h"

extern char** environ;

namespace platform {

namespace {

constexpr size_t kMaxUrl = 8192;

struct UrlState {
  std::mutex mutex;
  std::string opener = "xdg-open";
  std::vector<pid_t> children;
  int last_pid = 0;
};

UrlState& url_state() {
  static auto* s = new UrlState;
  return *s;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Collects openers that have finished, so none is left a zombie.
void reap(UrlState& s) {
  std::erase_if(s.children, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace

bool url_allowed(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrl) return false;
  size_t scheme = 0;
  if (starts_with_nocase(url, "https://"))
    scheme = 8;
  else if (starts_with_nocase(url, "http://"))
    scheme = 7;
  else
    return false;
  if (url.size() == scheme) return false;  // no host
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool open_url(std::string_view url) {
  if (!url_allowed(url)) {
    set_last_error(EINVAL);
    return false;
  }
  UrlState& s = url_state();
  std::lock_guard lock(s.mutex);
  reap(s);
  std::string program = s.opener;
  std::string argument(url);
  char* argv[] = {program.data(), argument.data(), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The opener starts with default signal handling and nothing blocked,
  // whatever the game set for itself.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    set_last_error(rc);
    return false;
  }
  s.children.push_back(pid);
  s.last_pid = static_cast<int>(pid);
  return true;
}

void set_url_opener(std::string_view program) {
  UrlState& s = url_state();
  std::lock_guard lock(s.mutex);
  s.opener = program.empty() ? std::string("xdg-open") : std::string(program);
}

int last_url_opener_pid() {
  UrlState& s = url_state();
  std::lock_guard lock(s.mutex);
  return s.last_pid;
}

}  // namespace platform
