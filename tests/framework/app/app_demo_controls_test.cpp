// The controls of a demo playback: the jump arithmetic of the typed time and
// of the jump keys, the marker list's entries, the sound toggle, and the two
// modal dialogs driven by the player's keys while the game stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/widgets/Dialog.h"
#include "platform/settings.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace win = platform::win;

class DemoControlsTest : public ::testing::Test {
 protected:
  DemoControlsTest() {
    app.frameTimeMs = 10;
    app.demoLength = 30000;  // five minutes
    app.playingDemo = true;
    app.registryKey = "Halvo77\\DemoControls\\";
  }

  void Type(const std::string& text) {
    for (char c : text)
      app.queuedMessages.push_back(
          {nullptr, win::WM_CHAR, static_cast<Kovra::MessageWParam>(c), 0});
  }
  void Key(int key) {
    app.queuedMessages.push_back(
        {nullptr, win::WM_KEYDOWN, static_cast<Kovra::MessageWParam>(key), 0});
    app.queuedMessages.push_back(
        {nullptr, win::WM_KEYUP, static_cast<Kovra::MessageWParam>(key), 0});
  }

  app_test::AppEnvironment env;
  Kovra::KovraAppBase app;
};

TEST_F(DemoControlsTest, TypedTimesCountBackFromTheEnd) {
  struct Case {
    const char* text;
    int target;
  };
  const Case cases[] = {
      {"2:00", 17900},  // 121 seconds before the end
      {"120", 17900},   // the same in seconds
      {"1:30", 20900},
      {"0:0:5", 29400},      // hours, minutes, seconds
      {"1:00:00", -330100},  // before the start: the playback does not move
      {"", 29900},           // no number counts as 0
      {"abc", 29900},
      {"7x:1", 30000 - 422 * 100},    // a part's leading digits: 7 minutes 1 second
      {"99999999999999", INT32_MIN},  // saturates instead of overflowing
  };
  for (const Case& c : cases) {
    app.JumpDemoToTime(c.text);
    EXPECT_EQ(app.demoJumpTarget, c.target) << c.text;
  }
  // A frame time of 0 does not divide by zero.
  app.frameTimeMs = 0;
  app.JumpDemoToTime("1");
  EXPECT_EQ(app.demoJumpTarget, 30000 - 2000);
}

TEST_F(DemoControlsTest, JumpKeysCountBackFromTheEnd) {
  app.demoLength = 60000;
  EXPECT_EQ(app.DemoUpdateBeforeEnd(30000), 57000);
  EXPECT_EQ(app.DemoUpdateBeforeEnd(120000), 48000);
  EXPECT_EQ(app.DemoUpdateBeforeEnd(0), 60000);
  app.frameTimeMs = 7;
  EXPECT_EQ(app.DemoUpdateBeforeEnd(5000), 60000 - 714);
}

TEST_F(DemoControlsTest, MarkerListShowsMarkersAheadWithTheTimeLeft) {
  app.demoMarkers = {{"start", 100}, {"boss", 5000}, {"end", 29000}, {"now", 200}};
  app.updateCount = 200;
  const std::vector<std::pair<std::string, int>> expected = {{"boss (00:04:10)", 5000},
                                                             {"end (00:00:10)", 29000}};
  EXPECT_EQ(app.ListDemoMarkers(), expected);
  app.demoMarkers.clear();
  EXPECT_TRUE(app.ListDemoMarkers().empty());
}

TEST_F(DemoControlsTest, SoundToggleKeepsAndGivesBackTheVolumes) {
  app.musicVolume = 0.5;
  app.sfxVolume = 0.7;
  app.ToggleDemoSound();
  EXPECT_EQ(app.musicVolume, 0.0);
  EXPECT_EQ(app.sfxVolume, 0.0);
  app.ToggleDemoSound();
  EXPECT_EQ(app.musicVolume, 0.5);
  EXPECT_EQ(app.sfxVolume, 0.7);

  // Both silent from the start: the saved volumes come back.
  app.musicVolume = 0.0;
  app.sfxVolume = 0.0;
  app.savedMusicVolume = 0.3;
  app.savedSfxVolume = 0.4;
  app.ToggleDemoSound();
  EXPECT_EQ(app.musicVolume, 0.3);
  EXPECT_EQ(app.sfxVolume, 0.4);
}

TEST_F(DemoControlsTest, JumpDialogTakesTheTypedTimeAndRemembersIt) {
  // The player types while the dialog is open: the game does not run.
  Type("2:00");
  Key(13);
  EXPECT_EQ(app.ShowJumpToTimeDialog(), 1);
  EXPECT_EQ(app.demoJumpTarget, 17900);
  EXPECT_EQ(app.updateCount, 0);
  EXPECT_EQ(app.demoControlDialog, nullptr);
  std::string stored;
  ASSERT_TRUE(platform::SettingsStore().read_string("SOFTWARE\\Halvo77\\DemoControls",
                                                    "DemoJumpTime", &stored));
  EXPECT_EQ(stored, "2:00");

  // Opened again, it shows the last time selected, and typing replaces it.
  Type("1:30");
  Key(13);
  EXPECT_EQ(app.ShowJumpToTimeDialog(), 1);
  EXPECT_EQ(app.demoJumpTarget, 20900);

  // Escape leaves everything as it was.
  Type("0:10");
  Key(27);
  EXPECT_EQ(app.ShowJumpToTimeDialog(), 2);
  EXPECT_EQ(app.demoJumpTarget, 20900);
  EXPECT_EQ(app.demoDialogResult, 2);
}

TEST_F(DemoControlsTest, ClosingTheWindowEndsTheDialogAndThePlayback) {
  platform::WindowConfig config;
  config.title = "demo";
  app.mainWindow = platform::create_window(config).release();  // the app owns it
  app.demoMarkers = {{"ahead", 1000}};
  Key(40);
  app.queuedMessages.push_back({app.mainWindow.load(), win::WM_CLOSE, 0, 0});
  Key(13);  // after the close: never taken
  EXPECT_EQ(app.ShowMarkerListDialog(), 2);
  EXPECT_TRUE(app.isShutDown);
  EXPECT_TRUE(app.demoEnded);
  EXPECT_EQ(app.demoJumpTarget, 0);
}

TEST_F(DemoControlsTest, MarkerListJumpsToTheChosenMarker) {
  app.demoMarkers = {{"past", 5}, {"first", 1000}, {"second", 2000}};
  app.updateCount = 10;
  Key(40);  // the first entry
  Key(40);  // the second
  Key(13);
  EXPECT_EQ(app.ShowMarkerListDialog(), 1);
  EXPECT_EQ(app.demoJumpTarget, 2000);

  // Nothing listed: Enter takes nothing, Escape closes.
  app.demoMarkers.clear();
  app.demoJumpTarget = 0;
  Key(13);
  Key(27);
  EXPECT_EQ(app.ShowMarkerListDialog(), 2);
  EXPECT_EQ(app.demoJumpTarget, 0);
}

TEST_F(DemoControlsTest, OnlyOneControlDialogAtATime) {
  Kovra::Dialog open(nullptr, nullptr, 5, true, L"", L"", L"", Kovra::Dialog::BUTTONS_NONE);
  app.demoControlDialog = &open;
  EXPECT_EQ(app.ShowJumpToTimeDialog(), -1);
  EXPECT_EQ(app.ShowMarkerListDialog(), -1);
  app.demoControlDialog = nullptr;
}

}  // namespace
