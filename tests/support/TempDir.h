#pragma once
// A fresh temporary folder for one test, removed with everything in it at
// the end. Tests write only below such folders.
#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, with no final separator.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Small helpers for fixtures.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// A fresh temporary folder that is the current one while the object lives,
// for code that reads and writes files beside the program (the language
// file, the data folders); the former current folder comes back at the end.
class ScopedCurrentFolder {
 public:
  ScopedCurrentFolder();
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

  const TempDir& dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  TempDir dir_;
};

}  // namespace test_support
