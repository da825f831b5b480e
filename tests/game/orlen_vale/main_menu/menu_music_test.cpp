// The menu music over a fake music layer: the track plays once, waits a
// minute of menu ticks before it plays again, fades out for a game and back
// in for the menu, and does nothing without a valid id.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "game/orlen_vale/main_menu/main_menu_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/orlen_vale/main_menu/MenuMusic.h"

namespace {

using halvo::orlen_vale::MenuMusic;
using main_menu_test::FakeMusic;
using Calls = std::vector<std::string>;

class MenuMusicTest : public ::testing::Test {
 protected:
  MenuMusicTest() : app(std::make_unique<Kovra::KovraAppBase>()) {
    music = new FakeMusic;
    app->musicInterface = music;
  }

  // Ticks of `seconds` until `total` seconds have passed.
  void Run(MenuMusic& menu, float total, float seconds = 0.5f) {
    for (float t = 0; t < total - 1e-3f; t += seconds) menu.update(seconds);
  }
  // Plays id 7 and lets the track end: the next update starts the wait.
  void PlayAndEnd(MenuMusic& menu) {
    menu.start(7);
    music->playing.clear();
    music->Take();
  }

  std::unique_ptr<Kovra::KovraAppBase> app;
  FakeMusic* music;
};

TEST_F(MenuMusicTest, StartPlaysOnceAndOnlyOnceForTheSameId) {
  MenuMusic menu;
  menu.start(7);
  EXPECT_EQ(music->Take(), Calls{"play 7 0 1"});
  EXPECT_EQ(menu.state(), MenuMusic::playing);
  menu.start(7);
  EXPECT_TRUE(music->Take().empty());
  // Another id stops the old track first.
  menu.start(9);
  EXPECT_EQ(music->Take(), (Calls{"stop 7", "play 9 0 1"}));
}

TEST_F(MenuMusicTest, AnEndedTrackReplaysSixtySecondsLaterInMenuTicks) {
  MenuMusic menu;
  PlayAndEnd(menu);
  Run(menu, 59.5f);
  EXPECT_EQ(menu.state(), MenuMusic::waiting);
  EXPECT_TRUE(music->Take().empty());
  menu.update(0.5f);
  EXPECT_EQ(music->Take(), Calls{"play 7 0 1"});
  EXPECT_EQ(menu.state(), MenuMusic::playing);
  // The wall clock does not count: without ticks nothing restarts.
  music->playing.clear();
  menu.update(0.5f);
  EXPECT_TRUE(music->Take().empty());
}

TEST_F(MenuMusicTest, FadeOutAndInUseTheirSpeedsAndOpenTheRestartWindow) {
  MenuMusic menu;
  menu.start(7);
  music->Take();
  menu.fade_out();
  EXPECT_EQ(music->Take(), Calls{"fade out 7 1 " + std::to_string(0.004)});
  EXPECT_EQ(menu.state(), MenuMusic::faded_out);
  // While faded out an ended track waits for the menu.
  music->playing.clear();
  Run(menu, 120.0f);
  EXPECT_TRUE(music->Take().empty());

  menu.fade_in();
  EXPECT_EQ(music->Take(), Calls{"fade in 7 -1 " + std::to_string(0.002) + " 1"});
  EXPECT_EQ(menu.state(), MenuMusic::playing);
  // Within 30 s a track that stopped is restarted at the next update.
  Run(menu, 29.0f);
  music->playing.clear();
  menu.update(0.5f);
  EXPECT_EQ(music->Take(), Calls{"play 7 0 1"});
  // After the window the minute of silence holds again.
  Run(menu, 2.0f);
  music->playing.clear();
  menu.update(0.5f);
  EXPECT_TRUE(music->Take().empty());
  EXPECT_EQ(menu.state(), MenuMusic::waiting);
}

TEST_F(MenuMusicTest, FadeInWithoutFadeOutDoesNothing) {
  MenuMusic menu;
  menu.start(7);
  music->Take();
  menu.fade_in();
  EXPECT_TRUE(music->Take().empty());
  EXPECT_EQ(menu.state(), MenuMusic::playing);
  EXPECT_EQ(menu.restart_window(), 0.0f);
}

TEST_F(MenuMusicTest, FadeOutWhileWaitingOnlySetsTheStateAndFadeInPlaysAgain) {
  MenuMusic menu;
  PlayAndEnd(menu);
  menu.update(1.0f);
  ASSERT_EQ(menu.state(), MenuMusic::waiting);
  menu.fade_out();
  EXPECT_TRUE(music->Take().empty());
  EXPECT_EQ(menu.state(), MenuMusic::faded_out);
  menu.fade_in();
  EXPECT_EQ(music->Take(), Calls{"fade in 7 -1 " + std::to_string(0.002) + " 1"});
  EXPECT_TRUE(music->IsPlaying(7));
}

TEST_F(MenuMusicTest, TheInvalidIdDoesNothing) {
  {
    MenuMusic menu;
    menu.start(halvo::mobrin::invalid_music_id);
    menu.update(100.0f);
    menu.fade_out();
    menu.fade_in();
    menu.update(100.0f);
    EXPECT_EQ(menu.state(), MenuMusic::stopped);
  }
  EXPECT_TRUE(music->Take().empty());
}

TEST_F(MenuMusicTest, TheDestructorStopsTheTrack) {
  { MenuMusic menu; }
  EXPECT_TRUE(music->Take().empty());
  {
    MenuMusic menu;
    menu.start(7);
    music->Take();
  }
  EXPECT_EQ(music->Take(), Calls{"stop 7"});
}

}  // namespace
