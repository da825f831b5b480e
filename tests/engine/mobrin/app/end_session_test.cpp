// The end of the session (what SIGTERM, SIGINT and SIGHUP become) through
// the application's loop, to its main window or to its message-only window
// (the system tells every window, that one first): the application is asked
// what a close of its window asks first (where the game saves the game in
// play), once, and the program ends whatever it answers.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "framework/app/app_test_support.h"
#include "halvo/mobrin/app/App.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using namespace platform::win;

class SessionEndApp : public halvo::mobrin::App {
 public:
  bool should_shutdown() override { return false; }
  halvo::mobrin::ScreenSystem* init_screen_system() override {
    system = std::make_unique<halvo::mobrin::ScreenSystem>(widgetManager, resource_manager());
    return system.get();
  }
  bool can_close() override {
    ++close_asks;
    return close_answer;
  }

  std::unique_ptr<halvo::mobrin::ScreenSystem> system;
  bool close_answer = true;
  int close_asks = 0;
};

TEST(AppSessionEnd, AsksWhatACloseAsksAndEndsWhateverTheAnswer) {
  app_test::AppEnvironment env;
  const std::string folder = env.programFolder() + "/config";
  platform::fs::create_directory(folder);
  std::ofstream(folder + "/config.cfg.xml") << "<root><app/></root>";
  for (const bool answer : {true, false})
    for (const bool main_window : {true, false}) {
      SCOPED_TRACE(answer ? "a close allowed" : "a close refused");
      SCOPED_TRACE(main_window ? "to the main window" : "to the message-only window");
      platform::clear_messages();
      SessionEndApp app;
      app.productName = "SessionEndProduct";
      app.companyName = "TestCompany";
      app.autoStartLoadingThread = false;
      app.close_answer = answer;
      app.Init();
      platform::Window* window = main_window ? app.mainWindow.load() : app.invisibleWindow;
      ASSERT_NE(window, nullptr);
      ASSERT_FALSE(app.isShutDown);
      window->post_message(WM_ENDSESSION, 1, 0);
      app.DispatchWindowMessages();
      EXPECT_EQ(app.close_asks, 1);
      EXPECT_TRUE(app.isShutDown);
      platform::clear_messages();
    }
}

}  // namespace
