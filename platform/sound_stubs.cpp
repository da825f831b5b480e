// Placeholder bodies while the mixer is written.
#include "platform/music_library.h"
#include "platform/sound_device.h"

namespace platform {
// Stands in for sound output so that callers run silent: making a device yields null with
// kErrAllocated, and render_frames writes zeros, two samples to a frame.
struct SoundBuffer::State {};
SoundBuffer::~SoundBuffer() = default;
SoundDevice::SoundDevice() = default;
SoundDevice::~SoundDevice() = default;
std::unique_ptr<SoundDevice> SoundDevice::create(Window*, int* result) {
  if (result) *result = sound::kErrAllocated;
  return nullptr;
}
void set_manual_output(bool) {}
void render_frames(int16_t* out, int frames) {
  for (int i = 0; i < frames * 2; ++i) out[i] = 0;
}
}  // namespace platform
