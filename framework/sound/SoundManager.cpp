// Placeholder bodies while the manager is written.
#include "framework/sound/SoundManager.h"

#include "framework/sound/SoundInstance.h"
#include "platform/sound_device.h"

namespace Kovra {

DSoundManager::DSoundManager(platform::Window*, bool fmod) : useFmod(fmod) { baseVolumes.fill(1.0); }
DSoundManager::~DSoundManager() = default;
void DSoundManager::SetCacheFolder(const std::string& folder) { cacheFolder = folder; }
bool DSoundManager::Initialized() { return device != nullptr; }
int DSoundManager::LoadSound(const std::string&) { return -1; }
bool DSoundManager::LoadSound(int, const std::string&) { return false; }
void DSoundManager::ReleaseSound(int) {}
void DSoundManager::SetVolume(double v) { volume = v; }
bool DSoundManager::SetBaseVolume(int, double) { return false; }
bool DSoundManager::SetBasePan(int, int) { return false; }
SoundInstance* DSoundManager::GetSoundInstance(int) { return nullptr; }
void DSoundManager::ReleaseSounds() {}
void DSoundManager::ReleaseChannels() {}
double DSoundManager::GetMasterVolume() { return 1.0; }
void DSoundManager::SetMasterVolume(double) {}
void DSoundManager::Flush() {}
void DSoundManager::SetCooperativeWindow(platform::Window*, bool) {}
void DSoundManager::StopAllSounds() {}
int DSoundManager::GetFreeSoundId() { return -1; }
int DSoundManager::GetNumSounds() { return 0; }

}  // namespace Kovra
