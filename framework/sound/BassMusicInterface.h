#pragma once
// Music through the first music library: streams and tracker modules loaded
// from memory, with per-song volume and fades.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/sound/MusicInterface.h"
#include "platform/music_library.h"

namespace platform {
class Window;
}

namespace Kovra {

// The library, one per process, shared by reference count. It is linked, so
// it never fails to load.
struct BASS_INSTANCE {
  BASS_INSTANCE();
  ~BASS_INSTANCE();
  BASS_INSTANCE(const BASS_INSTANCE&) = delete;
  BASS_INSTANCE& operator=(const BASS_INSTANCE&) = delete;

  platform::MusicLibrary* library;
  // The newer library's argument lists and configuration calls; ours is the
  // newer one. Cleared (by tests) the back-end made next takes the older
  // library's path: global volumes on a scale of 40.
  bool version2;
};

BASS_INSTANCE* GetBassInstance();
void ReleaseBassInstance();

class BassMusicInterface : public MusicInterface {
 public:
  struct MusicInfo {
    platform::MusicHandle moduleHandle = 0;  // 0 for a stream
    platform::MusicHandle streamHandle = 0;  // 0 for a module
    // The whole file of a stream, read by the library while it plays.
    std::unique_ptr<uint8_t[]> fileData;
    double volume = 0.0;
    // Added at every update: positive while fading in, negative while fading
    // out, 0 when no fade runs.
    double volumeStep = 0.0;
    double maxVolume = 1.0;
    bool stopWhenFaded = false;

    platform::MusicHandle Handle() const { return moduleHandle != 0 ? moduleHandle : streamHandle; }
  };

  // Files larger than this are refused: a stream is held whole in memory.
  static constexpr long kMaxFileBytes = 256L * 1024 * 1024;

  explicit BassMusicInterface(platform::Window* window);
  ~BassMusicInterface() override;

  bool LoadMusic(int songId, const std::string& fileName) override;
  void PlayMusic(int songId, int offset, bool noLoop) override;
  void StopMusic(int songId) override;
  void PauseMusic(int songId) override;
  void ResumeMusic(int songId) override;
  void StopAllMusic() override;
  void UnloadMusic(int songId) override;
  void UnloadAllMusic() override;
  void PauseAllMusic() override;
  void ResumeAllMusic() override;
  void FadeIn(int songId, int offset, double speed, bool noLoop) override;
  void FadeOut(int songId, bool stopWhenFaded, double speed) override;
  void FadeOutAll(bool stopWhenFaded, double speed) override;
  void SetSongVolume(int songId, double volume) override;
  void SetSongMaxVolume(int songId, double maxVolume) override;
  bool IsPlaying(int songId) override;
  void SetVolume(double volume) override;
  void SetMusicAmplify(int songId, double amplify) override;
  void Update() override;

  // The song's record, or null; valid until the song is unloaded. Read it on
  // the thread that plays the songs (tests, tools).
  const MusicInfo* GetSongInfo(int songId) const;
  platform::MusicLibrary* GetLibrary() const { return library; }

 protected:
  void ApplyVolume(const MusicInfo& song);
  // A module from the start of an order (the offset's low 16 bits).
  void StartModuleAt(const MusicInfo& song, int offset, uint32_t flags);
  // A stream from the start, from where it stands (offset -1) or from a byte.
  void StartStream(const MusicInfo& song, int offset, bool noLoop);
  void FreeSong(MusicInfo& song);
  MusicInfo* Find(int songId);

  // Songs load on worker threads while the main thread fades them.
  mutable std::recursive_mutex songLock;
  std::map<int, MusicInfo> songs;
  int maxGlobalVolume = 40;
  uint32_t moduleLoadFlags = 0x204;
  BASS_INSTANCE* instance = nullptr;
  platform::MusicLibrary* library = nullptr;
  bool version2 = true;
};

}  // namespace Kovra
