// pak: the package builder.
//
//   pak create OUT.pak FOLDER    packs every file below FOLDER; names are
//                                relative to it, stored with backslashes,
//                                with the files' modification times. What a
//                                package cannot hold or what lies outside
//                                FOLDER (empty folders, links to folders,
//                                links leading out, devices) and the old
//                                OUT.pak when it lies inside are skipped
//                                with a note on stderr. OUT.pak is written
//                                beside its place and renamed over it
//   pak list FILE.pak            lists the entries with sizes and times
//   pak extract FILE.pak FOLDER  unpacks into FOLDER, restoring the times.
//                                Every name, and what lies on the disk in
//                                its way, is checked before anything is
//                                written; each file is written beside its
//                                target and renamed over it, so a link found
//                                there is replaced, never written through
//
// list and extract refuse a damaged package, also one whose entries leave
// bytes of the file unused. Exit status 0 on success, 1 on an error (with a
// message on stderr), 2 on wrong usage. Names are the system's 8-bit text
// (Windows-1251) inside the package and UTF-8 on disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "platform/system.h"
#include "platform/text.h"

namespace fs = std::filesystem;
namespace pak = Kovra::pak;

namespace {

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

std::string reason(int code) { return platform::error_text(code); }

std::string upper_key(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// A file descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // 0, or the error of closing (a write the system had delayed can fail here).
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

uint64_t file_time_of(const fs::path& path) {
  const auto written = fs::last_write_time(path);
  const auto sys = std::chrono::file_clock::to_sys(written);
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  int64_t seconds = ns / 1000000000;
  int64_t rest = ns % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  return pak::UnixToFileTime(seconds, static_cast<uint32_t>(rest));
}

// Seconds that fit the clocks' 64-bit nanosecond counts with room to spare.
constexpr int64_t kTimeLimit = int64_t{1} << 32;

std::string format_time(uint64_t file_time) {
  int64_t seconds;
  uint32_t nanoseconds;
  pak::FileTimeToUnix(file_time, seconds, nanoseconds);
  if (seconds < -kTimeLimit || seconds > kTimeLimit) return "(time out of range)";
  const std::chrono::sys_seconds t{std::chrono::seconds(seconds)};
  const auto days = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss hms{t - days};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return text;
}

// A file written under a temporary name in its folder and renamed over the
// target by commit(). The temporary is made exclusively, so it is never an
// existing file or a link; the rename then replaces whatever the target was
// (a link included) without writing into it. Until commit() succeeds the
// target stays as it was, and a failure removes the temporary.
class Replacement {
 public:
  // `folder` is an open folder; `shown` names the target in messages.
  Replacement(int folder, std::string name, std::string shown)
      : folder_(folder), name_(std::move(name)), shown_(std::move(shown)) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      temporary_ = ".pak-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
      file_ = Descriptor(::openat(folder_, temporary_.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (file_.get() >= 0) return;
      if (errno != EEXIST) fail("cannot write " + shown_ + ": " + reason(errno));
    }
    fail("cannot write " + shown_ + ": no free temporary name beside it");
  }
  ~Replacement() {
    if (committed_) return;
    file_.close();
    ::unlinkat(folder_, temporary_.c_str(), 0);
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(file_.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail("cannot write " + shown_ + ": " + reason(n < 0 ? errno : EIO));
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  // Sets the modification time (when it is one the clocks can hold), closes
  // and renames over the target.
  void commit(uint64_t file_time) {
    int64_t seconds;
    uint32_t nanoseconds;
    pak::FileTimeToUnix(file_time, seconds, nanoseconds);
    if (seconds >= -kTimeLimit && seconds <= kTimeLimit) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = static_cast<time_t>(seconds);
      times[1].tv_nsec = static_cast<long>(nanoseconds);
      ::futimens(file_.get(), times);
    }
    commit();
  }
  void commit() {
    if (const int error = file_.close()) fail("cannot write " + shown_ + ": " + reason(error));
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
      fail("cannot write " + shown_ + ": " + reason(errno));
    committed_ = true;
  }

 private:
  int folder_;
  std::string name_, shown_, temporary_;
  Descriptor file_;
  bool committed_ = false;
};

// ---- create ------------------------------------------------------------------------

struct Source {
  pak::DirectoryEntry entry;
  fs::path path;  // where the bytes are read (a link's target)
};

void skip(const fs::path& path, const char* why) {
  std::fprintf(stderr, "pak: skipping %s: %s\n", path.c_str(), why);
}

// Whether `path` lies below `folder`; both canonical.
bool lies_inside(const fs::path& folder, const fs::path& path) {
  auto p = path.begin();
  for (const fs::path& component : folder) {
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return p != path.end();
}

int create(const std::string& out_name, const std::string& folder_name) {
  const fs::path folder(folder_name);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fail("not a folder: " + folder_name);
  const fs::path root = fs::canonical(folder, ec);
  if (ec) fail("cannot read the folder " + folder_name + ": " + ec.message());
  const fs::path out(out_name);
  if (out.filename().empty() || out.filename() == "." || out.filename() == "..")
    fail("not a file name: " + out_name);
  // Where the package goes: its folder resolved, but not a link in its own
  // place, which is replaced rather than written through. So a file that
  // the old package is a link to is still packed.
  const fs::path out_folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
  std::error_code out_ec;
  const fs::path out_location = fs::weakly_canonical(out_folder, out_ec) / out.filename();

  std::vector<Source> sources;
  std::map<std::string, std::string> keys;  // key -> name, to catch clashes
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code error;
    fs::file_status status = it->symlink_status(error);
    if (error) fail("cannot read " + path.string() + ": " + error.message());
    // The folder holds the old package (or a link in its place): it is
    // replaced, not packed into the new one.
    if (root / path.lexically_relative(folder) == out_location) {
      skip(path, "the package being written");
      continue;
    }
    fs::path source = path;
    if (fs::is_symlink(status)) {
      // Followed only to a file inside the folder: a package holds what the
      // folder holds, and a link to a folder could loop.
      const fs::path target = fs::canonical(path, error);
      if (error) {
        skip(path, "a link that leads nowhere");
        continue;
      }
      if (!lies_inside(root, target)) {
        skip(path, "a link leading out of the folder");
        continue;
      }
      if (target == out_location) {
        skip(path, "a link to the package being written");
        continue;
      }
      status = fs::status(target, error);
      if (fs::is_directory(status)) {
        skip(path, "a link to a folder (not followed)");
        continue;
      }
      source = target;
    }
    if (fs::is_directory(status)) {
      if (fs::is_empty(path, error) && !error)
        skip(path, "an empty folder (a package holds only files)");
      continue;
    }
    if (!fs::is_regular_file(status)) {
      skip(path, "not a regular file");
      continue;
    }

    const std::string relative = path.lexically_relative(folder).generic_string();
    bool ok = true;
    std::string name = platform::utf8_to_cp1251(relative, &ok);
    if (!ok) fail("name has no 8-bit (Windows-1251) form: " + relative);
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.size() > pak::kMaxNameLength) fail("name longer than 255 bytes: " + relative);
    const auto [clash, inserted] = keys.emplace(upper_key(name), relative);
    if (!inserted) fail("names differ only in letter case: " + clash->second + " and " + relative);

    const uintmax_t size = fs::file_size(source, error);
    if (error) fail("cannot read the size of " + relative + ": " + error.message());
    if (size > pak::kMaxPackageSize) fail("file of 4 GiB or more: " + relative);
    Source s;
    s.entry.name = std::move(name);
    s.entry.size = static_cast<uint32_t>(size);
    s.entry.file_time = file_time_of(source);
    s.path = source;
    sources.push_back(std::move(s));
  }
  if (ec) fail("cannot read the folder " + folder_name + ": " + ec.message());
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.entry.name < b.entry.name; });

