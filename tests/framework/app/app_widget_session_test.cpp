// A mouse and keyboard session sent as real SDL events through SDL's queue
// (the dummy video driver) reaches the right widgets of a running
// application, and a frame draws only the widgets marked dirty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/Slider.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/event_script.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

using Kovra::ButtonWidget;
using Kovra::EditWidget;
using Kovra::Slider;

constexpr int kButtonId = 7;
constexpr int kVkBack = 0x08;

// The display's colour conversion may round a channel down by one.
bool NearColour(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > 1) return false;
  }
  return true;
}

struct RecordingButtons : Kovra::ButtonListener {
  std::vector<std::pair<char, int>> events;  // 'p' press, 'r' release, with id
  void ButtonPressed(int id) override { events.emplace_back('p', id); }
  void ButtonReleased(int id) override { events.emplace_back('r', id); }
};

struct NoEdits : Kovra::EditListener {};

// Fills its rectangle with one colour, so its pixels are known.
class Swatch : public Kovra::Widget {
 public:
  void Draw(Kovra::Graphics* g) override {
    g->SetColor(Kovra::Color(200, 40, 90));
    g->FillRect(0, 0, width, height);
  }
};

class WidgetSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment picks the headless back-end; this session needs SDL's
    // own queue, under the dummy driver the test runner asks for.
    platform::set_backend(platform::Backend::Sdl);
    // The 2D display draws the screen image into a surface the test can
    // read; whatever the environment says, this run is 2D.
    if (const char* old = std::getenv("HALVO_3D")) savedThreeD_ = old;
    setenv("HALVO_3D", "0", 1);
    app_ = std::make_unique<Kovra::KovraAppBase>();
    app_->companyName = "Halvo77";
    app_->productName = "WidgetSession";
    app_->registryKey = "Halvo77\\WidgetSession";
    app_->width = 1024;
    app_->height = 768;
    app_->Init();
    window_ = app_->mainWindow.load();
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(app_->widgetManager, nullptr);
  }

  void TearDown() override {
    if (app_ && app_->widgetManager) app_->widgetManager->RemoveAllWidgets(false);
    app_.reset();
    if (savedThreeD_)
      setenv("HALVO_3D", savedThreeD_->c_str(), 1);
    else
      unsetenv("HALVO_3D");
  }

  // Pumps a bounded number of rounds, far more than a few queued events need:
  // each round reads SDL's queue and dispatches the window's messages.
  void Pump() {
    for (int i = 0; i < 50; ++i) {
      bool updated = false;
      app_->PumpMessagesOnce(&updated);
    }
  }

  app_test::AppEnvironment env_;
  std::unique_ptr<Kovra::KovraAppBase> app_;
  platform::Window* window_ = nullptr;
  std::optional<std::string> savedThreeD_;
};

TEST_F(WidgetSessionTest, ScriptedInputReachesButtonEditAndSlider) {
  RecordingButtons buttons;
  NoEdits edits;
  ButtonWidget button(kButtonId, &buttons);
  button.Resize(100, 100, 120, 40);
  EditWidget edit(3, &edits);
  edit.Resize(100, 200, 300, 30);
  Slider slider(nullptr, nullptr, 4, nullptr);
  slider.Resize(100, 300, 400, 20);
  Kovra::WidgetManager& wm = *app_->widgetManager;
  wm.AddWidget(&button);
  wm.AddWidget(&edit);
  wm.AddWidget(&slider);

  // Move over the button, press and release it.
  ASSERT_TRUE(platform::push_mouse_move(window_, 150, 120));
  ASSERT_TRUE(platform::push_mouse_button(window_, 150, 120, 1, true));
  ASSERT_TRUE(platform::push_mouse_button(window_, 150, 120, 1, false));
  Pump();
  EXPECT_EQ(buttons.events,
            (std::vector<std::pair<char, int>>{{'p', kButtonId}, {'r', kButtonId}}));

  // Click into the edit widget, type and take one character back.
  ASSERT_TRUE(platform::push_mouse_move(window_, 150, 215));
  ASSERT_TRUE(platform::push_mouse_button(window_, 150, 215, 1, true));
  ASSERT_TRUE(platform::push_mouse_button(window_, 150, 215, 1, false));
  ASSERT_TRUE(platform::push_text(window_, "Hi"));
  ASSERT_TRUE(platform::push_key(window_, kVkBack, true));
  ASSERT_TRUE(platform::push_key(window_, kVkBack, false));
  Pump();
  EXPECT_EQ(edit.text, L"H");

  // A press a quarter of the way along the slider's track.
  ASSERT_TRUE(platform::push_mouse_move(window_, 200, 310));
  ASSERT_TRUE(platform::push_mouse_button(window_, 200, 310, 1, true));
  ASSERT_TRUE(platform::push_mouse_button(window_, 200, 310, 1, false));
  Pump();
  EXPECT_NEAR(slider.value, 0.25, 1.0 / 400);

  wm.RemoveAllWidgets(false);
}

TEST_F(WidgetSessionTest, FrameDrawsOnlyTheDirtyWidget) {
  Kovra::WidgetManager& wm = *app_->widgetManager;
  Swatch swatch;
  swatch.Resize(300, 400, 50, 30);
  Swatch clean;  // drawn once, then left clean
  clean.Resize(600, 100, 40, 40);
  wm.AddWidget(&swatch);
  wm.AddWidget(&clean);
  // The screen image draws into the display's surface; its pixels are read
  // from there, as the frame presented from it will show them.
  auto* screen = dynamic_cast<Kovra::DDImage*>(wm.screenImage);
  ASSERT_NE(screen, nullptr);
  const int w = screen->GetWidth();
  const int h = screen->GetHeight();
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 768);

  // Paint a known background the widget manager does not know of, so a
  // redraw of anything but the dirty widget would show.
  wm.DrawScreen();
  {
    Kovra::Graphics g(screen);
    g.SetColor(Kovra::Color(10, 20, 30));
    g.FillRect(0, 0, w, h);
  }
  platform::Surface* surface = screen->GetSurface();
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->format().bits_per_pixel, 32u);
  std::vector<uint32_t> before;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) before.push_back(surface->pixel(x, y) & 0xFFFFFFu);
  EXPECT_TRUE(NearColour(before[0], 0x0A141Eu)) << std::hex << before[0];

  swatch.MarkDirty();
  wm.DrawScreen();
  int inside = 0;
  int changedOutside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = surface->pixel(x, y) & 0xFFFFFFu;
      const bool in = x >= 300 && x < 350 && y >= 400 && y < 430;
      if (in) {
        if (NearColour(p, 0xC8285Au)) ++inside;
      } else if (p != before[static_cast<size_t>(y) * w + x]) {
        ++changedOutside;
      }
    }
  }
  EXPECT_EQ(inside, 50 * 30) << std::hex << (surface->pixel(310, 410) & 0xFFFFFFu);
  EXPECT_EQ(changedOutside, 0);
  wm.RemoveAllWidgets(false);
}

}  // namespace
