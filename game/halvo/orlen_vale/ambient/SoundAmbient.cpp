#include "halvo/orlen_vale/ambient/SoundAmbient.h"

#include "halvo/mobrin/Sound.h"

namespace halvo::orlen_vale {

using halvo::mobrin::invalid_sound_handle;

SoundAmbient::~SoundAmbient() {
  if (handle_ != invalid_sound_handle) halvo::mobrin::stop_sound(handle_);
}

void SoundAmbient::update(double) {
  if (!(fade_step_ > 0.0) || handle_ == invalid_sound_handle) return;
  const double volume = halvo::mobrin::sound_instance_volume(handle_) - fade_step_;
  if (volume <= 0.0) {
    halvo::mobrin::stop_sound(handle_);
    // Stopped here, so the destructor must not stop the handle again: by
    // then the number may belong to another sound.
    handle_ = invalid_sound_handle;
  } else {
    halvo::mobrin::set_sound_instance_volume(handle_, volume);
  }
}

bool SoundAmbient::start() {
  handle_ = halvo::mobrin::play_sound(sound_id_, false);
  return handle_ != invalid_sound_handle;
}

void SoundAmbient::set_volume(float volume) {
  halvo::mobrin::set_sound_instance_volume(handle_, ambient_volume_percent(volume));
}

void SoundAmbient::fade_out(double step) { fade_step_ = step; }

bool SoundAmbient::is_playing() const { return halvo::mobrin::is_sound_playing(handle_); }

}  // namespace halvo::orlen_vale
