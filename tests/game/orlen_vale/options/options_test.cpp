// The options screen over the game's screen system: the stored options and
// the live state (volumes, custom cursor, window mode) across opening, live
// changes, ok and cancel, driven by clicks and keys.
#include "halvo/orlen_vale/options/OptionsScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/player_screens/player_screens_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Slidebar.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/config/Config.h"
#include "platform/win_codes.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;
using ov::OptionsScreen;

// Records the mode switches instead of re-creating window and display, and
// reports a 3D state the test chooses.
class ModeRecordingApp : public ov::OrlenValeApp {
 public:
  // The arguments of one SwitchScreenMode call, kept in call order so a test can check what was
  // asked for.
  struct Switch {
    bool windowed;
    bool three_d;
    bool force;
  };
  // The base method is not called, so isWindowed keeps the value the test gave it and only the
  // request is recorded.
  void SwitchScreenMode(bool windowed, bool three_d, bool force) override {
    switches.push_back({windowed, three_d, force});
  }
  bool Is3DActive() override { return three_d_active; }

  std::vector<Switch> switches;
  // True agrees with the stored default, so opening a screen leaves the 3D option as it was. A
  // test that wants false sets it before it builds the screen.
  bool three_d_active = true;
};

constexpr const char* kPath = "root/gui/options";
// The music slider: 200 px of track at (100, 300) of the screen's root, a
// 10 px thumb.
constexpr int kSliderX = 100;
constexpr int kSliderY = 300;
constexpr int kSliderLength = 200;

class OptionsScreenTest : public player_screens_test::PlayerScreensFixtureOf<ModeRecordingApp> {
 protected:
  // The pictures are written after the base constructor has scanned its own catalogue, so a second
  // catalogue has to be built here once the files exist.
  OptionsScreenTest() {
    WritePng("data/gui/options/background.png", 600, 500);
    WritePng("data/gui/options/slider.png", 10, 20);
    WritePng("data/gui/buttons/checkbox_normal.png", 20, 20);
    WritePng("data/gui/buttons/checkbox_checked_normal.png", 20, 20);
    const std::string path = kPath;
    for (const char* slider : {"/sfx_volume", "/music_volume"}) {
      // slider[1] is the letter after the slash: 's' puts the sfx slider at y 250, 'm' leaves the
      // music slider at 300. Each is 20 px high, so they do not overlap.
      const int y = slider[1] == 's' ? kSliderY - 50 : kSliderY;
      SetProperty(true, path + slider, "position",
                  std::to_string(kSliderX) + "; " + std::to_string(y));
      SetProperty(true, path + slider, "dimensions", std::to_string(kSliderLength) + "; 20");
    }
    SetProperty(true, path + "/full_screen", "position", "100; 100");
    SetProperty(true, path + "/custom_cursor", "position", "100; 150");
    PlaceButton(path + "/ok", 100, 400);
    PlaceButton(path + "/cancel", 300, 400);
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    // Restart hands the current resources pointer to the new session, so it must come after the
    // catalogue is replaced and loaded.
    Restart();

    // A fresh user configuration: the options at their defaults.
    m::user_config()->clear();
    m::user_config()->load_values();
    // The live state is set to agree with the stored defaults: full screen, cursor on, volumes 75
    // and 50. Otherwise opening could already change something, as a windowed app does to the
    // stored full screen option.
    app->isWindowed = false;
    app->SetCustomCursorsEnabled(true);
    m::set_sound_volume(75);
    m::set_music_volume(50);
  }
  // The user configuration outlives the fixture; clearing it keeps one test's stored options out
  // of the next.
  ~OptionsScreenTest() override { m::user_config()->clear(); }

