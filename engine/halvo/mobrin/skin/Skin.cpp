// The skin's construction, its resources by id, its files by path with their
// caches, the two process-wide skins and the settings.
#include "halvo/mobrin/skin/Skin.h"

#include <utility>

#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/resources/ResourceHost.h"
#include "framework/resources/ResourceManager.h"
#include "halvo/Log.h"
#include "halvo/Profile.h"
#include "halvo/StdErrors.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "halvo/mobrin/spots/AnimationData.h"
#include "halvo/mobrin/xml/Xml.h"

namespace halvo::mobrin {

namespace {

// ---- Settings ------------------------------------------------------------------
// Set at start-up, read when a skin is made; locked all the same, since the
// resource threads build paths too.
struct Settings {
  std::mutex lock;
  std::string values_file;
  std::string common_values_file;
  std::string texts_file;
  std::string resources_file = "properties/resources.xml";
  std::string data_folder = "data/";
  math::Dimensions2<int> screen{0, 0};
};

// A function-local static is made on first use, so the settings are ready even for code that runs
// during static initialization.
Settings& settings() {
  static Settings made;
  return made;
}

// The pointer to member picks the field, so one function serves every string setting. The result
// is a copy made while the lock is held; a reference would let the caller read the string during a
// later write.
std::string read_setting(std::string Settings::*field) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.*field;
}

void write_setting(std::string Settings::*field, const std::string& value) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.*field = value;
}

// ---- The two process-wide skins ---------------------------------------------------
struct SkinHolder {
  std::unique_ptr<Skin> skin;
  // The language skin is the texture cache's loader while it lives.
  bool texture_loader = false;

  // The holders are function-local statics, so this also runs at process exit.
  ~SkinHolder() { drop(); }
  void drop() {
    // The loader holds a plain pointer to the skin, so it has to be taken out before the skin is
    // destroyed.
    uninstall_loader();
    skin.reset();
  }
  void uninstall_loader() {
    // Only the holder that installed a loader clears it, so dropping the common skin leaves the
    // language skin's loader in place. alive() is asked first because at exit the texture cache
    // may already be gone.
    if (texture_loader && a3d::TextureCache::alive())
      a3d::TextureCache::instance().set_texture_loader({});
    texture_loader = false;
  }
  void replace(std::unique_ptr<Skin> made, bool install_loader) {
    if (install_loader) {
      // The new loader is in place before the old skin goes, so no texture
      // load can reach a destroyed skin.
      Skin* target = made.get();
      // The lambda keeps the skin's address, which stays valid after the swap below because only
      // the owning pointer changes hands, not the object. Passing true for no_cache keeps the
      // images loaded for textures out of image_cache_.
      a3d::TextureCache::instance().set_texture_loader(
          [target](const std::string& key) { return target->get_image(key, true); });
      texture_loader = true;
    }
    // After the swap the parameter owns the old skin and destroys it when it goes out of scope, by
    // which time the loader already points at the new one.
    skin.swap(made);
  }
};

SkinHolder& language_holder() {
  static SkinHolder holder;
  return holder;
}

SkinHolder& common_holder() {
  static SkinHolder holder;
  return holder;
}

// The reference is valid only until the holder's skin is replaced or dropped, so callers should
// fetch it again rather than keep it across create_skin or destroy_skin.
Skin& held_skin(SkinHolder& holder) {
  if (!holder.skin) throw_logic_error(HALVO_SOURCE_LOCATION, "The skin has not been created");
  return *holder.skin;
}

}  // namespace

// ---- Construction and files ------------------------------------------------------------

Skin::Skin(Kovra::ResourceManager* resource_manager, const std::string& values_file,
           const std::string& language, const std::string& texts_file)
    : Skin(resource_manager, std::string(), language, std::string(), false) {
  // The delegated constructor has set up the members with empty file names. The real values and
  // texts are loaded only after both manifests have been parsed.
  if (resource_manager_ != nullptr) {
    // A missing manifest leaves its error in the manager; the skin goes on.
    const std::string manifest = skin_resources_file();
    resource_manager_->ParseResourcesFile(manifest);
    // With the default manifest "properties/resources.xml" and the language "en", this parses
    // "properties/resources_en.xml" after the general one.
    resource_manager_->ParseResourcesFile(insert_suffix(manifest, language_));
  }
  load(values_file, texts_file);
}

