// Two packages from arbitrary bytes, added to a package interface that is
// published for the run, then read the way the game reads: through the
// package-aware file functions (open, block and character reads, line reads,
// seeks from the start, the current position and the end, positions, the
// existence check, wildcard searches). A damaged package is refused or read
// within its own bytes, never crashes, hangs or makes a giant allocation; and
// every name that can be looked up reads exactly the bytes of the entry that
// wins, the second package's over the first's.
//
// The input: its first byte is the length of the first package (cut to what
// follows), the rest is the second package. They are written as a.pak and
// b.pak to a private temporary folder, since packages are only ever added
// from files (they are mapped, never copied).
//
// Seeds (fuzz/corpus/fuzz_pak/), each a length byte and two packages XOR-ed
// with the scramble byte of framework/pak/PakFormat.h like every package:
// a second package overriding entries of the first (also the first's own
// name), sound packages with carriage returns, nested folders, duplicates,
// odd sizes, bytes 0 and names that cannot be looked up, with damaged ones
// in either place (bad magic and version, an unclosed directory, a record
// cut short, data past the end, an empty file). A name ending in _first or
// _second tells which place holds the package it describes; the other place
// holds a sound package or an empty file.
//
// A longer run (clang, from the top folder), with a folder of your own
// (WORK below) that collects the inputs it finds; the seeds stay as they are:
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_pak -max_total_time=600 -max_len=4096 WORK fuzz/corpus/fuzz_pak
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/pak/PakFile.h"
#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"