  // A click on the music track at the fraction of its length, as the widget
  // host hands it on (in the slider's own coordinates). The slider must sit
  // where the layout puts it.
  void ClickMusicAt(OptionsScreen& screen, double fraction) {
    m::Slidebar& slider = screen.music_slider();
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_EQ(slider.x, kSliderX);
    ASSERT_EQ(slider.y, kSliderY);
    ASSERT_EQ(slider.width, kSliderLength);
    // The fraction becomes pixels from the slider's left edge: 0.8 * 200 = 160, which the tests
    // expect to read back as 80 percent.
    const int along = static_cast<int>(fraction * kSliderLength);
    // The widget is called directly, past the screen system's event queue. The y of 10 is the
    // middle of the 20 px high slider.
    slider.MouseDown(along, 10, 1);
    slider.MouseUp(along, 10);
    Step();
  }
  bool IsOpen(const OptionsScreen& screen) const { return system->top_screen() == &screen; }

  // Lets one comparison cover all five options. Braced values go in this order: full screen, 3D,
  // custom cursor, sfx, music.
  struct Stored {
    bool full_screen, acceleration_3d, custom_cursor;
    unsigned sfx, music;
    bool operator==(const Stored&) const = default;
  };
  static Stored StoredOptions() {
    // Reads the configuration and not the screen or the app, so a live change that has not been
    // stored does not show here.
    return {ov::is_full_screen(), ov::is_acceleration_3d(), ov::is_custom_cursor(),
            ov::sfx_volume(), ov::music_volume()};
  }
};

TEST_F(OptionsScreenTest, OpeningAndClosingUnchangedChangesNothing) {
  const Stored defaults{true, true, true, 75, 50};
  ASSERT_EQ(StoredOptions(), defaults);
  // Each round has to leave the defaults in place, since the second key starts from whatever the
  // first one left.
  for (const int key :
       {static_cast<int>(platform::win::VK_RETURN), static_cast<int>(platform::win::VK_ESCAPE)}) {
    SCOPED_TRACE(key);
    OptionsScreen screen(*system);
    Open(screen);
    ASSERT_TRUE(IsOpen(screen));
    EXPECT_EQ(screen.control().dimensions(), (halvo::math::Dimensions2<int>(600, 500)));
    EXPECT_TRUE(screen.full_screen_check().is_checked());
    EXPECT_TRUE(screen.custom_cursor_check().is_checked());
    EXPECT_EQ(screen.sfx_slider().percent(), 75);
    EXPECT_EQ(screen.music_slider().percent(), 50);
    EXPECT_FALSE(screen.ok_button().button().is_enabled());
    // Enter with nothing changed closes like cancel: nothing is switched.
    Key(key);
    // Key has already stepped once; this further step comes before the check that the screen is
    // gone.
    Step();
    EXPECT_FALSE(IsOpen(screen));
    EXPECT_EQ(StoredOptions(), defaults);
    EXPECT_TRUE(app->switches.empty());
    EXPECT_EQ(m::get_music_volume(), 50);
    EXPECT_EQ(m::get_sound_volume(), 75);
    EXPECT_TRUE(app->customCursorsEnabled);
  }
}

TEST_F(OptionsScreenTest, MusicAndCursorActLiveCancelRestoresOkStores) {
  {
    // The first screen is cancelled and the second confirmed after the same two changes, so the
    // differing results come from the way of closing alone.
    OptionsScreen screen(*system);
    Open(screen);
    ClickMusicAt(screen, 0.8);
    EXPECT_EQ(screen.music_slider().percent(), 80);
    EXPECT_EQ(m::get_music_volume(), 80);
    Click(Centre(screen.custom_cursor_check()));
    EXPECT_FALSE(screen.custom_cursor_check().is_checked());
    EXPECT_FALSE(app->customCursorsEnabled);
    Step();
    EXPECT_TRUE(screen.ok_button().button().is_enabled());
    // Escape takes both back; nothing is stored.
    Key(static_cast<int>(platform::win::VK_ESCAPE));
    Step();
    EXPECT_FALSE(IsOpen(screen));
    EXPECT_EQ(m::get_music_volume(), 50);
    EXPECT_TRUE(app->customCursorsEnabled);
    EXPECT_EQ(StoredOptions(), (Stored{true, true, true, 75, 50}));
  }
  {
    // Cancel has put back volume 50 and the cursor, so this screen starts from the same state as
    // the first.
    OptionsScreen screen(*system);
    Open(screen);
    ClickMusicAt(screen, 0.8);
    Click(Centre(screen.custom_cursor_check()));
    Step();
    Press(screen.ok_button());
    Step();
    EXPECT_FALSE(IsOpen(screen));
    // Only the two changed options differ from the defaults: the cursor goes to false and the
    // music from 50 to 80.
    EXPECT_EQ(StoredOptions(), (Stored{true, true, false, 75, 80}));
    EXPECT_EQ(m::get_music_volume(), 80);
    EXPECT_FALSE(app->customCursorsEnabled);
  }
}

