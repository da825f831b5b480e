// Cursors: the system cursor of every kind, when a software drawer is shown
// instead, the built-in hands, and the cursor thread that moves the
// software cursor between frames.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/display/CursorDrawer.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

using Kovra::CursorKind;
using platform::SystemCursor;

class NullDrawer : public Kovra::BaseCursorDrawer {
 public:
  void Draw(Kovra::Graphics&, int, int) override {}
};

// Counts its draws and wakes whoever waits for the next one.
class CountingDrawer : public Kovra::BaseCursorDrawer {
 public:
  void Draw(Kovra::Graphics&, int, int) override {
    draws.fetch_add(1);
    draws.notify_all();
  }
  void WaitForFirstDraw() { draws.wait(0); }

  std::atomic<int> draws{0};
};

CursorKind Kind(int value) { return static_cast<CursorKind>(value); }

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<Kovra::KovraAppBase>();
    app->width = 1024;
    app->height = 768;
    app->CreateBuiltInCursors();
    app->CreateMainWindow();
    app->mouseInWindow = true;
  }
  void TearDown() override { app.reset(); }

  const platform::Cursor* Shown() const { return platform::current_cursor(); }

  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
};

TEST_F(CursorTest, BuiltInHandsAreMade) {
  EXPECT_NE(app->handCursor, nullptr);
  EXPECT_NE(app->dragCursor, nullptr);
  EXPECT_NE(app->handCursor.get(), app->dragCursor.get());
}

