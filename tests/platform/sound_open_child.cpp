// Opens the sound output as the program does at start-up: the sound
// manager's device, the music layer joining the mix, and one more device;
// each closes again. Standard output says which of them had a device.
#include <cstdio>

#include "platform/music_library.h"
#include "platform/sound_device.h"

int main() {
  auto first = platform::SoundDevice::create(nullptr);
  platform::MusicLibrary music;
  const bool music_joined = music.init();
  auto second = platform::SoundDevice::create(nullptr);
  std::printf("devices=%d,%d music=%d\n", first != nullptr, second != nullptr, music_joined);
  return 0;
}
