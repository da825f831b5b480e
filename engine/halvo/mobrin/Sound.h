#pragma once
// Sound effects and music by plain integers, over the application's sound
// manager and music interface: sound ids (a loaded sound, -1 not loaded),
// sound handles (one playing instance, kept here until it ends; 0 none) and
// music ids (-1 not loaded). Volumes are percent here, 0.0 to 1.0 in the
// framework.
//
// Threads: load_sound and load_music may run on loading threads (their
// callers serialise them); everything else belongs to the main thread.
#include <string>

namespace Kovra {
class SoundManager;
}

namespace halvo::mobrin {

inline constexpr int invalid_sound_id = -1;
inline constexpr int invalid_sound_handle = 0;
inline constexpr int invalid_music_id = -1;

inline int empty_sound_handle() { return invalid_sound_handle; }

// The application's sound manager; null without an application or before
// its initialisation.
Kovra::SoundManager* sound_manager();

// ---- Sounds --------------------------------------------------------------------

// Loads the sound by its path without extension (separators become
// backslashes; the manager tries its known extensions). When it is missing
// and create_when_missing is set, a silent placeholder "<name>.wav" is
// written for the next attempt: only in design mode (debug/@design_mode of
// the application configuration) and only below the data folder. The result
// stays -1 then.
int load_sound(const std::string& path, bool create_when_missing);
// The rule load_sound writes placeholders by, for a sound name without
// extension (either separator): design mode, and a name below the data
// folder. Other writers of sound placeholders follow it too.
bool sound_placeholder_allowed(const std::string& name);
void release_sound(int sound_id);

// Starts a new instance of the sound; the handle, or 0 for id -1 or when no
// instance could be had. Finished instances are released first.
int play_sound(int sound_id, bool loop);
// load_sound, then play_sound by id.
int play_sound(const std::string& path, bool loop, bool create_when_missing);
// Plays one of the variants "<name>_0", "<name>_1", ... (up to the first
// number that does not exist, in a package or on disk), chosen with the
// shared random generator; the path itself when there is none.
int play_random_sound(const std::string& path, bool loop);

// Handles that are not playing here (never given, stopped or finished and
// released) are ignored, read as not playing and as volume 0.
void stop_sound(int handle);
bool is_sound_playing(int handle);
void set_sound_instance_volume(int handle, int percent);
void set_sound_instance_volume(int handle, double volume);
double sound_instance_volume(int handle);
// The instance's volume in percent, to the nearest int.
int sound_instance_volume_percent(int handle);
// Releases every instance that no longer plays.
void release_non_playing();

// Writes the 50-byte silent WAV (22050 Hz, 16-bit mono, two samples) at the
// path, creating its folders. True when it wrote the file; false when a
// file was there already (it is left as it is) or nothing could be written.
bool create_empty_wav(const std::string& path);

// ---- Volumes of the whole application --------------------------------------------

// Percent 0..100 (values outside are clamped). A volume reads back as
// floor(v x 100 + 1e-6), so every percent set reads back unchanged.
void set_sound_volume(int percent);
int get_sound_volume();
void set_music_volume(int percent);
int get_music_volume();

// ---- Music -------------------------------------------------------------------------

// Loads the file under the next music id; -1 without an application, a music
// interface, or when the file does not load.
int load_music(const std::string& path);
// The rest do nothing (false) without an application or music interface.
void unload_music(int music_id);
void play_music(int music_id, int offset, bool no_loop);
void stop_music(int music_id);
void pause_all_music();
void resume_all_music();
bool is_music_playing(int music_id);
void fade_in_music(int music_id, int offset, double speed, bool no_loop);
void fade_out_music(int music_id, bool stop_when_faded, double speed);
void set_song_volume(int music_id, int percent);
void set_song_max_volume(int music_id, int percent);

namespace detail {
// Tests: the next handle play_sound hands out, to reach the counter's wrap.
void set_next_sound_handle_for_tests(unsigned int handle);
// Tests: stops and releases every instance kept here.
void release_all_sounds_for_tests();
}  // namespace detail

}  // namespace halvo::mobrin
