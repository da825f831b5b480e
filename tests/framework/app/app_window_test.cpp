// The main window: placement, the display's results and their fall-backs,
// recovery after a failed present, Alt+Enter, the window procedure's queue
// rules, and window input reaching the widget manager in application-area
// coordinates, windowed and scaled full screen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "app_window_fakes.h"
#include "framework/app/KovraAppBase.h"
#include "framework/display/DDInterface.h"
#include "framework/imagelib/ImageLib.h"
#include "platform/clock.h"
#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/TempDir.h"

namespace {

using namespace platform::win;
using app_test::RecordingWidgetManager;
using app_test::ScriptedDisplay;
using platform::InputEvent;
namespace sc = platform::scancode;

// The work area is passed apart from the size, so a test can leave a strip at the edge out of use,
// as in 1080 rows of which 1040 are usable.
platform::DesktopInfo Desktop(int w, int h, platform::Rect work) {
  platform::DesktopInfo info;
  info.width = w;
  info.height = h;
  info.work_area = work;
  return info;
}

// Holds an application with a scripted display and a recording widget manager on a headless
// desktop. No main window exists until a test calls CreateMainWindow, so a test can first set the
// wanted mode, the saved position or the display's next results.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The message queue, the message boxes and the desktop are shared by the whole process, so
    // what an earlier test left there is dropped before the application is made.
    platform::clear_messages();
    platform::clear_headless_message_boxes();
    UseDesktop(Desktop(1920, 1080, {0, 0, 1920, 1040}));
    app = std::make_unique<Kovra::KovraAppBase>();
    app->width = 1024;
    app->height = 768;
    // No Direct3D device here: a 3D Init would fail and start again in 2D.
    app->threeDWanted = false;
    // With an empty script every Init succeeds until a test calls Script. The raw pointer stays in
    // the fixture so that the test can script and inspect the display the application is using.
    display = new ScriptedDisplay(app.get(), {});
    app->ddInterface = display;
    // The field is a plain pointer, so the manager already there has to be deleted before the
    // recording one takes its place.
    delete app->widgetManager;
    widgets = new RecordingWidgetManager(app.get());
    app->widgetManager = widgets;
  }

  void TearDown() override {
    // The application goes first, while the desktop description it may use is still in place. The
    // back-end then lets go of desktop_ before the fixture itself is destroyed.
    app.reset();
    platform::set_headless_desktop(nullptr);
    platform::clear_messages();
    platform::clear_headless_message_boxes();
  }

  void UseDesktop(const platform::DesktopInfo& info) {
    // The back-end is given the address of the member, not of the argument, which is often a
    // temporary that ends with the call.
    desktop_ = info;
    platform::set_headless_desktop(&desktop_);
  }

  // Looks the window up on every call, because CreateMainWindow puts a new one in mainWindow. A
  // reference kept across such a call would name the old window.
  platform::FakeWindow& Window() {
    auto* window = dynamic_cast<platform::FakeWindow*>(app->mainWindow.load());
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // All events are pushed before the first is handled, so a batch that changes the window half-way
  // still has its later events waiting. PumpAll then runs the window procedure and the queued
  // input once.
  void Push(const std::vector<InputEvent>& events) {
    for (const InputEvent& event : events) Window().push_input(event);
    app_test::PumpAll(*app);
  }

  // Only the calls that input makes, without focus bookkeeping.
  std::vector<std::string> InputCalls() const {
    std::vector<std::string> result;
    // Only these two exact texts are dropped; a "release" from ReleaseHeldButtons stays in the
    // list.
    for (const std::string& call : widgets->calls) {
      if (call != "gotfocus" && call != "lostfocus") result.push_back(call);
    }
    return result;
  }

  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
  ScriptedDisplay* display = nullptr;
  RecordingWidgetManager* widgets = nullptr;

 private:
  platform::DesktopInfo desktop_;
};

// ---- placement ---------------------------------------------------------------

TEST_F(WindowTest, WindowedPlacementCentresOrClampsTheSavedPosition) {
  struct Case {
    platform::Rect work;
    int preferredX, preferredY;
    int expectedX, expectedY;
  };
  // The default frame adds 6 across and 28 down, so the outer window is 1030 x 796. In the first
  // row 250 x 228 is free: half of 250 is 125, and 0.382 of 228 is 87.096, cut to 87. The second
  // row adds the work area's origin, 100 and 50. The largest kept position is 1280 - 1030 - 4 =
  // 246 and 1024 - 796 - 4 = 224, which the last two rows meet and pass by one.
  const Case cases[] = {
      // No saved position: centred across, at 0.382 of the free height.
      {{0, 0, 1280, 1024}, -1, -1, 125, 87},
      {{100, 50, 1380, 1074}, -1, -1, 225, 137},
      // Saved positions are kept 4 pixels inside the work area.
      {{0, 0, 1280, 1024}, -100, 5000, 4, 224},
      {{0, 0, 1280, 1024}, 200, 100, 200, 100},
      {{0, 0, 1280, 1024}, 2000, 0, 1280 - 1030 - 4, 4},
      {{0, 0, 1280, 1024}, 246, 224, 246, 224},
      {{0, 0, 1280, 1024}, 247, 225, 246, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.preferredX) + "," + std::to_string(c.preferredY));
    UseDesktop(Desktop(c.work.right, c.work.bottom, c.work));
    // The pair -1, -1 means that nothing was saved, while another negative value such as -100 is a
    // real position and is clamped.
    app->preferredX = c.preferredX;
    app->preferredY = c.preferredY;
    app->CreateMainWindow();
    const platform::Rect outer = Window().window_rect();
    EXPECT_EQ(outer.left, c.expectedX);
    EXPECT_EQ(outer.top, c.expectedY);
    EXPECT_EQ(outer.width(), 1030);
    EXPECT_EQ(outer.height(), 796);
    EXPECT_TRUE(app->isWindowed);
    EXPECT_FALSE(Window().is_full_screen());
    EXPECT_EQ(Window().user_data(), app.get());
  }
}

