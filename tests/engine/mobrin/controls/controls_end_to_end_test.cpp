// The engine's application run end to end under SDL's dummy drivers with a
// form screen: an image push button and an edit box that confirms on Enter,
// the screen confirming on Enter too. Real SDL events go through the window
// procedure, the framework's queue, the engine's input queue and its steps:
// a scripted click on the button fires its callback once, and Enter typed
// into the box confirms once (the box's callback, not the screen's Enter as
// well). The run ends when the screen pops itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/app/App.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/skin/Skin.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "platform/event_script.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using halvo::mobrin::BasicScreen;

// Updates after which a run that has not ended is told to close, so a fault
// fails the test instead of hanging it.
constexpr int kMaxUpdates = 1500;
// Updates the script waits after the box confirmed, so that a second
// confirmation by the screen would have arrived.
constexpr int kSettleUpdates = 30;

// A button, an edit box under the screen's root, and the screen's own Enter.
class FormScreen : public BasicScreen {
 public:
  FormScreen(halvo::mobrin::ScreenSystem* system, Kovra::Font* font)
      : BasicScreen(system, "root/form"),
        button(control(), "root/form/button"),
        box(control().widget(), "root/form/box") {
    button.set_on_click([this] { ++button_clicks; });
    box.set_font(font);
    box.set_on_text_entered([this](const std::wstring& text) { entered.push_back(text); });
  }
  ~FormScreen() override { button.detach_from_parent(); }
  void on_enter() override { ++screen_enters; }
  void on_click() override { ++screen_clicks; }

  halvo::mobrin::ImagePushButton button;
  halvo::mobrin::EditBox box;
  int button_clicks = 0;
  int screen_enters = 0;
  int screen_clicks = 0;
  std::vector<std::wstring> entered;
};

// What the run saw.
struct Record {
  std::vector<std::string> steps;
  int updates = 0;
  int button_clicks = 0;
  int screen_enters = 0;
  int screen_clicks = 0;
  std::vector<std::wstring> entered;
  bool timed_out = false;
  bool stack_empty = false;
};

class FormApp : public halvo::mobrin::App {
 public:
  explicit FormApp(Record& record)
      : record_(record), font_(spots_test::FixedWidthSpec(6, 10, 12, 0)) {}
  ~FormApp() override {
    form_.reset();
    system_.reset();
  }

  bool should_shutdown() override { return system_ != nullptr && system_->is_empty(); }

  halvo::mobrin::ScreenSystem* init_screen_system() override {
    system_ = std::make_unique<halvo::mobrin::ScreenSystem>(widgetManager, resource_manager());
    form_ = std::make_unique<FormScreen>(system_.get(), font_.font.get());
    system_->push_screen(form_.get());
    return system_.get();
  }

  // The script: acts on what the screen shows after each update.
  bool UpdateApp() override {
    const bool result = App::UpdateApp();
    ++record_.updates;
    platform::Window* window = mainWindow.load();
    if (window == nullptr || system_ == nullptr) return result;
    const bool form_on_top = !system_->is_empty() && system_->top_screen() == form_.get();
    if (stage_ == 0 && form_on_top) {
      record_.steps.push_back("form showing");
      engine_run::click(*window, 20, 20);  // on the button
      stage_ = 1;
    } else if (stage_ == 1 && form_->button_clicks > 0) {
      record_.steps.push_back("button clicked");
      form_->box.focus();
      EXPECT_TRUE(platform::push_text(window, "ok"));
      EXPECT_TRUE(platform::push_key(window, platform::win::VK_RETURN, true));
      EXPECT_TRUE(platform::push_key(window, platform::win::VK_RETURN, false));
      stage_ = 2;
    } else if (stage_ == 2 && !form_->entered.empty()) {
      record_.steps.push_back("entered");
      settle_until_ = record_.updates + kSettleUpdates;
      stage_ = 3;
    } else if (stage_ == 3 && record_.updates >= settle_until_) {
      record_.steps.push_back("closing");
      system_->pop_screen();
      stage_ = 4;
    }
    if (form_ != nullptr) {
      record_.button_clicks = form_->button_clicks;
      record_.screen_enters = form_->screen_enters;
      record_.screen_clicks = form_->screen_clicks;
      record_.entered = form_->entered;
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
  spots_test::GlyphFont font_;
  std::unique_ptr<halvo::mobrin::ScreenSystem> system_;
  std::unique_ptr<FormScreen> form_;
  int stage_ = 0;
  int settle_until_ = 0;
};

class ControlsEndToEndTest : public engine_run::EngineRunTest {
 protected:
  void SetUp() override {
    EngineRunTest::SetUp();
    // A full-screen form: a 100 x 50 button at the top left, a box below.
    Write("values.xml",
          "<root><form position=\"0; 0\" dimensions=\"1024; 768\">"
          "<button position=\"0; 0\" dimensions=\"100; 50\"/>"
          "<box position=\"0; 100\" dimensions=\"200; 30\"/></form></root>");
  }
};

TEST_F(ControlsEndToEndTest, AClickFiresTheButtonOnceAndEnterConfirmsTheBoxOnce) {
  Record record;
  EXPECT_TRUE(RunProgram<FormApp>("ControlsEndToEnd", record));
  EXPECT_FALSE(record.timed_out) << record.updates << " updates";
  const std::vector<std::string> expected = {"form showing", "button clicked", "entered",
                                             "closing"};
  EXPECT_EQ(record.steps, expected);
  EXPECT_EQ(record.button_clicks, 1);
  EXPECT_EQ(record.screen_clicks, 0) << "the button kept its click from the screen";
  EXPECT_EQ(record.entered, std::vector<std::wstring>{L"ok"});
  EXPECT_EQ(record.screen_enters, 0) << "the screen acted on the box's Enter too";
  EXPECT_TRUE(record.stack_empty);
}

}  // namespace
