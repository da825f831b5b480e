// pak: the package builder.
//
//   pak create OUT.pak FOLDER    packs every file below FOLDER; names are
//                                relative to it, stored with backslashes,
//                                with the files' modification times
//   pak list FILE.pak            lists the entries with sizes and times
//   pak extract FILE.pak FOLDER  unpacks into FOLDER, restoring the times
//
// Exit status 0 on success, 1 on an error (with a message on stderr), 2 on
// wrong usage. Names are the system's 8-bit text (Windows-1251) inside the
// package and UTF-8 on disk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "platform/mapping.h"
#include "platform/system.h"
#include "platform/text.h"

namespace fs = std::filesystem;
namespace pak = Kovra::pak;

namespace {

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

std::string upper_key(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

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

void set_file_time(const fs::path& path, uint64_t file_time) {
  int64_t seconds;
  uint32_t nanoseconds;
  pak::FileTimeToUnix(file_time, seconds, nanoseconds);
  if (seconds < -kTimeLimit || seconds > kTimeLimit) return;
  const std::chrono::sys_time<std::chrono::nanoseconds> sys{std::chrono::seconds(seconds) +
                                                            std::chrono::nanoseconds(nanoseconds)};
  std::error_code ec;
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys), ec);
}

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

// ---- create ------------------------------------------------------------------------

struct Source {
  pak::DirectoryEntry entry;
  fs::path path;
};

int create(const std::string& out_name, const std::string& folder_name) {
  const fs::path folder(folder_name);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fail("not a folder: " + folder_name);
  const fs::path out(out_name);

  std::vector<Source> sources;
  std::map<std::string, std::string> keys;  // key -> name, to catch clashes
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (!it->is_regular_file(ec)) {
      if (!it->is_directory(ec))
        std::fprintf(stderr, "pak: skipping %s (not a regular file)\n", path.c_str());
      continue;
    }
    if (fs::exists(out, ec) && fs::equivalent(path, out, ec))
      continue;  // the package being written

    const std::string relative = path.lexically_relative(folder).generic_string();
    bool ok = true;
    std::string name = platform::utf8_to_cp1251(relative, &ok);
    if (!ok) fail("name has no 8-bit (Windows-1251) form: " + relative);
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.size() > pak::kMaxNameLength) fail("name longer than 255 bytes: " + relative);
    const auto [clash, inserted] = keys.emplace(upper_key(name), relative);
    if (!inserted) fail("names differ only in letter case: " + clash->second + " and " + relative);

    const uintmax_t size = it->file_size(ec);
    if (ec) fail("cannot read the size of " + relative + ": " + ec.message());
    if (size > pak::kMaxPackageSize) fail("file of 4 GiB or more: " + relative);
    Source source;
    source.entry.name = std::move(name);
    source.entry.size = static_cast<uint32_t>(size);
    source.entry.file_time = file_time_of(path);
    source.path = path;
    sources.push_back(std::move(source));
  }
  if (ec) fail("cannot read the folder " + folder_name + ": " + ec.message());
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.entry.name < b.entry.name; });

  std::vector<pak::DirectoryEntry> entries;
  for (const Source& s : sources) entries.push_back(s.entry);
  std::string directory, error;
  if (!pak::EncodeDirectory(entries, directory, error)) fail(error);

  // Written beside the target and renamed over it at the end, so a failed run
  // leaves no half-written package.
  const fs::path temporary = out.string() + ".tmp";
  try {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) fail("cannot write " + temporary.string());
    file.write(directory.data(), static_cast<std::streamsize>(directory.size()));
    std::vector<char> chunk(1 << 16);
    for (const Source& s : sources) {
      std::ifstream in(s.path, std::ios::binary);
      if (!in) fail("cannot read " + s.path.string());
      uint64_t left = s.entry.size;
      while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        in.read(chunk.data(), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(in.gcount()) != n)
          fail("file changed while packing: " + s.path.string());
        pak::Scramble(chunk.data(), n);
        file.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
    }
    file.flush();
    if (!file) fail("cannot write " + temporary.string());
    file.close();
    fs::rename(temporary, out, ec);
    if (ec) fail("cannot write " + out_name + ": " + ec.message());
  } catch (...) {
    fs::remove(temporary, ec);
    throw;
  }
  std::printf("%zu entries packed into %s\n", sources.size(), out_name.c_str());
  return 0;
}

