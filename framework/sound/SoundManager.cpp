// The sound effects manager: the table of 256 sound ids, the load order of
// the sound formats, and the pool of 32 playing instances. The readers and
// decoders of the formats are in SoundFilesWav.cpp and SoundFilesDecode.cpp.
#include "framework/sound/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "framework/base/Utils.h"
#include "framework/sound/FModMusicInterface.h"
#include "framework/sound/SoundInstance.h"
#include "framework/sound/SoundSupport.h"
#include "platform/clock.h"
#include "platform/music_library.h"
#include "platform/sound_device.h"

namespace Kovra {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether any component of the path is "..", which would let a sound name
// reach out of the cache folder.
bool HasParentComponent(const std::string& path) {
  // Walks the path one component at a time, with either slash as separator. "a/../b" is caught at
  // its second component, while "a..b" is a single component and passes.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Each early return leaves a usable manager. Without a window or device, loads report success and
// instances are silent.
DSoundManager::DSoundManager(platform::Window* window, bool fmodWanted) : useFmod(fmodWanted) {
  baseVolumes.fill(1.0);
  cacheFolder = GetAppDataFolder() + "cached";
  if (window == nullptr) return;

  device = platform::SoundDevice::create(window);
  if (!device) return;

  if (useFmod) {
    fmod = GetFModInstance();
    if (fmod != nullptr && fmod->library != nullptr) {
      fmod->library->set_config(platform::music::kConfigBuffer, 200);
      fmod->library->init();
    }
  }

  // As in DirectSound, the primary buffer's format can be set only at the priority level, so the
  // fallback to the normal level returns before that buffer is created.
  if (device->set_cooperative_level(window, platform::sound::kLevelPriority) !=
      platform::sound::kOk) {
    device->set_cooperative_level(window, platform::sound::kLevelNormal);
    return;
  }
  primaryBuffer = device->create_primary_buffer();
  if (primaryBuffer) {
    platform::PcmFormat format;
    format.channels = 2;
    format.samples_per_second = 44100;
    format.bits_per_sample = 16;
    primaryBuffer->set_format(format);
  }
}

// Tears down in reverse order of dependence: the playing duplicates, the sounds, the primary
// buffer and then the device that made them. The music library is freed before its instance is
// released.
DSoundManager::~DSoundManager() {
  ReleaseChannels();
  ReleaseSounds();
  primaryBuffer.reset();
  // The constructor fetches the FMod instance only after the device exists, so its release depends
  // on the device too.
  if (device) {
    if (useFmod && fmod != nullptr && fmod->library != nullptr) fmod->library->free();
    device.reset();
    if (useFmod) ReleaseFModInstance();
  }
}

void DSoundManager::SetCacheFolder(const std::string& folder) { cacheFolder = folder; }

bool DSoundManager::Initialized() { return device != nullptr; }

// Maps "sounds\click" to "sounds\click.wav" below the cache folder. An empty result means that no
// converted copy is read or written. It is returned for names of one or two characters, for
// absolute paths and for paths with a drive letter.
std::string DSoundManager::CachePathFor(const std::string& fileName) const {
  // The length test comes first, which guarantees that characters 0 and 1 exist.
  if (fileName.size() <= 2 || IsSeparator(fileName[0]) || fileName[1] == ':') return {};
  if (HasParentComponent(fileName)) {
    SoundWarnings().line() << "No converted copy for the sound \"" << fileName
                           << "\": its name leaves the cache folder";
    return {};
  }
  return cacheFolder + "\\" + fileName + ".wav";
}

int DSoundManager::LoadSound(const std::string& fileName) {
  // Held from the search to the end of the load, so no other load can take the free id in between.
  // The overload called below locks it again, which is why the mutex is recursive.
  std::lock_guard<std::recursive_mutex> load(loadLock);
  int freeId = -1;
  {
    std::lock_guard<std::recursive_mutex> table(tableLock);
    for (int id = 0; id < kMaxSounds; ++id)
      if (fileNames[id] == fileName) return id;
    // Searches from the top down, whereas GetFreeSoundId searches from 0 up.
    for (int id = kMaxSounds - 1; id >= 0; --id)
      if (!soundBuffers[id]) {
        freeId = id;
        break;
      }
  }
  if (freeId < 0) return -1;
  return LoadSound(freeId, fileName) ? freeId : -1;
}

// Tries the converted copy, then a plain WAV, then MP3, Ogg and AU, and the first that loads wins.
// The name comes without an extension. The load lock is held throughout, but the table lock only
// briefly, so instances can still be handed out during a slow decode.
bool DSoundManager::LoadSound(int soundId, const std::string& fileName) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  std::lock_guard<std::recursive_mutex> load(loadLock);
  // The old sound goes first, so a failed load leaves the id empty and does not bring the former
  // sound back.
  ReleaseSound(soundId);
  if (!device) return true;

  {
    std::lock_guard<std::recursive_mutex> table(tableLock);
    fileNames[soundId] = fileName;
  }

  const std::string cachePath = CachePathFor(fileName);
  if (!cachePath.empty()) {
    // ReadWav also refuses a copy whose source has changed, and the load then goes on to the
    // original file.
    if (ReadWav(soundId, cachePath)) return true;
    // The folders must exist before WriteCachedWav can create the copy in them.
    CreateDirectoryPath(GetFileDir(cachePath));
  }
  if (ReadWav(soundId, fileName + ".wav")) return true;

  struct Decoder {
    const char* extension;
    bool (DSoundManager::*load)(int, const std::string&);
    bool wanted;
  };
  const Decoder decoders[] = {{".mp3", &DSoundManager::LoadMp3, useFmod},
                              {".ogg", &DSoundManager::LoadOgg, true},
                              {".au", &DSoundManager::LoadAu, true}};
  for (const Decoder& decoder : decoders) {
    if (!decoder.wanted) continue;
    const std::string source = fileName + decoder.extension;
    if ((this->*decoder.load)(soundId, source)) {
      // The result is ignored on purpose: the sound is already installed, and a failed write only
      // means decoding it again at a later load. An empty cache path makes the call return at
      // once.
      WriteCachedWav(soundId, cachePath, source);
      return true;
    }
  }

  // Nothing holds the id, so its name must not find it again.
  std::lock_guard<std::recursive_mutex> table(tableLock);
  fileNames[soundId].clear();
  return false;
}

void DSoundManager::ReleaseSound(int soundId) {
  if (soundId < 0 || soundId >= kMaxSounds) return;
  std::lock_guard<std::recursive_mutex> table(tableLock);
  if (!soundBuffers[soundId]) return;
  soundBuffers[soundId].reset();
  fileNames[soundId].clear();
}

void DSoundManager::SetVolume(double newVolume) {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  volume = newVolume;
  // Reaches instances that are already playing, while SetBaseVolume and SetBasePan affect only
  // those handed out afterwards.
  for (DSoundInstance* instance : instances)
    if (instance != nullptr) instance->ApplyVolume();
}

bool DSoundManager::SetBaseVolume(int soundId, double baseVolume) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  std::lock_guard<std::recursive_mutex> table(tableLock);
  baseVolumes[soundId] = baseVolume;
  return true;
}

