// A full-screen window against displays of many sizes: it is made covering
// the display (nothing resizes it later where no window manager runs), the
// application area is scaled into it with its aspect kept, and a click on
// the window pixel where a client point is drawn reaches the program as that
// client point.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "window_test_support.h"

namespace {

using namespace platform;
using namespace platform::win;
using window_test::Triple;

struct DisplayCase {
  Rect display;  // the display's bounds on the screen
};

WindowConfig FullScreenConfig() {
  WindowConfig config;
  config.title = "Orlen Vale";
  config.mode = WindowMode::FullScreen;
  return config;
}

class FullScreenCreation : public testing::TestWithParam<DisplayCase> {
 protected:
  void SetUp() override {
    set_backend(Backend::Headless);
    clear_messages();
    // A bare X server: no window manager, no frames.
    const FrameExtents none{};
    set_headless_window_frame(&none);
  }
  void TearDown() override {
    clear_messages();
    set_headless_window_frame(nullptr);
    set_headless_desktop(nullptr);
    set_backend(Backend::Sdl);
  }
  std::vector<Triple> Drain() {
    std::vector<Triple> out;
    Message m;
    while (peek_message(m)) {
      if (m.message == WM_SETCURSOR) continue;
      out.push_back(
          Triple{m.message, static_cast<uint64_t>(m.wparam), static_cast<uint64_t>(m.lparam)});
    }
    return out;
  }
};

TEST_P(FullScreenCreation, TheWindowCoversTheDisplayAndClicksLandWhereThePictureIs) {
  const Rect display = GetParam().display;
  // Asked of the window system: the whole display, whatever the area's size.
  EXPECT_EQ(creation_rect(FullScreenConfig(), display), display);

  DesktopInfo desktop;
  desktop.width = display.width();
  desktop.height = display.height();
  desktop.work_area = Rect{0, 0, display.width(), display.height()};
  set_headless_desktop(&desktop);
  std::unique_ptr<Window> made = create_window(FullScreenConfig());
  auto* window = dynamic_cast<FakeWindow*>(made.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->window_size(), (Point{display.width(), display.height()}));

  // The picture: as large as fits, aspect kept, centred, inside the window.
  const Rect area = window->presentation_rect();
  EXPECT_GE(area.left, 0);
  EXPECT_GE(area.top, 0);
  EXPECT_LE(area.right, display.width());
  EXPECT_LE(area.bottom, display.height());
  EXPECT_TRUE(area.width() == display.width() || area.height() == display.height());
  EXPECT_NEAR(static_cast<double>(area.width()) / area.height(), 1024.0 / 768.0, 0.01);
  EXPECT_LE(std::abs(area.left - (display.width() - area.right)), 1);
  EXPECT_LE(std::abs(area.top - (display.height() - area.bottom)), 1);

  // A click where each point is drawn is a click on that point.
  Drain();
  const std::vector<Point> points = {{0, 0}, {512, 384}, {1023, 767}, {100, 700}, {900, 40}};
  for (const Point p : points) {
    const Point at = window->client_to_window(p);
    window->push_input(InputEvent::button_down(1, at.x, at.y));
    window->push_input(InputEvent::button_up(1, at.x, at.y));
  }
  std::vector<Point> clicked;
  for (const Triple& t : Drain()) {
    if (t.message == WM_LBUTTONDOWN)
      clicked.push_back(Point{signed_low(t.lparam), signed_high(t.lparam)});
  }
  if (area.width() >= 1024) {
    EXPECT_EQ(clicked, points);
  } else {
    // Shrunk, neighbouring points share a pixel: each click lands within
    // the pixels one window pixel covers.
    ASSERT_EQ(clicked.size(), points.size());
    const int spread = (1024 + area.width() - 1) / area.width();
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_LE(std::abs(clicked[i].x - points[i].x), spread) << i;
      EXPECT_LE(std::abs(clicked[i].y - points[i].y), spread) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, FullScreenCreation,
                         testing::Values(DisplayCase{Rect{0, 0, 1600, 1000}},
                                         DisplayCase{Rect{0, 0, 1280, 1024}},
                                         DisplayCase{Rect{0, 0, 1920, 1080}},
                                         DisplayCase{Rect{0, 0, 1366, 768}},
                                         DisplayCase{Rect{0, 0, 1024, 768}},
                                         DisplayCase{Rect{0, 0, 800, 600}}));

TEST(FullScreenCreationRect, ASecondDisplayIsCoveredWhereItLies) {
  const Rect second{1920, 0, 3200, 1024};
  EXPECT_EQ(creation_rect(FullScreenConfig(), second), second);
}

TEST(FullScreenCreationRect, AWindowedWindowIsMadeAtItsPlaceAndSize) {
  WindowConfig config;
  config.mode = WindowMode::Windowed;
  config.x = 64;
  config.y = 40;
  EXPECT_EQ(creation_rect(config, Rect{0, 0, 1600, 1000}), (Rect{64, 40, 1088, 808}));
}

}  // namespace
