/*
 * Plays two kinds of song through one shared library: a module, driven by its own handle, and a
 * sample, played on the channel whose number is the song id. A load builds a MusicInfo without
 * holding the lock and hands it to Insert, which stores it under its id. From then on the playing,
 * fading and volume methods find the record under songLock and branch on whether its module handle
 * is 0. Starting a fade-out only sets a step in the record; Update then moves the volume and
 * passes it to the library.
 */
#include "framework/sound/FModMusicInterface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/sound/MusicSupport.h"
#include "framework/sound/SoundSupport.h"
#include "halvo/Log.h"
#include "platform/fs.h"

namespace Kovra {

namespace {

using music_support::MusicWarnings;
using music_support::Truncate;

// A plain 44-byte-header PCM WAV file; a file left half written is removed,
// so that the next start decodes the source again.
bool WritePlainWav(const std::string& path, int channels, uint32_t rate, int bits, const void* pcm,
                   uint32_t size) {
  std::vector<uint8_t> header;
  sound_files::PutWavStart(header, size, static_cast<uint32_t>(channels), rate,
                           static_cast<uint32_t>(bits));
  sound_files::PutId(header, "data");
  sound_files::PutLe32(header, size);

  // Replaces an earlier copy and shares the file with nobody while it is being written.
  platform::fs::Handle file =
      platform::fs::open(path, platform::fs::access_write, platform::fs::share_none,
                         platform::fs::Disposition::create_or_replace);
  if (file == platform::fs::invalid_handle) return false;
  // A short write counts as a failure, and after a failed header the samples are not tried.
  bool ok = platform::fs::write(file, header.data(), header.size()) ==
                static_cast<int64_t>(header.size()) &&
            platform::fs::write(file, pcm, size) == static_cast<int64_t>(size);
  // The close stands first in the condition so that it also runs after a failed write. Only then
  // can the file be deleted with no handle of ours open.
  ok = platform::fs::close(file) && ok;
  if (!ok) platform::fs::delete_file(path);
  return ok;
}

}  // namespace

FMOD_INSTANCE::FMOD_INSTANCE() : library(new platform::MusicLibrary()) {}

FMOD_INSTANCE::~FMOD_INSTANCE() { delete library; }

// Each call adds a reference that one ReleaseFModInstance must give back; the last release deletes
// the library.
FMOD_INSTANCE* GetFModInstance() { return music_support::SharedInstance<FMOD_INSTANCE>::Acquire(); }

void ReleaseFModInstance() { music_support::SharedInstance<FMOD_INSTANCE>::Release(); }

FModMusicInterface::FModMusicInterface(platform::Window* /*window*/) {
  // The plain pointer stays good because the reference taken here is held until the destructor
  // returns it.
  library = GetFModInstance()->library;
}

FModMusicInterface::~FModMusicInterface() {
  {
    std::lock_guard<std::recursive_mutex> lock(songLock);
    // Songs are stopped and freed while the reference is still held: the release below may delete
    // the library these calls go through.
    for (auto& [id, song] : songs) {
      StopSong(id, song);
      FreeSong(song);
    }
    songs.clear();
  }
  ReleaseFModInstance();
}

// Takes no lock, so the caller must hold songLock. The pointer survives later inserts, since a
// std::map does not move its elements.
FModMusicInterface::MusicInfo* FModMusicInterface::Find(int songId) {
  auto it = songs.find(songId);
  return it == songs.end() ? nullptr : &it->second;
}

// The lock covers the lookup alone; the fields are read after it is gone.
const FModMusicInterface::MusicInfo* FModMusicInterface::GetSongInfo(int songId) const {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  auto it = songs.find(songId);
  return it == songs.end() ? nullptr : &it->second;
}

// The global volume, the song's volume and the scale are multiplied, then truncated: 0.5 * 0.25 *
// 100 = 12.5 is sent as 12.
void FModMusicInterface::ApplyVolume(int songId, const MusicInfo& song) {
  if (song.module != 0) {
    library->channel_set_volume(song.module, Truncate(volume * song.volume * moduleVolumeScale));
  } else {
    library->set_channel_volume(songId, Truncate(volume * song.volume * sampleVolumeScale));
  }
}

// For a module the caller's noLoop decides; for a sample it is the loop flag chosen at loading,
// and noLoop is not consulted.
void FModMusicInterface::ApplyLoop(int songId, const MusicInfo& song, bool noLoop) {
  if (song.module != 0) {
    library->channel_set_flags(song.module, noLoop ? 0 : platform::music::kFlagLoop);
  } else {
    library->set_channel_loop_mode(
        songId, song.loop ? platform::music::kLoopNormal : platform::music::kLoopOff);
  }
}

void FModMusicInterface::StopSong(int songId, const MusicInfo& song) {
  if (song.module != 0) {
    library->channel_stop(song.module);
  } else {
    library->stop_channel(songId);
  }
}

// The record keeps its old handles, so it must be dropped afterwards, as Insert and the destructor
// do.
void FModMusicInterface::FreeSong(const MusicInfo& song) {
  if (song.module != 0) library->free_module(song.module);
  if (song.sample != nullptr) library->sample_free(song.sample);
}

// Takes over the sample or module in either case, so a caller must not free or use it afterwards.
// MusicInfo has no destructor of its own, which is why copying it into the map is harmless and
// FreeSong has to be called explicitly.
bool FModMusicInterface::Insert(int songId, const MusicInfo& song, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  if (songs.count(songId) != 0) {
    MusicWarnings().line() << "Song id " << songId << " is taken; " << name << " is not kept";
    FreeSong(song);
    return true;
  }
  songs.emplace(songId, song);
  return true;
}

platform::MusicSample* FModMusicInterface::LoadCachedSample(const std::string& fileName) {
  // The copy is named by the file name alone; a name that is no file name
  // (empty, "." or "..") gets no copy and is decoded at every load.
  const std::string baseName = GetFileName(fileName);
  const std::string cacheName = GetFileName(fileName, true);
  std::string cachePath;
  if (!cacheName.empty() && baseName != "." && baseName != "..") {
    cachePath = GetAppDataFolder() + "cached\\" + cacheName + ".wav";
    CreateDirectoryPath(GetFileDir(cachePath));
    // A copy that loads is returned at once, without looking at the .ogg file.
    if (platform::MusicSample* cached = library->sample_load(cachePath)) return cached;
  }

  platform::MusicSample* sample = library->sample_load(fileName + ".ogg");
  if (sample == nullptr || cachePath.empty()) return sample;

  const uint32_t mode = library->sample_mode(sample);
  const int channels = (mode & platform::music::kModeMono) != 0 ? 1 : 2;
  const int bits = (mode & platform::music::kMode8Bits) != 0 ? 8 : 16;
  const uint32_t rate = library->sample_frequency(sample);
  // Length in frames times bytes per frame, in 64 bits so that it cannot wrap: 44100 frames of
  // 16-bit stereo give 44100 * 4 = 176400 bytes.
  const uint64_t size = static_cast<uint64_t>(library->sample_length(sample)) *
                        static_cast<uint64_t>(channels * bits / 8);
  void* region = nullptr;
  uint32_t regionLength = 0;
  // A WAV file's RIFF size field counts the data plus the 36 header bytes that follow it, and both
  // must fit in 32 bits. A larger sample still plays but gets no copy.
  if (size > 0 && size <= 0xFFFFFFFFu - 36 &&
      library->sample_lock(sample, 0, static_cast<uint32_t>(size), &region, &regionLength)) {
    // The locked region may be shorter than asked for; the header then states the bytes really
    // written.
    const uint32_t written = std::min<uint32_t>(regionLength, static_cast<uint32_t>(size));
    if (!WritePlainWav(cachePath, channels, rate, bits, region, written)) {
      // Only the copy is lost: the decoded sample is still returned.
      MusicWarnings().line() << "Cannot write the music cache file " << cachePath;
    }
    library->sample_unlock(sample, region, regionLength);
  }
  return sample;
}

bool FModMusicInterface::LoadSampleMusic(int songId, const std::string& fileName, bool loop) {
  MusicInfo song;
  song.sample = LoadCachedSample(fileName);
  if (song.sample == nullptr) return false;
  song.loop = loop;
  return Insert(songId, song, fileName);
}

bool FModMusicInterface::LoadSampleMusicWithIntro(int songId, const std::string& introName,
                                                  const std::string& loopName, bool loop) {
  platform::MusicSample* intro = LoadCachedSample(introName);
  platform::MusicSample* loopPart = LoadCachedSample(loopName);
  platform::MusicSample* joined = nullptr;
  // Both parts end up in one buffer with a single rate and format, so a mismatch leaves joined
  // null and the load fails.
  if (intro != nullptr && loopPart != nullptr &&
      library->sample_frequency(intro) == library->sample_frequency(loopPart) &&
      library->sample_mode(intro) == library->sample_mode(loopPart)) {
    const uint32_t mode = library->sample_mode(intro);
    const uint32_t introFrames = library->sample_length(intro);
    const uint32_t loopFrames = library->sample_length(loopPart);
    // 1, 2 or 4 bytes. At 4, the check below lets through at most 1073741823 frames in total.
    const uint32_t frameBytes = ((mode & platform::music::kModeMono) != 0 ? 1 : 2) *
                                ((mode & platform::music::kMode8Bits) != 0 ? 1 : 2);
    // The library refuses a sample beyond its size limit, which also keeps
    // the byte counts below within 32 bits.
    if (static_cast<uint64_t>(introFrames) + loopFrames <= 0xFFFFFFFFu / frameBytes) {
      joined =
          library->sample_alloc(introFrames + loopFrames, mode | platform::music::kModeLoopNormal,
                                library->sample_frequency(intro));
    }
    if (joined != nullptr) {
      // The loop section starts at this byte: 1000 frames of 16-bit stereo put it at 4000.
      const uint32_t introBytes = introFrames * frameBytes;
      const uint32_t loopBytes = loopFrames * frameBytes;
      void* target = nullptr;
      uint32_t targetLength = 0;
      if (library->sample_lock(joined, 0, introBytes + loopBytes, &target, &targetLength)) {
        auto* out = static_cast<uint8_t*>(target);
        void* source = nullptr;
        uint32_t sourceLength = 0;
        if (library->sample_lock(intro, 0, introBytes, &source, &sourceLength)) {
          // The smallest of the three lengths keeps the copy inside both locked regions.
          std::memcpy(out, source, std::min(sourceLength, std::min(introBytes, targetLength)));
          library->sample_unlock(intro, source, sourceLength);
        }
        if (targetLength > introBytes &&
            library->sample_lock(loopPart, 0, loopBytes, &source, &sourceLength)) {
          // The subtraction cannot wrap, because targetLength was just found to be greater than
          // introBytes.
          std::memcpy(out + introBytes, source, std::min(sourceLength, targetLength - introBytes));
          library->sample_unlock(loopPart, source, sourceLength);
        }
        library->sample_unlock(joined, target, targetLength);
      }
      library->sample_set_loop_points(joined, introFrames, loopFrames);
    }
  }
  // The introduction and the loop are copied (or refused): neither is kept.
  if (intro != nullptr) library->sample_free(intro);
  if (loopPart != nullptr) library->sample_free(loopPart);
  if (joined == nullptr) return false;

  MusicInfo song;
  song.sample = joined;
  song.loop = loop;
  return Insert(songId, song, introName);
}

// The file is read before Insert takes the lock, so a slow load on a worker thread does not hold
// up fades on the main thread.
bool FModMusicInterface::LoadMusic(int songId, const std::string& fileName) {
  MusicInfo song;
  song.module = library->load_module_file(fileName);
  if (song.module == 0) return false;
  return Insert(songId, song, fileName);
}

// Starts at the song's maximum volume and cancels a running fade. The offset is used for modules
// only, where -1 means no jump to an order.
void FModMusicInterface::PlayMusic(int songId, int offset, bool noLoop) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  song->volume = song->maxVolume;
  song->volumeStep = 0.0;
  if (song->module != 0) {
    ApplyVolume(songId, *song);
    ApplyLoop(songId, *song, noLoop);
    library->channel_play(song->module, true);
    if (offset != -1) library->set_module_order(song->module, offset);
  } else {
    library->play_sample(songId, song->sample);
    ApplyLoop(songId, *song, noLoop);
    ApplyVolume(songId, *song);
  }
}

