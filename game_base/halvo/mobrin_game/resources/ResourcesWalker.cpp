/*
 * Turns a folder tree, read through the package search, into a list of kinds, names and load
 * paths. A Visit goes depth first: it lists a folder once, decides from that listing whether it
 * holds an animation, passes over companions, reads aliases from common.xml and recurses into
 * subfolders, appending to the walker's entries. Names are lower-cased as they are read, and the
 * later comparisons depend on it. The language walker runs this over the common and the language
 * tree, merges the results by name, then redirects paths that have a language file.
 */
#include "halvo/mobrin_game/resources/ResourcesWalker.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>
#include <utility>

#include "framework/pak/PakFile.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/xml/Xml.h"
#include "platform/fs.h"

namespace halvo::mobrin_game {

namespace {

// Created at first use and never destroyed, so code running during static destruction can still
// log through it.
LogChannel& warning_channel() {
  static LogChannel& channel = *new LogChannel("MobrinGame.ResourcesWalker", log_kind::warning, 0);
  return channel;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The parts joined by "/", empty ones left out (an empty root gives a
// relative path, never one starting with "/").
std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  out += '/';
  out += b;
  return out;
}

// Where the extension begins (its last "." in the name part), or npos.
size_t extension_start(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return dot;
  // A dot inside a folder name starts no extension: "data.v2/door" gives npos.
  if (separator != std::string_view::npos && dot < separator) return std::string_view::npos;
  return dot;
}

std::string without_extension(std::string_view path) {
  return std::string(path.substr(0, extension_start(path)));
}

bool is_sound_extension(std::string_view extension) {
  return extension == ".wav" || extension == ".ogg" || extension == ".mp3";
}

// Expects a lower-case path, since the comparisons are exact. A name without extension counts as
// an image. For sounds only the part after the last separator is searched: "music/click.ogg" is a
// sound, "menu_music.ogg" is music.
ResourceKind kind_of(std::string_view path) {
  const size_t dot = extension_start(path);
  const std::string_view extension = dot == std::string_view::npos ? "" : path.substr(dot);
  if (extension == ".txt") return ResourceKind::font;
  if (extension == ".a3d") return ResourceKind::animation;
  if (extension.empty() || extension == ".ilnk" || extension == ".png" || extension == ".jpg" ||
      extension == ".gif")
    return ResourceKind::image;
  if (is_sound_extension(extension)) {
    const size_t separator = path.find_last_of("/\\");
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    return name.find("music") != std::string_view::npos ? ResourceKind::music : ResourceKind::sound;
  }
  return ResourceKind::other;
}

std::vector<std::string> split_exclusions(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "a; b ;" the pieces are "a" and "b"; the last pass starts at 6, the list's size, and its
  // empty piece is dropped.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    size_t first = start, last = end;
    while (first < last && (list[first] == ' ' || list[first] == '\t')) ++first;
    while (last > first && (list[last - 1] == ' ' || list[last - 1] == '\t')) --last;
    // An empty piece would exclude every name.
    if (last > first) out.push_back(lower(list.substr(first, last - first)));
    start = end + 1;
  }
  return out;
}

// One folder as a single search reports it; every companion test of the
// visit looks here instead of searching the folder again.
struct Listing {
  struct Item {
    std::string name;  // lower case
    bool folder = false;
  };
  std::vector<Item> items;         // in the order found, each name once
  std::vector<std::string> names;  // sorted, for the companion tests

