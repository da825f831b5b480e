// Adding a package from arbitrary bytes, then reading every entry it
// announces through each read function and searching it: a damaged package
// is refused or read within its own bytes, never crashes, hangs or makes a
// giant allocation.
//
// The bytes go to a file in a private temporary folder, since packages are
// only ever added from files (they are mapped, never copied).
//
// Seeds (fuzz/corpus/fuzz_pak/): small sound packages (several entries with
// carriage returns, nested folders, duplicates, an empty directory) and
// hand-cut damaged ones (bad magic and version, an unclosed directory, a
// record cut short, data past the end). They are XOR-ed with the scramble
// byte of framework/pak/PakFormat.h like every package.
//
// A longer run (clang, from the top folder), with a folder of your own
// (WORK below) that collects the inputs it finds; the seeds stay as they are:
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_pak -max_total_time=600 -max_len=4096 WORK fuzz/corpus/fuzz_pak
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "platform/fs.h"

namespace {

std::string g_folder;

void remove_folder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

const std::string& package_path() {
  static const std::string path = [] {
    std::string base = platform::fs::private_temp_folder();
    if (base.empty()) base = std::filesystem::temp_directory_path().string() + "/";
    std::string folder = base + "fuzz_pak-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    g_folder = folder;
    std::atexit(remove_folder);
    return folder + "/input.pak";
  }();
  return path;
}

void read_entry(PakInterface& pak, const std::string& name) {
  for (const char* mode : {"rb", "r"}) {
    PakFileHandle* h = pak.FOpen(name, mode);
    if (!h) return;
    char buffer[97];
    while (pak.FRead(buffer, 3, 32, h) > 0) {
    }
    pak.FSeek(h, 0, 0);
    for (int i = 0; i < 4096 && pak.FGetC(h) != -1; ++i) {
      // Step back and read the byte again.
      pak.UnGetC('x', h);
      pak.FGetC(h);
    }
    pak.FSeek(h, -7, 2);
    while (pak.FGetS(buffer, sizeof buffer, h)) {
    }
    pak.FSeek(h, 1, 0);
    while (pak.FGetWC(h) != 0xFFFF) {
    }
    pak.FEof(h);
    pak.FTell(h);
    pak.FClose(h);
  }
}

void search(PakInterface& pak, const std::string& pattern) {
  FindFileData data;
  PakFindData* s = pak.FindFirstFile(pattern, &data);
  if (!s) return;
  for (int i = 0; i < 10000 && pak.FindNextFile(s, &data); ++i) {
  }
  pak.FindClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = package_path();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The directory reader alone, on the bytes in memory.
  std::vector<Kovra::pak::DirectoryEntry> entries;
  Kovra::pak::ReadDirectory(data, size, entries);

  // Not published: the fuzzer must not touch the disk beyond its folder.
  PakInterface pak;
  if (!pak.AddPakFile(path)) return 0;
  for (const Kovra::pak::DirectoryEntry& entry : entries)
    if (pak.ExistsInPak(entry.name)) read_entry(pak, entry.name);
  read_entry(pak, "input.pak");
  // The disk part of a search only lists names; nothing on disk is read or
  // written.
  search(pak, "*");
  for (const Kovra::pak::DirectoryEntry& entry : entries) {
    const size_t slash = entry.name.rfind('\\');
    if (slash != std::string::npos) search(pak, entry.name.substr(0, slash + 1) + "*.*");
  }
  return 0;
}
