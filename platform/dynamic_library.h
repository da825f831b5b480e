#pragma once
// Libraries loaded at run time from the program's own folder, by name: the
// library "name" is the file "lib<name>.so" beside the executable. Only that
// folder is searched, never the system's library path or the current folder,
// so nothing placed elsewhere is picked up. A missing library is a normal
// outcome, not an error.
#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
 public:
  // Not loaded.
  DynamicLibrary() = default;
  // Unloads it (when loaded).
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library of that name from the program's folder; a library
  // that is absent, unreadable or refused gives one that is not loaded. A
  // name that is not a plain file name ("", ".", "..", anything with a
  // separator or a zero byte) is refused.
  static DynamicLibrary load_beside_program(std::string_view name);

  bool is_loaded() const { return handle_ != nullptr; }
  // The address of the exported symbol, or null (also when not loaded).
  void* symbol(const char* name) const;
  // The symbol as a function pointer of the caller's type, or null.
  template <class Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }
  // Unloads it; nothing when not loaded.
  void unload();
  // Why the last load failed (empty after a success).
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// "<program folder>/lib<name>.so"; empty for a name load_beside_program
// refuses or when the program's folder is unknown.
std::string library_path_beside_program(std::string_view name);

}  // namespace platform
