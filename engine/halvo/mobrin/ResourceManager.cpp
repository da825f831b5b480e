#include "halvo/mobrin/ResourceManager.h"

#include <atomic>
#include <string>
#include <string_view>

#include "framework/display/DDImage.h"
#include "framework/pak/PakFile.h"
#include "framework/resources/ResourceHost.h"
#include "halvo/Profile.h"
#include "halvo/StdErrors.h"
#include "halvo/mobrin/Paths.h"
#include "platform/text.h"

namespace halvo::mobrin {

namespace {

std::atomic<bool> g_delay_load{false};

// Letter case folded the way the file system compares names: ASCII and the
// Cyrillic letters of the 8-bit code page.
wchar_t fold(wchar_t unit) {
  if (unit >= L'A' && unit <= L'Z') return static_cast<wchar_t>(unit + (L'a' - L'A'));
  if (unit >= 0x0410 && unit <= 0x042F) return static_cast<wchar_t>(unit + 0x20);
  if (unit >= 0x0400 && unit <= 0x040F) return static_cast<wchar_t>(unit + 0x50);
  // The few letters outside those blocks that the code page has.
  if (unit == 0x0490) return 0x0491;
  return unit;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::wstring wa = platform::cp1251_to_utf16(a);
  const std::wstring wb = platform::cp1251_to_utf16(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i)
    if (fold(wa[i]) != fold(wb[i])) return false;
  return true;
}

}  // namespace

void set_resource_delay_load(bool delay) { g_delay_load.store(delay); }
bool resource_delay_load() { return g_delay_load.load(); }

// ---- FileFind ----------------------------------------------------------------------

FileFind::FileFind(const std::string& pattern, int filter) : filter_(filter) {
  size_t slash = pattern.find_last_of("/\\");
  if (slash != std::string::npos) folder_ = pattern.substr(0, slash + 1);
  entries_ = platform::fs::list(pattern);
}

FileFind::iterator::iterator(const std::vector<platform::fs::Entry>* entries, size_t index,
                             int filter)
    : entries_(entries), index_(index), filter_(filter) {
  skip_rejected();
}

FileFind::iterator& FileFind::iterator::operator++() {
  if (index_ < entries_->size()) ++index_;
  skip_rejected();
  return *this;
}

void FileFind::iterator::skip_rejected() {
  while (index_ < entries_->size()) {
    const int wanted = (*entries_)[index_].attributes.is_directory ? folders : files;
    if ((filter_ & wanted) != 0) return;
    ++index_;
  }
}

// ---- File tests --------------------------------------------------------------------

bool file_exists_any_extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || slash < dot);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  // The pattern finds a superset (its "*" and "?" match themselves as well as
  // other characters); only names equal to the one asked for count.
  const std::string pattern = has_extension ? path : path + ".*";
  for (const platform::fs::Entry& entry : FileFind(pattern, FileFind::files)) {
    if (has_extension) {
      if (same_ignoring_case(entry.name, name)) return true;
    } else if (entry.name.size() > name.size() && entry.name[name.size()] == '.' &&
               same_ignoring_case(std::string_view(entry.name).substr(0, name.size()), name)) {
      return true;
    }
  }
  return false;
}

bool file_opens(const std::string& path) {
  if (path.empty()) return false;
  PakFileHandle* file = PakFOpen(path, "rb");
  if (file == nullptr) return false;
  PakFClose(file);
  return true;
}

// ---- ResourceManager ---------------------------------------------------------------

ResourceManager::ResourceManager(Kovra::ResourceHost* app) : Kovra::ResourceManager(app) {}

ResourceManager::~ResourceManager() = default;

void ResourceManager::use_localized_copy(BaseRes* res) {
  const std::string localized = localized_data_path(res->path);
  if (localized == res->path) return;
  if (file_exists_any_extension(localized) || file_opens(localized)) res->path = localized;
}

bool ResourceManager::DoLoadImage(ImageRes* res) {
  use_localized_copy(res);
  return Kovra::ResourceManager::DoLoadImage(res);
}

bool ResourceManager::DoLoadFont(FontRes* res) {
  use_localized_copy(res);
  return Kovra::ResourceManager::DoLoadFont(res);
}

bool ResourceManager::DoLoadSound(SoundRes* res) {
  use_localized_copy(res);
  return Kovra::ResourceManager::DoLoadSound(res);
}

int ResourceManager::start_loading(const std::string& group) {
  errorText.clear();
  hasFailed = false;
  StartLoadResources(group);
  group_ = group;
  started_ = true;
  loaded_ = 0;
  total_ = GetGroupResourceCount(group);
  return total_;
}

bool ResourceManager::load_next() {
  ProfileScope scope("ResourceManager::load_next()");
  if (resource_delay_load()) {
    // Every resource loads on first use: the group counts as done at once,
    // and the caller's loop ends here.
    loaded_ = total_;
    return false;
  }
  // Nothing was selected: there is no group to step through or to mark.
  if (!started_) return false;
  if (LoadNextResource()) {
    ++loaded_;
    return true;
  }
  if (HadError()) {
    const std::string message = "Can't load resources" + GetErrorText();
    throw_runtime_error(
        SourceLocation{"ResourceManager", __LINE__, "halvo::mobrin::ResourceManager::load_next"},
        message.c_str());
  }
  // Entries that were loaded already (or that the program supplies) are
  // passed over without a step: the progress still ends full.
  loaded_ = total_;
  MarkGroupLoaded(group_);
  return false;
}

std::unique_ptr<Kovra::DDImage> ResourceManager::load_image_file(const std::string& path) {
  if (app == nullptr) return nullptr;
  const std::string localized = localized_data_path(path);
  if (localized != path) {
    if (std::unique_ptr<Kovra::DDImage> image = app->LoadImageFile(localized, true)) return image;
  }
  return app->LoadImageFile(path, true);
}

}  // namespace halvo::mobrin
