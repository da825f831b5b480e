#pragma once
// One playing of a sound effect. The sound manager hands instances out of its
// pool; the caller sets volume, pan and pitch, plays, stops and finally
// releases the instance, after which the manager deletes it at a later
// allocation. An instance played with auto-release becomes releasable by
// itself once it has finished.
#include <cstdint>
#include <memory>

namespace platform {
class SoundBuffer;
}

namespace Kovra {

class DSoundManager;

class SoundInstance {
 public:
  virtual ~SoundInstance() = default;
  virtual void Release() = 0;
  virtual void SetBaseVolume(double volume) = 0;
  virtual void SetBasePan(int pan) = 0;
  // Semitones relative to the sound's own frequency (not added up).
  virtual void AdjustPitch(double steps) = 0;
  virtual void SetVolume(double volume) = 0;
  virtual void SetPan(int pan) = 0;
  // Restarts from the beginning; false without a buffer or when refused.
  virtual bool Play(bool looping, bool autoRelease) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsReleased() = 0;
  virtual double GetVolume() = 0;
};

class DSoundInstance : public SoundInstance {
 public:
  // A null source makes a silent instance (no device). When the device
  // cannot duplicate the source the instance is silent too (and says why in
  // the log).
  DSoundInstance(DSoundManager* owner, platform::SoundBuffer* sourceBuffer);
  ~DSoundInstance() override;
  DSoundInstance(const DSoundInstance&) = delete;
  DSoundInstance& operator=(const DSoundInstance&) = delete;

  void Release() override;
  void SetBaseVolume(double volume) override;
  void SetBasePan(int pan) override;
  void AdjustPitch(double steps) override;
  void SetVolume(double volume) override;
  void SetPan(int pan) override;
  bool Play(bool looping, bool autoRelease) override;
  void Stop() override;
  bool IsPlaying() override;
  bool IsReleased() override;
  double GetVolume() override;

  void ApplyVolume();
  void ApplyPan();

  // For the manager's stop-all, which keeps the flag.
  bool GetAutoRelease() const { return autoRelease; }
  void SetAutoRelease(bool value) { autoRelease = value; }
  platform::SoundBuffer* GetPlayingBuffer() const { return playingBuffer.get(); }

 protected:
  DSoundManager* owner;
  platform::SoundBuffer* sourceBuffer;
  std::unique_ptr<platform::SoundBuffer> playingBuffer;
  bool autoRelease = false;
  bool hasPlayed = false;
  bool released = false;
  int32_t basePan = 0;
  double baseVolume = 1.0;
  int32_t pan = 0;
  double volume = 1.0;
  int32_t baseFrequency = 44100;
};

}  // namespace Kovra