Skin::Skin(Kovra::ResourceManager* resource_manager, const std::string& values_file,
           const std::string& language, const std::string& texts_file, bool common)
    : common_(common),
      texts_(std::make_unique<xml::Document>()),
      language_(language),
      resource_manager_(resource_manager) {
  load(values_file, texts_file);
}

// Defined here and not in the header, where xml::Document is only declared: destroying the
// unique_ptr to it needs the complete type.
Skin::~Skin() = default;

void Skin::save() {
  // Held for the whole write, so the texts cannot change under another holder of the lock while
  // they are being saved.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!texts_file_.empty()) texts_->save(texts_file_);
}

// ---- Resources by id ------------------------------------------------------------------

bool Skin::load_resources(const std::string& group) {
  // Delayed loading is tested before the manager, so in that mode the result is true even with a
  // null manager; without it a null manager gives false.
  if (resource_delay_load()) return true;
  if (resource_manager_ == nullptr) return false;
  if (resource_manager_->LoadResources(group)) return true;
  // The text is copied into a local because it is used twice, for the log line and for the
  // exception. The throw ends the function, so false is returned only for a null manager.
  const std::string text = resource_manager_->GetErrorText();
  log_channels::error().line() << text << std::endl;
  throw_runtime_error(HALVO_SOURCE_LOCATION, text.c_str());
}

void Skin::unload_resources(const std::string& group) {
  if (resource_manager_ != nullptr) resource_manager_->DeleteResources(group);
}

Kovra::MemoryImage* Skin::find_image(const std::string& id) {
  if (resource_manager_ == nullptr) return nullptr;
  // The manager's record keeps a handle of its own, so the image outlives
  // this one.
  const Kovra::SharedImageHandle handle =
      resource_delay_load() ? resource_manager_->FetchImage(id) : resource_manager_->PeekImage(id);
  return handle.GetMemoryImage();
}

Kovra::MemoryImage* Skin::image(const std::string& id) {
  Kovra::MemoryImage* found = find_image(id);
  if (found == nullptr) {
    const std::string text = "Image resource not found: " + id;
    throw_runtime_error(HALVO_SOURCE_LOCATION, text.c_str());
  }
  return found;
}

Kovra::Font* Skin::find_font(const std::string& id) {
  if (resource_manager_ == nullptr) return nullptr;
  // With delayed loading the font is fetched, which may load it; otherwise the manager is only
  // asked for what it already has.
  return resource_delay_load() ? resource_manager_->FetchFont(id) : resource_manager_->PeekFont(id);
}

Kovra::Font* Skin::font(const std::string& id) {
  Kovra::Font* found = find_font(id);
  if (found == nullptr) {
    const std::string text = "Font resource not found: " + id;
    throw_runtime_error(HALVO_SOURCE_LOCATION, text.c_str());
  }
  return found;
}

// ---- Files by path -------------------------------------------------------------------------

namespace {

// Looks the path up in a cache under the lock: true and the entry (possibly
// empty: a file remembered as missing) when it is there.
template <class Map, class Ptr>
bool cached(std::recursive_mutex& lock, const Map& cache, const std::string& key, Ptr& out) {
  // The lock covers only the lookup and the copy of the shared pointer. The caller then loads
  // without it, and store settles the case where two threads missed the same key.
  std::lock_guard<std::recursive_mutex> guard(lock);
  const auto found = cache.find(key);
  if (found == cache.end()) return false;
  out = found->second;
  return true;
}

// Stores the entry unless another thread stored one meanwhile; the stored
// entry is the result, so every caller sees one object per path.
template <class Map, class Ptr>
Ptr store(std::recursive_mutex& lock, Map& cache, const std::string& key, Ptr value) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // emplace leaves an existing entry alone. If threads A and B both load "a.png" and A stores
  // first, B's image is discarded and B gets A's. An empty entry counts as existing too, so a
  // later successful load does not replace it.
  return cache.emplace(key, std::move(value)).first->second;
}

}  // namespace

