// The game's configuration values over real files: the defaults a fresh user
// file gains, the text the option setters store (the volume clamp), and the
// application switches read back from the application file.
#include <gtest/gtest.h>

#include <string>

#include "halvo/mobrin/Config.h"
#include "halvo/orlen_vale/config/Config.h"
#include "support/TempDir.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;

// Gives each test an empty application and user configuration and paths in a temporary folder.
// Both configurations are shared by the whole process, so they are emptied on both sides of a
// test.
class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m::app_config()->clear();
    m::user_config()->clear();
    // Only the names are set here. A test that wants existing content writes the file before it
    // calls load_config_files.
    paths.application = dir.file("config/app.cfg.xml");
    paths.user = dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = dir.file("config/app_user.cfg.xml");
  }
  void TearDown() override {
    m::app_config()->clear();
    m::user_config()->clear();
    // Read-only values keep what they loaded: load them once more over the
    // empty configuration so that later tests see the defaults.
    m::app_config()->load_values();
    m::app_config()->clear();
  }

  // The text of a key in a file as written.
  static std::string stored(const std::string& file, const std::string& key) {
    // Reads the file into a configuration of its own, so the answer shows what is on disk and not
    // the live values. The two markers keep a missing file and a missing key apart from a stored
    // empty text, which start_level has.
    m::Config config;
    if (!config.load(file)) return "<no file>";
    const m::ConfigAttribute* attribute = config.find(key);
    return attribute != nullptr ? attribute->text() : "<absent>";
  }

  test_support::TempDir dir;
  m::ConfigFilePaths paths;
};

TEST_F(GameConfigTest, FreshUserFileGainsTheOptionDefaults) {
  // Neither file exists yet: the load itself creates them with the defaults.
  ASSERT_TRUE(m::load_config_files(paths));
  EXPECT_EQ(stored(paths.user, "options/@full_screen"), "true");
  EXPECT_EQ(stored(paths.user, "options/@acceleration_3d"), "true");
  EXPECT_EQ(stored(paths.user, "options/@custom_cursor"), "true");
  EXPECT_EQ(stored(paths.user, "options/@sfx_volume"), "75");
  EXPECT_EQ(stored(paths.user, "options/@music_volume"), "50");
  EXPECT_TRUE(ov::is_full_screen());
  EXPECT_TRUE(ov::is_acceleration_3d());
  EXPECT_TRUE(ov::is_custom_cursor());
  EXPECT_EQ(ov::sfx_volume(), 75u);
  EXPECT_EQ(ov::music_volume(), 50u);

  // The application file gains the switches with their defaults; start_level
  // is added empty.
  EXPECT_EQ(stored(paths.application, "debug/@start_level"), "");
  EXPECT_EQ(stored(paths.application, "debug/@show_logo"), "true");
  EXPECT_EQ(stored(paths.application, "debug/@pause_on_lost_focus"), "true");
  EXPECT_EQ(stored(paths.application, "debug/@design_mode"), "false");
  EXPECT_EQ(stored(paths.application, "debug/@load_all_property_levels"), "false");
  EXPECT_EQ(ov::start_level(), "");
  EXPECT_TRUE(ov::is_show_logo());
  EXPECT_TRUE(ov::is_pause_on_lost_focus());
  EXPECT_FALSE(ov::is_design_mode());
  // For these three only the value is checked; the file checks above do not cover their keys.
  EXPECT_FALSE(ov::is_cheat_enabled());
  EXPECT_FALSE(ov::is_fast_start());
  EXPECT_FALSE(ov::is_collect_whole_group());
}

TEST_F(GameConfigTest, SettersStoreTheirTextAndClampVolumes) {
  ASSERT_TRUE(m::load_config_files(paths));
  ov::set_full_screen(false);
  ov::set_custom_cursor(false);
  ov::set_acceleration_3d(true);
  // Both volumes are outside the range and both end at 100. For -1 that fits a limit applied to
  // the unsigned value, where -1 becomes a very large number.
  ov::set_sfx_volume(150);
  ov::set_music_volume(-1);
  // Saved explicitly, because stored reads the file and the setters' effect has to be on disk by
  // then.
  ASSERT_TRUE(m::user_config()->save(paths.user));
  // An existing bool is rewritten as a digit; both forms read back.
  EXPECT_EQ(stored(paths.user, "options/@full_screen"), "0");
  EXPECT_EQ(stored(paths.user, "options/@custom_cursor"), "0");
  EXPECT_EQ(stored(paths.user, "options/@acceleration_3d"), "1");
  EXPECT_EQ(stored(paths.user, "options/@sfx_volume"), "100");
  EXPECT_EQ(stored(paths.user, "options/@music_volume"), "100");
  EXPECT_FALSE(ov::is_full_screen());
  EXPECT_TRUE(ov::is_acceleration_3d());

  struct Case {
    int argument;
    unsigned int stored;
  };
  // 100 is the last value kept as it is and 101 the first one cut; a negative argument gives full
  // volume, not silence.
  for (const Case& c :
       {Case{0, 0}, Case{37, 37}, Case{100, 100}, Case{101, 100}, Case{-100, 100}}) {
    ov::set_sfx_volume(c.argument);
    ov::set_music_volume(c.argument);
    EXPECT_EQ(ov::sfx_volume(), c.stored) << c.argument;
    EXPECT_EQ(ov::music_volume(), c.stored) << c.argument;
  }
}

// Nothing is loaded here, so no defaults have been added: full screen reads false and the effects
// volume 0, where a loaded configuration would give true and 75.
TEST_F(GameConfigTest, OptionsWithoutTheirKeyReadFalseAndZero) {
  EXPECT_FALSE(ov::is_full_screen());
  EXPECT_FALSE(ov::is_custom_cursor());
  EXPECT_EQ(ov::sfx_volume(), 0u);
  EXPECT_EQ(ov::music_volume(), 0u);
}

TEST_F(GameConfigTest, SwitchesAreReadFromTheApplicationFile) {
  // Mixes digits and words, as both forms must be understood. show_logo and pause_on_lost_focus
  // are turned off because their default is true; the other switches are turned on.
  dir.write("config/app.cfg.xml",
            "<config>\n"
            "  <debug design_mode=\"1\" cheat_enabled=\"true\" show_logo=\"0\" fast_start=\"true\""
            " collect_whole_group=\"1\" pause_on_lost_focus=\"false\" start_level=\"cave\""
            " resource_delay_load=\"true\" load_all_property_levels=\"1\""
            " saved_game_mailer=\"1\" unlimit_hint=\"true\"/>\n"
            "</config>\n");
  ASSERT_TRUE(m::load_config_files(paths));
  EXPECT_TRUE(ov::is_design_mode());
  EXPECT_TRUE(ov::is_cheat_enabled());
  EXPECT_FALSE(ov::is_show_logo());
  EXPECT_TRUE(ov::is_fast_start());
  EXPECT_TRUE(ov::is_collect_whole_group());
  EXPECT_FALSE(ov::is_pause_on_lost_focus());
  EXPECT_EQ(ov::start_level(), "cave");
  // These four are read through their value objects directly, not through a function.
  EXPECT_TRUE(ov::resource_delay_load_value.value());
  EXPECT_TRUE(ov::load_all_property_levels_value.value());
  EXPECT_TRUE(ov::saved_game_mailer_value.value());
  EXPECT_TRUE(ov::unlimit_hint_value.value());
}

}  // namespace
