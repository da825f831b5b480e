#pragma once
// Walkers that find the game's resources in a folder tree, through the
// package layer (package entries and loose files alike), so that no list of
// them is kept. Every file gets a kind by its extension, a resource name (its
// path below the walked folder without extension) and the path to load;
// files that only accompany others (alpha masks, font images, texture frames
// of an animation) give nothing. "common.xml" in a folder adds aliases.
//
// Names and paths are lower case. Hidden files and folders (names beginning
// with ".") are passed over.
#include <string>
#include <vector>

#include "halvo/mobrin_game/resources/ResourceKind.h"

namespace halvo::mobrin_game {

class ResourcesWalker {
 public:
  struct Entry {
    ResourceKind kind = ResourceKind::other;
    std::string name;
    std::string path;
  };

  // The folder is kept lower-cased.
  explicit ResourcesWalker(const std::string& folder);
  virtual ~ResourcesWalker();
  ResourcesWalker(const ResourcesWalker&) = default;
  ResourcesWalker& operator=(const ResourcesWalker&) = default;

  // Replaces the entries by those of the folder tree below the sub-folder
  // (empty: the whole tree). exclusions: substrings separated by ";" (blanks
  // around each are dropped); a name containing one is passed over. mask: a
  // wildcard such as "*" the names of files and folders must match.
  virtual void walk(const std::string& sub_folder, const std::string& exclusions,
                    const std::string& mask);

  // The entries of the last walk, in the order found.
  const std::vector<Entry>& files() const { return entries; }

 protected:
  std::string root;
  std::vector<Entry> entries;
};

// Walks the tree under the common data root and again under the language
// data root: language files replace the common ones of the same name, and
// those only the language has are appended.
class ResourcesWalkerUseLang : public ResourcesWalker {
 public:
  // folder: the tree to walk, such as "data/gui"; common_root "data",
  // lang_root "data_" and the language code. The roots are kept unchanged.
  ResourcesWalkerUseLang(const std::string& folder, const std::string& common_root,
                         const std::string& lang_root);

  void walk(const std::string& sub_folder, const std::string& exclusions,
            const std::string& mask) override;

 private:
  // The path under lang_root when it begins with common_root as a whole
  // folder name; false otherwise.
  bool to_language(const std::string& path, std::string& out) const;

  std::string common_root;
  std::string lang_root;
};

}  // namespace halvo::mobrin_game
