// Initialisation and shutdown of the application with headless windows:
// what Init sets up, the demo file's folder, the random seeds, the single-
// instance rule, and a whole run from Start to a close request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/base/Utils.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/instance.h"
#include "platform/settings.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using Kovra::KovraAppBase;

class AppInitTest : public ::testing::Test {
 protected:
  // Each test names its own product, so locks never meet across tests.
  std::unique_ptr<KovraAppBase> MakeApp(const std::string& product) {
    auto app = std::make_unique<KovraAppBase>();
    app->productName = product;
    app->companyName = "TestCompany";
    app->autoStartLoadingThread = false;
    return app;
  }

  app_test::AppEnvironment env;
};

TEST_F(AppInitTest, InitBringsUpWindowsSoundAndTheProgramFolder) {
  auto app = MakeApp("InitProduct");
  app->Init();

  EXPECT_TRUE(app->isInitialised);
  EXPECT_EQ(app->primaryThreadId, KovraAppBase::CurrentThreadId());
  EXPECT_NE(app->notifyMessage, 0u);
  ASSERT_NE(app->instanceMutex, nullptr);
  EXPECT_TRUE(app->instanceMutex->owned());

  ASSERT_NE(app->invisibleWindow, nullptr);
  EXPECT_EQ(app->invisibleWindow->user_data(), app.get());
  ASSERT_NE(app->mainWindow.load(), nullptr);
  EXPECT_NE(app->soundManager, nullptr);
  EXPECT_NE(app->musicInterface, nullptr);

  // The program's folder becomes the current one.
  EXPECT_EQ(platform::fs::current_directory(), env.programFolder());

  // The data folder is company and product below the per-user data folder,
  // and it exists.
  const std::string folder = env.dataFolder() + "TestCompany/InitProduct/";
  EXPECT_EQ(Kovra::GetAppDataFolder(), folder);
  EXPECT_TRUE(platform::fs::attributes(folder).has_value());
  EXPECT_EQ(app->demoFileName, folder + "kovraapp.dmo");
}

TEST_F(AppInitTest, DemoFileNamesThatNameAPlaceAreKept) {
  struct Case {
    const char* name;
    bool kept;
  };
  const Case cases[] = {
      {"c:\\demos\\one.dmo", true},  // drive and colon
      {"..\\one.dmo", true},         // backslash as third character
      {"/var/tmp/one.dmo", true},    // an absolute native path
      {"one.dmo", false},           {"demos/one.dmo", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto app = MakeApp("DemoNameProduct" + std::to_string(n++));
    app->demoFileName = c.name;
    app->Init();
    if (c.kept) {
      EXPECT_EQ(app->demoFileName, c.name);
    } else {
      EXPECT_EQ(app->demoFileName, Kovra::GetAppDataFolder() + c.name);
    }
  }
}

TEST_F(AppInitTest, BothGeneratorsAreSeededFromTheRunsSeed) {
  auto app = MakeApp("SeedProduct");
  app->Init();

  // The framework's generator and the game's rand() both start from
  // randomSeed, so a played demo (which replaces the seed) repeats them.
  Kovra::MersenneTwister expected(app->randomSeed);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Kovra::GlobalMersenneTwister().Next(), expected.Next());

  Kovra::MersenneTwister shared(app->randomSeed);
  for (int i = 0; i < 100; ++i) {
    const int value = Kovra::SharedRand();
    EXPECT_EQ(value, static_cast<int>(shared.Next() >> 17));
    EXPECT_GE(value, 0);
    EXPECT_LE(value, Kovra::kSharedRandMax);
  }
}

