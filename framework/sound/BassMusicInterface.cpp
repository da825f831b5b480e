/*
 * Plays background songs through a sound library that it shares by way of GetBassInstance.
 * LoadMusic turns a file into either a stream or a module and keeps it in songs under the caller's
 * id; the play, fade, pause and volume calls look the song up there and act on whichever handle it
 * has. A fade call only stores a signed step, and the volume moves when Update runs, so the owner
 * has to keep calling Update. songs is touched under songLock, which is recursive because some
 * methods call others that lock again.
 */
#include "framework/sound/BassMusicInterface.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/base/Utils.h"
#include "framework/pak/PakFile.h"
#include "framework/sound/MusicSupport.h"
#include "halvo/Log.h"
#include "platform/sound_device.h"

namespace Kovra {

namespace {

using music_support::MusicWarnings;
using music_support::Truncate;

// Converts a fraction to the whole-number scale sent to the library: 0.5 becomes 50.
int Hundredths(double value) { return Truncate(value * 100.0); }

// The whole file through the package functions; false when it cannot be
// opened or read, or when its size is unknown or beyond the limit.
bool ReadWholeFile(const std::string& fileName, std::unique_ptr<uint8_t[]>* data, size_t* size) {
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return false;
  long length = -1;
  // Seeks to the end to learn the size. If the seek fails, length stays -1 and the test below
  // refuses the file.
  if (PakFSeek(file, 0, 2) == 0) length = PakFTell(file);
  // An empty file is refused too. The seek back to the start matters because the read would
  // otherwise begin at the end.
  bool ok = length > 0 && length <= BassMusicInterface::kMaxFileBytes && PakFSeek(file, 0, 0) == 0;
  if (!ok && length > BassMusicInterface::kMaxFileBytes) {
    MusicWarnings().line() << "Music file " << fileName << " is too large (" << length << " bytes)";
  }
  if (ok) {
    // With nothrow, a lack of memory becomes an ordinary false result and the file below still
    // gets closed.
    data->reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    // A short read counts as a failure, so the caller never receives a partly filled buffer.
    ok = *data != nullptr &&
         PakFRead(data->get(), 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
  }
  PakFClose(file);
  if (!ok) {
    data->reset();
    return false;
  }
  *size = static_cast<size_t>(length);
  return true;
}

}  // namespace

BASS_INSTANCE::BASS_INSTANCE() : library(new platform::MusicLibrary()), version2(true) {}

BASS_INSTANCE::~BASS_INSTANCE() { delete library; }

BASS_INSTANCE* GetBassInstance() { return music_support::SharedInstance<BASS_INSTANCE>::Acquire(); }

void ReleaseBassInstance() { music_support::SharedInstance<BASS_INSTANCE>::Release(); }

BassMusicInterface::BassMusicInterface(platform::Window* /*window*/) {
  // The library pointer is borrowed from the shared instance, whose destructor deletes it. It must
  // not be used after the matching ReleaseBassInstance.
  instance = GetBassInstance();
  library = instance->library;
  version2 = instance->version2;
  // Joining the output must not change the volume the player set for
  // everything heard.
  const uint32_t masterVolume = platform::master_volume();
  library->init();
  if (version2) library->set_config(platform::music::kConfigBuffer, 2000);
  platform::set_master_volume(masterVolume);
  library->start();
  maxGlobalVolume = 40;
  moduleLoadFlags = version2 ? 0x204 : 0x4;
}

BassMusicInterface::~BassMusicInterface() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  library->stop();
  // Ends every song; the streams' file data may go only afterwards.
  library->free();
  songs.clear();
  ReleaseBassInstance();
}

// Takes no lock itself: the caller must hold songLock for as long as it uses the pointer, which
// aims into songs.
BassMusicInterface::MusicInfo* BassMusicInterface::Find(int songId) {
  auto it = songs.find(songId);
  return it == songs.end() ? nullptr : &it->second;
}

// The lock covers only the lookup. The pointer aims into songs, so it holds only until that song
// is unloaded.
const BassMusicInterface::MusicInfo* BassMusicInterface::GetSongInfo(int songId) const {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  auto it = songs.find(songId);
  return it == songs.end() ? nullptr : &it->second;
}

void BassMusicInterface::ApplyVolume(const MusicInfo& song) {
  library->channel_set_volume(song.Handle(), Hundredths(song.volume));
}

// Leaves the entry in songs; the callers erase it. A moduleHandle of 0 marks a stream, and the
// stream is freed before the file bytes it was created on.
void BassMusicInterface::FreeSong(MusicInfo& song) {
  if (song.moduleHandle == 0) {
    library->free_stream(song.streamHandle);
    song.fileData.reset();
  } else {
    library->free_module(song.moduleHandle);
  }
}

bool BassMusicInterface::LoadMusic(int songId, const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const std::string extension =
      dot == std::string::npos ? std::string() : StringToLower(fileName.substr(dot + 1));

  // The file is read and decoded without the song lock: the main thread
  // keeps fading the other songs meanwhile.
  MusicInfo song;
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  if (!ReadWholeFile(fileName, &data, &size)) return false;
  // The extension was lowercased, so "Theme.OGG" is a stream as well. Anything else, including a
  // name with no dot, is tried as a module.
  if (extension == "wav" || extension == "ogg" || extension == "mp3") {
    song.streamHandle = library->create_stream(data.get(), size, 0);
    // The song takes over the buffer only if the stream exists; otherwise the bytes are freed when
    // this method returns.
    if (song.streamHandle != 0) song.fileData = std::move(data);
  } else {
    // The library keeps its own copy of a module.
    song.moduleHandle = library->load_module(data.get(), size, moduleLoadFlags);
  }
  if (song.moduleHandle == 0 && song.streamHandle == 0) return false;

  std::lock_guard<std::recursive_mutex> lock(songLock);
  // The first song under an id wins. The new one is freed again, yet the result is true, since a
  // song is there under that id.
  if (songs.count(songId) != 0) {
    MusicWarnings().line() << "Song id " << songId << " is taken; " << fileName << " is not kept";
    FreeSong(song);
    return true;
  }
  songs.emplace(songId, std::move(song));
  return true;
}

void BassMusicInterface::StartModuleAt(const MusicInfo& song, int offset, uint32_t flags) {
  library->channel_stop(song.moduleHandle);
  // Only the low 16 bits of the offset are passed on: 3 stays 3, and -1 becomes 65535.
  library->set_module_order(song.moduleHandle, offset & 0xFFFF);
  library->channel_set_flags(song.moduleHandle, flags);
  library->channel_play(song.moduleHandle, false);
}

// The offset selects one of three starts: -1 plays with false, as ResumeMusic does; 0 plays with
// true; a positive value plays with true and then moves to that position.
void BassMusicInterface::StartStream(const MusicInfo& song, int offset, bool noLoop) {
  library->channel_set_flags(song.streamHandle, noLoop ? 0 : platform::music::kFlagLoop);
  library->channel_play(song.streamHandle, offset != -1);
  if (offset > 0) library->set_stream_position(song.streamHandle, static_cast<uint64_t>(offset));
}

void BassMusicInterface::PlayMusic(int songId, int offset, bool noLoop) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  // Jumps straight to the song's maximum and clears the step, which ends a fade in progress
  // because Update skips songs whose step is 0.
  song->volume = song->maxVolume;
  song->volumeStep = 0.0;
  song->stopWhenFaded = noLoop;
  ApplyVolume(*song);
  library->channel_stop(song->Handle());
  if (song->moduleHandle != 0) {
    uint32_t flags = noLoop ? 0 : platform::music::kFlagLoop;
    if (version2) flags |= platform::music::kFlagPositionReset | platform::music::kFlagRamp;
    StartModuleAt(*song, offset, flags);
  } else {
    StartStream(*song, offset, noLoop);
  }
}

