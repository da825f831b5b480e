// The engine's application run end to end under SDL's dummy drivers: the
// screen system starts with a logo fader; a scripted click (real SDL events
// through the window procedure, the input queue and the engine steps)
// cancels it, and its end brings up a menu screen with a button; a click on
// the button reaches the button only, a click beside it reaches the screen,
// which pops itself, and the empty stack ends the run with exit code 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/image_files_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/app/App.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/LogoFader.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/skin/Skin.h"
#include "platform/event_script.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using halvo::mobrin::BasicScreen;
using halvo::mobrin::Control;
using halvo::mobrin::LogoFaderScreen;

// Updates after which a run that has not ended is told to close, so a fault
// fails the test instead of hanging it.
constexpr int kMaxUpdates = 1500;

// A control that takes the left presses on it, as a button does.
class Button : public Control {
 public:
  using Control::Control;
  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override {
    const auto* cursor = dynamic_cast<const halvo::mobrin::CursorEvent*>(&event);
    return halvo::mobrin::EventInterest(cursor != nullptr && contains(cursor->position()));
  }
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override {
    const bool press = dynamic_cast<halvo::mobrin::SelectPressEvent*>(&event) != nullptr;
    if (press) ++presses;
    return halvo::mobrin::EventHandled(press);
  }
  int presses = 0;
};

// The menu: a skinned background and one button; a click nobody took pops it.
class MenuScreen : public BasicScreen {
 public:
  explicit MenuScreen(halvo::mobrin::ScreenSystem* system)
      : BasicScreen(system, "root/menu"), button(control(), "root/menu/button") {}
  ~MenuScreen() override { button.detach_from_parent(); }
  void on_click() override {
    ++clicks;
    screen_system()->pop_screen();
  }
  Button button;
  int clicks = 0;
};

// What the run saw, in order.
struct Record {
  std::vector<std::string> steps;
  int updates = 0;
  int button_presses = 0;
  int menu_clicks = 0;
  bool timed_out = false;
  bool stack_empty = false;
};

class EndToEndApp : public halvo::mobrin::App {
 public:
  explicit EndToEndApp(Record& record) : record_(record) {}
  ~EndToEndApp() override {
    menu_.reset();
    fader_.reset();
    system_.reset();
  }

  bool should_shutdown() override { return system_ != nullptr && system_->is_empty(); }

  halvo::mobrin::ScreenSystem* init_screen_system() override {
    system_ = std::make_unique<halvo::mobrin::ScreenSystem>(widgetManager, resource_manager());
    fader_ = std::make_unique<LogoFaderScreen>(system_.get());
    // A logo made here: a 4 x 4 white picture, stretched by the fader.
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    auto logo = std::make_shared<Kovra::MemoryImage>();
    logo->SetBits(white.data(), 4, 4);
    fader_->add_image_logo(logo);
    // Far longer than the run may take: only the click can end the logos.
    fader_->set_fade_time(60.0f);
    fader_->set_hold_time(60.0f);
    fader_->set_finished_callback([this] {
      record_.steps.push_back("logos finished");
      system_->pop_screen();
      menu_ = std::make_unique<MenuScreen>(system_.get());
      system_->push_screen(menu_.get());
    });
    system_->push_screen(fader_.get());
    return system_.get();
  }

  // The script: acts on what the screens show after each update.
  bool UpdateApp() override {
    const bool result = App::UpdateApp();
    ++record_.updates;
    platform::Window* window = mainWindow.load();
    if (window == nullptr || system_ == nullptr) return result;
    const halvo::screens::Screen* top = system_->is_empty() ? nullptr : system_->top_screen();
    if (stage_ == 0 && top == fader_.get() && fader_->phase() != 0) {
      // The fader has been drawn and advances: a click cancels it.
      record_.steps.push_back("logo showing");
      engine_run::click(*window, 500, 400);
      stage_ = 1;
    } else if (stage_ == 1 && menu_ != nullptr && top == menu_.get()) {
      record_.steps.push_back("menu showing");
      engine_run::click(*window, 20, 20);  // on the button
      stage_ = 2;
    } else if (stage_ == 2 && menu_->button.presses == 1) {
      record_.steps.push_back("button pressed");
      engine_run::click(*window, 600, 500);  // beside it: the screen's click
      stage_ = 3;
    }
    if (menu_ != nullptr) {
      record_.button_presses = menu_->button.presses;
      record_.menu_clicks = menu_->clicks;
    }
    record_.stack_empty = system_->is_empty();
    if (record_.updates == kMaxUpdates) {
      record_.timed_out = true;
      window->post_message(platform::win::WM_CLOSE, 1, 0);  // passed on without asking
    }
    return result;
  }

 private:
  Record& record_;
  std::unique_ptr<halvo::mobrin::ScreenSystem> system_;
  std::unique_ptr<LogoFaderScreen> fader_;
  std::unique_ptr<MenuScreen> menu_;
  int stage_ = 0;
};

class AppEndToEndTest : public engine_run::EngineRunTest {
 protected:
  void SetUp() override {
    EngineRunTest::SetUp();
    // The menu's skin: full-screen, a background picture, a 100 x 50 button.
    Write("data/pics/menu.tga", HalvesTga(64, 48));
    Write("values.xml",
          "<root><menu position=\"0; 0\" dimensions=\"1024; 768\">"
          "<background-image path=\"pics/menu.tga\"/>"
          "<button position=\"0; 0\" dimensions=\"100; 50\"/></menu></root>");
  }

  // Left half red, right half green.
  static std::string HalvesTga(int width, int height) {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        tga.pixels.push_back(x < width / 2 ? 0xFFFF0000u : 0xFF00FF00u);
    return image_files::TgaBytes(tga);
  }

  // Runs the program as a main function would: its exit code.
  int RunProgram(Record& record) {
    return EngineRunTest::RunProgram<EndToEndApp>("EngineEndToEnd", record) ? 0 : 1;
  }
};

TEST_F(AppEndToEndTest, LogoFaderThenAMenuAndPoppingTheLastScreenExitsWithZero) {
  Record record;
  const int exit_code = RunProgram(record);
  EXPECT_FALSE(record.timed_out) << record.updates << " updates";
  EXPECT_EQ(exit_code, 0);
  const std::vector<std::string> expected = {"logo showing", "logos finished", "menu showing",
                                             "button pressed"};
  EXPECT_EQ(record.steps, expected);
  // The button kept its press from the screen; the click beside it popped
  // the screen, and nothing was left on the stack.
  EXPECT_EQ(record.button_presses, 1);
  EXPECT_EQ(record.menu_clicks, 1);
  EXPECT_TRUE(record.stack_empty);
}

TEST_F(AppEndToEndTest, TheRunAsItsOwnProcessExitsWithZero) {
  // The program re-run in a process of its own, ending through exit with
  // the code its main function returns.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Record record;
        std::exit(RunProgram(record));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
