/*
 * Defines the game's switches and options as global objects, each tied to a configuration key, and
 * puts plain functions in front of most of them. Switches are read through value() and have no
 * setter here, while options go through get() and set(). The objects are built during static
 * initialisation, whose order between source files is not fixed, so static initialisers elsewhere
 * must not call these functions.
 */
#include "halvo/orlen_vale/config/Config.h"

#include <algorithm>

namespace halvo::orlen_vale {

using mobrin::ConfigValueReadOnly;
using mobrin::UserConfigValue;

ConfigValueReadOnly<bool> saved_game_mailer_value("debug/@saved_game_mailer", false);
ConfigValueReadOnly<bool> unlimit_hint_value("debug/@unlimit_hint", false);
ConfigValueReadOnly<bool> cheat_enabled_value("debug/@cheat_enabled", false);
ConfigValueReadOnly<bool> design_mode_value("debug/@design_mode", false);
ConfigValueReadOnly<bool> pause_on_lost_focus_value("debug/@pause_on_lost_focus", true);
ConfigValueReadOnly<bool> collect_whole_group_value("debug/@collect_whole_group", false);
ConfigValueReadOnly<bool> show_logo_value("debug/@show_logo", true);
ConfigValueReadOnly<bool> fast_start_value("debug/@fast_start", false);
ConfigValueReadOnly<std::string> start_level_value("debug/@start_level", std::string());
ConfigValueReadOnly<bool> resource_delay_load_value("debug/@resource_delay_load", false);
ConfigValueReadOnly<bool> load_all_property_levels_value("debug/@load_all_property_levels", false);

UserConfigValue<bool> acceleration_3d_value("options/@acceleration_3d", true);
UserConfigValue<bool> full_screen_value("options/@full_screen", true);
UserConfigValue<bool> custom_cursor_value("options/@custom_cursor", true);
UserConfigValue<unsigned int> sfx_volume_value("options/@sfx_volume", 75u);
UserConfigValue<unsigned int> music_volume_value("options/@music_volume", 50u);

bool is_cheat_enabled() { return cheat_enabled_value.value(); }
bool is_design_mode() { return design_mode_value.value(); }
bool is_pause_on_lost_focus() { return pause_on_lost_focus_value.value(); }
bool is_collect_whole_group() { return collect_whole_group_value.value(); }
bool is_show_logo() { return show_logo_value.value(); }
bool is_fast_start() { return fast_start_value.value(); }
std::string start_level() { return start_level_value.value(); }

bool is_full_screen() { return full_screen_value.get(); }
void set_full_screen(bool value) { full_screen_value.set(value); }
bool is_acceleration_3d() { return acceleration_3d_value.get(); }
void set_acceleration_3d(bool value) { acceleration_3d_value.set(value); }
bool is_custom_cursor() { return custom_cursor_value.get(); }
void set_custom_cursor(bool value) { custom_cursor_value.set(value); }

namespace {
// The cast comes before the comparison: a signed minimum would let a negative volume through. With
// a 32-bit unsigned type, -1 becomes 4294967295 and is cut to 100; 130 also gives 100, and 40
// stays 40.
unsigned int clamp_volume(int value) { return std::min(static_cast<unsigned int>(value), 100u); }
}  // namespace

// Clamping happens only on the way in; this getter passes on whatever get() returns, without a
// range check of its own.
unsigned int sfx_volume() { return sfx_volume_value.get(); }
void set_sfx_volume(int value) { sfx_volume_value.set(clamp_volume(value)); }
unsigned int music_volume() { return music_volume_value.get(); }
void set_music_volume(int value) { music_volume_value.set(clamp_volume(value)); }

}  // namespace halvo::orlen_vale
