#include "platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace platform {
namespace {

thread_local int t_last_error = 0;

// strerror_r comes in two forms depending on the feature macros: the GNU one
// returns the text (which may or may not be in the buffer), the XSI one
// returns a status and always fills the buffer.
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerror_result(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}

// The thread's nice value before raise_thread_priority, to go back to.
thread_local bool t_priority_raised = false;
thread_local int t_saved_nice = 0;

// The thread's processor set before the first pin, to go back to.
thread_local bool t_pinned = false;
thread_local cpu_set_t t_saved_affinity;

std::mutex g_os_mutex;
bool g_os_override = false;
OsVersion g_os_version;

pid_t thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace

int last_error() { return t_last_error; }

void set_last_error(int code) { t_last_error = code; }

std::string error_text(int code) {
  if (code == 0) return {};
  char buffer[256] = {};
  const char* text = strerror_result(strerror_r(code, buffer, sizeof buffer), buffer);
  std::string out;
  if (text)
    out = text;
  else
    out = "Unknown error " + std::to_string(code);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool debugger_attached() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

void debug_output(std::string_view text) {
  if (text.empty() || !debugger_attached()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The name in parentheses may hold anything, a ')' too: the state follows
  // the last one.
  const size_t name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() ? 0 : line[name_end + 2];
}

uint32_t page_size() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint32_t>(size) : 4096u;
}

unsigned processor_count() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<unsigned>(online);
  const unsigned hw = std::thread::hardware_concurrency();
  return hw ? hw : 1u;
}

bool raise_thread_priority() {
  const pid_t tid = thread_id();
  errno = 0;
  const int nice_now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (nice_now == -1 && errno != 0) {
    set_last_error(errno);
    return false;
  }
  const int base = t_priority_raised ? t_saved_nice : nice_now;
  // A lower nice value needs CAP_SYS_NICE or RLIMIT_NICE; without them this
  // fails and the thread simply keeps its priority.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), base - 5) != 0) {
    set_last_error(errno);
    return false;
  }
  if (!t_priority_raised) {
    t_saved_nice = nice_now;
    t_priority_raised = true;
  }
  return true;
}

bool restore_thread_priority() {
  if (!t_priority_raised) return true;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()), t_saved_nice) != 0) {
    set_last_error(errno);
    return false;
  }
  t_priority_raised = false;
  return true;
}

bool pin_thread_to_processor(unsigned index) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (t_pinned) {
    allowed = t_saved_affinity;
  } else {
    const int rc = pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed);
    if (rc != 0) {
      set_last_error(rc);
      return false;
    }
  }
  // The index counts the processors this thread may run on, so that "the
  // first processor" exists also where the process is limited to a subset.
  int chosen = -1;
  unsigned seen = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (seen++ == index) {
      chosen = cpu;
      break;
    }
  }
  if (chosen < 0) {
    set_last_error(EINVAL);
    return false;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  const int rc = pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  if (rc != 0) {
    set_last_error(rc);
    return false;
  }
  if (!t_pinned) {
    t_saved_affinity = allowed;
    t_pinned = true;
  }
  return true;
}

bool unpin_thread() {
  if (!t_pinned) return true;
  const int rc = pthread_setaffinity_np(pthread_self(), sizeof t_saved_affinity, &t_saved_affinity);
  if (rc != 0) {
    set_last_error(rc);
    return false;
  }
  t_pinned = false;
  return true;
}

OsVersion os_version() {
  std::lock_guard<std::mutex> lock(g_os_mutex);
  return g_os_override ? g_os_version : OsVersion{};
}

void set_os_version_for_tests(const OsVersion* version) {
  std::lock_guard<std::mutex> lock(g_os_mutex);
  g_os_override = version != nullptr;
  g_os_version = version ? *version : OsVersion{};
}

std::optional<std::string> environment_choice(const char* name,
                                              std::initializer_list<std::string_view> accepted,
                                              const char* what, const char* help) {
  const char* env = std::getenv(name);
  if (env == nullptr) return std::nullopt;
  const std::string_view text(env);
  for (std::string_view choice : accepted) {
    if (text == choice) return std::string(text);
  }
  static std::mutex mutex;
  static auto* reported = new std::map<std::string, std::string>;  // outlives exiting threads
  std::lock_guard lock(mutex);
  const auto said = reported->find(name);
  if (said == reported->end() || said->second != text) {
    (*reported)[name] = std::string(text);
    std::fprintf(stderr,
                 "%s=\"%s\" is not a %s this program knows (%s); going on as if it were unset\n",
                 name, env, what, help);
    std::fflush(stderr);
  }
  return std::nullopt;
}

}  // namespace platform