// ---- list and extract -----------------------------------------------------------------

void open_package(const std::string& name, platform::ReadOnlyMapping& mapping,
                  std::vector<pak::DirectoryEntry>& entries) {
  if (!mapping.map(name))
    fail("cannot open " + name + ": " + platform::error_text(platform::last_error()));
  const pak::DirectoryError error = pak::ReadDirectory(mapping.data(), mapping.size(), entries);
  if (error != pak::DirectoryError::none) fail(name + ": " + pak::DirectoryErrorText(error));
}

int list(const std::string& name) {
  platform::ReadOnlyMapping mapping;
  std::vector<pak::DirectoryEntry> entries;
  open_package(name, mapping, entries);
  uint64_t total = 0;
  for (const pak::DirectoryEntry& e : entries) {
    std::printf("%10u  %s  %s\n", e.size, format_time(e.file_time).c_str(),
                platform::cp1251_to_utf8(e.name).c_str());
    total += e.size;
  }
  std::printf("%zu entries, %llu bytes\n", entries.size(), static_cast<unsigned long long>(total));
  return 0;
}

// A stored name as a relative path inside the target folder; fails for names
// that could leave it: "..", ".", empty components, absolute names, drive
// letters, terminators.
fs::path safe_relative_path(const std::string& stored) {
  const std::string shown = platform::cp1251_to_utf8(stored);
  if (stored.empty()) fail("entry with an empty name");
  if (stored.find('\0') != std::string::npos || stored.find(':') != std::string::npos)
    fail("unsafe entry name: " + shown);
  fs::path relative;
  size_t pos = 0;
  for (;;) {
    const size_t end = stored.find_first_of("\\/", pos);
    const std::string component =
        stored.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (component.empty() || component == "." || component == "..")
      fail("unsafe entry name: " + shown);
    relative /= platform::cp1251_to_utf8(component);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return relative;
}

int extract(const std::string& name, const std::string& folder_name) {
  platform::ReadOnlyMapping mapping;
  std::vector<pak::DirectoryEntry> entries;
  open_package(name, mapping, entries);

  // The reader keeps the last record of a key: extract just that one. Every
  // name is checked before anything is written.
  std::map<std::string, size_t> winners;
  std::vector<fs::path> paths(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    paths[i] = safe_relative_path(entries[i].name);
    winners[upper_key(entries[i].name)] = i;
  }

  const fs::path folder(folder_name);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) fail("cannot make the folder " + folder_name);

  std::vector<char> chunk(1 << 16);
  size_t written = 0;
  for (const auto& [key, index] : winners) {
    const pak::DirectoryEntry& e = entries[index];
    // Nothing is written through a symbolic link found in the folder.
    fs::path target = folder;
    for (const fs::path& component : paths[index]) {
      target /= component;
      if (fs::is_symlink(fs::symlink_status(target, ec)))
        fail("refusing to write through the link " + target.string());
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) fail("cannot make the folder " + target.parent_path().string() + ": " + ec.message());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + target.string());
    const uint8_t* data = mapping.data() + e.start;
    for (uint32_t done = 0; done < e.size;) {
      const size_t n = std::min<size_t>(e.size - done, chunk.size());
      pak::ScrambleCopy(chunk.data(), data + done, n);
      out.write(chunk.data(), static_cast<std::streamsize>(n));
      done += static_cast<uint32_t>(n);
    }
    out.close();
    if (!out) fail("cannot write " + target.string());
    set_file_time(target, e.file_time);
    ++written;
  }
  std::printf("%zu entries extracted into %s\n", written, folder_name.c_str());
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
