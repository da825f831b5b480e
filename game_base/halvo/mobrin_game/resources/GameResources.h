#pragma once
// The catalogue of the game's fonts, interface images and animations, sounds
// and music. It keeps no manifest: scan walks the "fonts", "gui" and "sounds"
// folders under the common and language data roots, and the loading pass
// then loads one entry per step (on the menu's resource thread) while the
// main thread shows the progress and may look names up.
//
// Threads: one thread at a time scans and loads; lookups and the counts may
// run on any thread meanwhile. Every table access takes the table's lock,
// and the counts are atomic, so a lookup never meets a half-erased entry.
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "halvo/mobrin_game/resources/ResourceKind.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"

namespace Kovra {
class DDImage;
class ImageFont;
}  // namespace Kovra

namespace halvo::mobrin::a3d {
class Animation;
}

namespace halvo::mobrin_game {

using ResourceInfo = ResourcesWalker::Entry;

// One table of the catalogue: names (lower case) to the files they load.
class ResourcesLoader {
 public:
  // One loaded file, shared by every name with its path.
  struct ResourceData {
    ResourceData(ResourceKind kind, std::string path);
    ~ResourceData();
    ResourceData(const ResourceData&) = delete;
    ResourceData& operator=(const ResourceData&) = delete;

    bool is_loaded() const;

    ResourceKind kind;
    std::string path;
    std::shared_ptr<Kovra::DDImage> image;
    std::shared_ptr<halvo::mobrin::a3d::Animation> animation;
    std::shared_ptr<Kovra::ImageFont> font;
    int sound_id;
    int music_id;
  };

  ResourcesLoader();
  ResourcesLoader(const ResourcesLoader&) = delete;
  ResourcesLoader& operator=(const ResourcesLoader&) = delete;

  // Records the walker's entries (a later entry of one name wins; names of
  // one path share one load) and starts the loading pass at the first name.
  void fill(const ResourcesWalker& walker);
  // Loads the next entry in name order; an entry that fails (other than a
  // font) leaves the table uncounted. True while entries are left.
  bool load_next();
  void clear();

  bool is_filled() const { return filled_.load(); }
  int loaded_count() const { return loaded_count_.load(); }
  size_t size() const { return size_.load(); }

  // Empty pointers or the invalid ids when the name is absent or not loaded.
  std::shared_ptr<Kovra::DDImage> image(const std::string& name) const;
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation(const std::string& name) const;
  std::shared_ptr<Kovra::ImageFont> font(const std::string& name) const;
  int sound_id(const std::string& name) const;
  int music_id(const std::string& name) const;

  bool find(const std::string& name, ResourceInfo& out) const;
  // Every entry, in name order.
  void list(std::vector<ResourceInfo>& out) const;

 private:
  using Table = std::map<std::string, std::shared_ptr<ResourceData>>;

  std::shared_ptr<ResourceData> entry(const std::string& name) const;

  mutable std::mutex lock_;
  std::atomic<bool> filled_{false};
  Table resources_;
  std::atomic<int> loaded_count_{0};
  std::atomic<size_t> size_{0};
  Table::iterator next_;
};

class GameResources {
 public:
  // The program passes "data", "data_<lang>", "fonts", "gui", "sounds".
  GameResources(std::string root, std::string lang_root, std::string fonts_folder,
                std::string gui_folder, std::string sounds_folder);
  virtual ~GameResources();
  GameResources(const GameResources&) = delete;
  GameResources& operator=(const GameResources&) = delete;

  // Walks the folder of every table not filled yet.
  void scan();
  // One step of the loading pass; true while anything is left to load.
  bool load_next();
  void load_all();

  unsigned loaded_count() const;
  unsigned total_count() const;

  // Names in any letter case.
  std::shared_ptr<Kovra::DDImage> image(const std::string& name) const;
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation(const std::string& name) const;
  std::shared_ptr<Kovra::ImageFont> font(const std::string& name) const;
  int sound_id(const std::string& name) const;
  int music_id(const std::string& name) const;

  // The entries of gui, then fonts, then sounds, each in name order.
  void all_resources(std::vector<ResourceInfo>& out) const;

  const ResourcesLoader& fonts() const { return fonts_; }
  const ResourcesLoader& gui() const { return gui_; }
  const ResourcesLoader& sounds() const { return sounds_; }

 private:
  void scan_table(ResourcesLoader& table, const std::string& folder);

  std::string root_;
  std::string lang_root_;
  std::string fonts_folder_;
  std::string gui_folder_;
  std::string sounds_folder_;
  ResourcesLoader fonts_;
  ResourcesLoader gui_;
  ResourcesLoader sounds_;
};

}  // namespace halvo::mobrin_game