void BassMusicInterface::FadeIn(int songId, int offset, double speed, bool noLoop) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  // The volume is not reset here, so the fade rises from the present level: from silence after
  // StopMusic, or from 0.4 if the song stands at 0.4.
  song->volumeStep = speed;
  song->stopWhenFaded = noLoop;
  library->channel_stop(song->Handle());
  ApplyVolume(*song);
  if (song->moduleHandle != 0) {
    // With -1 the module's order and flags stay as they were, so noLoop then affects only
    // stopWhenFaded.
    if (offset == -1) {
      library->channel_play(song->moduleHandle, true);
    } else {
      uint32_t flags = noLoop ? 0 : platform::music::kFlagLoop;
      if (version2) flags |= platform::music::kFlagRamp;
      StartModuleAt(*song, offset, flags);
    }
  } else {
    StartStream(*song, offset, noLoop);
  }
}

void BassMusicInterface::FadeOut(int songId, bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  // A song already at 0 keeps the step it has. FadeOutAll makes no such test.
  if (song->volume != 0.0) song->volumeStep = -speed;
  song->stopWhenFaded = stopWhenFaded;
}

void BassMusicInterface::FadeOutAll(bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    song.volumeStep = -speed;
    song.stopWhenFaded = stopWhenFaded;
  }
}

