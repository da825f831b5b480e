#pragma once
// Music through the second music library: tracker modules read from files on
// disk, and sample songs (Ogg Vorbis decoded once into a plain WAV file in
// the cache folder, optionally an introduction followed by a looping section)
// played on the channel numbered by their song id. The same library gives the
// sound effects manager its MP3 sound effects.
#include <map>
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
struct FMOD_INSTANCE {
  FMOD_INSTANCE();
  ~FMOD_INSTANCE();
  FMOD_INSTANCE(const FMOD_INSTANCE&) = delete;
  FMOD_INSTANCE& operator=(const FMOD_INSTANCE&) = delete;

  platform::MusicLibrary* library;
};

FMOD_INSTANCE* GetFModInstance();
void ReleaseFModInstance();

// The library is initialised and closed by the sound effects manager, which
// the application makes first; this back-end only holds a reference.
class FModMusicInterface : public MusicInterface {
 public:
  struct MusicInfo {
    platform::MusicSample* sample = nullptr;  // null for a module song
    platform::MusicHandle module = 0;         // 0 for a sample song
    double volume = 0.0;
    // Added at every update: positive while fading in, negative while fading
    // out, 0 when no fade runs.
    double volumeStep = 0.0;
    double maxVolume = 1.0;  // never changed here
    bool stopWhenFaded = false;
    bool loop = false;  // sample songs: the sample loops
  };

  explicit FModMusicInterface(platform::Window* window);
  // Frees the songs it loaded; the library lives on while others hold it.
  ~FModMusicInterface() override;

  bool LoadMusic(int songId, const std::string& fileName) override;
  void PlayMusic(int songId, int offset, bool noLoop) override;
  void StopMusic(int songId) override;
  void PauseMusic(int songId) override;
  void ResumeMusic(int songId) override;
  void StopAllMusic() override;
  void FadeIn(int songId, int offset, double speed, bool noLoop) override;
  void FadeOut(int songId, bool stopWhenFaded, double speed) override;
  void FadeOutAll(bool stopWhenFaded, double speed) override;
  void SetSongVolume(int songId, double volume) override;
  bool IsPlaying(int songId) override;
  void SetVolume(double volume) override;
  void Update() override;

  // Names are without extension. An introduction played once, then the loop
  // section (looping when `loop`); both must share frequency and mode.
  bool LoadSampleMusicWithIntro(int songId, const std::string& introName,
                                const std::string& loopName, bool loop);
  bool LoadSampleMusic(int songId, const std::string& fileName, bool loop);
  // The sample of "<name>.ogg", read from its decoded copy
  // "<app data>cached\<file name>.wav" when that exists, else decoded and
  // the copy written. Null when neither loads.
  platform::MusicSample* LoadCachedSample(const std::string& fileName);

  // The song's record, or null; valid while the back-end lives. Read it on
  // the thread that plays the songs (tests, tools).
  const MusicInfo* GetSongInfo(int songId) const;
  platform::MusicLibrary* GetLibrary() const { return library; }

 protected:
  void ApplyVolume(int songId, const MusicInfo& song);
  void ApplyLoop(int songId, const MusicInfo& song, bool noLoop);
  void StopSong(int songId, const MusicInfo& song);
  void FreeSong(const MusicInfo& song);
  // Stores the song, or frees it when the id is taken; true either way.
  bool Insert(int songId, const MusicInfo& song, const std::string& name);
  MusicInfo* Find(int songId);

  // Songs load on worker threads while the main thread fades them.
  mutable std::recursive_mutex songLock;
  std::map<int, MusicInfo> songs;
  double volume = 1.0;  // the global music volume
  int moduleVolumeScale = 100;
  int sampleVolumeScale = 100;
  platform::MusicLibrary* library = nullptr;
};

}  // namespace Kovra