namespace {

using fuzz_support::Published;
using fuzz_support::ScratchFolder;
constexpr const char* kTarget = "fuzz_pak";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// What a lookup of a key must find: the descrambled bytes and time of the
// entry that won it.
struct Winner {
  std::string data;
  uint64_t file_time = 0;
};
using Model = std::map<std::string, Winner>;

// Writes one package, adds it and enters what it holds into the model as the
// interface is meant to: the package itself under its file name, then its
// directory (only when the whole directory is sound), later keys replacing
// earlier ones.
void AddPackage(PakInterface& pak, Model& model, const std::string& file_name, const uint8_t* bytes,
                size_t size) {
  const std::string path = ScratchFolder(kTarget) + file_name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  const bool added = pak.AddPakFile(path);
  if (size == 0) {
    Check(!added, "an empty file was added as a package");
    return;
  }
  std::vector<Kovra::pak::DirectoryEntry> entries;
  const bool sound =
      Kovra::pak::ReadDirectory(bytes, size, entries) == Kovra::pak::DirectoryError::none;
  Check(added == sound, "AddPakFile disagrees with the directory reader");

  const auto winner = [&](size_t start, size_t length, uint64_t time) {
    Winner w;
    w.data.resize(length);
    Kovra::pak::ScrambleCopy(w.data.data(), bytes + start, length);
    w.file_time = time;
    return w;
  };
  model[Upper(file_name)] = winner(0, size, 0);
  for (const Kovra::pak::DirectoryEntry& e : entries)
    model[Upper(e.name)] = winner(e.start, e.size, e.file_time);
}

std::string WithoutCR(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out.push_back(c);
  return out;
}

// Reads one entry through every package-aware read and checks each against
// its bytes.
void ReadEntry(const std::string& name, const std::string& data) {
  const long size = static_cast<long>(data.size());
  PakFileHandle* h = PakFOpen(name, "rb");
  Check(h != nullptr, "an entry of the table cannot be opened");
  Check(PakFTell(h) == 0, "a new handle not at the start");

  // Block reads in changing chunk sizes: every byte as stored.
  std::string raw;
  char buffer[64];
  for (size_t chunk = 1;; chunk = chunk % 13 + 1) {
    const size_t n = PakFRead(buffer, 1, chunk, h);
    raw.append(buffer, n);
    if (n < chunk) break;
  }
  Check(raw == data, "block reads differ from the entry");
  Check(PakFEof(h) != 0, "no end after the last byte");
  Check(PakFRead(buffer, 1, 1, h) == 0, "a byte after the end");

  // Whole elements only; a partial last one is consumed all the same.
  Check(PakFSeek(h, 0, 0) == 0, "a seek failed");
  Check(PakFRead(buffer, 4, 3, h) == static_cast<size_t>(std::min(12L, size) / 4),
        "whole elements miscounted");
  Check(PakFTell(h) == std::min(12L, size), "a partial element was not consumed");

  // Character reads: the bytes less the carriage returns.
  Check(PakFSeek(h, 0, 0) == 0, "a seek failed");
  std::string chars;
  for (int c; (c = PakFGetC(h)) != -1;) chars.push_back(static_cast<char>(c));
  const std::string text = WithoutCR(data);
  Check(chars == text, "character reads differ from the entry");

  // Seeks from every origin, clamped into the entry; a read there delivers
  // the byte at the position told.
  const long offsets[] = {0, 1, 2, 7, size / 2, size, size + 5};
  for (const long k : offsets) {
    const long moves[][3] = {
        {k, 0, std::min(k, size)},
        {-k, 2, std::max(size - k, 0L)},
        {k, 2, size},
    };
    for (const auto& [offset, origin, expected] : moves) {
      Check(PakFSeek(h, offset, origin) == 0, "a seek failed");
      Check(PakFTell(h) == expected, "a seek landed elsewhere");
    }
    Check(PakFSeek(h, size / 3, 0) == 0, "a seek failed");
    const long from = PakFTell(h);
    Check(PakFSeek(h, -k, 1) == 0 && PakFTell(h) == std::max(from - k, 0L),
          "a backward relative seek landed elsewhere");
    Check(PakFSeek(h, k, 1) == 0 && PakFTell(h) == std::min(std::max(from - k, 0L) + k, size),
          "a forward relative seek landed elsewhere");
    const long at = PakFTell(h);
    char c;
    if (at < size) {
      Check(PakFRead(&c, 1, 1, h) == 1 && c == data[static_cast<size_t>(at)],
            "a read after a seek delivered another byte");
      // Stepping back delivers the entry's own byte again, not the one given.
      Check(PakUnGetC('x', h) == 'x' && PakFTell(h) == at, "a step back landed elsewhere");
      Check(PakFRead(&c, 1, 1, h) == 1 && c == data[static_cast<size_t>(at)],
            "a step back delivered another byte");
    }
  }
  Check(PakFSeek(h, 0, 0) == 0 && PakUnGetC('x', h) == 'x' && PakFTell(h) == 0,
        "a step back went below the start");

  // Line reads (the published interface's; the game has no package-aware
  // line read of its own): the text in lines, each with its line feed.
  PakInterfaceBase* pak = GetPakInterface();
  Check(pak != nullptr, "no published interface");
  const int length = 2 + static_cast<int>(data.size() % 41);
  std::string lines;
  char line[48];
  Check(PakFSeek(h, 0, 0) == 0, "a seek failed");
  while (pak->FGetS(line, length, h)) {
    const std::string got(line);
    Check(got.size() < static_cast<size_t>(length), "a line longer than the buffer");
    lines += got;
  }
  if (text.find('\0') == std::string::npos) Check(lines == text, "line reads differ from the text");
  Check(PakFEof(h) != 0, "no end after the last line");

  // 16-bit units, carriage returns skipped; a lone last byte ends it.
  Check(PakFSeek(h, 1, 0) == 0, "a seek failed");
  for (size_t i = std::min<size_t>(1, data.size()); i + 1 < data.size(); i += 2) {
    const wchar_t unit = static_cast<wchar_t>(static_cast<uint8_t>(data[i]) |
                                              static_cast<uint8_t>(data[i + 1]) << 8);
    if (unit != L'\r') Check(PakFGetWC(h) == unit, "a 16-bit read differs from the entry");
  }
  Check(PakFGetWC(h) == 0xFFFF && PakFEof(h) != 0, "no end after the last unit");
  Check(PakFClose(h) == 0, "closing an entry failed");
}

// A wildcard search run to its end. Files of the packages (attributes 0; the
// disk always reports some) must be the winners of their keys.
void Search(const Model& model, const std::string& folder) {
  FindFileData data;
  PakFindData* s = PakFindFirstFile(folder + "*", &data);
  if (!s) return;
  int i = 0;
  do {
    if (data.attributes == 0) {
      const auto it = model.find(folder + data.name);
      Check(it != model.end(), "a search reported a file that is no entry");
      Check(data.size_low == it->second.data.size() && data.last_write_time == it->second.file_time,
            "a search reported another entry's size or time");
    }
  } while (++i < 10000 && PakFindNextFile(s, &data));
  PakFindClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t first = std::min<size_t>(data[0], size - 1);
  PakInterface pak;
  Model model;
  AddPackage(pak, model, "a.pak", data + 1, first);
  AddPackage(pak, model, "b.pak", data + 1 + first, size - 1 - first);
  const Published published(&pak);

  // Only keys that are their own lookup form can be found by name (a stored
  // name with "/", "..", doubled separators or a byte 0 never is). Opening
  // anything else would reach the disk.
  std::set<std::string> folders;
  for (const auto& [key, winner] : model) {
    std::string normal;
    if (!PakInterface::NormalizePath(key, normal) || normal != key) continue;
    ReadEntry(Lower(key), winner.data);
    Check(PakFileExists(key), "an entry does not exist");
    // A "*" in the folder would make it part of the pattern.
    for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1))
      if (folders.size() < 8 && key.find('*') > cut) folders.insert(key.substr(0, cut + 1));
  }
  // The disk part of a search only lists names; nothing on disk is read or
  // written.
  Search(model, "");
  for (const std::string& folder : folders) Search(model, folder);
  return 0;
}
