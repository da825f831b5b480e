#pragma once
// The sound-effects manager and its playing instances.

namespace platform {
class Window;
}

namespace Kovra {

class SoundInstance {
 public:
  virtual ~SoundInstance() = default;
  virtual void SetPan(int pan) = 0;
  // releaseWhenDone: the instance deletes itself when it has finished playing.
  virtual bool Play(bool looping, bool releaseWhenDone) = 0;
};

class DSoundManager {
 public:
  // A null window means no sound output.
  DSoundManager(platform::Window* window, bool useFmod);
  virtual ~DSoundManager();
  DSoundManager(const DSoundManager&) = delete;
  DSoundManager& operator=(const DSoundManager&) = delete;

  // None when the id has no sound loaded.
  virtual SoundInstance* GetSoundInstance(int soundId);
  // Effects volume, 0 to 1.
  virtual void SetVolume(double volume);
  virtual double GetVolume() const { return volume; }
  // Master volume, 0 to 1.
  virtual double GetMasterVolume();
  virtual void SetMasterVolume(double volume);
  virtual void StopAllSounds();
  virtual void SetCooperativeWindow(platform::Window* window, bool isWindowed);
  virtual int GetNumSounds() const;

  bool HasOutput() const { return window != nullptr; }

 protected:
  platform::Window* window;
  bool useFmod;
  bool windowed = true;
  double volume = 1.0;
  double masterVolume = 1.0;
};

}  // namespace Kovra
