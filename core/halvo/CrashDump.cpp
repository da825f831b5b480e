#include "halvo/CrashDump.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "halvo/Log.h"
#include "halvo/TypeAndValue.h"
#include "platform/crash.h"
#include "platform/debug_info.h"
#include "platform/fs.h"
#include "platform/minidump.h"

namespace halvo {

namespace {

std::atomic<int> g_install_count{0};
platform::crash::Handler g_previous_handler = nullptr;  // kept, never called

std::ostream& default_sink() { return *default_log_stream(); }

struct WalkJob {
  const platform::crash::Fault* fault;
  std::ostream& (*stream)();
};

void walk(void* arg) {
  const WalkJob& job = *static_cast<const WalkJob*>(arg);
  std::ostream& out = job.stream();
  write_call_stack_text(out, *job.fault);
}

constexpr char kTimeoutLine[] = "CallStack - log timeout error ( ";

void write_timeout(void* arg) {
  const WalkJob& job = *static_cast<const WalkJob*>(arg);
  std::ostream& out = job.stream();
  out << '\n' << std::flush;
  out << kTimeoutLine << kCallStackTimeLimitMs << " ms )" << '\n' << std::flush;
}

// A parameter list is the last balanced "(...)" when nothing but
// qualifiers (const, volatile, &, &&, noexcept) follows it. The compiler's
// copies of a function (" [clone .cold]", " [clone .isra.0]") are named as
// the function.
std::string without_parameters(std::string name) {
  static constexpr char kClone[] = " [clone ";
  for (size_t clone;
       !name.empty() && name.back() == ']' && (clone = name.rfind(kClone)) != std::string::npos;)
    name.erase(clone);
  const size_t close = name.rfind(')');
  if (close == std::string::npos) return name;
  for (size_t i = close + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!(c == ' ' || c == '&' || (c >= 'a' && c <= 'z'))) return name;
  }
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return i == 0 ? name : name.substr(0, i);
  }
  return name;
}

CrashDumpFolders g_dump_folders;

// The folders are found at installation, where allocating is allowed; the
// failing process only joins names.
void find_dump_folders() {
  const char* executable = platform::crash::executable_path();
  const char* slash = executable ? std::strrchr(executable, '/') : nullptr;
  if (!slash ||
      !g_dump_folders.executable.assign(executable, static_cast<size_t>(slash - executable) + 1))
    g_dump_folders.executable.clear();
  if (!g_dump_folders.user_data.assign(platform::fs::user_data_folder_native().c_str()))
    g_dump_folders.user_data.clear();
  if (!g_dump_folders.temporary.assign(platform::fs::private_temp_folder_native().c_str()))
    g_dump_folders.temporary.clear();
}

bool ends_with_separator(const PathBuffer& path) {
  return !path.empty() && (path.end()[-1] == '/' || path.end()[-1] == '\\');
}

int try_dump_folder(const char* folder, size_t length, const SplitPath& parts, PathBuffer* opened) {
  PathBuffer stem;  // the folder with its separator, then the base name
  if (!stem.assign(folder, length)) return -1;
  if (!stem.empty() && !ends_with_separator(stem) && !stem.append('/')) return -1;
  if (!stem.append(parts.name.begin, parts.name.length())) return -1;
  PathBuffer path(stem);
  if (!path.append(parts.extension.begin, parts.extension.length())) return -1;

  if (platform::crash::file_exists(path.c_str())) {
    PathBuffer previous(stem);
    if (!previous.append(".prev") ||
        !previous.append(parts.extension.begin, parts.extension.length()))
      return -1;
    if (!platform::crash::locked_by_writer(path.c_str())) {
      platform::crash::delete_file(previous.c_str());
      platform::crash::move_file(path.c_str(), previous.c_str());
    }
  }
  int fd = platform::crash::open_output(path.c_str());
  if (fd >= 0) {
    if (opened) *opened = path;
    return fd;
  }
  constexpr int kMaxTries = 101;
  for (int i = 1; i <= kMaxTries; ++i) {
    PathBuffer numbered(stem);
    if (!numbered.append('_')) return -1;
    char digits[6];
    if (!numbered.append(digits, base36_digits(static_cast<uint32_t>(i), digits))) return -1;
    if (!numbered.append(parts.extension.begin, parts.extension.length())) return -1;
    fd = platform::crash::open_output(numbered.c_str());
    if (fd >= 0) {
      if (opened) *opened = numbered;
      return fd;
    }
  }
  return -1;
}

// Runs the filter for the faults of this library's users; the counter in
// install_crash_filter keeps a second copy from installing again.
struct Installer {
  Installer() { install_crash_filter(); }
} g_installer;

}  // namespace

void install_crash_filter() {
  if (g_install_count.fetch_add(1) != 0) return;
  g_previous_handler = platform::crash::set_handler(&crash_filter);
  find_dump_folders();
  platform::minidump::prepare();
}

bool crash_filter_installed() { return platform::crash::current_handler() == &crash_filter; }

void crash_filter(const platform::crash::Fault& fault) { write_crash_dump(fault); }

bool write_crash_dump(const platform::crash::Fault& fault) {
  PathBuffer name;
  crash_dump_file_name(platform::crash::executable_path(), name);
  return write_minidump(name.c_str(), fault);
}