TEST_F(CursorTest, EveryKindShowsItsSystemCursor) {
  struct Case {
    CursorKind kind;
    int value;  // the kind's number, which stored settings and callers rely on
    const platform::Cursor* expected;
  };
  const Case cases[] = {
      {CursorKind::Arrow, 0, platform::system_cursor(SystemCursor::Arrow)},
      {CursorKind::Hand, 1, app->handCursor.get()},
      {CursorKind::DraggingHand, 2, app->dragCursor.get()},
      {CursorKind::TextBeam, 3, platform::system_cursor(SystemCursor::IBeam)},
      {CursorKind::No, 4, platform::system_cursor(SystemCursor::No)},
      {CursorKind::SizeAll, 5, platform::system_cursor(SystemCursor::SizeAll)},
      {CursorKind::SizeNESW, 6, platform::system_cursor(SystemCursor::SizeNESW)},
      {CursorKind::SizeNS, 7, platform::system_cursor(SystemCursor::SizeNS)},
      {CursorKind::SizeNWSE, 8, platform::system_cursor(SystemCursor::SizeNWSE)},
      {CursorKind::SizeWE, 9, platform::system_cursor(SystemCursor::SizeWE)},
      {CursorKind::Wait, 10, platform::system_cursor(SystemCursor::Wait)},
      {CursorKind::None, 11, nullptr},
      {CursorKind::AlwaysDrawn, 12, nullptr},
      {Kind(13), 13, platform::system_cursor(SystemCursor::Arrow)},
      {Kind(-1), -1, platform::system_cursor(SystemCursor::Arrow)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(static_cast<int>(c.kind), c.value);
    app->SetCursorKind(c.kind);
    EXPECT_EQ(app->GetCursorKind(), c.kind);
    EXPECT_EQ(Shown(), c.expected);
    EXPECT_TRUE(app->systemCursorShown);
  }
}

TEST_F(CursorTest, DrawersShowOnlyWithCustomCursorsOrForKindTwelve) {
  auto textDrawer = std::make_shared<NullDrawer>();
  auto specialDrawer = std::make_shared<NullDrawer>();
  app->SetCursorDrawer(CursorKind::TextBeam, textDrawer);
  app->SetCursorDrawer(CursorKind::AlwaysDrawn, specialDrawer);

  // Custom cursors off: the text beam, not the drawer.
  app->SetCursorKind(CursorKind::TextBeam);
  EXPECT_EQ(Shown(), platform::system_cursor(SystemCursor::IBeam));
  EXPECT_NE(app->ddInterface->cursorDrawer, textDrawer);
  EXPECT_TRUE(app->systemCursorShown);

  // Kind 12 shows its drawer regardless, with the system cursor hidden.
  app->forceRedraw = false;
  app->SetCursorKind(CursorKind::AlwaysDrawn);
  EXPECT_EQ(app->ddInterface->cursorDrawer, specialDrawer);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_FALSE(app->systemCursorShown);
  EXPECT_TRUE(app->forceRedraw);

  // Custom cursors on: kind 3 draws too.
  app->SetCursorKind(CursorKind::TextBeam);
  app->forceRedraw = false;
  app->SetCustomCursorsEnabled(true);
  EXPECT_EQ(app->ddInterface->cursorDrawer, textDrawer);
  EXPECT_TRUE(app->forceRedraw);
  // Installing the same drawer again changes nothing and asks no redraw.
  app->forceRedraw = false;
  app->RefreshCursor();
  EXPECT_FALSE(app->forceRedraw);
}

TEST_F(CursorTest, OutsideTheWindowOrHiddenTheArrowIsShownWhateverTheKind) {
  app->SetCursorDrawer(CursorKind::AlwaysDrawn, std::make_shared<NullDrawer>());
  for (CursorKind kind : {CursorKind::TextBeam, CursorKind::None, CursorKind::AlwaysDrawn}) {
    SCOPED_TRACE(static_cast<int>(kind));
    app->mouseInWindow = false;
    app->SetCursorKind(kind);
    EXPECT_EQ(Shown(), platform::system_cursor(SystemCursor::Arrow));
    EXPECT_TRUE(app->systemCursorShown);
    app->mouseInWindow = true;
    app->isHidden = true;
    app->RefreshCursor();
    EXPECT_EQ(Shown(), platform::system_cursor(SystemCursor::Arrow));
    app->isHidden = false;
  }
}

TEST_F(CursorTest, OverrideCursorWinsOverTheKind) {
  app->overrideCursor = platform::system_cursor(SystemCursor::Wait);
  app->SetCursorKind(CursorKind::TextBeam);
  EXPECT_EQ(Shown(), platform::system_cursor(SystemCursor::Wait));
}

// A widget (a movie showing its own cursor) sets the override through the
// widget host; it shows at once and clearing it gives the kind's cursor back.
TEST_F(CursorTest, OverrideFromAWidgetShowsAtOnceAndClears) {
  app->SetCursorKind(CursorKind::TextBeam);
  const platform::Cursor* beam = Shown();
  Kovra::WidgetHost* host = app.get();
  host->SetOverrideCursor(platform::system_cursor(SystemCursor::Wait));
  EXPECT_EQ(Shown(), platform::system_cursor(SystemCursor::Wait));
  host->SetOverrideCursor(nullptr);
  EXPECT_EQ(Shown(), beam);
}

TEST_F(CursorTest, DrawersForUnknownKindsAreIgnored) {
  auto drawer = std::make_shared<NullDrawer>();
  Kovra::DDImage image;
  for (int kind : {13, -1}) {
    SCOPED_TRACE(kind);
    app->SetCursorDrawer(Kind(kind), drawer);
    EXPECT_FALSE(app->SetCursorImage(Kind(kind), &image));
  }
  for (const auto& held : app->cursorDrawers) EXPECT_EQ(held, nullptr);
  // Only the test holds it: nothing kept a reference.
  EXPECT_EQ(drawer.use_count(), 1);
}

TEST_F(CursorTest, CursorImageBecomesTheDrawerOfItsKind) {
  Kovra::DDImage image;
  ASSERT_TRUE(app->SetCursorImage(CursorKind::AlwaysDrawn, &image));
  const std::shared_ptr<Kovra::BaseCursorDrawer> held =
      app->cursorDrawers[static_cast<size_t>(CursorKind::AlwaysDrawn)];
  auto* drawer = dynamic_cast<Kovra::CursorImageDrawer*>(held.get());
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->image, &image);
  // Installed like any drawer: shown at once for the current kind.
  app->SetCursorKind(CursorKind::AlwaysDrawn);
  EXPECT_EQ(app->ddInterface->cursorDrawer, held);
  // The image goes before the application: take the drawer off again.
  app->SetCursorDrawer(CursorKind::AlwaysDrawn, nullptr);
  EXPECT_NE(app->ddInterface->cursorDrawer, held);
}

TEST(CursorNoDisplayTest, RefreshBeforeTheDisplayExistsDoesNothing) {
  app_test::AppEnvironment env;
  Kovra::KovraAppBase app;
  platform::set_cursor(platform::system_cursor(SystemCursor::Wait));
  app.mouseInWindow = true;
  app.SetCursorKind(CursorKind::TextBeam);
  EXPECT_EQ(platform::current_cursor(), platform::system_cursor(SystemCursor::Wait));
}

// ---- the cursor thread's pass, on a clock the test steps -------------------------

