/*
 * Keeps the game's fonts, gui pictures and animations, and sounds in three tables that are filled
 * by a folder scan and then loaded one entry per step. The scan has to come first, since loading
 * walks the entries it found. Lookups ignore case and give null or the invalid id for a name that
 * is unknown or not loaded yet. Each table has a lock for its entries, while process-wide use
 * counts, shared by the tables, decide when a sound or music id is released.
 */
#include "halvo/mobrin_game/resources/GameResources.h"

#include <cctype>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Loader.h"

namespace halvo::mobrin_game {

namespace {

// Use counts of sound and music ids over every table of every catalogue: one
// id may be loaded under several paths or catalogues, and is released with
// its last user. Never destroyed, so tables destroyed at exit still find them.
struct UseCounts {
  // Callers hold this across the load or release call as well as the count change. Otherwise a
  // load on another thread could be given an id whose count had just reached 0, and then see it
  // released.
  std::mutex lock;
  std::map<int, int> counts;

  void add(int id) { ++counts[id]; }
  // True when the id has no user left.
  bool remove(int id) {
    // For an id added twice, the first remove leaves 1 and returns false; the second reaches 0,
    // erases the entry and returns true. An id that was never added returns false, so the caller
    // releases nothing.
    const auto it = counts.find(id);
    if (it == counts.end()) return false;
    if (--it->second > 0) return false;
    counts.erase(it);
    return true;
  }
};

UseCounts& sound_uses() {
  static UseCounts& uses = *new UseCounts;
  return uses;
}

UseCounts& music_uses() {
  static UseCounts& uses = *new UseCounts;
  return uses;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which non-ASCII bytes can be where char is signed.
std::string lower(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---- ResourceData ------------------------------------------------------------

ResourcesLoader::ResourceData::ResourceData(ResourceKind kind, std::string path)
    : kind(kind),
      path(std::move(path)),
      sound_id(halvo::mobrin::invalid_sound_id),
      music_id(halvo::mobrin::invalid_music_id) {}

// Runs when the last name or reader lets go of the record. The record counts as one user of its id
// however many names share it.
ResourcesLoader::ResourceData::~ResourceData() {
  if (sound_id != halvo::mobrin::invalid_sound_id) {
    UseCounts& uses = sound_uses();
    std::lock_guard<std::mutex> guard(uses.lock);
    if (uses.remove(sound_id)) halvo::mobrin::release_sound(sound_id);
  }
  if (music_id != halvo::mobrin::invalid_music_id) {
    UseCounts& uses = music_uses();
    std::lock_guard<std::mutex> guard(uses.lock);
    if (uses.remove(music_id)) halvo::mobrin::unload_music(music_id);
  }
}

bool ResourcesLoader::ResourceData::is_loaded() const {
  return image != nullptr || animation != nullptr || font != nullptr ||
         sound_id != halvo::mobrin::invalid_sound_id || music_id != halvo::mobrin::invalid_music_id;
}

// ---- ResourcesLoader ---------------------------------------------------------

ResourcesLoader::ResourcesLoader() : next_(resources_.end()) {
  // The process-wide locks exist before any table can be destroyed.
  sound_uses();
  music_uses();
}

// Names with the same path share one record, so their file is loaded once. When two names differ
// only in case, the later one takes the key.
void ResourcesLoader::fill(const ResourcesWalker& walker) {
  std::map<std::string, std::shared_ptr<ResourceData>> by_path;
  std::lock_guard<std::mutex> guard(lock_);
  for (const ResourceInfo& info : walker.files()) {
    std::shared_ptr<ResourceData>& data = by_path[info.path];
    if (data == nullptr) data = std::make_shared<ResourceData>(info.kind, info.path);
    resources_[lower(info.name)] = data;
  }
  next_ = resources_.begin();
  size_ = resources_.size();
  filled_ = true;
}

bool ResourcesLoader::load_next() {
  std::shared_ptr<ResourceData> data;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (next_ == resources_.end()) return false;
    // This copy keeps the record alive during the unlocked load below.
    data = next_->second;
    // Another name for the same path has loaded the record already, so this one is only counted:
    // two names for one file add 2 to the count after a single load.
    if (data->is_loaded()) {
      ++loaded_count_;
      ++next_;
      return next_ != resources_.end();
    }
  }

  // The load itself runs unlocked (it may take long); only the loader thread
  // touches `next_`, so the entry is still the one at `next_` afterwards.
  std::shared_ptr<Kovra::DDImage> image;
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation;
  std::shared_ptr<Kovra::ImageFont> font;
  int sound_id = halvo::mobrin::invalid_sound_id;
  int music_id = halvo::mobrin::invalid_music_id;
  switch (data->kind) {
    case ResourceKind::image:
      if (Kovra::KovraAppBase* app = Kovra::gKovraApp)
        image = std::shared_ptr<Kovra::DDImage>(app->LoadImageFile(data->path, true));
      break;
    case ResourceKind::animation:
      animation = halvo::mobrin::a3d::load_a3d_animation(data->path, 1);
      break;
    case ResourceKind::font:
      if (Kovra::KovraAppBase* app = Kovra::gKovraApp)
        font = std::make_shared<Kovra::ImageFont>(app->GetFontHost(), data->path);
      break;
    case ResourceKind::sound: {
      UseCounts& uses = sound_uses();
      std::lock_guard<std::mutex> guard(uses.lock);
      sound_id = halvo::mobrin::load_sound(data->path, true);
      if (sound_id != halvo::mobrin::invalid_sound_id) uses.add(sound_id);
      break;
    }
    case ResourceKind::music: {
      UseCounts& uses = music_uses();
      std::lock_guard<std::mutex> guard(uses.lock);
      music_id = halvo::mobrin::load_music(data->path);
      if (music_id != halvo::mobrin::invalid_music_id) uses.add(music_id);
      break;
    }
    case ResourceKind::other:
      break;
  }

  std::lock_guard<std::mutex> guard(lock_);
  data->image = std::move(image);
  data->animation = std::move(animation);
  data->font = std::move(font);
  data->sound_id = sound_id;
  data->music_id = music_id;
  // An entry that gave nothing is erased, so the size shrinks and the loaded count can still reach
  // it: of 10 entries with 2 failures, both end at 8. Font entries stay even without a font. The
  // iterator returned by erase is already the next entry, so it is not advanced again.
  if (data->kind != ResourceKind::font && !data->is_loaded()) {
    next_ = resources_.erase(next_);
    size_ = resources_.size();
  } else {
    ++loaded_count_;
    ++next_;
  }
  return next_ != resources_.end();
}

// After the swap the old iterator would belong to the local table, hence the reset to this table's
// end. Clearing the filled flag lets a later scan fill the table again.
void ResourcesLoader::clear() {
  Table dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(resources_);
    next_ = resources_.end();
    size_ = 0;
    loaded_count_ = 0;
    filled_ = false;
  }
  // The resources are released outside the lock.
}

// Returns a shared pointer, so the record outlives its removal from the table. The lock is
// released on return, and the getters take it again to read a field because load_next writes the
// fields under it.
std::shared_ptr<ResourcesLoader::ResourceData> ResourcesLoader::entry(
    const std::string& name) const {
  const std::string key = lower(name);
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = resources_.find(key);
  return it == resources_.end() ? nullptr : it->second;
}

std::shared_ptr<Kovra::DDImage> ResourcesLoader::image(const std::string& name) const {
  const std::shared_ptr<ResourceData> data = entry(name);
  if (data == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  return data->image;
}

std::shared_ptr<halvo::mobrin::a3d::Animation> ResourcesLoader::animation(
    const std::string& name) const {
  const std::shared_ptr<ResourceData> data = entry(name);
  if (data == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  return data->animation;
}

std::shared_ptr<Kovra::ImageFont> ResourcesLoader::font(const std::string& name) const {
  const std::shared_ptr<ResourceData> data = entry(name);
  if (data == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  return data->font;
}

int ResourcesLoader::sound_id(const std::string& name) const {
  const std::shared_ptr<ResourceData> data = entry(name);
  if (data == nullptr) return halvo::mobrin::invalid_sound_id;
  std::lock_guard<std::mutex> guard(lock_);
  return data->sound_id;
}

int ResourcesLoader::music_id(const std::string& name) const {
  const std::shared_ptr<ResourceData> data = entry(name);
  if (data == nullptr) return halvo::mobrin::invalid_music_id;
  std::lock_guard<std::mutex> guard(lock_);
  return data->music_id;
}

// The name given back is the lower-cased key, not the spelling asked for; when nothing is found,
// out is left as it was.
bool ResourcesLoader::find(const std::string& name, ResourceInfo& out) const {
  const std::string key = lower(name);
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = resources_.find(key);
  if (it == resources_.end()) return false;
  out.kind = it->second->kind;
  out.name = it->first;
  out.path = it->second->path;
  return true;
}

void ResourcesLoader::list(std::vector<ResourceInfo>& out) const {
  out.clear();
  std::lock_guard<std::mutex> guard(lock_);
  out.reserve(resources_.size());
  for (const auto& [name, data] : resources_) out.push_back({data->kind, name, data->path});
}

// ---- GameResources -----------------------------------------------------------

GameResources::GameResources(std::string root, std::string lang_root, std::string fonts_folder,
                             std::string gui_folder, std::string sounds_folder)
    : root_(std::move(root)),
      lang_root_(std::move(lang_root)),
      fonts_folder_(std::move(fonts_folder)),
      gui_folder_(std::move(gui_folder)),
      sounds_folder_(std::move(sounds_folder)) {}

GameResources::~GameResources() = default;

// A filled table is skipped, so scanning again costs nothing until the table is cleared.
void GameResources::scan_table(ResourcesLoader& table, const std::string& folder) {
  if (table.is_filled()) return;
  ResourcesWalkerUseLang walker(root_ + "/" + folder, root_, lang_root_);
  walker.walk("", "", "*");
  table.fill(walker);
}

void GameResources::scan() {
  scan_table(fonts_, fonts_folder_);
  scan_table(gui_, gui_folder_);
  scan_table(sounds_, sounds_folder_);
}

// A table returns false on the very step that handles its last entry, so the same call goes on to
// the next table. One call can therefore handle up to three entries, and false means that no table
// has any left.
bool GameResources::load_next() {
  return fonts_.load_next() || gui_.load_next() || sounds_.load_next();
}

// The loops end when no entries remain, not when a load fails, so one bad file does not stop the
// rest.
void GameResources::load_all() {
  while (fonts_.load_next()) {
  }
  while (gui_.load_next()) {
  }
  while (sounds_.load_next()) {
  }
}

unsigned GameResources::loaded_count() const {
  return static_cast<unsigned>(fonts_.loaded_count() + gui_.loaded_count() +
                               sounds_.loaded_count());
}

// Counts names rather than files, and can fall during loading as failed entries are erased.
unsigned GameResources::total_count() const {
  return static_cast<unsigned>(fonts_.size() + gui_.size() + sounds_.size());
}

std::shared_ptr<Kovra::DDImage> GameResources::image(const std::string& name) const {
  return gui_.image(name);
}

std::shared_ptr<halvo::mobrin::a3d::Animation> GameResources::animation(
    const std::string& name) const {
  return gui_.animation(name);
}

std::shared_ptr<Kovra::ImageFont> GameResources::font(const std::string& name) const {
  return fonts_.font(name);
}

int GameResources::sound_id(const std::string& name) const { return sounds_.sound_id(name); }

int GameResources::music_id(const std::string& name) const { return sounds_.music_id(name); }

// Each list() call clears the part first, so one buffer serves all three tables without repeating
// entries.
void GameResources::all_resources(std::vector<ResourceInfo>& out) const {
  out.clear();
  std::vector<ResourceInfo> part;
  for (const ResourcesLoader* table : {&gui_, &fonts_, &sounds_}) {
    table->list(part);
    out.insert(out.end(), part.begin(), part.end());
  }
}

}  // namespace halvo::mobrin_game