void BassMusicInterface::Update() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    if (song.volumeStep == 0.0) continue;
    // AdvanceFade is given no elapsed time, so the pace of a fade depends on how often Update is
    // called.
    if (AdvanceFade(song.volume, song.volumeStep, song.maxVolume) && song.stopWhenFaded)
      library->channel_stop(song.Handle());
    ApplyVolume(song);
  }
}

void BassMusicInterface::StopMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  // The stored volume drops to 0 as well, which is where a later FadeIn begins; PlayMusic sets it
  // back to the maximum.
  song->volume = 0.0;
  library->channel_stop(song->Handle());
}

void BassMusicInterface::StopAllMusic() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    song.volume = 0.0;
    library->channel_stop(song.Handle());
  }
}

void BassMusicInterface::PauseMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  if (MusicInfo* song = Find(songId)) library->channel_pause(song->Handle());
}

void BassMusicInterface::ResumeMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  if (MusicInfo* song = Find(songId)) library->channel_play(song->Handle(), false);
}

void BassMusicInterface::PauseAllMusic() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    if (library->channel_state(song.Handle()) == platform::music::kPlaying) {
      library->channel_pause(song.Handle());
    }
  }
}

void BassMusicInterface::ResumeAllMusic() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  for (auto& [id, song] : songs) {
    // Only paused songs are continued, so stopped ones stay silent. Songs paused one by one
    // through PauseMusic resume here too.
    if (library->channel_state(song.Handle()) == platform::music::kPaused) {
      library->channel_play(song.Handle(), false);
    }
  }
}

void BassMusicInterface::UnloadMusic(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  auto it = songs.find(songId);
  if (it == songs.end()) return;
  // StopMusic locks songLock a second time, which the recursive mutex allows. The song must be
  // freed before the erase, which destroys its file bytes.
  StopMusic(songId);
  FreeSong(it->second);
  songs.erase(it);
}

void BassMusicInterface::UnloadAllMusic() {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  StopAllMusic();
  for (auto& [id, song] : songs) FreeSong(song);
  songs.clear();
}

void BassMusicInterface::SetSongVolume(int songId, double volume) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  // The value is not compared with maxVolume, and a running fade goes on from it at the next
  // Update.
  song->volume = volume;
  ApplyVolume(*song);
}

void BassMusicInterface::SetSongMaxVolume(int songId, double maxVolume) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  if (song == nullptr) return;
  song->maxVolume = maxVolume;
  // Lowering the maximum pulls the present volume down with it: 0.8 under a new maximum of 0.5
  // becomes 0.5. Raising it leaves the volume alone.
  song->volume = std::min(song->volume, maxVolume);
  ApplyVolume(*song);
}

bool BassMusicInterface::IsPlaying(int songId) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  MusicInfo* song = Find(songId);
  // An unknown id and a paused song both give false.
  return song != nullptr && library->channel_state(song->Handle()) == platform::music::kPlaying;
}

// Sets the level for all songs through the library and leaves each song's own volume untouched, so
// it needs no song lock.
void BassMusicInterface::SetVolume(double volume) {
  if (version2) {
    const uint32_t percent = static_cast<uint32_t>(Hundredths(volume));
    library->set_config(platform::music::kConfigModuleVolume, percent);
    library->set_config(platform::music::kConfigStreamVolume, percent);
  } else {
    // Scales into the range up to maxGlobalVolume: with 40, a volume of 0.5 gives 20.
    const int value = Truncate(maxGlobalVolume * volume);
    library->set_global_volumes(value, value, value);
  }
}

void BassMusicInterface::SetMusicAmplify(int songId, double amplify) {
  std::lock_guard<std::recursive_mutex> lock(songLock);
  if (MusicInfo* song = Find(songId)) {
    // The value is not stored in the song, so a song that is unloaded and loaded again needs it
    // set anew.
    library->set_module_amplify(song->Handle(), Hundredths(amplify));
  }
}

}  // namespace Kovra