  bool contains(const std::string& name) const {
    return std::binary_search(names.begin(), names.end(), name);
  }
  // Whether any name matches the wildcard prefix + ".*".
  bool any_with_stem(const std::string& stem) const {
    const std::string pattern = stem + ".*";
    // A stem holding "*" or "?" acts as a wildcard itself, so a match need not begin with its text
    // and the whole list is tried.
    if (stem.find_first_of("*?") != std::string::npos) {
      for (const std::string& name : names)
        if (platform::fs::wildcard_match(pattern, name)) return true;
      return false;
    }
    // Without wildcards in the stem only names starting with it can match.
    for (auto it = std::lower_bound(names.begin(), names.end(), stem);
         it != names.end() && it->compare(0, stem.size(), stem) == 0; ++it) {
      if (platform::fs::wildcard_match(pattern, *it)) return true;
    }
    return false;
  }
};

Listing list_folder(const std::string& folder) {
  Listing listing;
  FindFileData data;
  PakFindData* search = PakFindFirstFile(join(folder, "*"), &data);
  if (search == nullptr) return listing;
  // A continue in this loop jumps to the condition, so a skipped name still advances the search
  // and the close below is still reached.
  do {
    std::string name = lower(data.name);
    // A reported name must be one plain name: anything else ("..", a drive,
    // a separator) would lead the paths built from it out of the tree.
    if (!mobrin::is_plain_relative_path(name) || name.find_first_of("/\\") != std::string::npos)
      continue;
    listing.names.push_back(name);
    listing.items.push_back({std::move(name), (data.attributes & kFileAttributeDirectory) != 0});
  } while (PakFindNextFile(search, &data));
  PakFindClose(search);
  std::sort(listing.names.begin(), listing.names.end());
  // A name both in a package and on disk is one file.
  if (std::adjacent_find(listing.names.begin(), listing.names.end()) != listing.names.end()) {
    listing.names.erase(std::unique(listing.names.begin(), listing.names.end()),
                        listing.names.end());
    std::vector<Listing::Item> unique_items;
    // Kept sorted, so one lower_bound serves both the test and the insertion. The first item of a
    // name stays, with its folder flag.
    std::vector<std::string> seen;
    for (Listing::Item& item : listing.items) {
      const auto at = std::lower_bound(seen.begin(), seen.end(), item.name);
      if (at != seen.end() && *at == item.name) continue;
      seen.insert(at, item.name);
      unique_items.push_back(std::move(item));
    }
    listing.items = std::move(unique_items);
  }
  return listing;
}

bool hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Holds references to the root, the mask and the entries, so it must not outlive the walk that
// creates it.
class Visit {
 public:
  Visit(const std::string& root, const std::string& exclusions, const std::string& mask,
        std::vector<ResourcesWalker::Entry>& entries)
      : root_(root), exclusions_(split_exclusions(exclusions)), mask_(mask), entries_(entries) {}

  void folder(const std::string& rel) {
    const std::string folder_path = join(root_, rel);
    const Listing listing = list_folder(folder_path);

    bool animation_folder = false;
    for (const Listing::Item& item : listing.items) {
      if (!platform::fs::wildcard_match("*.a3d", item.name)) continue;
      // Set before the name tests: even a hidden or excluded ".a3d" makes this an animation
      // folder, whose other files and subfolders give no entries.
      animation_folder = true;
      if (hidden(item.name) || !accepted(item.name)) continue;
      entries_.push_back(
          {ResourceKind::animation, resource_name(rel, item.name), join(folder_path, item.name)});
    }
    if (animation_folder) return;

    for (const Listing::Item& item : listing.items) {
      // These tests apply to folders too, so a mask such as "*.png" also keeps the walk out of a
      // subfolder named "icons".
      if (!platform::fs::wildcard_match(mask_, item.name)) continue;
      if (hidden(item.name) || !accepted(item.name)) continue;
      if (alpha_companion(item.name, listing) || font_companion(item.name, listing)) continue;
      if (item.folder) {
        folder(join(rel, item.name));
      } else if (item.name == "common.xml") {
        aliases(folder_path, rel);
      } else {
        // Under root "data/gui" with rel "menu", "door.png" gives the name "menu/door" and the
        // path "data/gui/menu/door", while "arial.txt" keeps its extension in the path.
        const ResourceKind kind = kind_of(item.name);
        const std::string file =
            kind == ResourceKind::image ? without_extension(item.name) : item.name;
        entries_.push_back({kind, resource_name(rel, item.name), join(folder_path, file)});
      }
    }
  }