bool DSoundManager::SetBasePan(int soundId, int pan) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  std::lock_guard<std::recursive_mutex> table(tableLock);
  basePans[soundId] = pan;
  return true;
}

// Expects the caller to hold the table lock, as GetSoundInstance does. Returns -1 when every slot
// holds an instance that is still in use.
int DSoundManager::FindFreeInstanceSlot() {
  const uint32_t now = platform::clock::tick_ms();
  // The sweep over the whole pool runs only when more than a second has passed since the last one.
  // In between, the loop below frees just the first released instance it meets.
  if (now - lastReclaimTime > 1000) {
    ReclaimReleasedInstances();
    lastReclaimTime = now;
  }
  for (int slot = 0; slot < kMaxChannels; ++slot) {
    if (instances[slot] == nullptr) return slot;
    if (instances[slot]->IsReleased()) {
      delete instances[slot];
      instances[slot] = nullptr;
      return slot;
    }
  }
  return -1;
}

void DSoundManager::ReclaimReleasedInstances() {
  // Iterates by reference so that the slot itself is cleared after the delete, not a copy of the
  // pointer.
  for (DSoundInstance*& instance : instances)
    if (instance != nullptr && instance->IsReleased()) {
      delete instance;
      instance = nullptr;
    }
}

// Returns null for a bad id, a full pool or, when there is a device, an id without a loaded sound.
// The pool keeps ownership, so the caller ends its use with Release and never with delete.
SoundInstance* DSoundManager::GetSoundInstance(int soundId) {
  if (soundId < 0 || soundId >= kMaxSounds) return nullptr;
  // The table lock keeps a worker's load from replacing the buffer while it
  // is duplicated.
  std::lock_guard<std::recursive_mutex> table(tableLock);
  const int slot = FindFreeInstanceSlot();
  if (slot < 0) return nullptr;

  DSoundInstance* instance = nullptr;
  if (!device) {
    instance = new DSoundInstance(this, nullptr);
  } else {
    if (!soundBuffers[soundId]) return nullptr;
    instance = new DSoundInstance(this, soundBuffers[soundId].get());
  }
  instances[slot] = instance;
  // The base values are copied at this moment, and setting them also applies them to the new
  // buffer.
  instance->SetBasePan(basePans[soundId]);
  instance->SetBaseVolume(baseVolumes[soundId]);
  return instance;
}

