#pragma once
// Package fixtures for the package tests: packages written with the format
// code the reader and the tool share, raw (possibly broken) packages, the
// published-interface swap, and a scoped change of the current folder.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "platform/fs.h"

namespace pak_test {

struct Entry {
  std::string name;
  std::string data;
  uint64_t file_time = 0;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Scrambled(std::string bytes) {
  Kovra::pak::Scramble(bytes.data(), bytes.size());
  return bytes;
}

// A sound package holding the entries in this order.
inline std::string PackageBytes(const std::vector<Entry>& entries) {
  std::vector<Kovra::pak::DirectoryEntry> directory;
  std::string data;
  for (const Entry& e : entries) {
    Kovra::pak::DirectoryEntry d;
    d.name = e.name;
    d.size = static_cast<uint32_t>(e.data.size());
    d.file_time = e.file_time;
    directory.push_back(d);
    data += e.data;
  }
  std::string bytes, error;
  if (!Kovra::pak::EncodeDirectory(directory, bytes, error)) return {};
  return bytes + Scrambled(data);
}

inline void WritePackage(const std::string& path, const std::vector<Entry>& entries) {
  WriteBytes(path, PackageBytes(entries));
}

// Descrambled building blocks for hand-made (and broken) packages.
inline std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
inline std::string U64(uint64_t v) {
  return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}
inline std::string Header(uint32_t magic = Kovra::pak::kMagic, uint32_t version = 0) {
  return U32(magic) + U32(version);
}
inline std::string Record(const std::string& name, uint32_t size, uint64_t time = 0) {
  return std::string(1, '\0') + std::string(1, static_cast<char>(name.size())) + name + U32(size) +
         U64(time);
}
inline std::string End() { return std::string(1, static_cast<char>(0x80)); }

// Publishes an interface for the life of the scope (null: none published).
class Published {
 public:
  explicit Published(PakInterfaceBase* pak) : old_(PublishedPakInterface().exchange(pak)) {}
  ~Published() { PublishedPakInterface().store(old_); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

 private:
  PakInterfaceBase* old_;
};

// Makes a folder the current one for the life of the scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : old_(platform::fs::current_directory()) {
    platform::fs::set_current_directory(folder);
  }
  ~CurrentFolder() { platform::fs::set_current_directory(old_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::string old_;
};

}  // namespace pak_test