Skin::ImagePtr Skin::get_image(const std::string& file_path, bool no_cache) {
  ProfileScope scope("Skin::get_image");
  ImagePtr image;
  {
    ProfileScope exists("exists in cache");
    // A hit is returned even when no_cache is set; the flag only stops a fresh result from being
    // stored. A hit may be null, which spares another try at a file known to be missing.
    if (cached(lock_, image_cache_, file_path, image)) return image;
  }
  // Without a host, or with an empty path, no load is tried and the image stays null; unless
  // no_cache is set, that null is stored like any other result.
  Kovra::ResourceHost* host = resource_manager_ != nullptr ? resource_manager_->app : nullptr;
  if (host != nullptr && !file_path.empty()) {
    // Loaded without the skin's lock: a texture load calls in here while it
    // holds the texture cache's lock.
    const std::string localized = localized_data_path(file_path);
    {
      ProfileScope local("load by resource_local_path");
      image = ImagePtr(host->LoadImageFile(localized, true));
    }
    // When the path has no separate language copy the two names are equal, and the comparison
    // avoids trying the same failed file twice.
    if (!image && localized != file_path) {
      ProfileScope original("load by orig path");
      image = ImagePtr(host->LoadImageFile(file_path, true));
    }
  }
  if (no_cache) return image;
  return store(lock_, image_cache_, file_path, std::move(image));
}

Skin::AnimationPtr Skin::get_a3d_animation(const std::string& file_path, bool no_cache) {
  ProfileScope scope("Skin::get_a3d_animation");
  AnimationPtr animation;
  {
    ProfileScope exists("exists in cache");
    if (cached(lock_, animation_cache_, file_path, animation)) return animation;
  }
  if (!file_path.empty()) {
    const std::string localized = localized_data_path(file_path);
    {
      // Runs without lock_, like the image load: loading textures can call back into get_image
      // from under the texture cache's lock, and taking the two locks in opposite orders could
      // deadlock.
      ProfileScope local("load by resource_local_path");
      animation = a3d::load_a3d_animation(localized, a3d::missing_texture::report_silent);
    }
    if (!animation && localized != file_path) {
      ProfileScope original("load by orig path");
      animation = a3d::load_a3d_animation(file_path, a3d::missing_texture::report_silent);
    }
  }
  if (no_cache) return animation;
  // A null animation is stored as well, so later calls for this path return empty without touching
  // the files.
  return store(lock_, animation_cache_, file_path, std::move(animation));
}

std::shared_ptr<Kovra::ImageFont> Skin::get_font(const std::string& file_path) {
  if (file_path.empty()) return nullptr;
  Kovra::ResourceHost* host = resource_manager_ != nullptr ? resource_manager_->app : nullptr;
  if (host == nullptr) return nullptr;
  const std::string localized = localized_data_path(file_path);
  // Existence is tested before constructing, so a missing language copy falls through to the
  // original path and two missing files give null instead of a font object.
  if (Kovra::FileExists(localized))
    return std::make_shared<Kovra::ImageFont>(host->GetFontHost(), localized);
  if (Kovra::FileExists(file_path))
    return std::make_shared<Kovra::ImageFont>(host->GetFontHost(), file_path);
  return nullptr;
}

Skin::AnimationDataPtr Skin::animation_data(const Kovra::Image& image, bool no_cache) {
  // Without a file path there is no key to cache under, so every call builds a new grid from the
  // image.
  if (image.filePath.empty()) return std::make_shared<AnimationRegularData>(image);
  AnimationDataPtr data;
  if (cached(lock_, animation_data_cache_, image.filePath, data)) return data;
  data = load_frame_cache(image.filePath);
  // A null frame cache means falling back to the image's own grid, so this overload never returns
  // null and never caches one.
  if (!data) data = std::make_shared<AnimationRegularData>(image);
  if (no_cache) return data;
  return store(lock_, animation_data_cache_, image.filePath, std::move(data));
}

Skin::AnimationDataPtr Skin::animation_data(const std::string& image_path, bool no_cache) {
  AnimationDataPtr data;
  if (cached(lock_, animation_data_cache_, image_path, data)) return data;
  if (!image_path.empty()) data = load_frame_cache(image_path);
  if (data) {
    if (no_cache) return data;
    return store(lock_, animation_data_cache_, image_path, std::move(data));
  }
  // The image is loaded with no_cache and used only to work out its frames, so it is not added to
  // image_cache_. The other overload then caches the frames under the image's own filePath, which
  // need not equal image_path.
  if (const ImagePtr image = get_image(image_path, true)) return animation_data(*image, no_cache);
  return nullptr;
}