 private:
  static std::string resource_name(const std::string& rel, const std::string& file_name) {
    return join(rel, without_extension(file_name));
  }

  bool accepted(const std::string& name) const {
    if (name == "." || name == ".." || name == "thumbs.db") return false;
    // The length test guards name[8]. "texture_0.png" is refused; "texture_map.png" passes, as its
    // ninth character is no digit.
    if (name.size() > 8 && name.compare(0, 8, "texture_") == 0 &&
        std::isdigit(static_cast<unsigned char>(name[8])))
      return false;
    for (const std::string& part : exclusions_)
      if (name.find(part) != std::string::npos) return false;
    return true;
  }

  // door_.png beside door.jpg is door's alpha mask.
  static bool alpha_companion(const std::string& name, const Listing& listing) {
    // For "door_.png" the mark is at 4 and the stem is "door". The listing also holds excluded
    // names, so the companion is recognised even when the file beside it is passed over.
    const size_t mark = name.rfind("_.");
    if (mark == std::string::npos) return false;
    return listing.any_with_stem(name.substr(0, mark));
  }

  // _arial.png, arial_.png or arial.png beside arial.txt is that font's image.
  static bool font_companion(const std::string& name, const Listing& listing) {
    std::string font = name;
    if (!font.empty() && font[0] == '_') font.erase(0, 1);
    font = without_extension(font);
    if (!font.empty() && font.back() == '_') font.pop_back();
    font += ".txt";
    // "_arial_.png" has become "arial.txt" by now. The comparison with name keeps "arial.txt" from
    // counting as its own companion.
    return font != name && listing.contains(font);
  }

  // An alias's name is placed below the folder of its common.xml, but its value is not joined with
  // that folder: door="data/gui/shared/door.png" in "menu" gives "menu/door" with the path
  // "data/gui/shared/door". A document that fails to load adds nothing.
  void aliases(const std::string& folder_path, const std::string& rel) {
    mobrin::xml::Document document;
    if (!document.load(join(folder_path, "common.xml"))) return;
    if (const mobrin::xml::NodePtr objects = document.find_node("root/objects")) {
      for (const mobrin::xml::Attribute& attribute : objects->attributes) {
        const std::string value = lower(to_narrow(attribute.value()));
        const ResourceKind kind = kind_of(value);
        const std::string path = kind == ResourceKind::image ? without_extension(value) : value;
        if (!plain(value, path, folder_path)) continue;
        entries_.push_back({kind, resource_name(rel, lower(attribute.name())), path});
      }
    }
    if (const mobrin::xml::NodePtr sounds = document.find_node("root/sounds")) {
      for (const mobrin::xml::Attribute& attribute : sounds->attributes) {
        const std::string value = lower(to_narrow(attribute.value()));
        std::string path = without_extension(value);
        // Must come before music_file, which may create a file at this path.
        if (!plain(value, path, folder_path)) continue;
        // The whole path is searched, folders included, unlike in kind_of: "sounds/music/click" is
        // music here.
        const bool music = path.find("music") != std::string::npos;
        if (music) path = music_file(path);
        entries_.push_back({music ? ResourceKind::music : ResourceKind::sound,
                            resource_name(rel, lower(attribute.name())), path});
      }
    }
  }

  // An alias names a file of the game's data: a relative path of plain
  // names, also once its extension is gone.
  static bool plain(const std::string& value, const std::string& path,
                    const std::string& folder_path) {
    // Both forms are tested because cutting the extension can change what a path means: "..png"
    // becomes ".".
    if (mobrin::is_plain_relative_path(value) && mobrin::is_plain_relative_path(path)) return true;
    warning_channel().line() << "alias dropped, not a plain relative path: \"" << value << "\" in "
                             << join(folder_path, "common.xml");
    return false;
  }

