#pragma once
// The process-wide cache of animation textures. Every loaded animation that
// names a texture of one folder shares one image; each entry counts its
// users and goes with the last of them.
//
// A texture is keyed by its folder followed by its file name without the
// extension ("/animations/intro/" and "wood.png" give
// "/animations/intro/wood"): the texture loader finds the file under any
// extension it knows. Texture names come from animation files, so only a
// plain file name is looked up; one with a separator, "..", a drive or a
// control character counts as missing.
//
// One recursive lock covers the cache, the texture loader and the loading of
// animation files (Loader.h), releases included: loads may run on the
// resource threads while the main thread releases animations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kovra {
class Image;
}

namespace halvo::mobrin::a3d {

// Loads the image of a texture key; empty when there is none. Called with
// the cache's lock held, so it is never entered from two threads at once.
using TextureLoader = std::function<std::shared_ptr<Kovra::Image>(const std::string& key)>;

// How a missing texture is reported. Any other value is silent like
// report_silent.
namespace missing_texture {
// An information line "File :<key> not found!" on "animationA3d"; nothing is
// cached.
constexpr int32_t report_log = 0;
// A message box with that text and the caption "Error"; nothing is cached.
// Off the main thread the text is logged instead, and when message boxes
// reach nobody (headless) it is logged as well.
constexpr int32_t report_message_box = 1;
// No report; the empty image is cached, so the key is not tried again while
// the entry lives.
constexpr int32_t report_silent = 2;
}  // namespace missing_texture

class TextureCache {
 public:
  // The one instance: made before the program's main function runs (so
  // "the main thread" is the one that ran the static initialisers) and
  // destroyed at exit.
  static TextureCache& instance();
  // False once the instance is destroyed: materials that outlive it at exit
  // release nothing.
  static bool alive();

  // Folder followed by the name without its extension (from its last dot;
  // a name without a dot is taken whole).
  static std::string texture_key(const std::string& name, const std::string& folder);
  // A plain file name: not empty, no "/" or "\", no "..", no ":" and no
  // control characters.
  static bool name_allowed(const std::string& name);

  // The image of the name in the folder, with one more use of its entry.
  // An empty name gives an empty image, neither cached nor counted. A key
  // not cached yet is loaded through the texture loader; when that gives
  // nothing (or the name is not allowed), the mode decides: report_log and
  // report_message_box report and return an empty image without caching or
  // counting; other modes cache the empty image with one use.
  std::shared_ptr<Kovra::Image> acquire(const std::string& name, const std::string& folder,
                                        int32_t mode);
  // One use fewer of the entry of the name in the folder (an empty name: the
  // bare folder); at 0 the entry goes. A key not cached is ignored.
  void release(const std::string& name, const std::string& folder);
  // The cached image without counting a use; empty when not cached.
  std::shared_ptr<Kovra::Image> find(const std::string& name, const std::string& folder) const;
  // The use count of a key; 0 when it is not cached.
  int32_t use_count(const std::string& key) const;

  // acquire that also tells the key it counted a use of (empty when it
  // counted none), so that exactly that use can be released.
  struct Acquired {
    std::shared_ptr<Kovra::Image> image;
    std::string key;
  };
  Acquired acquire_counted(const std::string& name, const std::string& folder, int32_t mode);
  // One more use of a cached key; false (and nothing counted) when the key is
  // not cached.
  bool retain_key(const std::string& key);
  // One use fewer of a cached key; a key not cached is ignored.
  void release_key(const std::string& key);

  // Installs the texture loader and returns the one it replaces. An empty
  // loader restores the default: the application's image loading (nothing
  // while there is no application).
  TextureLoader set_texture_loader(TextureLoader loader);

  // Holds the lock for its life; locks nest on one thread. Message boxes
  // asked for meanwhile are shown when the outermost lock is left, so that no
  // other thread waits on the lock while a box is up.
  class Lock {
   public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
  };

  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

 private:
  TextureCache();
  struct State;
  std::unique_ptr<State> state_;
};

// The cache entries one owner (a material) holds a use of: each is released
// when the owner goes, and a copy of the owner takes uses of its own, so
// that nothing is released that was not acquired.
class TextureUses {
 public:
  TextureUses() = default;
  // One more use of every key still cached; a key no longer cached is not
  // carried over.
  TextureUses(const TextureUses& other);
  TextureUses& operator=(const TextureUses&) = delete;
  ~TextureUses();

  // Records a use the owner acquired (an empty key is no use).
  void add(std::string key);
  void swap(TextureUses& other) noexcept { keys_.swap(other.keys_); }
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
};

}  // namespace halvo::mobrin::a3d