bool write_minidump(const char* file_name, const platform::crash::Fault& fault) {
  // The other threads hold still from here until the dump is written.
  platform::minidump::capture_threads(fault);
  CrashContext context(fault);
  context.write_call_stack(&default_sink);
  bool written = false;
  const int fd = open_crash_dump_file(file_name, g_dump_folders);
  if (fd >= 0) {
    written = platform::minidump::write(fd, fault);
    written = platform::crash::close_file(fd) && written;
  }
  platform::minidump::release_threads();
  return written;
}

void crash_dump_file_name(const char* executable_path, PathBuffer& out) {
  out.clear();
  if (executable_path && *executable_path) {
    // Without the extension (when the last dot follows the last separator)
    // and without the directory.
    const char* name = executable_path;
    const char* end = executable_path + std::strlen(executable_path);
    for (const char* c = executable_path; c < end; ++c)
      if (*c == '/' || *c == '\\') name = c + 1;
    const char* dot = std::strrchr(name, '.');
    if (dot) end = dot;
    if (out.assign(name, static_cast<size_t>(end - name)) && out.append(".dmp")) return;
  }
  out.assign("minidump.dmp");
}

const CrashDumpFolders& crash_dump_folders() { return g_dump_folders; }

int open_crash_dump_file(const char* name, const CrashDumpFolders& folders, PathBuffer* opened) {
  if (name == nullptr || *name == 0) return -1;
  const StringRange whole(name);
  const SplitPath parts = split_path(whole);
  int fd = -1;
  // 1. The name's own directory, with its separator.
  if (parts.directory.begin != nullptr) {
    fd = try_dump_folder(whole.begin, static_cast<size_t>(parts.directory.end - whole.begin) + 1,
                         parts, opened);
    if (fd >= 0) return fd;
  }
  // 2. The program's folder.
  if (!folders.executable.empty()) {
    fd = try_dump_folder(folders.executable.data(), folders.executable.length(), parts, opened);
    if (fd >= 0) return fd;
  }
  // 3. The user's data folder and a folder named after the file, made now.
  if (!folders.user_data.empty()) {
    PathBuffer folder(folders.user_data);
    if (folder.append(parts.name.begin, parts.name.length()) && folder.append('/') &&
        platform::crash::make_folders(folder.c_str())) {
      fd = try_dump_folder(folder.data(), folder.length(), parts, opened);
      if (fd >= 0) return fd;
    }
  }
  // 4. The private temporary folder, made now.
  if (!folders.temporary.empty()) {
    PathBuffer folder(folders.temporary);
    if (platform::crash::make_folders(folder.c_str())) {
      fd = try_dump_folder(folder.data(), folder.length(), parts, opened);
      if (fd >= 0) return fd;
    }
  }
  // 5. The current folder.
  return try_dump_folder("./", 2, parts, opened);
}

CrashContext::CrashContext(const platform::crash::Fault& fault) : fault_(fault) {}

void CrashContext::write_call_stack(std::ostream& (*stream)(), int time_limit_ms) {
  // The log and the demangler allocate and lock, which the failing process
  // may not: a worker copy of it does, and may hang instead.
  WalkJob job{&fault_, stream};
  if (platform::crash::run_worker(&walk, &job, time_limit_ms) !=
      platform::crash::WorkerResult::timed_out)
    return;
  char storage[96];
  platform::crash::TextBuffer line(storage, sizeof storage);
  line.add('\n').add(kTimeoutLine).dec(kCallStackTimeLimitMs).add(" ms )").add('\n');
  platform::crash::write_all(2, line.data(), line.size());
  platform::crash::run_worker(&write_timeout, &job, 1000);
}

std::string crash_function_name(const char* symbol) {
  if (!symbol || !*symbol) return std::string();
  int status = -1;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : symbol;
  std::free(demangled);
  return without_parameters(std::move(name));
}

namespace {

void write_frames(std::ostream& out, const platform::crash::Frame* frames, int count,
                  const void* machine_context) {
  out << '\n' << std::flush << "CallStack:" << '\n' << std::flush << '\n' << std::flush;
  if (!frames) count = 0;
  // Read after the heading is out: it opens every module of the process.
  // It gets every frame: a frame's place on the stack comes from the next.
  const platform::debug_info::StackInfo stack(frames, count, machine_context);
  if (count > kMaxCallStackFrames) count = kMaxCallStackFrames;
  PrintableTypes printable;
  register_printable_types(printable);
  for (int i = 0; i < count; ++i) {
    const platform::crash::Frame& frame = frames[i];
    if (frame.pc == 0) continue;
    platform::crash::Symbol symbol;
    std::string name;
    if (platform::crash::symbol_at(platform::crash::lookup_address(frame), symbol))
      name = crash_function_name(symbol.name);
    if (name.empty()) name = crash_function_name(stack.symbol_name(i).c_str());
    if (name.empty()) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(frame.pc));
      name = text;
    }
    out << name << "(";
    bool first = true;
    for (const platform::debug_info::Parameter& parameter : stack.parameters(i)) {
      if (!first) out << ", ";
      first = false;
      TypeAndValue(parameter, printable).write(out);
    }
    out << ");" << '\n' << std::flush;
  }
  out << '\n' << std::flush;
}

}  // namespace

void write_call_stack_text(std::ostream& out, const platform::crash::Frame* frames, int count) {
  write_frames(out, frames, count, nullptr);
}

void write_call_stack_text(std::ostream& out, const platform::crash::Fault& fault) {
  write_frames(out, fault.frames, fault.frame_count, fault.context);
}

}  // namespace halvo
