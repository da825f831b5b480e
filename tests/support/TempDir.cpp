/*
 * Gives a test its own folder on disk and, through ScopedCurrentFolder, makes such a folder the
 * current one. Constructors throw when the set-up fails, while destructors collect errors in an
 * error_code, since an exception leaving a destructor would end the program.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string templ = base + "/halvo-test-XXXXXX";
  // mkdtemp creates the folder and overwrites the X's in place, so `templ` holds the real name
  // afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders left by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p(file(name));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as "", just like an empty one.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ScopedCurrentFolder::ScopedCurrentFolder() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir_.path());
}

// This body runs before dir_ is destroyed, so the process has left the folder by the time it is
// removed.
ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace test_support
