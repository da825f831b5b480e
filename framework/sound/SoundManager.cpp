// The sound manager as far as the application drives it. No sound is loaded
// yet, so there is never an instance to play; the volumes are kept for the
// mixer that loads them.
#include "framework/sound/SoundManager.h"

#include <algorithm>

namespace Kovra {

DSoundManager::DSoundManager(platform::Window* outputWindow, bool fmod)
    : window(outputWindow), useFmod(fmod) {}

DSoundManager::~DSoundManager() = default;

SoundInstance* DSoundManager::GetSoundInstance(int /*soundId*/) { return nullptr; }

void DSoundManager::SetVolume(double newVolume) { volume = std::clamp(newVolume, 0.0, 1.0); }

double DSoundManager::GetMasterVolume() { return masterVolume; }

void DSoundManager::SetMasterVolume(double newVolume) {
  masterVolume = std::clamp(newVolume, 0.0, 1.0);
}

void DSoundManager::StopAllSounds() {}

void DSoundManager::SetCooperativeWindow(platform::Window* newWindow, bool isWindowed) {
  window = newWindow;
  windowed = isWindowed;
}

int DSoundManager::GetNumSounds() const { return 0; }

}  // namespace Kovra
