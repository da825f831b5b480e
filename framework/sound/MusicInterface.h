#pragma once
// Music playback. The base plays nothing: every operation is empty, which is
// what the application uses when sound is off.

namespace platform {
class Window;
}

namespace Kovra {

class MusicInterface {
 public:
  MusicInterface() = default;
  virtual ~MusicInterface() = default;
  MusicInterface(const MusicInterface&) = delete;
  MusicInterface& operator=(const MusicInterface&) = delete;

  virtual void StopAllMusic() {}
  // 0 to 1.
  virtual void SetVolume(double /*volume*/) {}
  // Once per fixed update.
  virtual void Update() {}
};

// Music through the BASS-style library path.
class BassMusicInterface : public MusicInterface {
 public:
  explicit BassMusicInterface(platform::Window* window);
  ~BassMusicInterface() override;

  platform::Window* window;
};

// Music through the FMOD-style library path.
class FModMusicInterface : public MusicInterface {
 public:
  explicit FModMusicInterface(platform::Window* window);
  ~FModMusicInterface() override;

  platform::Window* window;
};

}  // namespace Kovra
