#pragma once
// Music through the second music library: tracker modules read from files on
// disk, and sample songs (Ogg Vorbis decoded once into a plain WAV file in
// the cache folder, optionally an introduction followed by a looping part)
// played on the channel numbered by their song id. The same library gives the
// sound effects manager its MP3 sound effects.
#include <atomic>
#include <map>
#include <string>

#include "framework/sound/MusicInterface.h"

namespace platform {
class MusicLibrary;
struct MusicSample;
class Window;
}  // namespace platform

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

class FModMusicInterface : public MusicInterface {
 public:
  explicit FModMusicInterface(platform::Window* window);
  ~FModMusicInterface() override;
};

}  // namespace Kovra