Skin::AnimationDataPtr Skin::animation_data(const std::string& image_path,
                                            const math::Dimensions2<int>& sheet, int columns,
                                            int rows, bool no_cache) {
  AnimationDataPtr data;
  if (image_path.empty()) return std::make_shared<AnimationRegularData>(sheet, columns, rows);
  // The path alone is the key: once data is cached for it, the sheet, columns and rows passed here
  // have no effect. They count only when neither the cache nor a frame cache file supplies the
  // frames.
  if (cached(lock_, animation_data_cache_, image_path, data)) return data;
  data = load_frame_cache(image_path);
  if (!data) data = std::make_shared<AnimationRegularData>(sheet, columns, rows);
  if (no_cache) return data;
  return store(lock_, animation_data_cache_, image_path, std::move(data));
}

// ---- The process-wide skins ------------------------------------------------------------

Skin& skin() { return held_skin(language_holder()); }
Skin& common_skin() { return held_skin(common_holder()); }

void create_skin(Kovra::ResourceManager* resource_manager) {
  // The new skin is fully built before replace is called, so if its constructor throws, the
  // earlier skin and its loader stay in use.
  language_holder().replace(std::make_unique<Skin>(resource_manager, skin_values_file(),
                                                   skin_language(), skin_texts_file()),
                            true);
}

void create_common_skin(Kovra::ResourceManager* resource_manager) {
  // Passing false leaves the texture cache's loader alone; 3D textures keep going through the
  // language skin.
  common_holder().replace(
      std::make_unique<Skin>(resource_manager, read_setting(&Settings::common_values_file),
                             skin_language(), std::string(), true),
      false);
}

bool init_skin(Kovra::ResourceManager* resource_manager, const std::string& group) {
  create_skin(resource_manager);
  // A failed load throws out of here, but the skin just created stays in place and skin() keeps
  // returning it.
  return skin().load_resources(group);
}

bool init_common_skin(Kovra::ResourceManager* resource_manager, const std::string& group) {
  create_common_skin(resource_manager);
  return common_skin().load_resources(group);
}

// From here on skin() throws until create_skin is called again.
void destroy_skin() { language_holder().drop(); }
void destroy_common_skin() { common_holder().drop(); }

// ---- Settings ------------------------------------------------------------------------------

std::string skin_values_file() { return read_setting(&Settings::values_file); }
// A skin receives the file name when it is made, so a change here reaches only the next
// create_skin.
void set_skin_values_file(const std::string& file) { write_setting(&Settings::values_file, file); }
void set_common_skin_values_file(const std::string& file) {
  write_setting(&Settings::common_values_file, file);
}
std::string skin_texts_file() { return read_setting(&Settings::texts_file); }
void set_skin_texts_file(const std::string& file) { write_setting(&Settings::texts_file, file); }
std::string skin_resources_file() { return read_setting(&Settings::resources_file); }
void set_skin_resources_file(const std::string& file) {
  write_setting(&Settings::resources_file, file);
}
std::string data_folder() { return read_setting(&Settings::data_folder); }
void set_data_folder(const std::string& folder) {
  // An empty folder stays the current one: "/" would make every data path
  // absolute.
  std::string stored = folder;
  // "mods" is stored as "mods/", while "mods/" and "mods\" stay as they are. The test for empty
  // also guards back(), which must not be called on an empty string.
  if (!stored.empty() && stored.back() != '/' && stored.back() != '\\') stored += '/';
  write_setting(&Settings::data_folder, stored);
}

bool set_language(std::string_view language) { return set_skin_language(language); }

void set_screen_dimensions(int width, int height) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  // Both numbers change under one lock, so a reader going from 800 x 600 to 1024 x 768 never sees
  // 1024 x 600.
  s.screen = math::Dimensions2<int>(width, height);
}

math::Dimensions2<int> screen_dimensions() {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.screen;
}

}  // namespace halvo::mobrin