  // The music file of a path without extension: the first that exists, or a
  // silent ".wav" placeholder where sound loading would write one.
  static std::string music_file(const std::string& path) {
    for (const char* extension : {".wav", ".ogg", ".mp3"}) {
      if (PakFileExists(path + extension)) return path + extension;
    }
    // The ".wav" path is returned even when no placeholder is allowed, so the result does not
    // prove that a file exists.
    if (mobrin::sound_placeholder_allowed(path)) mobrin::create_empty_wav(path + ".wav");
    return path + ".wav";
  }

  const std::string& root_;
  const std::vector<std::string> exclusions_;
  const std::string& mask_;
  std::vector<ResourcesWalker::Entry>& entries_;
};

}  // namespace

ResourcesWalker::ResourcesWalker(const std::string& folder) : root(lower(folder)) {}

ResourcesWalker::~ResourcesWalker() = default;

void ResourcesWalker::walk(const std::string& sub_folder, const std::string& exclusions,
                           const std::string& mask) {
  entries.clear();
  // The sub-folder is the first rel, so names begin with it: walking "menu" gives "menu/door", not
  // "door".
  Visit(root, exclusions, mask, entries).folder(lower(sub_folder));
}

ResourcesWalkerUseLang::ResourcesWalkerUseLang(const std::string& folder,
                                               const std::string& common_root,
                                               const std::string& lang_root)
    : ResourcesWalker(folder), common_root(common_root), lang_root(lang_root) {}

bool ResourcesWalkerUseLang::to_language(const std::string& path, std::string& out) const {
  // The comparison is exact while root is lower-cased, so common_root must be lower case to match.
  // With "data" and "data_en", "data/gui" becomes "data_en/gui"; "data_en/gui" itself is refused
  // because "_" follows the prefix, so a language path is not mapped twice.
  if (path.compare(0, common_root.size(), common_root) != 0) return false;
  if (path.size() > common_root.size() && path[common_root.size()] != '/' &&
      path[common_root.size()] != '\\')
    return false;
  out = lang_root + path.substr(common_root.size());
  return true;
}

namespace {

// Image paths, and those of sound aliases under root/sounds, carry no extension, so the possible
// ones are tried; the last case expects a full file name.
bool exists_for_kind(const std::string& path, ResourceKind kind) {
  if (kind == ResourceKind::image) {
    for (const char* extension : {".png", ".jpg", ".gif"})
      if (PakFileExists(path + extension)) return true;
    return false;
  }
  if (kind == ResourceKind::sound) {
    for (const char* extension : {".wav", ".ogg", ".mp3"})
      if (PakFileExists(path + extension)) return true;
    return false;
  }
  return PakFileExists(path);
}

}  // namespace

void ResourcesWalkerUseLang::walk(const std::string& sub_folder, const std::string& exclusions,
                                  const std::string& mask) {
  // Qualified, because a plain call to walk would enter this override again.
  ResourcesWalker::walk(sub_folder, exclusions, mask);
  if (common_root == lang_root) return;

  std::string lang_folder;
  // A root outside common_root has no language counterpart, so the same tree is walked again.
  if (!to_language(root, lang_folder)) lang_folder = root;
  ResourcesWalker language(lang_folder);
  language.walk(sub_folder, exclusions, mask);

  std::map<std::string, Entry> by_name;
  // When the language tree gives a name more than once, emplace keeps the first.
  for (const Entry& entry : language.files()) by_name.emplace(entry.name, entry);

  for (Entry& entry : entries) {
    const auto found = by_name.find(entry.name);
    if (found != by_name.end()) {
      entry = found->second;
      // Erased so that only names missing from the common tree are left to append; a second common
      // entry of this name is not replaced.
      by_name.erase(found);
    }
    // Catches what the name match cannot: an alias may point to a file under common_root but
    // outside the walked folder. Without a language file the path stays as it is.
    std::string lang_path;
    if (to_language(entry.path, lang_path) && exists_for_kind(lang_path, entry.kind))
      entry.path = lang_path;
  }
  for (auto& [name, entry] : by_name) entries.push_back(std::move(entry));
}

}  // namespace halvo::mobrin_game
