#include "framework/pak/PakInterface.h"

#include <cstring>
#include <string_view>

#include "framework/base/Utils.h"
#include "framework/pak/PakFormat.h"

PakInterface* gPakInterface = new PakInterface;

namespace {

constexpr size_t kMaxNormalizedLength = 255;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Whether `name` begins with the folder `dir` followed by a separator,
// comparing letters without regard to case and either separator as equal.
// Returns the length of that prefix, or 0.
size_t FolderPrefixLength(std::string_view name, std::string_view dir) {
  while (!dir.empty() && IsSeparator(dir.back())) dir.remove_suffix(1);
  if (name.size() <= dir.size() || !IsSeparator(name[dir.size()])) return 0;
  for (size_t i = 0; i < dir.size(); ++i) {
    const char a = name[i], b = dir[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (AsciiUpper(a) != AsciiUpper(b)) return 0;
  }
  return dir.size() + 1;
}

bool IsPackageMode(const std::string& mode) {
  const std::string m = AsciiUpper(mode);
  return m == "R" || m == "RB" || m == "RT";
}

}  // namespace

PakInterface::PakInterface() {
  PakInterfaceBase* expected = nullptr;
  PublishedPakInterface().compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

PakInterface::~PakInterface() {
  PakInterfaceBase* self = this;
  PublishedPakInterface().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  records_.clear();
  collections_.clear();
}

bool PakInterface::AddPakFile(const std::string& path) {
  auto collection = std::make_unique<PakCollection>();
  if (!collection->mapping.map(path)) return false;
  // Offsets are 32-bit: a larger file cannot be a package.
  if (collection->mapping.size() > Kovra::pak::kMaxPackageSize) return false;
  PakCollection* added = collection.get();
  collections_.push_back(std::move(collection));

  // The package itself is an entry under its bare file name, so that it can
  // be read descrambled like any other.
  std::string file_name = path;
  for (const char separator : {'/', '\\'}) {
    const size_t cut = file_name.rfind(separator);
    if (cut != std::string::npos) file_name.erase(0, cut + 1);
  }
  PakRecord& own = records_[AsciiUpper(file_name)];
  own = PakRecord{added, file_name, 0, 0, static_cast<uint32_t>(added->mapping.size())};

  // The whole directory is checked before any entry goes into the table: a
  // refused package adds none, and no record can reach outside the mapping.
  std::vector<Kovra::pak::DirectoryEntry> entries;
  if (Kovra::pak::ReadDirectory(added->mapping.data(), added->mapping.size(), entries) !=
      Kovra::pak::DirectoryError::none)
    return false;
  for (Kovra::pak::DirectoryEntry& entry : entries) {
    PakRecord& record = records_[AsciiUpper(entry.name)];
    // A key that is present already is taken over whole: the package added
    // last wins.
    record = PakRecord{added, std::move(entry.name), entry.file_time, entry.start, entry.size};
  }
  return true;
}

bool PakInterface::NormalizePath(const std::string& name, std::string& out) {
  out.clear();
  std::string_view rest(name.c_str());  // the walk ends at a terminator
  // An absolute name inside the current folder is looked up relative to it:
  // drive-style ("C:\game\xml\a.xml") or native ("/game/xml/a.xml").
  std::string_view absolute = rest;
  bool is_absolute = false;
  if (absolute.size() >= 2 && absolute[1] == ':') {
    absolute.remove_prefix(2);
    is_absolute = true;
  } else if (!absolute.empty() && IsSeparator(absolute[0])) {
    is_absolute = true;
  }
  if (is_absolute) {
    const std::string current = Kovra::GetCurrentDirectory();
    if (!current.empty()) {
      const size_t prefix = FolderPrefixLength(absolute, current);
      if (prefix > 0) rest = absolute.substr(prefix);
    }
  }

  bool after_separator = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (IsSeparator(c)) {
      if (!after_separator) out.push_back('\\');
      after_separator = true;
    } else if (c == '.' && after_separator && i + 1 < rest.size() && rest[i + 1] == '.') {
      // "\.." removes the component written last. Above the start there is
      // nothing to remove.
      if (!out.empty() && out.back() == '\\') out.pop_back();
      const size_t previous = out.rfind('\\');
      out.resize(previous == std::string::npos ? 0 : previous + 1);
      ++i;
    } else {
      out.push_back(AsciiUpper(c));
      after_separator = false;
    }
    if (out.size() > kMaxNormalizedLength) {
      out.clear();
      return false;
    }
  }
  return true;
}

PakRecord* PakInterface::Lookup(const std::string& name) {
  std::string key;
  if (!NormalizePath(name, key)) return nullptr;
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

PakFileHandle* PakInterface::FOpen(const std::string& name, const std::string& mode) {
  if (IsPackageMode(mode)) {
    if (PakRecord* record = Lookup(name)) {
      auto* handle = new PakFileHandle;
      handle->record = record;
      return handle;
    }
  }
  return PakFileHandle::OpenDisk(name, mode);
}

int PakInterface::FClose(PakFileHandle* handle) {
  if (!handle) return -1;
  handle->CloseFile();
  delete handle;
  return 0;
}

int PakInterface::FSeek(PakFileHandle* handle, long offset, int origin) {
  return handle ? handle->Seek(offset, origin) : -1;
}

long PakInterface::FTell(PakFileHandle* handle) { return handle ? handle->Tell() : -1; }

size_t PakInterface::FRead(void* buffer, size_t element_size, size_t count, PakFileHandle* handle) {
  return handle ? handle->Read(buffer, element_size, count) : 0;
}

int PakInterface::FGetC(PakFileHandle* handle) { return handle ? handle->GetC() : -1; }

wchar_t PakInterface::FGetWC(PakFileHandle* handle) { return handle ? handle->GetWC() : 0xFFFF; }

int PakInterface::UnGetC(int character, PakFileHandle* handle) {
  return handle ? handle->UnGetC(character) : -1;
}

char* PakInterface::FGetS(char* buffer, int length, PakFileHandle* handle) {
  return handle ? handle->GetS(buffer, length) : nullptr;
}

int PakInterface::FEof(PakFileHandle* handle) { return handle ? handle->Eof() : 1; }

bool PakInterface::FileExists(const std::string& name) {
  return Lookup(name) != nullptr || platform::fs::attributes(name).has_value();
}

bool PakInterface::ExistsInPak(const std::string& name) { return Lookup(name) != nullptr; }

PakFindData* PakInterface::FindFirstFile(const std::string& pattern, FindFileData* data) {
  if (!data) return nullptr;
  auto* search = new PakFindData;
  if (!NormalizePath(pattern, search->pattern)) {
    // Too long to match an entry: only the disk is searched.
    search->pattern = pattern;
    search->packages_done = true;
  }
  if (MatchPackages(*search, data)) return search;
  if (search->StartDiskSearch(search->pattern, data)) return search;
  delete search;
  return nullptr;
}

bool PakInterface::FindNextFile(PakFindData* search, FindFileData* data) {
  if (!search || !data) return false;
  if (search->disk_started) return search->NextDiskResult(data);
  if (MatchPackages(*search, data)) return true;
  return search->StartDiskSearch(search->pattern, data);
}

bool PakInterface::FindClose(PakFindData* search) {
  delete search;
  return true;
}

// The package part of a search. The pattern's folder (up to the last
// backslash before the first "*") is matched exactly; the entries below it
// give either a file of that folder or the name of a sub-folder, reported
// once. The name is matched against the pattern's last component as a
// wildcard, so "*.XML" does not report A.XMLX, and the reported name is the
// whole name inside the folder.
bool PakInterface::MatchPackages(PakFindData& search, FindFileData* data) {
  if (search.packages_done) return false;
  const std::string& pattern = search.pattern;
  const size_t star = pattern.find('*');
  if (star == std::string::npos) {
    // A pattern without "*" finds only disk files.
    search.packages_done = true;
    return false;
  }
  const size_t backslash = pattern.rfind('\\', star);
  const size_t folder_length = backslash == std::string::npos ? 0 : backslash + 1;
  const std::string_view folder(pattern.data(), folder_length);
  const std::string_view name_pattern = std::string_view(pattern).substr(folder_length);

  // Keys that begin with the folder are one run of the ordered table.
  auto it = search.last_key.empty() ? records_.lower_bound(std::string(folder))
                                    : records_.upper_bound(search.last_key);
  for (; it != records_.end(); ++it) {
    const std::string& key = it->first;
    if (key.compare(0, folder_length, folder) != 0) break;
    const std::string_view rest = std::string_view(key).substr(folder_length);
    const size_t sub = rest.find('\\');
    const bool is_folder = sub != std::string_view::npos;
    const std::string candidate(is_folder ? rest.substr(0, sub) : rest);
    if (candidate.empty()) continue;
    if (is_folder && search.folders_reported.count(candidate)) continue;
    if (!platform::fs::wildcard_match(name_pattern, candidate)) continue;
    if (is_folder) search.folders_reported.insert(candidate);

    *data = FindFileData{};
    data->attributes = is_folder ? kFileAttributeDirectory : 0;
    data->creation_time = data->last_access_time = data->last_write_time = it->second.file_time;
    data->size_low = is_folder ? 0 : it->second.size;
    data->name = candidate;
    search.last_key = key;
    return true;
  }
  search.packages_done = true;
  return false;
}