TEST_F(OptionsScreenTest, FullScreenAloneEnablesOkAndSwitchesOnlyOnOk) {
  // Must be set before the screen is built and opened, because the screen takes the 3D state over
  // from the app.
  app->three_d_active = false;
  OptionsScreen screen(*system);
  Open(screen);
  // The 3D state found at opening is stored at once.
  EXPECT_FALSE(ov::is_acceleration_3d());
  EXPECT_FALSE(screen.ok_button().button().is_enabled());
  Click(Centre(screen.full_screen_check()));
  // Several steps pass to show that the unchecked box alone never leads to a switch.
  Step(3);
  EXPECT_FALSE(screen.full_screen_check().is_checked());
  EXPECT_TRUE(screen.ok_button().button().is_enabled());
  EXPECT_TRUE(app->switches.empty());
  EXPECT_TRUE(ov::is_full_screen());

  Key(static_cast<int>(platform::win::VK_RETURN));
  Step();
  EXPECT_FALSE(IsOpen(screen));
  // An ASSERT, because the lines below index the first entry.
  ASSERT_EQ(app->switches.size(), 1u);
  // The windowed argument is the opposite of the check box: full screen unchecked asks for true.
  EXPECT_TRUE(app->switches[0].windowed);
  EXPECT_FALSE(app->switches[0].three_d);
  EXPECT_FALSE(app->switches[0].force);
  // The second false is the 3D state stored at opening; only the first comes from the click.
  EXPECT_EQ(StoredOptions(), (Stored{false, false, true, 75, 50}));
}

TEST_F(OptionsScreenTest, ASliderMovedAwayAndBackDisablesOk) {
  OptionsScreen screen(*system);
  Open(screen);
  ClickMusicAt(screen, 0.3);
  Step();
  EXPECT_EQ(screen.music_slider().percent(), 30);
  EXPECT_TRUE(screen.ok_button().button().is_enabled());
  // 0.5 * 200 = 100 px, which is 50 percent again, the volume at opening. Ok therefore depends on
  // the values differing, not on the slider having been touched.
  ClickMusicAt(screen, 0.5);
  Step();
  EXPECT_EQ(screen.music_slider().percent(), 50);
  EXPECT_FALSE(screen.ok_button().button().is_enabled());
}

TEST_F(OptionsScreenTest, AWindowedAppStoresFalseOnOpening) {
  app->isWindowed = true;
  ASSERT_TRUE(ov::is_full_screen());
  OptionsScreen screen(*system);
  // Checked before Open: the constructor alone has already replaced the stored value.
  EXPECT_FALSE(ov::is_full_screen());
  EXPECT_FALSE(screen.full_screen_check().is_checked());
  Open(screen);
  // The box was built from the corrected value, so the correction does not count as a change to
  // confirm.
  EXPECT_FALSE(screen.ok_button().button().is_enabled());
}

TEST_F(OptionsScreenTest, TheThreeDSwitchIsNeverVisible) {
  OptionsScreen screen(*system);
  EXPECT_FALSE(screen.acceleration_3d_check().is_visible());
  EXPECT_FALSE(screen.acceleration_3d_label().text_spot()->is_visible());
  Open(screen);
  // Changing another option must not bring the hidden switch back, so visibility is checked again
  // after the click.
  Click(Centre(screen.full_screen_check()));
  Step();
  EXPECT_FALSE(screen.acceleration_3d_check().is_visible());
  EXPECT_FALSE(screen.acceleration_3d_label().text_spot()->is_visible());
}

}  // namespace
