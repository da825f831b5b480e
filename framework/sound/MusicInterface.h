#pragma once
// Music: the game's background songs, each under a song id the caller
// chooses. A song is a stream (".wav", ".ogg", ".mp3") or a tracker module
// (any other file); each has its own volume, a maximum and a volume step
// that Update adds once per fixed update, which makes fades.
//
// The base plays nothing: every operation is empty, which is what the
// application uses when it runs without sound.
#include <string>

namespace Kovra {

class MusicInterface {
 public:
  MusicInterface() = default;
  virtual ~MusicInterface() = default;
  MusicInterface(const MusicInterface&) = delete;
  MusicInterface& operator=(const MusicInterface&) = delete;

  virtual bool LoadMusic(int /*songId*/, const std::string& /*fileName*/) { return false; }
  // Offset: a module's order or a stream's byte; -1 is special to each.
  virtual void PlayMusic(int /*songId*/, int /*offset*/, bool /*noLoop*/) {}
  virtual void StopMusic(int /*songId*/) {}
  virtual void PauseMusic(int /*songId*/) {}
  virtual void ResumeMusic(int /*songId*/) {}
  virtual void StopAllMusic() {}
  virtual void UnloadMusic(int /*songId*/) {}
  virtual void UnloadAllMusic() {}
  virtual void PauseAllMusic() {}
  virtual void ResumeAllMusic() {}
  // Speed: the change of the song's volume per update.
  virtual void FadeIn(int /*songId*/, int /*offset*/, double /*speed*/, bool /*noLoop*/) {}
  virtual void FadeOut(int /*songId*/, bool /*stopWhenFaded*/, double /*speed*/) {}
  virtual void FadeOutAll(bool /*stopWhenFaded*/, double /*speed*/) {}
  virtual void SetSongVolume(int /*songId*/, double /*volume*/) {}
  virtual void SetSongMaxVolume(int /*songId*/, double /*maxVolume*/) {}
  virtual bool IsPlaying(int /*songId*/) { return false; }
  // The global music volume, 0 to 1.
  virtual void SetVolume(double /*volume*/) {}
  virtual void SetMusicAmplify(int /*songId*/, double /*amplify*/) {}
  // Once per fixed update: fades advance here.
  virtual void Update() {}

 protected:
  // One update of a running fade: the step is added; above the maximum the
  // volume stays there and the fade ends; below 0.0 it becomes 0.0, the fade
  // ends and the answer is true (the song is stopped when asked to). A
  // volume of exactly 0.0 is not below.
  static bool AdvanceFade(double& volume, double& step, double maxVolume) {
    volume += step;
    if (volume > maxVolume) {
      volume = maxVolume;
      step = 0.0;
    } else if (volume < 0.0) {
      volume = 0.0;
      step = 0.0;
      return true;
    }
    return false;
  }
};

}  // namespace Kovra
