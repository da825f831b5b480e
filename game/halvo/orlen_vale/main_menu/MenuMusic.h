#pragma once
// The main menu's music: the track plays once, then after a minute of
// silence (counted in menu ticks) again; it fades out when a game starts and
// back in when the menu returns. Nothing happens while the id is invalid.
#include "halvo/mobrin/Sound.h"

namespace halvo::orlen_vale {

class MenuMusic {
 public:
  enum State { stopped = 0, playing = 1, waiting = 2, faded_out = 3 };

  // Silence before an ended track plays again, seconds.
  static constexpr float restart_delay_seconds = 60.0f;
  // After a fade-in, an ended track restarts at once for this long, seconds.
  static constexpr float restart_window_seconds = 30.0f;
  // Volume steps of the music interface per update.
  static constexpr double fade_out_speed = 0.004;
  static constexpr double fade_in_speed = 0.002;

  MenuMusic() = default;
  // Stops the track.
  ~MenuMusic();
  MenuMusic(const MenuMusic&) = delete;
  MenuMusic& operator=(const MenuMusic&) = delete;

  // Nothing for the current id; else stops the current track and plays the
  // new one once.
  void start(int music_id);
  // One menu tick of `seconds`.
  void update(float seconds);
  // Fades a playing track out; in every case the state becomes faded out.
  void fade_out();
  // After a fade-out only: fades the track back in.
  void fade_in();

  int music_id() const { return music_id_; }
  int state() const { return state_; }
  float restart_delay() const { return restart_delay_; }
  float restart_window() const { return restart_window_; }

 private:
  void play_();

  int music_id_ = mobrin::invalid_music_id;
  float restart_delay_ = restart_delay_seconds;
  float restart_window_ = 0.0f;
  int state_ = stopped;
};

}  // namespace halvo::orlen_vale