class CursorStepTest : public CursorTest {
 protected:
  void SetUp() override {
    platform::clock::set_source(&clock);
    CursorTest::SetUp();
    display = app->ddInterface;
    display->msPerRefresh = 16;
    display->wantedCursorX = -7;
    display->wantedCursorY = -7;
  }
  void TearDown() override {
    CursorTest::TearDown();
    platform::clock::set_source(nullptr);
  }
  // The time since the next draw was due.
  void DrawDueAgo(int ms) {
    app->nextDrawTime = platform::clock::tick_ms() - static_cast<uint32_t>(ms);
  }

  platform::clock::ManualClock clock{50'000'000'000ull};
  Kovra::DDInterface* display = nullptr;
};

TEST_F(CursorStepTest, RestingMouseTouchesNothing) {
  app->systemMouseX = 0;
  app->systemMouseY = 0;
  int lastX = 0, lastY = 0;
  DrawDueAgo(1000);
  app->CursorThreadStep(lastX, lastY);
  EXPECT_EQ(display->wantedCursorX.load(), -7);
  EXPECT_EQ(display->wantedCursorY.load(), -7);
}

TEST_F(CursorStepTest, MovedMouseIsLeftToAFrameThatIsDue) {
  app->systemMouseX = 40;
  app->systemMouseY = 50;
  int lastX = 0, lastY = 0;
  DrawDueAgo(21);  // within one refresh (16 ms) + 5
  app->CursorThreadStep(lastX, lastY);
  EXPECT_EQ(display->wantedCursorX.load(), 40);
  EXPECT_EQ(display->wantedCursorY.load(), 50);
  EXPECT_EQ(lastX, 0);  // not drawn yet
  EXPECT_EQ(lastY, 0);
}

TEST_F(CursorStepTest, MovedMouseIsDrawnAtOnceWhenNoFrameIsDue) {
  app->systemMouseX = 40;
  app->systemMouseY = 50;
  int lastX = 0, lastY = 0;
  DrawDueAgo(22);
  app->CursorThreadStep(lastX, lastY);
  EXPECT_EQ(display->wantedCursorX.load(), 40);
  EXPECT_EQ(lastX, 40);
  EXPECT_EQ(lastY, 50);
  // The next pass sees the cursor where the mouse is and does nothing.
  display->wantedCursorX = -7;
  app->CursorThreadStep(lastX, lastY);
  EXPECT_EQ(display->wantedCursorX.load(), -7);
}

TEST_F(CursorStepTest, ReplayedPositionDrivesTheCursorWhileADemoPlays) {
  app->playingDemo = true;
  app->demoMouseX = 300;
  app->demoMouseY = 200;
  app->systemMouseX = 1;
  app->systemMouseY = 1;
  int lastX = 0, lastY = 0;
  DrawDueAgo(100);
  app->CursorThreadStep(lastX, lastY);
  EXPECT_EQ(lastX, 300);
  EXPECT_EQ(lastY, 200);
  EXPECT_EQ(display->wantedCursorX.load(), 300);
}

TEST_F(CursorStepTest, AfterTheFirstFrameTheDisplaysPositionIsTheLastDrawn) {
  app->drawCount = 1;
  display->wantedCursorX = 40;
  display->wantedCursorY = 50;
  app->systemMouseX = 40;
  app->systemMouseY = 50;
  int lastX = 0, lastY = 0;
  DrawDueAgo(1000);
  app->CursorThreadStep(lastX, lastY);
  EXPECT_EQ(lastX, 40);
  EXPECT_EQ(lastY, 50);
}

// ---- the thread itself, on the real clock -----------------------------------------

TEST_F(CursorTest, ThreadFollowsTheMouseAndStopsAtShutdown) {
  // A drawer the display shows: the thread's move draws it, which tells the
  // test that the thread has moved the cursor.
  auto drawer = std::make_shared<CountingDrawer>();
  app->SetCursorDrawer(CursorKind::AlwaysDrawn, drawer);
  app->SetCursorKind(CursorKind::AlwaysDrawn);
  ASSERT_EQ(app->ddInterface->cursorDrawer, drawer);
  app->ddInterface->wantedCursorX = 0;
  app->ddInterface->wantedCursorY = 0;
  app->nextDrawTime = platform::clock::tick_ms() - 100000;
  app->systemMouseX = 123;
  app->systemMouseY = 45;
  app->StartCursorThread();
  app->StartCursorThread();  // already running: nothing more
  EXPECT_TRUE(app->cursorThreadRunning);

  drawer->WaitForFirstDraw();
  EXPECT_EQ(app->ddInterface->wantedCursorX.load(), 123);
  EXPECT_EQ(app->ddInterface->wantedCursorY.load(), 45);

  app->Shutdown();
  EXPECT_FALSE(app->cursorThreadRunning);
}

}  // namespace
