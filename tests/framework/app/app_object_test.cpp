// The application object itself: what a fresh object holds, the string
// table, the aspect ratio, the listener callbacks, volume and mute, the
// loading thread, shutdown, opening web pages and destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/sound/BassMusicInterface.h"
#include "framework/sound/FModMusicInterface.h"
#include "framework/sound/MusicInterface.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using Kovra::KovraAppBase;

// Records what the framework calls of the music interface.
class RecordingMusic : public Kovra::MusicInterface {
 public:
  explicit RecordingMusic(std::vector<double>* volumes, std::function<void()> onStop = {})
      : volumes_(volumes), onStop_(std::move(onStop)) {}
  void SetVolume(double volume) override { volumes_->push_back(volume); }
  void StopAllMusic() override {
    ++stops;
    if (onStop_) onStop_();
  }
  int stops = 0;

 private:
  std::vector<double>* volumes_;
  std::function<void()> onStop_;
};

// An application that counts the hooks and callbacks it receives.
class CountingApp : public KovraAppBase {
 public:
  void ButtonPressed(int id) override { pressed.push_back(id); }
  void ButtonReleased(int id) override { released.push_back(id); }
  void OnShutdown() override { ++shutdowns; }
  void WriteSettingsToRegistry() override { ++settingsWrites; }
  void OnOpenUrlFailed(const std::string& url) override {
    failedUrls.push_back(url);
    KovraAppBase::OnOpenUrlFailed(url);
  }
  void LoadingThreadBody() override {
    loadingThreadId = KovraAppBase::CurrentThreadId();
    loadingTotal = 2;
    loadingDone = 3;
  }

  std::vector<int> pressed;
  std::vector<int> released;
  int shutdowns = 0;
  int settingsWrites = 0;
  std::vector<std::string> failedUrls;
  uint32_t loadingThreadId = 0;
};

class AppObjectTest : public ::testing::Test {
 protected:
  app_test::AppEnvironment env;
};

TEST_F(AppObjectTest, FreshObjectHoldsTheDefaults) {
  auto app = std::make_unique<KovraAppBase>();
  EXPECT_EQ(Kovra::gKovraApp, app.get());

  EXPECT_TRUE(app->IsMainWindowEnabled());
  EXPECT_FALSE(app->IsMuted());
  EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.85);
  EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 0.85);
  EXPECT_EQ(app->GetCursorKind(), Kovra::CursorKind::Arrow);

  EXPECT_EQ(app->productName, "Product");
  EXPECT_EQ(app->title, L"KovraApp");
  EXPECT_EQ(app->demoNameBase, "kovraapp");
  EXPECT_EQ(app->demoFileName, "kovraapp.dmo");
  EXPECT_EQ(app->width, 640);
  EXPECT_EQ(app->height, 480);
  EXPECT_EQ(app->aspectRatio.mNumerator, 4);
  EXPECT_EQ(app->aspectRatio.mDenominator, 3);
  EXPECT_EQ(app->preferredX, -1);
  EXPECT_EQ(app->preferredY, -1);
  EXPECT_EQ(app->frameTimeMs, 10);
  EXPECT_EQ(app->refreshRate, 100);
  EXPECT_TRUE(app->singleInstance);
  EXPECT_TRUE(app->updatePendingDraw);
  EXPECT_TRUE(app->lastRunClean);
  EXPECT_TRUE(app->autoStartLoadingThread);
  EXPECT_FALSE(app->isShutDown);
  EXPECT_EQ(app->primaryThreadId, 0u);

  // The program's folder and version come from the program file.
  EXPECT_EQ(app->programFolder, env.programFolder());
  EXPECT_FALSE(app->productVersion.empty());

  // The owned managers exist from construction on; the display and sound
  // come with Init.
  EXPECT_NE(app->widgetManager, nullptr);
  EXPECT_NE(app->resourceManager, nullptr);
  EXPECT_EQ(app->ddInterface, nullptr);
  EXPECT_EQ(app->soundManager, nullptr);

  app.reset();
  EXPECT_EQ(Kovra::gKovraApp, nullptr);
}

