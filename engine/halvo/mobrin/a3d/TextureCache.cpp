#include "halvo/mobrin/a3d/TextureCache.h"

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "halvo/Log.h"
#include "halvo/mobrin/Paths.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::mobrin::a3d {

namespace {

// Constant-initialised and trivially destroyed: readable through the whole
// of the program's exit.
constinit std::atomic<bool> g_alive{false};

LogChannel& texture_log() {
  static LogChannel& channel = *new LogChannel("animationA3d", log_kind::info, 0);
  return channel;
}

std::string not_found_text(const std::string& key) { return "File :" + key + " not found!"; }

// The application's image loading: the file under any extension the image
// loader knows. Nothing while there is no application.
std::shared_ptr<Kovra::Image> load_with_application(const std::string& key) {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  if (app == nullptr) return nullptr;
  return std::shared_ptr<Kovra::Image>(app->LoadImageFile(key, true));
}

void show_error_box(const std::string& text) {
  constexpr const char* caption = "Error";
  if (Kovra::KovraAppBase* app = Kovra::gKovraApp)
    app->ShowMessageBoxA(text, caption, platform::win::MB_OK);
  else
    platform::message_box(nullptr, platform::cp1251_to_utf8(text), caption, platform::win::MB_OK);
}

}  // namespace

struct TextureCache::State {
  struct Entry {
    std::shared_ptr<Kovra::Image> image;  // may be empty
    int32_t uses = 0;
  };

  std::recursive_mutex lock;
  // Nesting of Lock on the thread that holds the lock.
  int depth = 0;
  // Texts of the boxes to show once the outermost Lock is left.
  std::vector<std::string> pending_boxes;
  std::map<std::string, Entry> entries;
  // Empty: the application's image loading.
  TextureLoader loader;
  std::thread::id main_thread = std::this_thread::get_id();
};

namespace {
// The instance is made by the static initialisers, on the main thread.
[[maybe_unused]] TextureCache& g_made_at_start = TextureCache::instance();
}  // namespace

TextureCache::TextureCache() : state_(std::make_unique<State>()) { g_alive = true; }

TextureCache::~TextureCache() { g_alive = false; }

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

bool TextureCache::alive() { return g_alive.load(); }

std::string TextureCache::texture_key(const std::string& name, const std::string& folder) {
  const size_t dot = name.rfind('.');
  return folder + (dot == std::string::npos ? name : name.substr(0, dot));
}

bool TextureCache::name_allowed(const std::string& name) {
  // A texture lies in the animation's own folder: nothing in its name may
  // lead out of it.
  if (name.find_first_of("/\\") != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  return is_plain_relative_path(name);
}

TextureCache::Lock::Lock() {
  State& state = *instance().state_;
  state.lock.lock();
  ++state.depth;
}

TextureCache::Lock::~Lock() {
  State& state = *instance().state_;
  std::vector<std::string> boxes;
  if (--state.depth == 0) boxes.swap(state.pending_boxes);
  state.lock.unlock();
  for (const std::string& text : boxes) {
    try {
      show_error_box(text);
    } catch (...) {
      // A box that cannot be shown loses nothing: its text was asked for
      // by a report only.
    }
  }
}

TextureCache::Acquired TextureCache::acquire_counted(const std::string& name,
                                                     const std::string& folder, int32_t mode) {
  if (name.empty()) return {};
  std::string key = texture_key(name, folder);
  Lock lock;
  State& state = *state_;
  if (auto found = state.entries.find(key); found != state.entries.end()) {
    ++found->second.uses;
    return {found->second.image, std::move(key)};
  }

  std::shared_ptr<Kovra::Image> image;
  if (name_allowed(name)) image = state.loader ? state.loader(key) : load_with_application(key);
  if (!image) {
    if (mode == missing_texture::report_log) {
      texture_log().line() << not_found_text(key) << std::endl;
      return {};
    }
    if (mode == missing_texture::report_message_box) {
      // Only the main thread may put up a box; where boxes reach nobody
      // the text goes to the log as well.
      if (std::this_thread::get_id() != state.main_thread) {
        texture_log().line() << not_found_text(key) << std::endl;
      } else {
        state.pending_boxes.push_back(not_found_text(key));
        if (!platform::has_window_system())
          texture_log().line() << not_found_text(key) << std::endl;
      }
      return {};
    }
  }

  // The loader may have reached the cache itself meanwhile.
  auto [entry, made] = state.entries.try_emplace(key);
  if (made) entry->second.image = std::move(image);
  ++entry->second.uses;
  return {entry->second.image, std::move(key)};
}

std::shared_ptr<Kovra::Image> TextureCache::acquire(const std::string& name,
                                                    const std::string& folder, int32_t mode) {
  return acquire_counted(name, folder, mode).image;
}

bool TextureCache::retain_key(const std::string& key) {
  Lock lock;
  auto found = state_->entries.find(key);
  if (found == state_->entries.end()) return false;
  ++found->second.uses;
  return true;
}

void TextureCache::release_key(const std::string& key) {
  // Destroyed after the lock is left: an image's destruction takes the
  // display's lock.
  std::shared_ptr<Kovra::Image> dropped;
  Lock lock;
  auto found = state_->entries.find(key);
  if (found == state_->entries.end()) return;
  if (--found->second.uses > 0) return;
  dropped = std::move(found->second.image);
  state_->entries.erase(found);
}

void TextureCache::release(const std::string& name, const std::string& folder) {
  release_key(texture_key(name, folder));
}

std::shared_ptr<Kovra::Image> TextureCache::find(const std::string& name,
                                                 const std::string& folder) const {
  const std::string key = texture_key(name, folder);
  Lock lock;
  auto found = state_->entries.find(key);
  return found == state_->entries.end() ? nullptr : found->second.image;
}

int32_t TextureCache::use_count(const std::string& key) const {
  Lock lock;
  auto found = state_->entries.find(key);
  return found == state_->entries.end() ? 0 : found->second.uses;
}

TextureLoader TextureCache::set_texture_loader(TextureLoader loader) {
  Lock lock;
  std::swap(state_->loader, loader);
  return loader;
}

// ---- uses of one owner ------------------------------------------------------------

TextureUses::TextureUses(const TextureUses& other) {
  if (other.keys_.empty() || !TextureCache::alive()) return;
  TextureCache& cache = TextureCache::instance();
  TextureCache::Lock lock;
  keys_.reserve(other.keys_.size());
  for (const std::string& key : other.keys_) {
    if (cache.retain_key(key)) keys_.push_back(key);
  }
}

TextureUses::~TextureUses() {
  if (keys_.empty() || !TextureCache::alive()) return;
  TextureCache& cache = TextureCache::instance();
  TextureCache::Lock lock;
  for (const std::string& key : keys_) cache.release_key(key);
}

void TextureUses::add(std::string key) {
  if (!key.empty()) keys_.push_back(std::move(key));
}

}  // namespace halvo::mobrin::a3d