// The volume is not reset: the fade begins where it stands, 0.0 for a song just loaded or stopped,
// or partway when it reverses a fade-out.
void FModMusicInterface::FadeIn(int songId, int offset, double speed, bool noLoop) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  song->volumeStep = speed;
  if (song->module != 0) {
    ApplyVolume(songId, *song);
    ApplyLoop(songId, *song, noLoop);
    // A module already playing is not restarted, though an offset other than -1 still moves it to
    // that order.
    if (library->channel_state(song->module) != platform::music::kPlaying) {
      library->channel_play(song->module, true);
    }
    if (offset != -1) library->set_module_order(song->module, offset);
  } else {
    if (!library->is_channel_playing(songId)) {
      library->play_sample(songId, song->sample);
      ApplyLoop(songId, *song, noLoop);
    }
    ApplyVolume(songId, *song);
  }
}

// Speed is given as a positive number and negated here; nothing is audible until the next Update.
void FModMusicInterface::FadeOut(int songId, bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  song->volumeStep = -speed;
  song->stopWhenFaded = stopWhenFaded;
}

void FModMusicInterface::FadeOutAll(bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    song.volumeStep = -speed;
    song.stopWhenFaded = stopWhenFaded;
  }
}

void FModMusicInterface::Update() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    if (song.volumeStep == 0.0) continue;
    // AdvanceFade answers true only below 0.0. From 1.0 with a step of -0.25, the fourth update
    // gives exactly 0.0 and the fade runs on; the fifth goes below, is set back to 0.0 and stops
    // the song if asked.
    if (AdvanceFade(song.volume, song.volumeStep, song.maxVolume) && song.stopWhenFaded)
      StopSong(id, song);
    ApplyVolume(id, song);
  }
}

