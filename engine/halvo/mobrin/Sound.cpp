/*
 * Plays sounds and music through the application's managers and gives callers plain integers to
 * hold instead of pointers. A path is loaded to a sound id, the id yields an instance, and the
 * started instance is kept in a table under a handle that the stop, query and volume functions
 * look up. Finished entries stay in that table until a sweep, which starting a sound runs first,
 * so a handle can outlive its sound. One mutex guards the table and the handle counter, another
 * the music id counter. Without an application the functions do nothing or return an invalid or
 * zero value.
 */
#include "halvo/mobrin/Sound.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/pak/PakFile.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundInstance.h"
#include "framework/sound/SoundManager.h"
#include "halvo/Path.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "platform/fs.h"

namespace halvo::mobrin {

namespace {

// One playing instance and the manager it came from: when the application's
// manager has changed since, the instance went with the old one and is only
// forgotten.
struct Playing {
  // Dereferenced only after belongs_to() has confirmed the manager; before that the pointer may be
  // stale.
  Kovra::SoundInstance* instance = nullptr;
  // Only compared, never dereferenced, because the manager may be gone by now.
  Kovra::SoundManager* manager = nullptr;
  // A manager made later at a freed one's address must not own its
  // instances, which went with the old manager.
  uint64_t manager_serial = 0;