TEST_F(AppObjectTest, StringTableStartsWithItsEightTexts) {
  KovraAppBase app;
  EXPECT_EQ(app.strings.size(), 8u);
  EXPECT_EQ(app.GetString("DIALOG_BUTTON_OK", L"x"), L"OK");
  EXPECT_EQ(app.GetString("DIALOG_BUTTON_CANCEL", L"x"), L"CANCEL");
  EXPECT_EQ(app.GetString("NEW_VERSION_BODY", L"x"),
            L"There is an update available for this product.  Would you like to visit the web "
            L"site to download it?");

  // Unknown ids give the default unchanged; SetString adds and replaces.
  EXPECT_EQ(app.GetString("FATAL_ERROR", L"FATAL ERROR"), L"FATAL ERROR");
  app.SetString("FATAL_ERROR", L"Oops");
  EXPECT_EQ(app.GetString("FATAL_ERROR", L"FATAL ERROR"), L"Oops");
  app.SetString("DIALOG_BUTTON_OK", L"Fine");
  EXPECT_EQ(app.GetString("DIALOG_BUTTON_OK", L"x"), L"Fine");
  EXPECT_EQ(app.strings.size(), 9u);
}

TEST(AspectRatioTest, IsReducedByTheGreatestCommonDivisor) {
  struct Case {
    int a, b, numerator, denominator;
  };
  const Case cases[] = {
      {1024, 768, 4, 3}, {4, 3, 4, 3}, {1280, 1024, 5, 4}, {1920, 1080, 16, 9},
      {7, 7, 1, 1},      {5, 0, 1, 0}, {0, 6, 0, 1},
  };
  for (const Case& c : cases) {
    Kovra::AspectRatio ratio;
    ratio.Set(c.a, c.b);
    EXPECT_EQ(ratio.mNumerator, c.numerator) << c.a << ":" << c.b;
    EXPECT_EQ(ratio.mDenominator, c.denominator) << c.a << ":" << c.b;
  }
  // Nothing divides (0, 0): the ratio stays as it was instead of dividing
  // by zero.
  Kovra::AspectRatio ratio(16, 10);
  ratio.Set(0, 0);
  EXPECT_EQ(ratio.mNumerator, 8);
  EXPECT_EQ(ratio.mDenominator, 5);
}

TEST_F(AppObjectTest, DialogButtonsMapOntoApplicationButtons) {
  CountingApp app;
  app.OnDialogButtonPress(5, 1000);
  app.OnDialogButtonPress(5, 1001);
  app.OnDialogButtonPress(5, 7);
  app.OnDialogButtonDepress(9, 1000);
  app.OnDialogButtonDepress(9, 1001);
  app.OnDialogButtonDepress(9, 1002);
  EXPECT_EQ(app.pressed, (std::vector<int>{2005, 3005}));
  EXPECT_EQ(app.released, (std::vector<int>{2009, 3009}));

  // A press with a click count is a plain press.
  app.ButtonPressedWithCount(42, 2);
  EXPECT_EQ(app.pressed.back(), 42);
}

