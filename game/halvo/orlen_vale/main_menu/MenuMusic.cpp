/*
 * Keeps one music track coming back after a pause, as a small state machine driven by the update
 * ticks. Each start or fade-in refills the restart delay, which update runs down only after the
 * track has ended. A faded-out track is left alone until fade_in or a new id.
 */
#include "halvo/orlen_vale/main_menu/MenuMusic.h"

namespace halvo::orlen_vale {

MenuMusic::~MenuMusic() {
  if (music_id_ != mobrin::invalid_music_id) mobrin::stop_music(music_id_);
}

void MenuMusic::play_() {
  mobrin::play_music(music_id_, 0, true);
  restart_delay_ = restart_delay_seconds;
  state_ = playing;
}

void MenuMusic::start(int music_id) {
  if (music_id == music_id_) return;
  if (music_id_ != mobrin::invalid_music_id) {
    mobrin::stop_music(music_id_);
    state_ = stopped;
  }
  music_id_ = music_id;
  if (music_id_ != mobrin::invalid_music_id) play_();
}

void MenuMusic::update(float seconds) {
  if (music_id_ != mobrin::invalid_music_id &&
      (state_ == waiting || (state_ == playing && !mobrin::is_music_playing(music_id_)))) {
    state_ = waiting;
    restart_delay_ -= seconds;
    // An open window skips the wait: a track ending 10 s after a fade-in has 20 s of window left
    // and restarts at once.
    if (restart_delay_ <= 0.0f || restart_window_ > 0.0f) play_();
  }
  if (restart_window_ > 0.0f) {
    restart_window_ -= seconds;
    if (restart_window_ < 0.0f) restart_window_ = 0.0f;
  }
}

void MenuMusic::fade_out() {
  if (music_id_ == mobrin::invalid_music_id) return;
  if (state_ == playing) mobrin::fade_out_music(music_id_, true, fade_out_speed);
  state_ = faded_out;
}

void MenuMusic::fade_in() {
  if (music_id_ == mobrin::invalid_music_id || state_ != faded_out) return;
  mobrin::fade_in_music(music_id_, -1, fade_in_speed, true);
  state_ = playing;
  restart_delay_ = restart_delay_seconds;
  restart_window_ = restart_window_seconds;
}

}  // namespace halvo::orlen_vale