// The icon image goes to every window made, as decoded; a missing or
// undecodable image, or none named, leaves the window without an icon.
TEST_F(WindowTest, TheWindowTakesItsIconFromTheImageFile) {
  test_support::TempDir dir;
  // Three pixels across and two down. The top byte takes the values FF, 80, 00 and 7F, so a load
  // that dropped it or worked it into the colours would fail the exact comparison below.
  uint32_t pixels[2 * 3] = {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF, 0xFF0000FF, 0x7F00FF00};
  ASSERT_TRUE(
      ImageLib::WritePNGImage(dir.file("icon.png"), *ImageLib::Image::Borrow(pixels, 3, 2)));
  // The text begins like a PNG signature but breaks off after four bytes, so this file exists and
  // cannot be decoded, unlike none.png, which is never written.
  dir.write("broken.png", "\x89PNG not really");

  app->iconPath = dir.file("icon.png");
  app->CreateMainWindow();
  EXPECT_EQ(Window().icon_size(), (platform::Point{3, 2}));
  EXPECT_EQ(Window().icon(), std::vector<uint32_t>(std::begin(pixels), std::end(pixels)));
  // Made anew (as start-up does after Init), the window gets it again.
  app->CreateMainWindow();
  EXPECT_EQ(Window().icon_size(), (platform::Point{3, 2}));

  // The windows before these had an icon, so an empty result also shows that an earlier image is
  // not carried over to the next window.
  for (const std::string& path : {std::string(), dir.file("none.png"), dir.file("broken.png")}) {
    SCOPED_TRACE(path);
    app->iconPath = path;
    app->CreateMainWindow();
    EXPECT_TRUE(Window().icon().empty());
    EXPECT_EQ(Window().icon_size(), (platform::Point{0, 0}));
  }
}

