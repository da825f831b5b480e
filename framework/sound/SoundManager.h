#pragma once
// Sound effects: short samples decoded once, held whole in static buffers of
// the platform's sound device, and played as instances from a pool of 32.
// A loaded sound is known by its sound id, 0 to 255.
//
// Sound files are tried in a fixed order: the converted copy in the cache
// folder, "<name>.wav", "<name>.mp3" (only with the second music library),
// "<name>.ogg" and "<name>.au". A sound that had to be decoded is written
// back into the cache folder as a converted WAV file, which later loads read
// first while its source keeps its modification time.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class SoundBuffer;
class SoundDevice;
class Window;
}  // namespace platform

namespace Kovra {

class SoundInstance;
class DSoundInstance;
struct FMOD_INSTANCE;

class SoundManager {
 public:
  virtual ~SoundManager() = default;

  // Unique for the life of the process: tells this manager from a later one
  // that happens to be made at the same address.
  uint64_t serial() const { return serial_; }

  virtual bool Initialized() = 0;
  // By name (without extension): the id already loaded under that name, or
  // the highest free id loaded with it; -1 when none is free or it fails.
  virtual int LoadSound(const std::string& fileName) = 0;
  // Into an id; ids outside 0..255 give false.
  virtual bool LoadSound(int soundId, const std::string& fileName) = 0;
  virtual void ReleaseSound(int soundId) = 0;
  // Effects volume, 0 to 1; heard at once by the playing instances.
  virtual void SetVolume(double volume) = 0;
  // Per sound, for instances made afterwards; false for an id outside 0..255.
  virtual bool SetBaseVolume(int soundId, double volume) = 0;
  virtual bool SetBasePan(int soundId, int pan) = 0;
  // A new, not yet playing instance from the pool, or null.
  virtual SoundInstance* GetSoundInstance(int soundId) = 0;
  virtual void ReleaseSounds() = 0;
  virtual void ReleaseChannels() = 0;
  // The master volume of everything heard, 0 to 1.
  virtual double GetMasterVolume() = 0;
  virtual void SetMasterVolume(double volume) = 0;
  virtual void Flush() = 0;
  virtual void SetCooperativeWindow(platform::Window* window, bool isWindowed) = 0;
  virtual void StopAllSounds() = 0;
  // The lowest free id, or -1.
  virtual int GetFreeSoundId() = 0;
  virtual int GetNumSounds() = 0;

 private:
  static inline std::atomic<uint64_t> next_serial_{1};
  uint64_t serial_ = next_serial_++;
};

class DSoundManager : public SoundManager {
 public:
  static constexpr int kMaxSounds = 256;
  static constexpr int kMaxChannels = 32;

  // A null window means no sound output: every load succeeds without loading
  // and instances are silent.
  DSoundManager(platform::Window* window, bool useFmod);
  ~DSoundManager() override;
  DSoundManager(const DSoundManager&) = delete;
  DSoundManager& operator=(const DSoundManager&) = delete;

  // The folder of converted sounds; the engine sets one ending in "cached".
  void SetCacheFolder(const std::string& folder);
  const std::string& GetCacheFolder() const { return cacheFolder; }

  bool Initialized() override;
  int LoadSound(const std::string& fileName) override;
  bool LoadSound(int soundId, const std::string& fileName) override;
  void ReleaseSound(int soundId) override;
  void SetVolume(double volume) override;
  bool SetBaseVolume(int soundId, double volume) override;
  bool SetBasePan(int soundId, int pan) override;
  SoundInstance* GetSoundInstance(int soundId) override;
  void ReleaseSounds() override;
  void ReleaseChannels() override;
  double GetMasterVolume() override;
  void SetMasterVolume(double volume) override;
  void Flush() override;
  void SetCooperativeWindow(platform::Window* window, bool isWindowed) override;
  void StopAllSounds() override;
  int GetFreeSoundId() override;
  int GetNumSounds() override;

  // The effects volume every instance multiplies in.
  double GetVolume() const { return volume; }
  // Hundredths of a decibel for a linear volume: 0 at 1.0, -10000 (silence)
  // once the curve falls below -2000.
  static int VolumeToAttenuation(double volume);
  platform::SoundDevice* GetDevice() const { return device.get(); }

  // The converted-sound cache (reader and writer of the WAV-like file).
  bool ReadWav(int soundId, const std::string& fileName);
  bool WriteCachedWav(int soundId, const std::string& cachePath, const std::string& sourceName);
  // The source's modification time as a Windows file time (100 ns units
  // since 1601), 0 when the file cannot be opened directly from disk.
  static uint64_t GetSourceFileTime(const std::string& fileName);
  // The byte the converted files' sample data is XORed with.
  static constexpr uint8_t kScrambleByte = 0x5A;

 protected:
  int FindFreeInstanceSlot();
  void ReclaimReleasedInstances();
  bool LoadMp3(int soundId, const std::string& fileName);
  bool LoadOgg(int soundId, const std::string& fileName);
  bool LoadAu(int soundId, const std::string& fileName);
  // A static buffer in the format, not yet an id's; null when the device
  // refuses it. Loaders fill it whole and then hand it to InstallSound, so no
  // id ever holds a half-decoded sound.
  std::unique_ptr<platform::SoundBuffer> CreateSoundBuffer(int channels, uint32_t samplesPerSecond,
                                                           int bitsPerSample, uint32_t bytes);
  void InstallSound(int soundId, std::unique_ptr<platform::SoundBuffer> buffer, uint32_t bytes);
  // The cache path of a sound name, empty for names that have none (absolute,
  // two characters or less, or with a ".." component).
  std::string CachePathFor(const std::string& fileName) const;

  // Serialises whole loads (a name is looked up and loaded once) without
  // holding the table while a file decodes.
  std::recursive_mutex loadLock;
  // Guards the sound table: loads run on worker threads while the main
  // thread takes instances.
  std::recursive_mutex tableLock;
  std::array<std::unique_ptr<platform::SoundBuffer>, kMaxSounds> soundBuffers;
  std::array<std::string, kMaxSounds> fileNames;
  std::unique_ptr<platform::SoundBuffer> primaryBuffer;
  std::array<uint32_t, kMaxSounds> bufferSizes{};
  std::array<double, kMaxSounds> baseVolumes;
  std::array<int32_t, kMaxSounds> basePans{};
  std::array<DSoundInstance*, kMaxChannels> instances{};
  double volume = 1.0;
  uint32_t lastReclaimTime = 0;
  std::unique_ptr<platform::SoundDevice> device;
  bool useFmod = false;
  // The shared second music library, held while the device exists (MP3).
  FMOD_INSTANCE* fmod = nullptr;
  std::string cacheFolder;

  friend class DSoundInstance;
};

}  // namespace Kovra
