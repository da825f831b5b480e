/*
 * Forwards every call to the music interface by music id and keeps no playing state; a fade runs
 * over there, which is why update has nothing to do.
 */
#include "halvo/orlen_vale/ambient/MusicAmbient.h"

#include "halvo/mobrin/Sound.h"

namespace halvo::orlen_vale {

MusicAmbient::~MusicAmbient() {
  if (music_id_ != halvo::mobrin::invalid_music_id) halvo::mobrin::stop_music(music_id_);
}

void MusicAmbient::update(double) {}

bool MusicAmbient::start() {
  // Refused here, so an invalid id is never handed to play_music.
  if (music_id_ == halvo::mobrin::invalid_music_id) return false;
  halvo::mobrin::play_music(music_id_, 0, true);
  return true;
}

void MusicAmbient::set_volume(float volume) {
  halvo::mobrin::set_song_volume(music_id_, ambient_volume_percent(volume));
}

void MusicAmbient::fade_out(double step) { halvo::mobrin::fade_out_music(music_id_, true, step); }

bool MusicAmbient::is_playing() const { return halvo::mobrin::is_music_playing(music_id_); }

}  // namespace halvo::orlen_vale
