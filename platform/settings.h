#pragma once
// The settings store that stands in for the registry: keys holding named,
// typed values, kept in one file per user under $XDG_CONFIG_HOME (else
// ~/.config). Key paths and value names compare without regard to ASCII
// letter case, as the registry's do; the spelling first written is kept.
//
// Every call reads the file afresh and every change rewrites it whole and
// atomically (temporary file in the same folder, fsync, rename, folder
// sync), under a lock shared by every process of the user, so a change is on
// disk when the call returns and no reader ever sees half a file. A file
// that is not a well-formed store reads as empty and is renamed aside with
// ".bad" appended; it is never deleted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Value types, with the registry's numbers (they travel in demo files).
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;  // 8-bit text and its terminating zero
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;  // 4 bytes, little-endian

class SettingsStore {
 public:
  // The store in the given file (a native path).
  explicit SettingsStore(std::string file_path);
  // The current user's store: settings_file_path().
  SettingsStore();

  const std::string& file_path() const { return path_; }

  // Stores one value under `key` (created when missing). Values larger than
  // max_value_size are refused. False when the file could not be written.
  bool write(std::string_view key, std::string_view name, uint32_t type, const void* data,
             uint32_t length);
  // Reads one value. On entry *length is the size of `data`; on return it is
  // the value's size. When the value is larger than the buffer, `data` is
  // left untouched and false is returned. A null `data` only asks for the
  // type and the size. False when the key or the value is missing.
  bool read(std::string_view key, std::string_view name, uint32_t* type, void* data,
            uint32_t* length) const;
  // Deletes one value; false when it did not exist or the file could not be
  // written.
  bool erase(std::string_view key, std::string_view name);

  // Convenience forms over read/write.
  bool write_dword(std::string_view key, std::string_view name, uint32_t value);
  bool write_string(std::string_view key, std::string_view name, std::string_view text);
  bool read_dword(std::string_view key, std::string_view name, uint32_t* value) const;
  bool read_string(std::string_view key, std::string_view name, std::string* text) const;

  static constexpr uint32_t max_value_size = 1u << 20;
  static constexpr uint64_t max_file_size = 16u << 20;

 private:
  std::string path_;
};

// Where the current user's store lives: user_config_folder() +
// "kovra-registry.dat" (native path); empty when there is no config folder.
std::string settings_file_path();

}  // namespace platform