void DSoundManager::ReleaseSounds() {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  for (auto& buffer : soundBuffers) buffer.reset();
}

// Deletes the instances whether or not they were released, so no pointer from GetSoundInstance may
// be used after this.
void DSoundManager::ReleaseChannels() {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  for (DSoundInstance*& instance : instances) {
    delete instance;
    instance = nullptr;
  }
}

double DSoundManager::GetMasterVolume() { return platform::master_volume() / 65535.0; }

void DSoundManager::SetMasterVolume(double masterVolume) {
  // NaN and values outside 0..1 would not fit the 16-bit control.
  const double v = std::isnan(masterVolume) ? 0.0 : std::clamp(masterVolume, 0.0, 1.0);
  // Maps 0..1 onto 0..65535 and drops the fraction: 0.5 gives 32767, which GetMasterVolume reads
  // back as slightly less than 0.5.
  platform::set_master_volume(static_cast<uint32_t>(65535.0 * v));
}

void DSoundManager::Flush() {}

void DSoundManager::SetCooperativeWindow(platform::Window* window, bool) {
  if (device) device->set_cooperative_level(window, platform::sound::kLevelNormal);
}

void DSoundManager::StopAllSounds() {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  for (DSoundInstance* instance : instances) {
    if (instance == nullptr) continue;
    // Stopping clears the flag; a finished auto-release instance must still
    // be reclaimed.
    const bool autoRelease = instance->GetAutoRelease();
    instance->Stop();
    instance->SetAutoRelease(autoRelease);
  }
}

// Does not reserve the id. It stays free until a buffer is installed, so two calls in a row give
// the same answer.
int DSoundManager::GetFreeSoundId() {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  for (int id = 0; id < kMaxSounds; ++id)
    if (!soundBuffers[id]) return id;
  return -1;
}

int DSoundManager::GetNumSounds() {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  return static_cast<int>(std::count_if(soundBuffers.begin(), soundBuffers.end(),
                                        [](const auto& buffer) { return buffer != nullptr; }));
}

int DSoundManager::VolumeToAttenuation(double linear) {
  const double v = std::isnan(linear) ? 0.0 : std::clamp(linear, 0.0, 1.0);
  // A logarithmic curve: 1.0 gives (log10(10) - 1) * 2333 = 0, 0.5 gives -605, and 0 gives -2333.
  // Results below -2000, reached at inputs under about 0.043, become the minimum volume.
  const int a = static_cast<int>((std::log10(v * 9.0 + 1.0) - 1.0) * 2333.0);
  return a < -2000 ? platform::sound::kVolumeMin : a;
}

std::unique_ptr<platform::SoundBuffer> DSoundManager::CreateSoundBuffer(int channels,
                                                                        uint32_t samplesPerSecond,
                                                                        int bitsPerSample,
                                                                        uint32_t bytes) {
  // The loaders treat a null buffer as a failed load.
  if (!device) return nullptr;
  platform::PcmFormat format;
  format.channels = channels;
  format.samples_per_second = samplesPerSecond;
  format.bits_per_sample = bitsPerSample;
  return device->create_buffer(format, bytes);
}

// Takes a buffer that is already filled and an id that the loader has already checked. The lock
// covers only this swap, so decoding runs outside it.
void DSoundManager::InstallSound(int soundId, std::unique_ptr<platform::SoundBuffer> buffer,
                                 uint32_t bytes) {
  std::lock_guard<std::recursive_mutex> table(tableLock);
  soundBuffers[soundId] = std::move(buffer);
  // WriteCachedWav locks this many bytes when it writes the copy, so the size must change together
  // with the buffer.
  bufferSizes[soundId] = bytes;
}

}  // namespace Kovra