TEST_F(AppObjectTest, MutesNestAndAutomaticUnmutesKeepTheUsersMute) {
  KovraAppBase app;
  std::vector<double> volumes;
  app.musicInterface = new RecordingMusic(&volumes);

  app.Mute(true);
  app.Mute(true);
  app.Unmute(true);
  EXPECT_TRUE(app.IsMuted());
  EXPECT_EQ(app.muteCount, 1);
  EXPECT_EQ(app.autoMuteCount, 1);
  app.Unmute(true);
  EXPECT_FALSE(app.IsMuted());

  // Unmute at count 0 changes nothing but re-applies the volume.
  volumes.clear();
  app.Unmute(false);
  EXPECT_EQ(app.muteCount, 0);
  EXPECT_EQ(volumes, (std::vector<double>{0.85}));

  // While muted a new volume is stored but the music gets 0.
  app.Mute(false);
  volumes.clear();
  app.SetMusicVolume(0.5);
  EXPECT_EQ(volumes, (std::vector<double>{0.0}));
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.5);

  // An automatic unmute that meets only the user's mute takes it back but
  // leaves the automatic count at 0: a later automatic mute then counts as
  // automatic, and the saved "Muted" (the user's mutes) stays 0.
  app.Unmute(true);
  EXPECT_EQ(app.muteCount, 0);
  EXPECT_EQ(app.autoMuteCount, 0);
  app.Mute(true);
  EXPECT_EQ(app.muteCount - app.autoMuteCount, 0);
}

TEST_F(AppObjectTest, MusicInterfaceFollowsTheSoundChoice) {
  KovraAppBase app;
  app.noSound = true;
  std::unique_ptr<Kovra::MusicInterface> silent(app.CreateMusicInterface(nullptr));
  const Kovra::MusicInterface& made = *silent;
  EXPECT_EQ(typeid(made), typeid(Kovra::MusicInterface));
  app.noSound = false;
  std::unique_ptr<Kovra::MusicInterface> bass(app.CreateMusicInterface(nullptr));
  EXPECT_NE(dynamic_cast<Kovra::BassMusicInterface*>(bass.get()), nullptr);
  app.useFmod = true;
  std::unique_ptr<Kovra::MusicInterface> fmod(app.CreateMusicInterface(nullptr));
  EXPECT_NE(dynamic_cast<Kovra::FModMusicInterface*>(fmod.get()), nullptr);
}

TEST_F(AppObjectTest, LoadingProgressFollowsTheLoadingThread) {
  CountingApp app;
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 0.0);  // not started

  app.StartLoadingThread();
  EXPECT_TRUE(app.yieldToLoader);
  app.WaitForLoadingThread();
  EXPECT_TRUE(app.loadingFinished);
  EXPECT_NE(app.loadingThreadId, 0u);
  EXPECT_NE(app.loadingThreadId, KovraAppBase::CurrentThreadId());
  // 3 of 2 done reads as complete, never above.
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);

  // Starting again does nothing.
  app.loadingFinished = false;
  app.StartLoadingThread();
  EXPECT_FALSE(app.loadingFinished);
  app.loadingFinished = true;

  app.loadingDone = 1;
  app.loadingTotal = 4;
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 0.25);
  app.loadingTotal = 0;
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 0.0);
  app.loadingComplete = true;
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);
}

// Loading work that reads the music interface a while after the
// application began to go (its shutdown stops the music): it must still
// find the interface there.
class LateLoadingApp : public KovraAppBase {
 public:
  LateLoadingApp(std::atomic<bool>& stopping, std::atomic<bool>& musicGone,
                 std::atomic<bool>& goneWhileLoading)
      : stopping_(stopping), musicGone_(musicGone), goneWhileLoading_(goneWhileLoading) {}
  void LoadingThreadBody() override {
    // Nothing of the object past this point: its derived part goes while
    // this runs.
    std::atomic<bool>& stopping = stopping_;
    std::atomic<bool>& musicGone = musicGone_;
    std::atomic<bool>& goneWhileLoading = goneWhileLoading_;
    begun = true;
    begun.notify_all();
    stopping.wait(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    goneWhileLoading = musicGone.load();
  }
  std::atomic<bool> begun{false};

 private:
  std::atomic<bool>& stopping_;
  std::atomic<bool>& musicGone_;
  std::atomic<bool>& goneWhileLoading_;
};

class WatchedMusic : public RecordingMusic {
 public:
  WatchedMusic(std::vector<double>* volumes, std::function<void()> onStop,
               std::atomic<bool>& gone)
      : RecordingMusic(volumes, std::move(onStop)), gone_(gone) {}
  ~WatchedMusic() override { gone_ = true; }