TEST_F(AppInitTest, SecondCopyNotifiesTheFirstAndExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string product = "SingleProduct";
  platform::InstanceLock first(product + "Mutex");
  ASSERT_TRUE(first.owned());

  EXPECT_EXIT(
      {
        auto second = MakeApp(product);
        second->Init();
        std::exit(3);  // Init came back: the rule did not hold
      },
      ::testing::ExitedWithCode(0), "");

  uint64_t wparam = 1;
  int64_t lparam = 1;
  ASSERT_TRUE(first.poll_notification(&wparam, &lparam));
  EXPECT_EQ(wparam, 0u);
  EXPECT_EQ(lparam, 0);
}

TEST_F(AppInitTest, FirstCopyComesToTheFrontWhenAnotherStarts) {
  auto app = MakeApp("FrontProduct");
  app->Init();
  auto* window = dynamic_cast<platform::FakeWindow*>(app->mainWindow.load());
  ASSERT_NE(window, nullptr);
  window->show(platform::win::SW_MINIMIZE);
  platform::clear_messages();

  // What a second copy does before it exits.
  ASSERT_TRUE(platform::InstanceLock::notify("FrontProductMutex", {}, 0, 0));

  app->PostInstanceNotifications();
  platform::Message message;
  bool sawNotify = false;
  while (platform::peek_message(message)) {
    if (message.message == app->notifyMessage) sawNotify = true;
    if (message.window != nullptr && message.window->user_data() == app.get())
      app->WindowProc(message.window, message.message, message.wparam, message.lparam);
  }
  EXPECT_TRUE(sawNotify);
  EXPECT_FALSE(window->is_minimized());
  ASSERT_FALSE(window->show_commands().empty());
  EXPECT_EQ(window->show_commands().back(), platform::win::SW_RESTORE);
}

TEST_F(AppInitTest, ScreenSaverCopiesRunSideBySide) {
  const std::string product = "SaverProduct";
  platform::InstanceLock first(product + "Mutex");
  ASSERT_TRUE(first.owned());

  auto second = MakeApp(product);
  second->screenSaverMode = true;
  second->Init();
  EXPECT_TRUE(second->isInitialised);
  EXPECT_FALSE(second->singleInstance);
  EXPECT_EQ(second->GetCursorKind(), Kovra::CursorKind::None);

  // A copy that is not single-instance ignores the rule when asked.
  second->HandleAlreadyRunning();
  EXPECT_FALSE(second->isShutDown);
}

// Counts updates and asks to close after the hundredth.
class ClosingApp : public KovraAppBase {
 public:
  void UpdateOnce() override {
    KovraAppBase::UpdateOnce();
    if (++updates == 100) {
      if (platform::Window* window = mainWindow.load())
        window->post_message(platform::win::WM_CLOSE, 0, 0);
    }
  }
  int updates = 0;
};

TEST_F(AppInitTest, StartRunsUntilTheWindowIsClosedAndWritesSettings) {
  auto app = std::make_unique<ClosingApp>();
  app->productName = "RunProduct";
  app->companyName = "TestCompany";
  app->registryKey = "TestCompany\\RunProduct";
  app->autoStartLoadingThread = false;
  app->width = 1024;
  app->height = 768;
  app->Init();
  ASSERT_TRUE(app->settingsRead);

  // While running, the store says a run is in progress.
  platform::SettingsStore store;
  uint32_t inProgress = 0;
  ASSERT_TRUE(store.read_dword("SOFTWARE\\TestCompany\\RunProduct", "InProgress", &inProgress));
  EXPECT_EQ(inProgress, 1u);

  app->Start();
  EXPECT_TRUE(app->isShutDown);
  EXPECT_GE(app->updates, 100);
  EXPECT_FALSE(app->inMainLoop);

  ASSERT_TRUE(store.read_dword("SOFTWARE\\TestCompany\\RunProduct", "InProgress", &inProgress));
  EXPECT_EQ(inProgress, 0u);
  uint32_t music = 0;
  ASSERT_TRUE(store.read_dword("SOFTWARE\\TestCompany\\RunProduct", "MusicVolume", &music));
  EXPECT_EQ(music, 85u);
}

}  // namespace
