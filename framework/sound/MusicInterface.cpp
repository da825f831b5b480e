/*
 * Gives both back-ends constructors that only keep the window pointer, and destructors with no
 * work of their own.
 */
#include "framework/sound/MusicInterface.h"

namespace Kovra {

BassMusicInterface::BassMusicInterface(platform::Window* owner) : window(owner) {}
BassMusicInterface::~BassMusicInterface() = default;

FModMusicInterface::FModMusicInterface(platform::Window* owner) : window(owner) {}
FModMusicInterface::~FModMusicInterface() = default;

}  // namespace Kovra