 private:
  std::atomic<bool>& gone_;
};

TEST_F(AppObjectTest, DestructionWaitsForTheLoadingWorkBeforeTheManagersGo) {
  std::vector<double> volumes;
  std::atomic<bool> stopping{false};
  std::atomic<bool> musicGone{false};
  std::atomic<bool> goneWhileLoading{true};
  {
    LateLoadingApp app(stopping, musicGone, goneWhileLoading);
    app.musicInterface = new WatchedMusic(
        &volumes,
        [&] {
          stopping = true;
          stopping.notify_all();
        },
        musicGone);
    app.StartLoadingThread();
    app.begun.wait(false);
  }
  EXPECT_TRUE(stopping);
  EXPECT_TRUE(musicGone);
  EXPECT_FALSE(goneWhileLoading) << "the music interface was deleted under the loading work";
}

TEST_F(AppObjectTest, ShutdownRunsOnceOnTheMainThread) {
  CountingApp app;
  app.settingsRead = true;
  app.primaryThreadId = KovraAppBase::CurrentThreadId();

  // From another thread it only asks the loop to stop.
  std::thread worker([&] { app.Shutdown(); });
  worker.join();
  EXPECT_TRUE(app.shutdownRequested);
  EXPECT_FALSE(app.isShutDown);
  EXPECT_EQ(app.shutdowns, 0);

  app.Shutdown();
  app.Shutdown();
  EXPECT_TRUE(app.isShutDown);
  EXPECT_TRUE(app.exitNestedLoops);
  EXPECT_EQ(app.shutdowns, 1);
  EXPECT_EQ(app.settingsWrites, 1);
}

TEST_F(AppObjectTest, ShutdownDoesItsWorkOnceWhenSeveralThreadsCallItAtOnce) {
  // Before Init no thread is the main one, so every caller may do the work.
  class RacingApp : public KovraAppBase {
   public:
    void OnShutdown() override { shutdowns.fetch_add(1); }
    std::atomic<int> shutdowns{0};
  };
  constexpr int kRounds = 200;
  constexpr int kThreads = 4;
  for (int round = 0; round < kRounds; ++round) {
    RacingApp app;
    // The callers spin until all are there and then go together, so that
    // their calls overlap as closely as the machine allows.
    std::atomic<int> arrived{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&] {
        arrived.fetch_add(1);
        while (arrived.load() < kThreads) std::this_thread::yield();
        app.Shutdown();
      });
    }
    for (std::thread& caller : callers) caller.join();
    ASSERT_EQ(app.shutdowns.load(), 1) << "round " << round;
    EXPECT_TRUE(app.isShutDown);
  }
}

TEST_F(AppObjectTest, ShutdownWaitsForTheCursorThreadBeforeStoppingMusic) {
  KovraAppBase app;
  std::vector<double> volumes;
  std::atomic<bool> cursorRunningAtStop{true};
  app.musicInterface =
      new RecordingMusic(&volumes, [&] { cursorRunningAtStop = app.cursorThreadRunning.load(); });

  // A cursor thread that leaves only once Shutdown has waited for it: the
  // clock's wait is where Shutdown waits, and there the thread ends.
  class LeavingCursorClock : public platform::clock::ManualClock {
   public:
    explicit LeavingCursorClock(KovraAppBase* app) : app_(app) {}
    void wait_ms(uint32_t ms) override {
      ++waits;
      app_->cursorThreadRunning = false;
      ManualClock::wait_ms(ms);
    }
    int waits = 0;

   private:
    KovraAppBase* app_;
  };
  LeavingCursorClock clock(&app);
  platform::clock::set_source(&clock);
  app.cursorThreadRunning = true;
  app.Shutdown();
  platform::clock::set_source(nullptr);
  EXPECT_EQ(clock.waits, 1);
  EXPECT_FALSE(cursorRunningAtStop);
}