  std::vector<pak::DirectoryEntry> entries;
  for (const Source& s : sources) entries.push_back(s.entry);
  std::string directory, error;
  if (!pak::EncodeDirectory(entries, directory, error)) fail(error);

  // Written beside the target and renamed over it at the end, so a failed run
  // leaves no half-written package and the old one as it was.
  const Descriptor folder_fd(::open(out_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) fail("cannot write " + out_name + ": " + reason(errno));
  Replacement file(folder_fd.get(), out.filename().string(), out_name);
  file.write(directory.data(), directory.size());
  std::vector<char> chunk(1 << 16);
  for (const Source& s : sources) {
    // Not blocking: a file swapped for a FIFO since the folder was read is
    // refused below rather than waited on.
    const Descriptor in(::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) fail("cannot read " + s.path.string() + ": " + reason(errno));
    uint64_t left = s.entry.size;
    while (left > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
      const ssize_t n = ::read(in.get(), chunk.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("cannot read " + s.path.string() + ": " + reason(errno));
      if (n == 0) fail("file changed while packing: " + s.path.string());
      pak::Scramble(chunk.data(), static_cast<size_t>(n));
      file.write(chunk.data(), static_cast<size_t>(n));
      left -= static_cast<uint64_t>(n);
    }
  }
  file.commit();
  std::printf("%zu entries packed into %s\n", sources.size(), out_name.c_str());
  return 0;
}

// ---- list and extract -----------------------------------------------------------------

// A package file mapped read-only, whole, with its directory read.
class Package {
 public:
  explicit Package(const std::string& name) {
    // Not blocking: a FIFO named by mistake is refused, not waited on.
    const Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fail("cannot open " + name + ": " + reason(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) fail("cannot open " + name + ": " + reason(errno));
    if (S_ISDIR(st.st_mode)) fail(name + " is a folder, not a package");
    if (!S_ISREG(st.st_mode)) fail(name + " is not a regular file");
    if (st.st_size == 0)
      fail(name + " is empty: a package holds at least its " + std::to_string(pak::kHeaderSize) +
           "-byte header");
    const size_t size = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (view == MAP_FAILED) fail("cannot read " + name + ": " + reason(errno));
    data_ = static_cast<const uint8_t*>(view);
    size_ = size;
    size_t used = 0;
    const pak::DirectoryError error = pak::ReadDirectory(data_, size_, entries_, &used);
    if (error != pak::DirectoryError::none) fail(name + ": " + pak::DirectoryErrorText(error));
    // The entries' data ends the file. Bytes after it are what a damaged
    // directory (a flag or a size changed) or bytes appended leave behind.
    if (used != size_)
      fail(name + ": damaged package: the " + std::to_string(size_ - used) + " bytes from offset " +
           std::to_string(used) + " belong to no entry");
  }
  ~Package() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const uint8_t* data() const { return data_; }
  const std::vector<pak::DirectoryEntry>& entries() const { return entries_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::vector<pak::DirectoryEntry> entries_;
};

int list(const std::string& name) {
  const Package package(name);
  uint64_t total = 0;
  for (const pak::DirectoryEntry& e : package.entries()) {
    std::printf("%10u  %s  %s\n", e.size, format_time(e.file_time).c_str(),
                platform::cp1251_to_utf8(e.name).c_str());
    total += e.size;
  }
  std::printf("%zu entries, %llu bytes\n", package.entries().size(),
              static_cast<unsigned long long>(total));
  return 0;
}

std::string shown(const pak::DirectoryEntry& entry) { return platform::cp1251_to_utf8(entry.name); }

// A stored name as its components on disk (UTF-8); fails for names that
// could leave the target folder: "..", ".", empty components, absolute
// names, drive letters, terminators.
std::vector<std::string> safe_components(const pak::DirectoryEntry& entry) {
  const std::string& stored = entry.name;
  if (stored.empty()) fail("entry with an empty name");
  if (stored.find('\0') != std::string::npos || stored.find(':') != std::string::npos)
    fail("unsafe entry name: " + shown(entry));
  std::vector<std::string> components;
  size_t pos = 0;
  for (;;) {
    const size_t end = stored.find_first_of("\\/", pos);
    const std::string component =
        stored.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (component.empty() || component == "." || component == "..")
      fail("unsafe entry name: " + shown(entry));
    components.push_back(platform::cp1251_to_utf8(component));
    if (components.back().size() > NAME_MAX)
      fail("entry name too long for the disk: " + shown(entry));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return components;
}

// The game reads names without regard to letter case (and with either
// separator), so two entries whose names differ only there are one file to
// it, and a name that is a file in one entry and a folder in another cannot
// be unpacked whole. Either would lose an entry without a word.
void check_collisions(const std::vector<pak::DirectoryEntry>& entries) {
  const auto key_of = [](const pak::DirectoryEntry& e) {
    std::string key = upper_key(e.name);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
  };
  std::map<std::string, size_t> files;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto [it, inserted] = files.emplace(key_of(entries[i]), i);
    if (!inserted)
      fail("entries " + shown(entries[it->second]) + " and " + shown(entries[i]) +
           " name the same file (letter case is ignored)");
  }
  for (const auto& [key, index] : files) {
    for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1)) {
      const auto file = files.find(key.substr(0, cut));
      if (file != files.end())
        fail("entry " + shown(entries[file->second]) + " is a file, but " + shown(entries[index]) +
             " needs a folder of that name (letter case is ignored)");
    }
  }
}

// What the disk holds where the entries go. The folders on the way must be
// real folders: a link there would lead the entry somewhere else. A folder
// cannot be replaced by a file. A file or a link in an entry's place is fine:
// it is replaced.
void check_disk(const fs::path& root, const std::vector<pak::DirectoryEntry>& entries,
                const std::vector<std::vector<std::string>>& components) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return;  // made new: nothing in the way
    fail("cannot open the folder " + root.string() + ": " + reason(errno));
  }
  if (!S_ISDIR(st.st_mode)) fail("not a folder: " + root.string());
  for (size_t i = 0; i < entries.size(); ++i) {
    fs::path path = root;
    for (size_t j = 0; j < components[i].size(); ++j) {
      path /= components[i][j];
      if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) break;
        fail("cannot look at " + path.string() + ": " + reason(errno));
      }
      const bool last = j + 1 == components[i].size();
      if (last) {
        if (S_ISDIR(st.st_mode))
          fail("a folder is in the way of the entry " + shown(entries[i]) + ": " + path.string());
      } else if (S_ISLNK(st.st_mode)) {
        fail("refusing to write through the link " + path.string());
      } else if (!S_ISDIR(st.st_mode)) {
        fail("not a folder: " + path.string() + " (on the way to " + shown(entries[i]) + ")");
      }
    }
  }
}

