/*
 * Works out where the program, the user's files and the skin data live, and maps relative names
 * onto those folders. One shared state guarded by a mutex holds the folders and settings, and the
 * getters return copies taken under that lock. The folders are found once, by the first
 * init_paths, which set_path_postfix and user_file_path also trigger; a postfix therefore shapes
 * the product folder when it is set before that moment. The override folder and language can
 * change at any time and take effect at the next localized_data_path.
 */
#include "halvo/mobrin/Paths.h"

#include <mutex>

#include "halvo/Log.h"
#include "halvo/Path.h"

namespace halvo::mobrin {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Case and separator kind do not tell two spellings of one folder apart: the
// file layer resolves both.
bool starts_with_folder(std::string_view path, std::string_view folder) {
  // An empty folder matches nothing, so an undetermined program folder leaves the search in
  // localized_data_path starting at 0.
  if (folder.empty() || path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    const char a = path[i];
    const char b = folder[i];
    if (is_separator(a) && is_separator(b)) continue;
    if (ascii_lower(a) != ascii_lower(b)) return false;
  }
  return true;
}

// The lock guards every other field. A process, user or product path that is not empty ends with a
// separator, so a relative name can be appended directly.
struct PathState {
  std::mutex lock;
  bool initialised = false;
  std::string process_path;
  std::string user_path;
  std::string product_path;
  std::string postfix;
  std::string override_folder;
  std::string language;
};

PathState& state() {
  // Never destroyed: resource threads and static destructors may still map
  // paths while the process ends.
  static PathState& paths = *new PathState;
  return paths;
}

// Left undestroyed like the path state, so a late caller can still log while the process ends.
LogChannel& info_channel() {
  static LogChannel& channel = *new LogChannel("MobrinWrapper.PathManager", log_kind::info, 0);
  return channel;
}

LogChannel& warning_channel() {
  static LogChannel& channel = *new LogChannel("MobrinWrapper.PathManager", log_kind::warning, 0);
  return channel;
}

void refuse(const char* what, std::string_view value) {
  warning_channel().line() << what << " refused, not a plain relative name: \"" << value << '"'
                           << std::endl;
}

}  // namespace

// Accepts names joined by single separators, none of them "." or "..", so the result stays below
// the folder it is appended to. "a/b" passes; "/a", "a//b" and "../a" fail, the first two through
// an empty name. The colon test turns away drive prefixes such as "C:".
bool is_plain_relative_path(std::string_view path, bool allow_trailing_separator) {
  if (path.empty()) return false;
  // Removes one separator at most: "a/" becomes "a", while "a//" still ends in an empty name and
  // is refused.
  if (allow_trailing_separator && is_separator(path.back())) path.remove_suffix(1);
  size_t begin = 0;
  for (;;) {
    size_t end = begin;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view name = path.substr(begin, end - begin);
    if (name.empty() || name == "." || name == "..") return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    for (const char c : name)
      if (c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    if (end == path.size()) return true;
    begin = end + 1;
  }
}

void init_paths() {
  PathState& paths = state();
  // Copies for the log lines, which are written after the lock is released so that logging does
  // not hold up other threads asking for paths.
  std::string postfix, process, user, product;
  bool product_made = true;
  {
    std::lock_guard<std::mutex> guard(paths.lock);
    if (paths.initialised) return;
    // Set before the work, so a lookup that fails is not tried again and its path stays empty.
    paths.initialised = true;

    PathBuffer buffer;
    if (buffer.set_module_path() != 0) {
      const SplitPath parts = split_path(buffer.range());
      // Cut after the separator that preceded the program's file name.
      if (parts.directory.end != nullptr)
        paths.process_path.assign(buffer.data(), parts.directory.end + 1);
    }

    PathBuffer user_folder;
    if (user_folder.set_special_folder(special_folder::app_data) != 0) {
      paths.user_path.assign(user_folder.data(), user_folder.length());
      if (!is_separator(paths.user_path.back())) paths.user_path += '/';
    }

    // Without a user folder the product folder would land at the root of
    // the file system; the program's folder serves instead.
    if (!paths.postfix.empty() && !paths.user_path.empty()) {
      paths.product_path = paths.user_path + paths.postfix;
      if (!is_separator(paths.product_path.back())) paths.product_path += '/';
      // A failure is only reported: product_path keeps its value and user_file_path goes on using
      // it.
      product_made = create_directories(paths.product_path.c_str());
    }
    postfix = paths.postfix;
    process = paths.process_path;
    user = paths.user_path;
    product = paths.product_path;
  }
  info_channel().line() << "Postfix: " << postfix << std::endl;
  info_channel().line() << "Process path: " << process << std::endl;
  info_channel().line() << "System's user path: " << user << std::endl;
  info_channel().line() << "System's product path: " << product << std::endl;
  if (!product_made)
    warning_channel().line() << "Cannot create the product folder " << product << std::endl;
}

bool set_path_postfix(std::string_view postfix) {
  if (!is_plain_relative_path(postfix, true)) {
    refuse("Path postfix", postfix);
    return false;
  }
  {
    // The lock must be released before init_paths, which takes the same non-recursive mutex.
    PathState& paths = state();
    std::lock_guard<std::mutex> guard(paths.lock);
    paths.postfix.assign(postfix);
  }
  init_paths();
  return true;
}

std::string path_postfix() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  return paths.postfix;
}

