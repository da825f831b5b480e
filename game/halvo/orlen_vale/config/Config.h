#pragma once
// The game's configuration values: switches of the application configuration
// (read once when the engine loads the files) and options of the user
// configuration (read and written on every access). Each value registers
// itself with its configuration during static initialisation; the engine's
// own keys (app/@dt, app/@dt_fixed, app/@use_visual_property_holders,
// app/@mouse_hover_time, debug/@can_edit_text) are declared by the engine.
#include <string>

#include "halvo/mobrin/Config.h"

namespace halvo::orlen_vale {

// Values read directly by their users.
extern mobrin::ConfigValueReadOnly<bool> saved_game_mailer_value;    // debug/@saved_game_mailer
extern mobrin::ConfigValueReadOnly<bool> unlimit_hint_value;         // debug/@unlimit_hint
extern mobrin::ConfigValueReadOnly<bool> resource_delay_load_value;  // debug/@resource_delay_load
extern mobrin::ConfigValueReadOnly<bool>
    load_all_property_levels_value;  // debug/@load_all_property_levels

// Values behind the accessors below.
extern mobrin::ConfigValueReadOnly<bool> cheat_enabled_value;        // debug/@cheat_enabled
extern mobrin::ConfigValueReadOnly<bool> design_mode_value;          // debug/@design_mode
extern mobrin::ConfigValueReadOnly<bool> pause_on_lost_focus_value;  // debug/@pause_on_lost_focus
extern mobrin::ConfigValueReadOnly<bool> collect_whole_group_value;  // debug/@collect_whole_group
extern mobrin::ConfigValueReadOnly<bool> show_logo_value;            // debug/@show_logo
extern mobrin::ConfigValueReadOnly<bool> fast_start_value;           // debug/@fast_start
extern mobrin::ConfigValueReadOnly<std::string> start_level_value;   // debug/@start_level
extern mobrin::UserConfigValue<bool> acceleration_3d_value;          // options/@acceleration_3d
extern mobrin::UserConfigValue<bool> full_screen_value;              // options/@full_screen
extern mobrin::UserConfigValue<bool> custom_cursor_value;            // options/@custom_cursor
extern mobrin::UserConfigValue<unsigned int> sfx_volume_value;       // options/@sfx_volume
extern mobrin::UserConfigValue<unsigned int> music_volume_value;     // options/@music_volume

// Application switches: their cached values (false or empty until loaded).
bool is_cheat_enabled();
bool is_design_mode();
bool is_pause_on_lost_focus();
bool is_collect_whole_group();
bool is_show_logo();
bool is_fast_start();
std::string start_level();

// Options, read from the user configuration on every call (false or 0 when
// the key is absent) and stored in it in memory; the engine writes the file.
bool is_full_screen();
void set_full_screen(bool value);
bool is_acceleration_3d();
void set_acceleration_3d(bool value);
bool is_custom_cursor();
void set_custom_cursor(bool value);
// Volumes in percent. The setters take the argument as unsigned and clamp it
// to 100, so a negative volume stores 100.
unsigned int sfx_volume();
void set_sfx_volume(int value);
unsigned int music_volume();
void set_music_volume(int value);

}  // namespace halvo::orlen_vale