int extract(const std::string& name, const std::string& folder_name) {
  const Package package(name);
  const std::vector<pak::DirectoryEntry>& entries = package.entries();
  const fs::path root(folder_name);

  // Everything is checked before anything is written: a refused package
  // leaves the folder as it was.
  std::vector<std::vector<std::string>> components;
  for (const pak::DirectoryEntry& e : entries) components.push_back(safe_components(e));
  check_collisions(entries);
  check_disk(root, entries, components);

  std::error_code ec;
  fs::create_directories(root, ec);
  if (!fs::is_directory(root, ec)) fail("cannot make the folder " + folder_name);
  const Descriptor root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) fail("cannot open the folder " + folder_name + ": " + reason(errno));

  std::vector<char> chunk(1 << 16);
  for (size_t i = 0; i < entries.size(); ++i) {
    const pak::DirectoryEntry& e = entries[i];
    // The folders are opened one by one without following links, so none can
    // be swapped for a link after the check either.
    Descriptor held;
    int folder = root_fd.get();
    fs::path path = root;
    for (size_t j = 0; j + 1 < components[i].size(); ++j) {
      const char* component = components[i][j].c_str();
      path /= components[i][j];
      if (::mkdirat(folder, component, 0777) != 0 && errno != EEXIST)
        fail("cannot make the folder " + path.string() + ": " + reason(errno));
      Descriptor next(::openat(folder, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) {
        if (errno == ELOOP) fail("refusing to write through the link " + path.string());
        fail("cannot open the folder " + path.string() + ": " + reason(errno));
      }
      held = std::move(next);
      folder = held.get();
    }
    path /= components[i].back();
    Replacement file(folder, components[i].back(), path.string());
    const uint8_t* data = package.data() + e.start;
    for (uint32_t done = 0; done < e.size;) {
      const size_t n = std::min<size_t>(e.size - done, chunk.size());
      pak::ScrambleCopy(chunk.data(), data + done, n);
      file.write(chunk.data(), n);
      done += static_cast<uint32_t>(n);
    }
    file.commit(e.file_time);
  }
  std::printf("%zu entries extracted into %s\n", entries.size(), folder_name.c_str());
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: pak create OUT.pak FOLDER\n"
               "       pak list FILE.pak\n"
               "       pak extract FILE.pak FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Past a file-size limit a write then fails (and is reported) instead of
  // ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::string command = argv[1];
  try {
    if (command == "create" && argc == 4) return create(argv[2], argv[3]);
    if (command == "list" && argc == 3) return list(argv[2]);
    if (command == "extract" && argc == 4) return extract(argv[2], argv[3]);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "pak: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pak: %s\n", e.what());
    return 1;
  }
  return usage();
}
