// The scene's dialog manager: the same dialogs run the same way as under the
// base manager, each in the game's control, and the design-mode switch is
// taken from the application configuration when the manager is made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_base/mobrin_game/dialogs/dialog_control_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/dialogs/OVDialogControl.h"
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"
#include "support/TempDir.h"

namespace {

using namespace dialog_test;
namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;

constexpr const char* kDialogsXml =
    "<root>"
    "<a deny_skip=\"0\" pages_count=\"3\">"
    "<page_1><actions actions=\"a1\"/></page_1>"
    "<page_2 duration=\"0.1\"><actions actions=\"a2\"/></page_2>"
    "<page_3><actions actions=\"a3\"/></page_3>"
    "</a>"
    "<b deny_skip=\"0\"><page_1><actions actions=\"b1\"/></page_1></b>"
    "</root>";

class OVDialogManagerTest : public DialogFixture {
 protected:
  ~OVDialogManagerTest() override {
    // Read-only values keep what they loaded: load them over an empty
    // configuration so that later tests see the defaults.
    m::app_config()->clear();
    m::user_config()->clear();
    m::app_config()->load_values();
    m::app_config()->clear();
  }

  // Loads an application file with the design-mode switch.
  void LoadDesignMode(bool on) {
    m::app_config()->clear();
    m::user_config()->clear();
    config_dir.write("config/app.cfg.xml", std::string("<config><debug design_mode=\"") +
                                               (on ? "1" : "0") + "\"/></config>\n");
    m::ConfigFilePaths paths;
    paths.application = config_dir.file("config/app.cfg.xml");
    paths.user = config_dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = config_dir.file("config/app_user.cfg.xml");
    ASSERT_TRUE(m::load_config_files(paths));
    ASSERT_EQ(ov::is_design_mode(), on);
  }

  // What a manager did over one script: the control of every dialog started
  // (path, page shown, finished) after each step, and the actions run.
  struct Trace {
    std::vector<std::string> steps;
    std::vector<std::string> executed;
    int started = 0;
  };
  Trace Run(gui::DialogManager& manager, int& started) {
    Trace trace;
    dispatcher->executed.clear();
    manager.push_dialog(resources, dispatcher, "root/a", kDialogs);
    manager.push_dialog(resources, dispatcher, "root/b", kDialogs);
    for (int step = 0; step < 12; ++step) {
      manager.update(0.05f);
      const auto& control = manager.current_dialog();
      std::string line = control ? control->path() + "@" + std::to_string(control->page_index())
                                 : std::string("none");
      if (control && (step == 1 || step == 6 || step == 9)) Click(*control, false);
      trace.steps.push_back(line);
    }
    trace.executed = dispatcher->executed;
    trace.started = started;
    return trace;
  }

  test_support::TempDir config_dir;
};

TEST_F(OVDialogManagerTest, RunsDialogsAsItsBaseInTheGamesControl) {
  WriteLayout(kDialogsXml);
  int base_started = 0, game_started = 0;
  gui::DialogManager base([&] { ++base_started; }, load_actions, SoundPlayer(), false);
  ov::OVDialogManager game([&] { ++game_started; }, load_actions, SoundPlayer());

  const Trace expected = Run(base, base_started);
  const Trace got = Run(game, game_started);
  EXPECT_EQ(got.steps, expected.steps);
  EXPECT_EQ(got.executed, expected.executed);
  EXPECT_EQ(got.started, expected.started);
  // The script walks both dialogs through: the comparison means something.
  EXPECT_EQ(expected.started, 2);
  EXPECT_EQ(expected.executed, (std::vector<std::string>{"d:a1", "d:a2", "d:a3", "d:b1"}));

  // Only the control's class differs.
  game.push_dialog(resources, dispatcher, "root/b", kDialogs);
  base.push_dialog(resources, dispatcher, "root/b", kDialogs);
  game.update(0.05f);
  base.update(0.05f);
  ASSERT_NE(game.current_dialog(), nullptr);
  ASSERT_NE(base.current_dialog(), nullptr);
  EXPECT_NE(dynamic_cast<ov::OVDialogControl*>(game.current_dialog().get()), nullptr);
  EXPECT_EQ(dynamic_cast<ov::OVDialogControl*>(base.current_dialog().get()), nullptr);

  // create_control passes its arguments on unchanged.
  auto control = game.create_control(resources, dispatcher, "root/a", kDialogs, load_actions,
                                     SoundPlayer(), true, 2);
  ASSERT_NE(dynamic_cast<ov::OVDialogControl*>(control.get()), nullptr);
  EXPECT_EQ(control->path(), "root/a");
  EXPECT_EQ(control->manager_id(), kDialogs);
  EXPECT_EQ(control->page_index(), 2);
  EXPECT_TRUE(control->design_mode());
  EXPECT_EQ(control->resources(), resources);
}

TEST_F(OVDialogManagerTest, DesignModeIsTheSwitchAtConstruction) {
  WriteLayout(kDialogsXml);
  for (const bool on : {true, false}) {
    LoadDesignMode(on);
    ov::OVDialogManager manager([] {}, load_actions, SoundPlayer());
    // The switch changing later does not reach a manager already made.
    LoadDesignMode(!on);
    manager.push_dialog(resources, dispatcher, "root/b", kDialogs);
    manager.update(0.05f);
    ASSERT_NE(manager.current_dialog(), nullptr) << on;
    EXPECT_EQ(manager.current_dialog()->design_mode(), on);
  }
}

}  // namespace
