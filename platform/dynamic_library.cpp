/*
 * Builds the path of a library in the executable's own folder, opens it with dlopen and looks up
 * its symbols. The object owns the handle: moving hands it over, and unloading or destruction
 * closes it. Function pointers taken from the library must therefore not be used after that.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

#include "platform/fs.h"

namespace platform {

namespace {

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is given because the literal holds a zero byte, at which a plain C string would
  // end.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::string library_path_beside_program(std::string_view name) {
  if (!is_plain_file_name(name)) return {};
  const std::string program = fs::module_path();
  const size_t slash = program.find_last_of('/');
  if (slash == std::string::npos) return {};
  // slash + 1 keeps the slash: "/opt/app/run" and "x" give "/opt/app/libx.so".
  return program.substr(0, slash + 1) + "lib" + std::string(name) + ".so";
}

DynamicLibrary::~DynamicLibrary() { unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    unload();
    // The source is left not loaded, so the handle is closed only once.
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

DynamicLibrary DynamicLibrary::load_beside_program(std::string_view name) {
  DynamicLibrary library;
  const std::string path = library_path_beside_program(name);
  if (path.empty()) {
    library.error_ = "not a library name beside the program";
    return library;
  }
  // An absolute path, so dlopen searches nowhere else; its symbols stay
  // private to it.
  const std::string native = fs::to_native(path);
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not a later call.
  library.handle_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.handle_ == nullptr) {
    const char* why = ::dlerror();
    library.error_ = why != nullptr ? why : "cannot load " + path;
  }
  return library;
}

void* DynamicLibrary::symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

void DynamicLibrary::unload() {
  if (handle_ == nullptr) return;
  ::dlclose(handle_);
  // Makes a second unload, or the destructor after an unload, do nothing.
  handle_ = nullptr;
}

}  // namespace platform