std::string user_file_path(std::string_view relative_path) {
  // Makes sure the folders are known, and runs before the guard because it locks the mutex itself.
  init_paths();
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  // Without a product folder, files go beside the program.
  std::string out = paths.product_path.empty() ? paths.process_path : paths.product_path;
  out.append(relative_path);
  return out;
}

// Does not trigger init_paths, so the result is empty until something else has; the same holds for
// user_path and product_path.
std::string process_path() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  return paths.process_path;
}

std::string user_path() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  return paths.user_path;
}

std::string product_path() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  return paths.product_path;
}

// Finds the first component that is exactly "data", in any case, and replaces it and all before it
// with the override folder, or with "data" plus the language. With language "fr",
// "Data/Images/A.png" becomes "data/fr/images/a.png"; with the override "mods" it becomes
// "mods/images/a.png", the language being ignored.
std::string localized_data_path(std::string_view path) {
  std::string process, override_folder, language;
  {
    PathState& paths = state();
    std::lock_guard<std::mutex> guard(paths.lock);
    process = paths.process_path;
    override_folder = paths.override_folder;
    language = paths.language;
  }
  // In a path below the program's folder, a folder named data above the
  // program is not the data root.
  size_t begin = starts_with_folder(path, process) ? process.size() : 0;
  // Lowering changes no lengths, so offsets found in path hold here too.
  const std::string lower = ascii_lower(path);
  for (;;) {
    size_t end = begin;
    while (end < lower.size() && !is_separator(lower[end])) ++end;
    if (std::string_view(lower).substr(begin, end - begin) == "data") {
      // The tail keeps its leading separator, or is empty when the path ends at the data folder.
      const std::string_view tail = std::string_view(lower).substr(end);
      std::string out;
      if (!override_folder.empty()) {
        out = override_folder;
      } else {
        out = "data";
        if (!language.empty()) out.append("/").append(language);
      }
      out.append(tail);
      return out;
    }
    // No data folder: the path goes back with its original case.
    if (end == lower.size()) return std::string(path);
    begin = end + 1;
  }
}

bool set_data_override_folder(std::string_view folder) {
  // The tail appended in localized_data_path brings its own separator, so "mods/" is stored as
  // "mods". An empty folder switches the override off.
  if (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
  if (!folder.empty() && !is_plain_relative_path(folder)) {
    refuse("Data override folder", folder);
    return false;
  }
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  paths.override_folder.assign(folder);
  return true;
}

std::string data_override_folder() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  return paths.override_folder;
}

bool set_skin_language(std::string_view language) {
  // The language becomes a single folder level under data, hence no separators; an empty one
  // removes that level.
  if (!language.empty() && (!is_plain_relative_path(language) ||
                            language.find_first_of("/\\") != std::string_view::npos)) {
    refuse("Language", language);
    return false;
  }
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  paths.language.assign(language);
  return true;
}

std::string skin_language() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  return paths.language;
}

namespace detail {
void reset_paths_for_tests() {
  PathState& paths = state();
  std::lock_guard<std::mutex> guard(paths.lock);
  // Lets the next init_paths look everything up again.
  paths.initialised = false;
  paths.process_path.clear();
  paths.user_path.clear();
  paths.product_path.clear();
  paths.postfix.clear();
  paths.override_folder.clear();
  paths.language.clear();
}
}  // namespace detail

}  // namespace halvo::mobrin