void FModMusicInterface::StopMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  // Leaves the record silent, so that a later FadeIn climbs from 0.0.
  song->volume = 0.0;
  StopSong(songId, *song);
}

void FModMusicInterface::StopAllMusic() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    song.volume = 0.0;
    StopSong(id, song);
  }
}

// The record is left alone, so a running fade goes on advancing during the pause.
void FModMusicInterface::PauseMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  if (song->module != 0) {
    library->channel_pause(song->module);
  } else {
    library->set_channel_paused(songId, true);
  }
}

void FModMusicInterface::ResumeMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  if (song->module != 0) {
    // False, unlike the true that PlayMusic passes to begin afresh.
    library->channel_play(song->module, false);
  } else {
    library->set_channel_paused(songId, false);
  }
}

// The value is not held to maxVolume here, and a running fade carries on from it.
void FModMusicInterface::SetSongVolume(int songId, double songVolume) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  song->volume = songVolume;
  ApplyVolume(songId, *song);
}

bool FModMusicInterface::IsPlaying(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  // Only modules report playing; sample songs answer false, as the library
  // is asked about the (absent) module.
  return song != nullptr && song->module != 0 &&
         library->channel_state(song->module) == platform::music::kPlaying;
}

void FModMusicInterface::SetVolume(double globalVolume) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  // Stored first, because ApplyVolume reads it for each song in the loop.
  volume = globalVolume;
  for (auto& [id, song] : songs) ApplyVolume(id, song);
}

}  // namespace Kovra