TEST_F(AppObjectTest, ShutdownStopsAndJoinsTheRealCursorThread) {
  KovraAppBase app;
  std::vector<double> volumes;
  std::atomic<bool> cursorRunningAtStop{true};
  app.musicInterface =
      new RecordingMusic(&volumes, [&] { cursorRunningAtStop = app.cursorThreadRunning.load(); });
  app.StartCursorThread();
  EXPECT_TRUE(app.cursorThreadRunning);
  app.Shutdown();
  EXPECT_FALSE(app.cursorThreadRunning);
  EXPECT_FALSE(cursorRunningAtStop);
}

// DoExit ends the process only after its threads are gone: an exit handler
// (which runs inside std::exit, with the static destructors) reports what
// it finds.
class ExitingApp : public KovraAppBase {
 public:
  void LoadingThreadBody() override {
    loadingBegun.store(true);
    loadingBegun.notify_all();
    // The work goes on until DoExit is on its way.
    exitCalled.wait(false);
    loadingDone = 1;
  }
  bool CursorThreadJoinable() const { return cursorThread.joinable(); }
  bool LoadingThreadJoinable() const { return loadingThread.joinable(); }

  std::atomic<bool> loadingBegun{false};
  std::atomic<bool> exitCalled{false};
};

ExitingApp* gExitingApp = nullptr;

void ReportThreadsAtExit() {
  const ExitingApp& app = *gExitingApp;
  const bool cursorJoined = !app.cursorThreadRunning && !app.CursorThreadJoinable();
  const bool loadingJoined =
      app.loadingFinished && app.loadingDone == 1 && !app.LoadingThreadJoinable();
  std::fprintf(stderr, "at exit: cursor thread %s, loading thread %s\n",
               cursorJoined ? "joined" : "not joined", loadingJoined ? "joined" : "not joined");
}

TEST_F(AppObjectTest, DoExitJoinsTheCursorAndLoadingThreadsAndKeepsTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* app = new ExitingApp;  // never destroyed: the process ends inside DoExit
        gExitingApp = app;
        std::atexit(ReportThreadsAtExit);
        app->StartCursorThread();
        app->StartLoadingThread();
        app->loadingBegun.wait(false);
        app->exitCalled.store(true);
        app->exitCalled.notify_all();
        app->DoExit(7);
      },
      ::testing::ExitedWithCode(7), "at exit: cursor thread joined, loading thread joined");
}

TEST_F(AppObjectTest, OpenUrlOpensOnlyWebAddressesAndOnlyOnce) {
  platform::set_url_opener("true");
  CountingApp app;

  ASSERT_TRUE(app.OpenUrl("https://example.com/page", false));
  EXPECT_TRUE(app.urlPending);
  EXPECT_EQ(app.pendingUrl, "https://example.com/page");
  const int firstOpener = platform::last_url_opener_pid();
  EXPECT_NE(firstOpener, 0);

  // The same address while it is pending is not opened again.
  EXPECT_TRUE(app.OpenUrl("https://example.com/page", false));
  EXPECT_EQ(platform::last_url_opener_pid(), firstOpener);

  // Anything but http and https fails and is never started.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://a/\n; rm -rf ~"}) {
    EXPECT_FALSE(app.OpenUrl(url, false)) << url;
    EXPECT_FALSE(app.urlPending) << url;
    EXPECT_EQ(platform::last_url_opener_pid(), firstOpener) << url;
  }
  EXPECT_EQ(app.failedUrls.size(), 3u);

  // A success with quit-after shuts down; without it, only clears pending.
  ASSERT_TRUE(app.OpenUrl("http://example.com/", false));
  app.OnOpenUrlSucceeded("http://example.com/");
  EXPECT_FALSE(app.urlPending);
  EXPECT_EQ(app.shutdowns, 0);
  ASSERT_TRUE(app.OpenUrl("http://example.org/", true));
  app.OnOpenUrlSucceeded("http://example.org/");
  EXPECT_EQ(app.shutdowns, 1);
  platform::set_url_opener("");
}