// The position a window manager reports is the client area's; the one kept
// in "PreferredX"/"PreferredY" is the frame's, and a window is created at
// its frame's place. So a window comes back where it was, at the next start
// and after Alt+Enter there and back, whatever frame the window manager
// draws; and without a window manager (no frame, nothing to drag the window
// by) the application area never starts off the screen.
TEST_F(WindowTest, AWindowComesBackWhereItWasWhateverTheFrame) {
  // In each row client is outer plus the frame's left and top extents. The tall caption has 1 and
  // 37, which takes 200, 100 to 201, 137; without a frame the two points are the same.
  struct Case {
    const char* what;
    platform::FrameExtents frame;
    platform::Rect work;
    int storedX, storedY;
    platform::Point outer;   // the frame's top-left
    platform::Point client;  // the application area's top-left on the screen
  };
  const platform::FrameExtents none{};
  const platform::FrameExtents tall{1, 37, 1, 1};
  const Case cases[] = {
      {"default frame",
       platform::kDefaultFrame,
       {0, 0, 1280, 1024},
       200,
       100,
       {200, 100},
       {203, 125}},
      {"tall caption", tall, {0, 0, 1280, 1024}, 200, 100, {200, 100}, {201, 137}},
      {"tall caption, work area below a panel",
       tall,
       {0, 30, 1280, 1024},
       200,
       150,
       {200, 150},
       {201, 187}},
      {"no window manager", none, {0, 0, 1280, 1024}, 200, 100, {200, 100}, {200, 100}},
      // A desktop the size of the area: centred, or a stored position
      // clamped, it still starts at the top-left, wholly on screen.
      {"no window manager, centred on a small desktop",
       none,
       {0, 0, 1024, 768},
       -1,
       -1,
       {0, 0},
       {0, 0}},
      {"no window manager, far off on a small desktop",
       none,
       {0, 0, 1024, 768},
       -100,
       5000,
       {0, 0},
       {0, 0}},
      {"no window manager, small work area",
       none,
       {10, 20, 1034, 788},
       5000,
       5000,
       {10, 20},
       {10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The back-end gets the address of a row in this function's table, which is why the frame is
    // reset after the loop, before the table goes out of scope. The checks in the loop are
    // EXPECTs, so a failed one does not skip that reset.
    platform::set_headless_window_frame(&c.frame);
    UseDesktop(Desktop(c.work.right, c.work.bottom, c.work));
    app->wantWindowed = true;
    // Set again in each pass, because the moved event below makes the application overwrite both
    // values.
    app->preferredX = c.storedX;
    app->preferredY = c.storedY;
    app->CreateMainWindow();
    EXPECT_EQ(Window().frame(), c.frame);
    const platform::Rect outer = Window().window_rect();
    EXPECT_EQ((platform::Point{outer.left, outer.top}), c.outer);
    EXPECT_EQ(Window().client_to_screen({0, 0}), c.client);
    // Only rows without a frame promise that the whole area is visible. The work area's right and
    // bottom are exclusive: in the last row the final pixel is 10 + 1023 = 1033, below 1034, and
    // 20 + 767 = 787, below 788.
    if (c.frame == none) {
      const platform::Point last = Window().client_to_screen({1023, 767});
      EXPECT_TRUE(c.client.x >= c.work.left && c.client.y >= c.work.top && last.x < c.work.right &&
                  last.y < c.work.bottom);
    }

    // The window manager reports where it put the client; that is kept as
    // the window's position and written at the end of the run.
    Window().show(SW_SHOWNORMAL);
    // The event carries the client's corner, and the application must take the frame off before it
    // stores the place: with the tall caption 201, 137 is kept as 200, 100.
    Window().push_input(InputEvent::moved(c.client.x, c.client.y));
    app_test::PumpAll(*app);
    EXPECT_EQ(app->preferredX, c.outer.x);
    EXPECT_EQ(app->preferredY, c.outer.y);

    // The next start, and Alt+Enter there and back, put it at the same place.
    app->CreateMainWindow();
    // If the client's corner were stored instead of the frame's, each start would shift the window
    // by the frame, 37 pixels down with the tall caption.
    EXPECT_EQ(Window().client_to_screen({0, 0}), c.client);
    app->SwitchWindowMode(false);
    EXPECT_TRUE(Window().is_full_screen());
    app->SwitchWindowMode(true);
    EXPECT_FALSE(Window().is_full_screen());
    EXPECT_EQ(Window().client_to_screen({0, 0}), c.client);
    // Handles whatever the two mode switches left waiting. None of it may replace the saved
    // position, for instance with the corner of the full-screen window.
    app_test::PumpAll(*app);
    EXPECT_EQ(app->preferredX, c.outer.x);
    EXPECT_EQ(app->preferredY, c.outer.y);
  }
  platform::set_headless_window_frame(nullptr);
}

TEST_F(WindowTest, FullScreenWhenWindowedIsNotWanted) {
  app->wantWindowed = false;
  app->CreateMainWindow();
  EXPECT_FALSE(app->isWindowed);
  EXPECT_TRUE(Window().is_full_screen());
  ASSERT_EQ(display->calls.size(), 1u);
  EXPECT_FALSE(display->calls[0].windowed);
  // The display hands the widget manager its screen and mapping.
  EXPECT_EQ(app->drawArea, Kovra::Rect(0, 0, 1024, 768));
  // Both rectangles stay in application-area units, although the desktop under the full-screen
  // window is 1920 x 1080.
  EXPECT_EQ(widgets->mappingTarget, Kovra::Rect(0, 0, 1024, 768));
}

// With wantWindowed false, only playingDemo can account for the window.
TEST_F(WindowTest, DemoPlaybackIsAlwaysWindowed) {
  app->wantWindowed = false;
  app->playingDemo = true;
  app->CreateMainWindow();
  EXPECT_TRUE(app->isWindowed);
  EXPECT_FALSE(Window().is_full_screen());
}

// A queued message holds a window pointer, so replacing the window has to rewrite the entries that
// wait; otherwise they would be handled with a window that is no longer the main one.
TEST_F(WindowTest, RecreatingTheWindowRetargetsQueuedInput) {
  app->CreateMainWindow();
  platform::Window* first = app->mainWindow;
  // WindowProc only queues the press, with x 5 and y 6 packed into one value. Nothing acts on it
  // until ProcessQueuedInput, which leaves room to replace the window in between.
  app->WindowProc(first, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<intptr_t>(make_long(5, 6)));
  app->CreateMainWindow();
  ASSERT_EQ(app->queuedMessages.size(), 1u);
  EXPECT_EQ(app->queuedMessages.front().window, app->mainWindow.load());
  // Taking it off the queue uses the live window (captures it).
  app->ProcessQueuedInput(false);
  EXPECT_TRUE(Window().has_capture());
}

// ---- display results ----------------------------------------------------------

TEST_F(WindowTest, ColourDepthRefusedWindowedFallsBackToFullScreen) {
  // Only the first Init fails. The script is then empty, so the second attempt, now full screen,
  // succeeds and sets initialised again after the failure had cleared it.
  display->Script({Kovra::DDInterface::RESULT_INVALID_COLORDEPTH});
  app->CreateMainWindow();
  EXPECT_TRUE(app->forcedFullScreen);
  EXPECT_FALSE(app->wantWindowed);
  EXPECT_FALSE(app->isWindowed);
  EXPECT_TRUE(Window().is_full_screen());
  ASSERT_EQ(display->calls.size(), 2u);
  EXPECT_TRUE(display->calls[0].windowed);
  EXPECT_FALSE(display->calls[1].windowed);
  EXPECT_TRUE(display->initialised);
}

TEST_F(WindowTest, ExclusiveOrModeChangeRefusedFallsBackToWindowed) {
  for (int refused :
       {Kovra::DDInterface::RESULT_EXCLUSIVE_FAIL, Kovra::DDInterface::RESULT_DISPCHANGE_FAIL}) {
    SCOPED_TRACE(refused);
    // The fall-back leaves both flags true, so they are put back for the second result; otherwise
    // that round would start windowed and never ask for full screen.
    app->wantWindowed = false;
    app->forcedWindowed = false;
    display->calls.clear();
    display->Script({refused});
    app->CreateMainWindow();
    EXPECT_TRUE(app->forcedWindowed);
    EXPECT_TRUE(app->wantWindowed);
    EXPECT_TRUE(app->isWindowed);
    EXPECT_FALSE(Window().is_full_screen());
    ASSERT_EQ(display->calls.size(), 2u);
    EXPECT_FALSE(display->calls[0].windowed);
    EXPECT_TRUE(display->calls[1].windowed);
    // The widget manager must draw into the image of the display as it is after the second Init,
    // not keep what it had before the fall-back.
    EXPECT_EQ(widgets->screenImage, display->GetScreenImage());
  }
}

// The same surface failure is fatal when 3D is off, as the death test below shows. With 3D on
// there is still something to give up, so the application drops it and tries once more.
TEST_F(WindowTest, ThreeDFailureTurnsThreeDOffAndInitialisesAgain) {
  // Direct3D failed (7), or any other failure while 3D is on.
  for (int failure :
       {Kovra::DDInterface::RESULT_3D_FAIL, Kovra::DDInterface::RESULT_SURFACE_FAIL}) {
    SCOPED_TRACE(failure);
    // The first round turns 3D off, so it has to be asked for again. ScriptedDisplay copies this
    // flag into the recorded call when it fails, which is what calls[0].threeD shows.
    app->threeDWanted = true;
    app->threeDChanged = false;
    display->calls.clear();
    display->Script({failure});
    app->CreateMainWindow();
    ASSERT_EQ(display->calls.size(), 2u);
    EXPECT_TRUE(display->calls[0].threeD);
    EXPECT_FALSE(display->calls[1].threeD);
    EXPECT_FALSE(app->Is3DActive());
    EXPECT_FALSE(app->threeDWanted);
    EXPECT_TRUE(app->threeDChanged);
    EXPECT_TRUE(display->initialised);
  }
}

using WindowDeathTest = WindowTest;

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
// The text after the result's name is the errorText that ScriptedDisplay sets on failure.
TEST_F(WindowDeathTest, OtherFailureWithoutThreeDIsFatal) {
  app->threeDWanted = false;
  display->Script({Kovra::DDInterface::RESULT_SURFACE_FAIL});
  EXPECT_EXIT(app->CreateMainWindow(), ::testing::ExitedWithCode(1),
              "Failed to initialize DirectDraw: RESULT_SURFACE_FAIL CreateSurface Windowed "
              "Primary: DDERR_GENERIC");
}

TEST_F(WindowDeathTest, ColourDepthRefusedAfterAForcedWindowIsFatal) {
  // Stands for an application that has already been driven out of full screen. Falling back to
  // full screen again could go round for ever, so the refused colour depth ends the program here.
  app->forcedWindowed = true;
  display->Script({Kovra::DDInterface::RESULT_INVALID_COLORDEPTH});
  EXPECT_EXIT(app->CreateMainWindow(), ::testing::ExitedWithCode(1),
              "Please set your desktop color depth to 16 bit\\.");
}

// ---- presenting and recovery ----------------------------------------------------

class PresentTest : public WindowTest {
 protected:
  // The manual clock is installed before the application exists, so every time it stores comes
  // from this clock. Time then moves only when a test advances it.
  void SetUp() override {
    platform::clock::set_source(&clock);
    WindowTest::SetUp();
    // This makes the first Init call, so in the tests below a count of 1 means no recovery was
    // tried and 2 means one was.
    app->CreateMainWindow();
    app->inMainLoop = true;
  }
  // The application is destroyed while the manual clock is still installed, the reverse of the
  // order in SetUp.
  void TearDown() override {
    WindowTest::TearDown();
    platform::clock::set_source(nullptr);
  }
  // Starting far from zero keeps the time comparison in the first test meaningful: at zero, a
  // lastReinitTime that was never set could pass it.
  platform::clock::ManualClock clock{100'000'000'000ull};
};

// The first call fails to present and runs Init again before it returns, yet displayLost stays
// true. Only the next present that goes through clears it, together with the time of the last
// attempt.
TEST_F(PresentTest, FailedPresentReinitialisesAtOnceWhenFocused) {
  app->hasFocus = true;
  display->failRedraws = 1;
  app->PresentFrame(0);
  EXPECT_TRUE(app->displayLost);
  EXPECT_EQ(display->calls.size(), 2u);
  EXPECT_EQ(app->lastReinitTime, platform::clock::tick_ms());
  app->PresentFrame(0);
  EXPECT_FALSE(app->displayLost);
  EXPECT_EQ(app->lastRecoveryAttempt, 0u);
}

TEST_F(PresentTest, WithoutFocusRecoveryIsTriedAtMostOncePerSecond) {
  app->hasFocus = false;
  // All three presents fail, so each of them would recover if time alone allowed it. The first one
  // does; at exactly 1000 ms nothing happens, and at 1001 ms the next attempt is made, so the gap
  // has to be more than a second.
  display->failRedraws = 3;
  app->PresentFrame(0);
  EXPECT_EQ(display->calls.size(), 2u);
  clock.advance_ms(1000);
  app->PresentFrame(0);
  EXPECT_EQ(display->calls.size(), 2u);
  clock.advance_ms(1);
  app->PresentFrame(0);
  EXPECT_EQ(display->calls.size(), 3u);
}

// Being minimised outweighs focus: the loss is noted, but the Init count stays at the one from
// SetUp.
TEST_F(PresentTest, NoRecoveryWhileMinimised) {
  app->hasFocus = true;
  app->isMinimized = true;
  display->failRedraws = 1;
  app->PresentFrame(0);
  EXPECT_TRUE(app->displayLost);
  EXPECT_EQ(display->calls.size(), 1u);
}

TEST_F(PresentTest, NothingIsPresentedWhileDrawingPausedOrShutDown) {
  // Each row's function switches a single flag on or off, so every reason for not presenting is
  // tried without the others.
  struct Case {
    const char* name;
    std::function<void(bool)> set;
  };
  const Case cases[] = {
      {"drawing", [this](bool on) { app->drawing = on; }},
      {"screen-saver pause", [this](bool on) { app->screenSaverPause = on; }},
      {"shut down", [this](bool on) { app->isShutDown = on; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake counts each Redraw on entry, even one that fails, so an unchanged number means that
    // the display was not asked at all.
    const int before = display->redraws;
    c.set(true);
    app->PresentFrame(0);
    EXPECT_EQ(display->redraws, before);
    // Without it the same call presents.
    c.set(false);
    app->PresentFrame(0);
    EXPECT_EQ(display->redraws, before + 1);
  }
}

TEST_F(PresentTest, WindowThatNoLongerFitsGoesFullScreen) {
  // The window was made on a 1920 x 1080 desktop. The new one has room for the 1024 x 768 area but
  // not for its 1030 x 796 frame, and the failed present makes the application find that out.
  UseDesktop(Desktop(1024, 768, {0, 0, 1024, 768}));
  app->hasFocus = true;
  display->failRedraws = 1;
  app->PresentFrame(0);
  EXPECT_TRUE(app->forcedFullScreen);
  EXPECT_FALSE(app->wantWindowed);
  EXPECT_TRUE(Window().is_full_screen());
}

TEST_F(PresentTest, DesktopTooSmallAfterAForcedWindowNamesTheSize) {
  UseDesktop(Desktop(1024, 768, {0, 0, 1024, 740}));
  // Rules out the move to full screen that the test above ends in, so the application can only
  // report the size and shut down.
  app->forcedWindowed = true;
  app->hasFocus = true;
  display->failRedraws = 1;
  app->PresentFrame(0);
  EXPECT_TRUE(app->isShutDown);
  // SetUp emptied the list, so the single box comes from this test. Its text must also not be the
  // colour-depth message, the other way a forced window can end.
  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("too small"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("1024 x 768"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("1024 x 718"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].text.find("color depth"), std::string::npos) << boxes[0].text;
}

TEST_F(PresentTest, ColourDepthLostWhileWindowedSwitchesToFullScreenWhenFocused) {
  app->hasFocus = true;
  display->failRedraws = 1;
  // Scripted after SetUp has made the window, so the refusal meets the Init that follows the
  // failed present. The fall-back's own Init then finds the script empty and succeeds.
  display->Script({Kovra::DDInterface::RESULT_INVALID_COLORDEPTH});
  app->PresentFrame(0);
  EXPECT_TRUE(app->forcedFullScreen);
  EXPECT_TRUE(Window().is_full_screen());
}

// ---- Alt+Enter -------------------------------------------------------------------

TEST_F(WindowTest, AltEnterSwitchesTheModeBothWays) {
  app->CreateMainWindow();
  Window().push_input(InputEvent::of(InputEvent::Type::FocusGained));
  // Both releases are already waiting when the Enter press switches the mode, so they are handled
  // around a change of window.
  const std::vector<InputEvent> altEnter = {
      InputEvent::key_down(sc::LAlt), InputEvent::key_down(sc::Return),
      InputEvent::key_up(sc::Return), InputEvent::key_up(sc::LAlt)};
  Push(altEnter);
  EXPECT_FALSE(app->wantWindowed);
  EXPECT_FALSE(app->isWindowed);
  EXPECT_TRUE(Window().is_full_screen());
  // The Enter never reaches the widgets as a key down; the key table is
  // cleared by the switch.
  for (const std::string& call : InputCalls()) EXPECT_NE(call, "keydown 13");
  // VK_MENU is Alt. If its release were lost during the switch, the key would stay marked as held
  // and later keys would be taken for Alt combinations.
  EXPECT_FALSE(widgets->keyDown[VK_MENU]);

  // Push asks for the window afresh, so the same events now go to the full-screen one and lead
  // back to a window.
  Push(altEnter);
  EXPECT_TRUE(app->wantWindowed);
  EXPECT_TRUE(app->isWindowed);
  EXPECT_FALSE(Window().is_full_screen());
}

TEST_F(WindowTest, AltEnterInAForcedModeIsAnOrdinaryKey) {
  for (bool forcedFull : {true, false}) {
    SCOPED_TRACE(forcedFull);
    // Sets one forced flag and the matching wantWindowed, the state the display fall-backs leave
    // behind. In it, switching would return to a mode that was refused.
    app->forcedFullScreen = forcedFull;
    app->forcedWindowed = !forcedFull;
    app->wantWindowed = !forcedFull;
    app->CreateMainWindow();
    // Both rounds use the same recording manager, so the first round's calls have to go.
    widgets->calls.clear();
    Push({InputEvent::key_down(sc::LAlt), InputEvent::key_down(sc::Return),
          InputEvent::key_up(sc::Return), InputEvent::key_up(sc::LAlt)});
    EXPECT_EQ(app->wantWindowed, !forcedFull);
    EXPECT_EQ(Window().is_full_screen(), forcedFull);
    // Here the Enter press, 13, arrives as a key down between Alt's 18s, unlike in the test above.
    EXPECT_EQ(InputCalls(),
              (std::vector<std::string>{"keydown 18", "keydown 13", "keyup 13", "keyup 18"}));
  }
}

// ---- input reaching the widget manager -------------------------------------------

TEST_F(WindowTest, ScriptedInputReachesTheWidgetsAsTheirCalls) {
  app->CreateMainWindow();
  Push({
      InputEvent::mouse_move(100, 200),
      InputEvent::button_down(1, 100, 200),
      InputEvent::button_up(1, 100, 200),
      InputEvent::button_down(1, 100, 200, 2),
      InputEvent::button_up(1, 100, 200, 2),
      InputEvent::button_down(3, 5, 6),
      InputEvent::button_up(3, 5, 6),
      InputEvent::button_down(2, 1023, 767),
      InputEvent::button_up(2, 1023, 767),
      InputEvent::mouse_wheel(-2.0f),
      InputEvent::key_down(sc::A),
      InputEvent::text_input("a"),
      InputEvent::key_up(sc::A),
      InputEvent::key_down(sc::Escape),
      InputEvent::key_up(sc::Escape),
  });
  // Every button event is preceded by a move to its own position, hence the two equal moves at the
  // start. Left is code 1 and a double click 2, but its release is again 1; right is -1 and middle
  // 3. The character 97 comes from the text event, while Escape yields its character 27 without
  // one.
  const std::vector<std::string> expected = {
      "move 100 200",  "move 100 200",   "down 100 200 1", "move 100 200",  "up 100 200 1",
      "move 100 200",  "down 100 200 2", "move 100 200",   "up 100 200 1",  "move 5 6",
      "down 5 6 -1",   "move 5 6",       "up 5 6 -1",      "move 1023 767", "down 1023 767 3",
      "move 1023 767", "up 1023 767 3",  "wheel -2",       "keydown 65",    "char 97",
      "keyup 65",      "keydown 27",     "char 27",        "keyup 27",
  };
  EXPECT_EQ(InputCalls(), expected);
  EXPECT_TRUE(app->mouseInWindow);
  EXPECT_EQ(widgets->downButtons, 0);
  EXPECT_FALSE(Window().has_capture());
  // The last mouse position is published for the cursor thread.
  EXPECT_EQ(app->systemMouseX.load(), 1023);
  EXPECT_EQ(app->systemMouseY.load(), 767);
}

TEST_F(WindowTest, ScaledFullScreenMapsWindowPixelsToTheApplicationArea) {
  // 1920 x 1080 shows the 1024 x 768 area as 1440 x 1080 from x = 240.
  UseDesktop(Desktop(1920, 1080, {0, 0, 1920, 1040}));
  app->wantWindowed = false;
  app->CreateMainWindow();
  ASSERT_TRUE(Window().is_full_screen());
  Push({
      InputEvent::mouse_move(960, 540),
      InputEvent::button_down(1, 600, 270),
      InputEvent::button_up(1, 240, 0),
  });
  // The scale is 1080 / 768 = 1.40625 and the bar on the left is 240 wide. So 960 becomes (960 -
  // 240) / 1.40625 = 512 and 540 becomes 384; 600, 270 becomes 256, 192; and 240, 0 is the area's
  // own corner.
  const std::vector<std::string> expected = {
      "move 512 384", "move 256 192", "down 256 192 1", "move 0 0", "up 0 0 1",
  };
  EXPECT_EQ(InputCalls(), expected);
}

// The capture belongs to all held buttons together. Dropping it with the first release would lose
// the right button's release if that happened outside the window.
TEST_F(WindowTest, RightButtonHeldKeepsTheCaptureWhenTheLeftIsReleased) {
  app->CreateMainWindow();
  Push({InputEvent::button_down(1, 10, 10), InputEvent::button_down(3, 10, 10),
        InputEvent::button_up(1, 10, 10)});
  EXPECT_TRUE(Window().has_capture());
  Push({InputEvent::button_up(3, 10, 10)});
  EXPECT_FALSE(Window().has_capture());
}

// ---- the window procedure ---------------------------------------------------------

TEST_F(WindowTest, QueueingRules) {
  app->CreateMainWindow();
  platform::Window* w = app->mainWindow;
  struct Case {
    std::vector<uint32_t> queued;
    uint32_t message;
    bool expectQueued;
  };
  // A timer message is merged only with one at the very end of the queue, so a mouse move after it
  // lets a second one in. A waiting close keeps the later move and the second close out. Display
  // and system-colour changes count as the same, and one is found even when a key press was queued
  // after it.
  const Case cases[] = {
      {{}, WM_TIMER, true},
      {{WM_TIMER}, WM_TIMER, false},
      {{WM_TIMER, WM_MOUSEMOVE}, WM_TIMER, true},
      {{WM_CLOSE}, WM_MOUSEMOVE, false},
      {{WM_CLOSE}, WM_CLOSE, false},
      {{WM_DISPLAYCHANGE, WM_KEYDOWN}, WM_SYSCOLORCHANGE, false},
      {{WM_SYSCOLORCHANGE}, WM_DISPLAYCHANGE, false},
      {{WM_KEYDOWN}, WM_DISPLAYCHANGE, true},
      {{}, WM_MOUSEWHEEL, true},
      {{}, WM_MBUTTONDBLCLK, true},
      {{}, WM_MOUSEHOVER, false},
      {{}, WM_SETCURSOR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    app->queuedMessages.clear();
    // The entries are put in directly rather than through WindowProc, so the rules under test
    // cannot change the starting queue.
    for (uint32_t m : c.queued) app->queuedMessages.push_back({w, m, 0, 0});
    app->WindowProc(w, c.message, 0, 0);
    EXPECT_EQ(app->queuedMessages.size(), c.queued.size() + (c.expectQueued ? 1 : 0));
  }
  // Nothing is queued while a system message box is up.
  app->queuedMessages.clear();
  app->inSystemPopup = true;
  app->WindowProc(w, WM_KEYDOWN, 'A', 0);
  EXPECT_TRUE(app->queuedMessages.empty());
}

TEST_F(WindowTest, SystemKeysReturnZeroButAltF4Closes) {
  app->CreateMainWindow();
  platform::Window* w = app->mainWindow;
  w->kill_timer(100);  // only the close may be waiting below
  EXPECT_EQ(app->WindowProc(w, WM_SYSKEYDOWN, 'X', KF_ALTDOWN_BIT), 0);
  EXPECT_FALSE(platform::has_messages());
  // Alt+F4 does not shut down on the spot. It posts WM_CLOSE to the platform's queue, WindowProc
  // moves that to the application's queue, and ProcessQueuedInput finally acts on it; the rest of
  // the test walks through these steps by hand.
  app->WindowProc(w, WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT);
  platform::Message message;
  ASSERT_TRUE(platform::peek_message(message));
  EXPECT_EQ(message.message, WM_CLOSE);
  // The close is queued and, taken off the queue, shuts the program down.
  app->queuedMessages.clear();
  app->WindowProc(message.window, message.message, message.wparam, message.lparam);
  app->ProcessQueuedInput(false);
  EXPECT_TRUE(app->isShutDown);
}

TEST_F(WindowTest, ControlAndAltStateAndTheKeyHook) {
  struct HookedApp : Kovra::KovraAppBase {
    bool KeyDownHook(int key, bool ctrl, bool alt) override {
      seen.push_back({key, ctrl, alt});
      // Returning true swallows the key: of the three presses sent below, only Control and Alt
      // reach the queue.
      return key == 'Q';
    }
    struct Seen {
      int key;
      bool ctrl, alt;
    };
    std::vector<Seen> seen;
  };
  // The fixture's application goes before the second one is made. The display and widgets pointers
  // were installed in it, so they are not used from here on; TearDown's reset of an empty pointer
  // does nothing.
  app.reset();
  auto hooked = std::make_unique<HookedApp>();
  hooked->width = 1024;
  hooked->height = 768;
  hooked->CreateMainWindow();
  platform::Window* w = hooked->mainWindow;
  hooked->WindowProc(w, WM_KEYDOWN, VK_CONTROL, 0);
  hooked->WindowProc(w, WM_SYSKEYDOWN, VK_MENU, KF_ALTDOWN_BIT);
  hooked->WindowProc(w, WM_KEYDOWN, 'Q', 0);
  EXPECT_TRUE(hooked->ctrlDown);
  EXPECT_TRUE(hooked->altDown);
  ASSERT_EQ(hooked->seen.size(), 3u);
  // Entry 2 is the Q press, whose own message says nothing of Control or Alt. The hook gets the
  // state that the two messages before it left.
  EXPECT_TRUE(hooked->seen[2].ctrl);
  EXPECT_TRUE(hooked->seen[2].alt);
  // The swallowed key is not queued.
  EXPECT_EQ(hooked->queuedMessages.size(), 2u);
  hooked->WindowProc(w, WM_KEYUP, VK_CONTROL, 0);
  EXPECT_FALSE(hooked->ctrlDown);
  hooked.reset();
}

TEST_F(WindowTest, OtherMessages) {
  app->CreateMainWindow();
  platform::Window* w = app->mainWindow;

  app->WindowProc(w, WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(app->hasFocus);
  EXPECT_EQ(widgets->clientRect, Kovra::Rect(0, 0, 1024, 768));
  app->WindowProc(w, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(app->hasFocus);

  app->WindowProc(w, WM_ENABLE, 0, 0);
  EXPECT_FALSE(app->IsMainWindowEnabled());
  // Zero refuses to restore the window from its icon, which is wanted while the main window is
  // disabled.
  EXPECT_EQ(app->WindowProc(w, WM_QUERYOPEN, 0, 0), 0);
  app->WindowProc(w, WM_ENABLE, 1, 0);
  EXPECT_TRUE(app->IsMainWindowEnabled());

  // A result of 1 tells the system that the background is dealt with and the cursor is set, so its
  // default handling does neither.
  EXPECT_EQ(app->WindowProc(w, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(app->WindowProc(w, WM_SETCURSOR, 0, 0), 1);

  // The screen saver and monitor power-off wait until loading is done; the
  // screen saver also needs a window.
  app->loadingComplete = false;
  EXPECT_EQ(app->WindowProc(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  EXPECT_EQ(app->WindowProc(w, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);

  // Carriage return and r are swallowed as system characters.
  EXPECT_EQ(app->WindowProc(w, WM_SYSCHAR, 'r', 0), 0);

  // Painting presents while the loop runs.
  app->isInitialised = true;
  // Neither Init nor the main loop runs in this test, so the two flags that painting looks at are
  // set by hand.
  app->inMainLoop = true;
  const int before = display->redraws;
  EXPECT_EQ(app->WindowProc(w, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(display->redraws, before + 1);
}

TEST_F(WindowTest, NotifyMessageBringsTheMainWindowToFront) {
  struct FrontApp : Kovra::KovraAppBase {
    // Records the first argument instead of raising a window, so the list shows both that the call
    // was made and that the message's wparam of 0 was passed on.
    void BringToFront(Kovra::MessageWParam noActivate, Kovra::MessageLParam) override {
      calls.push_back(static_cast<int>(noActivate));
    }
    std::vector<int> calls;
  };
  app.reset();
  auto front = std::make_unique<FrontApp>();
  front->width = 1024;
  front->height = 768;
  front->notifyMessage = WM_APP + 7;
  front->CreateMainWindow();
  EXPECT_EQ(front->WindowProc(front->mainWindow, WM_APP + 7, 0, 0), 0);
  EXPECT_EQ(front->calls, std::vector<int>{0});
  front.reset();
}

// ---- activity and the system-popup bracket -----------------------------------------

TEST_F(WindowTest, LosingAndRegainingActivityMutesAndTellsTheWidgets) {
  app->CreateMainWindow();
  app->hasFocus = false;
  // Changing hasFocus does nothing by itself; this call derives isActive and the muting from it
  // and tells the widgets.
  app->UpdateFocusState();
  EXPECT_FALSE(app->isActive);
  EXPECT_TRUE(app->IsMuted());
  app->hasFocus = true;
  app->UpdateFocusState();
  EXPECT_TRUE(app->isActive);
  EXPECT_FALSE(app->IsMuted());
  // LostFocus is logged after the manager's own code has run and ReleaseHeldButtons before it.
  // With "lostfocus" first, the release must therefore be a separate, later call and not part of
  // LostFocus.
  EXPECT_EQ(widgets->calls, (std::vector<std::string>{"lostfocus", "release", "gotfocus"}));
}

TEST_F(WindowTest, EndingASystemPopupClearsKeysAndHeldButtons) {
  app->wantWindowed = false;
  app->threeDWanted = false;
  app->CreateMainWindow();
  app->BeginSystemPopup();
  EXPECT_TRUE(app->inSystemPopup);
  // Sets up a key, Control, a mouse button and the capture as held while the box is up. Their
  // releases may go to the box and never reach the application, so EndSystemPopup has to clear all
  // four itself.
  widgets->keyDown[int{'A'}] = true;
  app->ctrlDown = true;
  widgets->MouseDown(1, 2, 1);
  Window().set_capture(true);
  app->EndSystemPopup();
  EXPECT_FALSE(app->inSystemPopup);
  EXPECT_FALSE(widgets->keyDown[int{'A'}]);
  EXPECT_FALSE(app->ctrlDown);
  EXPECT_EQ(widgets->downButtons, 0);
  EXPECT_FALSE(Window().has_capture());
}

}  // namespace
