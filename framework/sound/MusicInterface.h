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
};

}  // namespace Kovra