TEST_F(AppObjectTest, ProductVersionIsKnownOnlyForTheProgramItself) {
  KovraAppBase app;
  EXPECT_EQ(app.ReadProductVersion(env.programPath()), app.productVersion);
  EXPECT_FALSE(app.productVersion.empty());
  EXPECT_EQ(app.ReadProductVersion(env.root() + "/other.exe"), "");
  EXPECT_EQ(app.ReadProductVersion(""), "");
}

TEST_F(AppObjectTest, BringToFrontRestoresUnlessAskedNotToActivate) {
  KovraAppBase app;
  platform::WindowConfig config;
  config.width = 320;
  config.height = 240;
  auto window = platform::create_window(config);
  ASSERT_NE(window, nullptr);
  auto* fake = dynamic_cast<platform::FakeWindow*>(window.get());
  ASSERT_NE(fake, nullptr);
  app.mainWindow = window.release();

  fake->show(platform::win::SW_MINIMIZE);
  const size_t before = fake->show_commands().size();
  app.BringToFront(1, 0);
  EXPECT_EQ(fake->show_commands().size(), before);

  app.BringToFront(0, 0);
  ASSERT_GT(fake->show_commands().size(), before);
  EXPECT_EQ(fake->show_commands().back(), platform::win::SW_RESTORE);
  EXPECT_FALSE(fake->is_minimized());
}

TEST_F(AppObjectTest, HideAppSilencesMusicAndHidesTheWindow) {
  KovraAppBase app;
  std::vector<double> volumes;
  app.musicInterface = new RecordingMusic(&volumes);
  platform::WindowConfig config;
  auto window = platform::create_window(config);
  ASSERT_NE(window, nullptr);
  auto* fake = dynamic_cast<platform::FakeWindow*>(window.get());
  app.mainWindow = window.release();
  fake->show(platform::win::SW_SHOWNORMAL);

  app.HideApp();
  EXPECT_TRUE(app.isHidden);
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.0);
  EXPECT_EQ(volumes.back(), 0.0);
  EXPECT_FALSE(fake->is_visible());
}

// Tracks its own deletion.
class TrackedWidget : public Kovra::Widget {
 public:
  explicit TrackedWidget(int* deletions) : deletions_(deletions) {}
  ~TrackedWidget() override { ++*deletions_; }

 private:
  int* deletions_;
};

class TrackedDialog : public Kovra::Dialog {
 public:
  TrackedDialog(int id, int* deletions)
      : Kovra::Dialog(nullptr, nullptr, id, false, L"", L"", L"", 0), deletions_(deletions) {}
  ~TrackedDialog() override { ++*deletions_; }

 private:
  int* deletions_;
};

TEST_F(AppObjectTest, DestructionDeletesDialogsAndDeferredWidgets) {
  int dialogDeletions = 0;
  int widgetDeletions = 0;
  {
    CountingApp app;
    for (int id : {1, 2}) {
      auto* dialog = new TrackedDialog(id, &dialogDeletions);
      app.dialogs[id] = dialog;
      app.dialogList.push_back(dialog);
      app.widgetManager->AddWidget(dialog);
    }
    app.deferredDeletes.insert({1, new TrackedWidget(&widgetDeletions)});
  }
  EXPECT_EQ(dialogDeletions, 2);
  EXPECT_EQ(widgetDeletions, 1);
  EXPECT_EQ(Kovra::gKovraApp, nullptr);
}

TEST_F(AppObjectTest, ThreadIdsAreSmallStableAndDistinct) {
  const uint32_t mine = KovraAppBase::CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(KovraAppBase::CurrentThreadId(), mine);
  uint32_t other = 0;
  std::thread([&] { other = KovraAppBase::CurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

}  // namespace
