// One playing of a sound effect over a duplicate of the sound's buffer.
#include "framework/sound/SoundInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSupport.h"
#include "platform/sound_device.h"

namespace Kovra {

namespace {

// Turns a result code into the name printed in the log when a buffer cannot be duplicated.
const char* DuplicationErrorName(int result) {
  switch (result) {
    case platform::sound::kErrAllocated:
      return "DSERR_ALLOCATED";
    case platform::sound::kErrInvalidCall:
      return "DSERR_INVALIDCALL";
    case platform::sound::kErrInvalidParam:
      return "DSERR_INVALIDPARAM";
    case platform::sound::kErrOutOfMemory:
      return "DSERR_OUTOFMEMORY";
    case platform::sound::kErrUninitialized:
      return "DSERR_UNINITIALIZED";
    default:
      return "an unknown error";
  }
}

}  // namespace

// Works on its own duplicate, so that several instances of one sound can play at once with
// separate volume, pan and pitch. The source buffer is used only in this constructor; the manager
// may release it later, so it must not be dereferenced afterwards.
DSoundInstance::DSoundInstance(DSoundManager* manager, platform::SoundBuffer* source)
    : owner(manager), sourceBuffer(source) {
  if (sourceBuffer != nullptr && owner != nullptr && owner->device) {
    int result = platform::sound::kOk;
    playingBuffer = owner->device->duplicate(*sourceBuffer, &result);
    if (!playingBuffer) {
      // The instance stays silent; the game goes on without this one sound.
      SoundWarnings().line() << "A sound could not be played: duplicating its buffer failed with "
                             << DuplicationErrorName(result);
    } else {
      // AdjustPitch starts from this value each time, which keeps repeated pitch changes from
      // adding up.
      baseFrequency = static_cast<int32_t>(playingBuffer->frequency());
    }
  }
  ApplyVolume();
}

// Defined here because the header only declares SoundBuffer, and the unique_ptr needs the complete
// type to delete it.
DSoundInstance::~DSoundInstance() = default;

// Multiplies the sound's base volume, the instance's own volume and the manager's effects volume,
// then converts the product: 0.5 * 0.5 * 1.0 = 0.25 becomes -1138. Must run again whenever one of
// the three changes.
void DSoundInstance::ApplyVolume() {
  if (!playingBuffer) return;
  const double effects = owner != nullptr ? owner->volume : 1.0;
  playingBuffer->set_volume(DSoundManager::VolumeToAttenuation(baseVolume * volume * effects));
}

void DSoundInstance::ApplyPan() {
  if (!playingBuffer) return;
  // The buffer clamps the sum to its range anyway; summing in 64 bits keeps
  // extreme values from overflowing before that.
  const int64_t sum = static_cast<int64_t>(basePan) + pan;
  playingBuffer->set_pan(static_cast<int32_t>(
      std::clamp<int64_t>(sum, platform::sound::kPanLeft, platform::sound::kPanRight)));
}

// Only marks the instance. The manager deletes it in a later sweep of its pool, so the caller must
// not use the pointer after this call.
void DSoundInstance::Release() {
  Stop();
  released = true;
}

void DSoundInstance::SetBaseVolume(double value) {
  baseVolume = value;
  ApplyVolume();
}

void DSoundInstance::SetBasePan(int value) {
  basePan = value;
  ApplyPan();
}

void DSoundInstance::AdjustPitch(double steps) {
  // NaN would slip through both limit comparisons below, and converting it to an integer is
  // undefined.
  if (!playingBuffer || std::isnan(steps)) return;
  // The factor is the twelfth root of two, so 12 steps double the frequency (22050 becomes 44100)
  // and -12 steps halve it.
  double f = baseFrequency * std::pow(1.0594630943592953, steps);
  if (f < platform::sound::kFrequencyMin) f = platform::sound::kFrequencyMin;
  if (f > platform::sound::kFrequencyMax) f = platform::sound::kFrequencyMax;
  playingBuffer->set_frequency(static_cast<uint32_t>(f));
}

void DSoundInstance::SetVolume(double value) {
  volume = value;
  ApplyVolume();
}

void DSoundInstance::SetPan(int value) {
  pan = value;
  ApplyPan();
}

bool DSoundInstance::Play(bool looping, bool autoReleaseWanted) {
  // Has to come before the flag is set, because stopping clears autoRelease.
  Stop();
  // Set even when there is no buffer, so that a silent instance played with auto-release counts as
  // finished and gives its pool slot back.
  hasPlayed = true;
  autoRelease = autoReleaseWanted;
  if (!playingBuffer) return false;
  return playingBuffer->play(looping) == platform::sound::kOk;
}

void DSoundInstance::Stop() {
  if (!playingBuffer) return;
  playingBuffer->stop();
  playingBuffer->set_current_position(0);
  autoRelease = false;
}

bool DSoundInstance::IsPlaying() {
  if (!hasPlayed || !playingBuffer) return false;
  return (playingBuffer->status() & platform::sound::kStatusPlaying) != 0;
}

// A query with a side effect: an auto-release instance that has played and gone quiet is released
// here, when the manager asks. One that was never played is kept.
bool DSoundInstance::IsReleased() {
  if (!released && autoRelease && hasPlayed && !IsPlaying()) Release();
  return released;
}

double DSoundInstance::GetVolume() { return volume; }

}  // namespace Kovra