  // The serial is read from the current manager, after the null and address tests, so the stored
  // pointer is never followed.
  bool belongs_to(const Kovra::SoundManager* current) const {
    return current != nullptr && manager == current && manager_serial == current->serial();
  }
};

// Guards g_playing and g_next_handle. It is not recursive: a function that holds it must not call
// another one here that locks it.
std::mutex g_sounds_mutex;
std::map<int, Playing> g_playing;
// Unsigned, so that running past the top wraps to 0 instead of being undefined.
unsigned int g_next_handle = 1;

std::mutex g_music_mutex;
int g_next_music_id = 0;

// The extensions a variant without one is looked for with, in this order.
const char* const kVariantExtensions[] = {".wav", ".ogg", ".mp3", ".au"};

Kovra::MusicInterface* music_interface() {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  return app != nullptr ? app->musicInterface : nullptr;
}

int clamp_percent(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

double clamp_volume(double volume) {
  if (!(volume >= 0.0)) return 0.0;  // NaN too
  return volume > 1.0 ? 1.0 : volume;
}

// The small epsilon keeps a volume stored as p / 100 reading back as p.
int to_percent(double volume) { return static_cast<int>(std::floor(volume * 100.0 + 1e-6)); }

// Folds A to Z only; other letters have to match byte for byte in the comparisons below.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sound name (backslashes, no extension) lies below the data folder: a
// relative path of plain names whose first one is "data", or the same below
// the program's folder.
bool below_data_root(std::string name) {
  // load_sound() passes backslashes, while the comparison with the root and the search for the
  // first separator work on forward slashes.
  for (char& c : name)
    if (c == '\\') c = '/';
  const bool absolute = (!name.empty() && name[0] == '/') || (name.size() > 1 && name[1] == ':');
  if (absolute) {
    std::string root = process_path();
    for (char& c : root)
      if (c == '\\') c = '/';
    // The length test keeps the loop below inside the name and leaves at least one character after
    // the root.
    if (root.empty() || name.size() <= root.size()) return false;
    for (size_t i = 0; i < root.size(); ++i)
      if (lower_ascii(name[i]) != lower_ascii(root[i])) return false;
    // What remains must start with "data/", so the root has to end in its separator:
    // "C:/game/data/snd/a" without "C:/game/" is "data/snd/a", but without "C:/game" it would be
    // "/data/snd/a" and be refused below.
    name.erase(0, root.size());
  }
  if (!is_plain_relative_path(name)) return false;
  const size_t slash = name.find('/');
  // 4 is the length of "data". A name without any separator fails here too, as does "data2/a",
  // whose separator is at 5.
  if (slash != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (lower_ascii(name[i]) != "data"[i]) return false;
  return true;
}

// A variant file exists when a package has it or it is a file on disk.
bool variant_exists(const std::string& path) {
  if (!PakFileExists(path)) return false;
  // A folder on disk that is named like a variant does not count. No attributes means that nothing
  // on disk has the name, so the answer of the package-aware test stands.
  const auto attributes = platform::fs::attributes(path);
  return !attributes.has_value() || !attributes->is_directory;
}

// Drops the entries that do not play any more (or whose manager is gone);
// the caller holds the lock.
void release_non_playing_locked() {
  Kovra::SoundManager* current = sound_manager();
  for (auto it = g_playing.begin(); it != g_playing.end();) {
    Playing& playing = it->second;
    const bool live = playing.belongs_to(current);
    // The order matters: an instance of a former manager must not be asked anything.
    if (live && playing.instance->IsPlaying()) {
      ++it;
      continue;
    }
    if (live) playing.instance->Release();
    // erase() returns the next entry, so this path must not advance the iterator as well.
    it = g_playing.erase(it);
  }
}

// The live instance of a handle, or null; the caller holds the lock.
Kovra::SoundInstance* find_instance(int handle) {
  // The pointer returned is good only while the caller keeps the lock, since a sweep on another
  // thread could release the instance afterwards. An entry of a former manager is dropped here, so
  // its handle then acts like an unknown one.
  const auto found = g_playing.find(handle);
  if (found == g_playing.end()) return nullptr;
  if (!found->second.belongs_to(sound_manager())) {
    g_playing.erase(found);
    return nullptr;
  }
  return found->second.instance;
}

}  // namespace

// Asked anew on each use rather than stored, because the application's manager can change while
// handles are still held.
Kovra::SoundManager* sound_manager() {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  return app != nullptr ? app->GetSoundManager() : nullptr;
}

// ---- Sounds ------------------------------------------------------------------------

int load_sound(const std::string& path, bool create_when_missing) {
  ProfileScope scope("load_sound()");
  std::string file = path;
  for (char& c : file)
    if (c == '/') c = '\\';
  const SplitPath parts = split_path(StringRange(file.data(), file.size()));
  if (parts.name.empty()) return invalid_sound_id;
  // The extension is dropped, so "snd/a.wav" and "snd/a.ogg" both ask the manager for "snd\a".
  const std::string name =
      parts.directory.empty() ? parts.name.str() : parts.directory.str() + "\\" + parts.name.str();

  Kovra::SoundManager* sounds = sound_manager();
  if (sounds == nullptr) return invalid_sound_id;
  int id = invalid_sound_id;
  {
    ProfileScope load_scope("LoadSound");
    id = sounds->LoadSound(name);
  }
  // The placeholder lets designers see (and later replace) a missing sound;
  // it is written only for them, and never outside the game's data.
  if (id == invalid_sound_id && create_when_missing && sound_placeholder_allowed(name))
    create_empty_wav(name + ".wav");
  // Still the result of the load above: a placeholder written just now does not make this call
  // succeed.
  return id;
}

bool sound_placeholder_allowed(const std::string& name) {
  return config_design_mode() && below_data_root(name);
}

void release_sound(int sound_id) {
  if (Kovra::SoundManager* sounds = sound_manager()) sounds->ReleaseSound(sound_id);
}

int play_sound(int sound_id, bool loop) {
  ProfileScope scope("play_sound(Int loaded_sound_id)");
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  // Sweeping on each start keeps the table from growing with finished sounds. It happens even when
  // the id turns out to be invalid.
  release_non_playing_locked();
  if (sound_id == invalid_sound_id) return invalid_sound_handle;
  Kovra::SoundManager* sounds = sound_manager();
  if (sounds == nullptr) return invalid_sound_handle;
  Kovra::SoundInstance* instance = nullptr;
  {
    ProfileScope instance_scope("GetSoundInstance");
    instance = sounds->GetSoundInstance(sound_id);
  }
  if (instance == nullptr) return invalid_sound_handle;

  // 0 is never handed out, nor a handle still in use after the counter
  // wrapped.
  int handle = invalid_sound_handle;
  do {
    handle = static_cast<int>(g_next_handle);
    // After 0xFFFFFFFF the counter goes on at 1. Values above 0x7FFFFFFF become negative handles,
    // which are as valid as the others, so callers should compare with invalid_sound_handle and
    // not test the sign.
    if (++g_next_handle == 0) g_next_handle = 1;
  } while (handle == invalid_sound_handle || g_playing.count(handle) != 0);

  // Starting and recording share one lock, so a sweep on another thread cannot meet the entry
  // before it plays and drop it.
  instance->Play(loop, false);
  g_playing[handle] = Playing{instance, sounds, sounds->serial()};
  return handle;
}

int play_sound(const std::string& path, bool loop, bool create_when_missing) {
  ProfileScope scope("play_sound(const String& path)");
  // Loading runs without the sounds lock, so a slow file does not hold up calls on other handles;
  // the overload called below takes the lock itself.
  const int id = load_sound(path, create_when_missing);
  if (id == invalid_sound_id) return invalid_sound_handle;
  return play_sound(id, loop);
}

int play_random_sound(const std::string& path, bool loop) {
  const SplitPath parts = split_path(StringRange(path.data(), path.size()));
  const std::string prefix =
      (parts.directory.empty() ? std::string() : parts.directory.str() + "\\") + parts.name.str() +
      "_";
  const std::string extension = parts.extension.str();

  std::vector<std::string> candidates;
  // Variants are numbered from 0 without gaps: with hit_0, hit_1 and hit_3 present the search ends
  // at 2 and only the first two can be chosen.
  for (int n = 0;; ++n) {
    const std::string base = prefix + std::to_string(n);
    // A given extension decides which files count as variants, but load_sound() drops it again
    // before loading.
    if (!extension.empty()) {
      if (!variant_exists(base + extension)) break;
      candidates.push_back(base + extension);
      continue;
    }
    bool found = false;
    for (const char* candidate_extension : kVariantExtensions) {
      if (variant_exists(base + candidate_extension)) {
        found = true;
        break;
      }
    }
    if (!found) break;
    candidates.push_back(base);
  }
  // Without a "_0" variant the path itself is played, as an ordinary single sound.
  if (candidates.empty()) return play_sound(path, loop, true);

  const double x = static_cast<double>(Kovra::SharedRand()) / Kovra::kSharedRandMax;
  // Rounds to the nearest index. With three candidates, x = 0.2 gives 0.9 and index 0, x = 0.5
  // gives 1.5 and index 1, and x = 1 gives 2.5 and index 2.
  const size_t index = static_cast<size_t>(static_cast<double>(candidates.size() - 1) * x + 0.5);
  return play_sound(candidates[index < candidates.size() ? index : candidates.size() - 1], loop,
                    true);
}

void stop_sound(int handle) {
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  Kovra::SoundInstance* instance = find_instance(handle);
  if (instance == nullptr) return;
  // Stopped before it is released, as the instance must not be used after that. Erasing the entry
  // makes a second stop with this handle do nothing.
  instance->Stop();
  instance->Release();
  g_playing.erase(handle);
}

bool is_sound_playing(int handle) {
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  Kovra::SoundInstance* instance = find_instance(handle);
  // Being in the table is not enough, since a finished sound stays there until the next sweep.
  return instance != nullptr && instance->IsPlaying();
}

void set_sound_instance_volume(int handle, int percent) {
  // Dividing by 100.0 makes the argument a double and so selects the other overload; an integer
  // division would make this function call itself without end.
  set_sound_instance_volume(handle, clamp_percent(percent) / 100.0);
}

void set_sound_instance_volume(int handle, double volume) {
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  if (Kovra::SoundInstance* instance = find_instance(handle))
    instance->SetVolume(clamp_volume(volume));
}

double sound_instance_volume(int handle) {
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  Kovra::SoundInstance* instance = find_instance(handle);
  // An unknown or finished and swept handle reads as 0.0, the same as a muted sound.
  return instance != nullptr ? instance->GetVolume() : 0.0;
}

int sound_instance_volume_percent(int handle) {
  // Rounds to the nearest percent, because 0.29 * 100.0 comes out just below 29 and would be cut
  // to 28.
  return static_cast<int>(sound_instance_volume(handle) * 100.0 + 0.5);
}

void release_non_playing() {
  ProfileScope scope("release_non_playing()");
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  release_non_playing_locked();
}

bool create_empty_wav(const std::string& path) {
  ProfileScope scope("create_empty_wav()");
  // 22050 Hz, 16-bit mono, two silent samples; the extra-format-size field
  // holds 18, which PCM readers ignore.
  static const uint8_t kBytes[50] = {'R', 'I', 'F',  'F',  42, 0, 0, 0, 'W', 'A', 'V', 'E',  'f',
                                     'm', 't', ' ',  18,   0,  0, 0, 1, 0,   1,   0,   0x22, 0x56,
                                     0,   0,   0x44, 0xAC, 0,  0, 2, 0, 16,  0,   18,  0,    'd',
                                     'a', 't', 'a',  4,    0,  0, 0, 0, 0,   0,   0};
  create_directories(path.c_str());
  // create_new refuses a file that already exists, so a real sound is never overwritten by
  // silence.
  const platform::fs::Handle file =
      platform::fs::open(path, platform::fs::access_write, platform::fs::share_read,
                         platform::fs::Disposition::create_new);
  if (file == platform::fs::invalid_handle) return false;
  const bool written =
      platform::fs::write(file, kBytes, sizeof kBytes) == static_cast<int64_t>(sizeof kBytes);
  // Closed in a step of its own, so that a short write does not skip it and the handle is gone
  // before the file is deleted.
  const bool closed = platform::fs::close(file);
  if (written && closed) return true;
  // A broken placeholder would stand in the way of the next one.
  platform::fs::delete_file(path);
  return false;
}

// ---- Volumes -------------------------------------------------------------------------

void set_sound_volume(int percent) {
  if (Kovra::KovraAppBase* app = Kovra::gKovraApp)
    app->SetSfxVolume(clamp_percent(percent) / 100.0);
}

int get_sound_volume() {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  // Rounds down, unlike sound_instance_volume_percent(): a volume of 0.299 reads as 29 here and as
  // 30 there.
  return app != nullptr ? to_percent(app->GetSfxVolume()) : 0;
}

void set_music_volume(int percent) {
  if (Kovra::KovraAppBase* app = Kovra::gKovraApp)
    app->SetMusicVolume(clamp_percent(percent) / 100.0);
}

int get_music_volume() {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  return app != nullptr ? to_percent(app->GetMusicVolume()) : 0;
}

// ---- Music -----------------------------------------------------------------------------

int load_music(const std::string& path) {
  Kovra::MusicInterface* music = music_interface();
  if (music == nullptr) return invalid_music_id;
  // Held from reading the id to advancing it, so two threads cannot load into the same id. A
  // failed load leaves the counter alone and the next attempt uses that id again.
  std::lock_guard<std::mutex> lock(g_music_mutex);
  const int id = g_next_music_id;
  if (!music->LoadMusic(id, path)) return invalid_music_id;
  ++g_next_music_id;
  return id;
}

void unload_music(int music_id) {
  // Here and in the calls below the id is passed on unchecked, even invalid_music_id. They take no
  // lock, as they do not touch the id counter.
  if (Kovra::MusicInterface* music = music_interface()) music->UnloadMusic(music_id);
}

void play_music(int music_id, int offset, bool no_loop) {
  if (Kovra::MusicInterface* music = music_interface()) music->PlayMusic(music_id, offset, no_loop);
}

void stop_music(int music_id) {
  if (Kovra::MusicInterface* music = music_interface()) music->StopMusic(music_id);
}

void pause_all_music() {
  if (Kovra::MusicInterface* music = music_interface()) music->PauseAllMusic();
}

void resume_all_music() {
  if (Kovra::MusicInterface* music = music_interface()) music->ResumeAllMusic();
}

bool is_music_playing(int music_id) {
  Kovra::MusicInterface* music = music_interface();
  return music != nullptr && music->IsPlaying(music_id);
}

void fade_in_music(int music_id, int offset, double speed, bool no_loop) {
  if (Kovra::MusicInterface* music = music_interface())
    music->FadeIn(music_id, offset, speed, no_loop);
}

void fade_out_music(int music_id, bool stop_when_faded, double speed) {
  if (Kovra::MusicInterface* music = music_interface())
    music->FadeOut(music_id, stop_when_faded, speed);
}

void set_song_volume(int music_id, int percent) {
  if (Kovra::MusicInterface* music = music_interface())
    music->SetSongVolume(music_id, clamp_percent(percent) / 100.0);
}

void set_song_max_volume(int music_id, int percent) {
  if (Kovra::MusicInterface* music = music_interface())
    music->SetSongMaxVolume(music_id, clamp_percent(percent) / 100.0);
}

namespace detail {

void set_next_sound_handle_for_tests(unsigned int handle) {
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  // A value near the top, such as 0xFFFFFFFF, lets the wrap be reached within two plays.
  g_next_handle = handle;
}

void release_all_sounds_for_tests() {
  std::lock_guard<std::mutex> lock(g_sounds_mutex);
  Kovra::SoundManager* current = sound_manager();
  for (auto& [handle, playing] : g_playing) {
    if (!playing.belongs_to(current)) continue;
    playing.instance->Stop();
    playing.instance->Release();
  }
  // Cleared in one go after the loop, as erasing inside it would invalidate its iterator. Entries
  // of a former manager are forgotten without a call on them, and the handle counter keeps its
  // value.
  g_playing.clear();
}

}  // namespace detail

}  // namespace halvo::mobrin
