// Placeholder bodies while the back-ends are written.
#include "framework/sound/BassMusicInterface.h"
#include "framework/sound/FModMusicInterface.h"

namespace Kovra {
BassMusicInterface::BassMusicInterface(platform::Window*) {}
BassMusicInterface::~BassMusicInterface() = default;
FModMusicInterface::FModMusicInterface(platform::Window*) {}
FModMusicInterface::~FModMusicInterface() = default;
// The library pointer is null here, so the defaulted destructor has nothing to delete.
FMOD_INSTANCE::FMOD_INSTANCE() : library(nullptr) {}
FMOD_INSTANCE::~FMOD_INSTANCE() = default;
// Hands out null and counts no reference, which is why the release below is empty.
FMOD_INSTANCE* GetFModInstance() { return nullptr; }
void ReleaseFModInstance() {}
}  // namespace Kovra
