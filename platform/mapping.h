#pragma once
// Read-only mappings of whole files: the package files are read straight
// from memory and never copied.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// One file mapped read-only, whole. Movable, not copyable; the mapping ends
// with the object (or with unmap()).
class ReadOnlyMapping {
 public:
  ReadOnlyMapping() = default;
  ~ReadOnlyMapping();
  ReadOnlyMapping(ReadOnlyMapping&& other) noexcept;
  ReadOnlyMapping& operator=(ReadOnlyMapping&& other) noexcept;
  ReadOnlyMapping(const ReadOnlyMapping&) = delete;
  ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;

  // Maps the file named by an 8-bit path (either separator, any letter case,
  // as platform/fs.h resolves it). Only regular files that are not empty can
  // be mapped. On failure the object stays unmapped, last_error() is set and
  // false is returned. A mapped object is unmapped first.
  bool map(std::string_view path);
  void unmap();

  bool is_mapped() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform
