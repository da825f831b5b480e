// The debug keys with their modifiers (overlays, speed, single steps, the
// 3D switch, the designers' aids, the profiler and the reload key), the
// characters that steer a demo playback, the statistics overlays as drawn
// (text, refresh timing, place on the screen) and the 8-bit clipboard with
// demo recording and playback. A headless application with a display whose
// window is never shown; time comes from a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "app_window_fakes.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/HighResTimer.h"
#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using Kovra::KovraAppBase;
using Kovra::StepMode;
namespace win = platform::win;

// Each modifier is one bit, so several can be held at once: kControl | kShift is 3. That sum is a
// plain int, which is why Press and the tables take int rather than Modifier.
enum Modifier { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };

// Each test gets a fresh application, display and manual clock. The tests set the application's
// fields directly, feed it one key or character, and then read back its fields, the recorded
// message boxes or the files under data. The clock moves only when a test advances it, so the
// timing checks can be exact to the millisecond.
class DebugKeysTest : public ::testing::Test {
 protected:
  DebugKeysTest() : clock(5'000'000ull * 1'000'000ull) {
    // The manual clock goes in before the application is made, so that times taken while it starts
    // up already come from it.
    platform::clock::set_source(&clock);
    platform::clear_messages();
    platform::clear_headless_message_boxes();
    // The path ends in a slash because the tests append file names to it directly, as in data +
    // "_dump/imagelist.html".
    data = env.dataFolder() + "Company/Product/";
    Kovra::CreateDirectoryPath(data);
    Kovra::SetAppDataFolder(data);
    // Whatever the application writes stays in the test's folder; the
    // environment puts the current folder back.
    platform::fs::set_current_directory(env.root());
    app = std::make_unique<KovraAppBase>();
    app->width = 320;
    app->height = 240;
    // No Direct3D device here: the display starts in 2D.
    app->threeDWanted = false;
    // The test's own display takes the place of a real one before the window is created. The
    // pointer is also kept with its concrete type, so a test can read the list of calls it
    // recorded.
    display = new app_test::ScriptedDisplay(app.get(), {});
    app->ddInterface = display;
    app->CreateMainWindow();
  }
  // The order matters. The application goes first, while the clock and the data folder it may
  // still use are in place. The settings cleared after it are shared by the whole process and
  // would leak into the next test. The clock source is taken away before the clock member itself
  // is destroyed, so no pointer to it is left behind.
  ~DebugKeysTest() override {
    app.reset();
    Kovra::SetAppDataFolder("");
    Kovra::ResetPerfStateForTests();
    platform::clear_messages();
    platform::clear_headless_message_boxes();
    platform::clock::set_source(nullptr);
  }

  // Presses a key with the modifiers held in the widget manager's key table.
  bool Press(int key, int modifiers = kNone) {
    // The modifiers are written straight into the table, with no key messages sent. All three
    // entries are set each time, so kControl | kShift puts Shift and Control down and makes sure
    // Alt is up.
    bool* keys = app->widgetManager->keyDown;
    keys[win::VK_SHIFT] = (modifiers & kShift) != 0;
    keys[win::VK_CONTROL] = (modifiers & kControl) != 0;
    keys[win::VK_MENU] = (modifiers & kAlt) != 0;
    const bool taken = app->HandleDebugKey(key);
    // Only the three modifiers are released. Any other key a test has marked as down stays down,
    // which the Alt+R test relies on. The result says whether the key was taken, not whether it
    // did anything: F3 and F2 act and still give false.
    keys[win::VK_SHIFT] = keys[win::VK_CONTROL] = keys[win::VK_MENU] = false;
    return taken;
  }

  // The captions come in the order of the recorded list, which is emptied between tests but not
  // between key presses. A later call in the same test therefore still includes the earlier boxes.
  static std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (const auto& box : platform::headless_message_boxes()) captions.push_back(box.caption);
    return captions;
  }

  // Members are destroyed in reverse order, so the clock, declared first, outlives the environment
  // and the application.
  platform::clock::ManualClock clock;
  app_test::AppEnvironment env;
  std::string data;
  std::unique_ptr<KovraAppBase> app;
  app_test::ScriptedDisplay* display = nullptr;
};

// ---- Debug keys -----------------------------------------------------------------------

TEST_F(DebugKeysTest, F3ShowsAndSwitchesTheOverlay) {
  Kovra::Widget widget;
  widget.Resize(0, 0, 10, 10);
  app->widgetManager->AddWidget(&widget);

  struct Step {
    int modifiers;
    bool shown;
    int kind;
  };
  // From a hidden overlay: Shift+F3 shows the mouse position, then the
  // frame rate, then the mouse position again; F3 alone hides and shows.
  const Step steps[] = {
      {kShift, true, 1}, {kShift, true, 0}, {kShift, true, 1},
      {kNone, false, 1}, {kNone, true, 1},  {kShift, true, 0},
  };
  // The steps form one sequence, each starting from the state the last one left. F3 alone keeps
  // the kind: 1 survives being hidden and shown, so the final Shift+F3 turns it to 0. The dirty
  // flag is cleared each round, so a redraw asked for by an earlier step cannot pass for this one.
  for (const Step& step : steps) {
    widget.dirty = false;
    EXPECT_FALSE(Press(win::VK_F3, step.modifiers));
    EXPECT_EQ(app->showOverlay, step.shown);
    EXPECT_EQ(app->overlayKind, step.kind);
    // The corner the overlay covered is drawn again.
    EXPECT_TRUE(widget.dirty);
  }
  // The widget lives on the test's stack and the application is destroyed later, so the manager
  // must let go of it here.
  app->widgetManager->RemoveWidget(&widget);
}

TEST_F(DebugKeysTest, F10SwitchesSpeedAndStepping) {
  struct Case {
    int modifiers;
    double multiplierBefore;
    StepMode stepBefore;
    double multiplierAfter;
    StepMode stepAfter;
  };
  // Control+F10 goes back to 1.0 only from 0.25. The row starting at 1.5 shows that another speed
  // goes to 0.25 first, rather than to normal speed.
  const Case cases[] = {
      {kControl, 1.0, StepMode::Run, 0.25, StepMode::Run},
      {kControl, 0.25, StepMode::Run, 1.0, StepMode::Run},
      {kControl, 1.5, StepMode::Run, 0.25, StepMode::Run},
      // Control wins over Shift.
      {kControl | kShift, 1.0, StepMode::Stopped, 0.25, StepMode::Stopped},
      {kShift, 1.0, StepMode::Stopped, 1.0, StepMode::Run},
      {kNone, 1.0, StepMode::Run, 1.0, StepMode::StepOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.modifiers) + " from " + std::to_string(c.multiplierBefore));
    // Both start values are set for each row, so the rows do not depend on their order.
    app->updateMultiplier = c.multiplierBefore;
    app->stepMode = c.stepBefore;
    EXPECT_TRUE(Press(win::VK_F10, c.modifiers));
    EXPECT_EQ(app->updateMultiplier, c.multiplierAfter);
    EXPECT_EQ(app->stepMode, c.stepAfter);
  }
}

TEST_F(DebugKeysTest, F10StopsTheGameAfterOneUpdateAndShiftF10ResumesIt) {
  app->loopState = Kovra::LoopState::ReadyToUpdate;
  EXPECT_TRUE(Press(win::VK_F10));
  // The count is read after the key press, so the one extra update expected below has to come from
  // the loop and not from the key itself.
  const int updates = app->updateCount;
  // Twenty passes cover 200 ms of clock time, enough for many updates if the game were running.
  // One pass uses up StepOnce and leaves the mode at Stopped.
  for (int i = 0; i < 20; ++i) {
    app->PumpMessagesOnce(nullptr);
    clock.advance_ms(10);
  }
  EXPECT_EQ(app->updateCount, updates + 1);
  EXPECT_EQ(app->stepMode, StepMode::Stopped);

  EXPECT_TRUE(Press(win::VK_F10, kShift));
  for (int i = 0; i < 40; ++i) {
    app->PumpMessagesOnce(nullptr);
    clock.advance_ms(10);
  }
  // The bound is loose on purpose: 400 ms have passed, and the exact number of updates depends on
  // the frame time, which is not what is tested here.
  EXPECT_GT(app->updateCount, updates + 5);
}

TEST_F(DebugKeysTest, AltRSaysThatNoMarkedConstantChanged) {
  EXPECT_FALSE(Press('R'));
  EXPECT_TRUE(platform::headless_message_boxes().empty());

  // X stands for a key that Press does not release. If it is up at the end, the application
  // cleared the table itself; the modifiers alone would prove nothing.
  app->widgetManager->keyDown[int{'X'}] = true;
  EXPECT_FALSE(Press('R', kAlt));
  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "MODVAL WARNING!");
  EXPECT_EQ(boxes[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  none");
  // The type also carries the button bits, so the mask picks out the icon before comparing.
  EXPECT_EQ(boxes[0].type & win::MB_ICONMASK, win::MB_ICONWARNING);
  // The keys held while the box was up are forgotten.
  for (bool down : app->widgetManager->keyDown) EXPECT_FALSE(down);
}

TEST_F(DebugKeysTest, F8AndF11StartTheDesignersAids) {
  EXPECT_TRUE(Press(win::VK_F8));
  EXPECT_EQ(Captions(), std::vector<std::string>{"Video Stats"});

  EXPECT_TRUE(Press(win::VK_F11));
  EXPECT_TRUE(platform::fs::attributes(data + "_screenshots/image1.png").has_value());
  EXPECT_FALSE(platform::fs::attributes(data + "_dump").has_value());

  EXPECT_TRUE(Press(win::VK_F11, kShift));
  EXPECT_TRUE(platform::fs::attributes(data + "_dump/imagelist.html").has_value());
  // A second screenshot would have been numbered 2, so its absence shows that Shift+F11 writes the
  // dump and takes no picture as well.
  EXPECT_FALSE(platform::fs::attributes(data + "_screenshots/image2.png").has_value());
}

TEST_F(DebugKeysTest, ShiftF8SwitchesTheDisplaysThreeDModeAndSaysSo) {
  ASSERT_FALSE(app->Is3DActive());
  // Setting up may already have recorded calls. The old size is therefore the index of the first
  // call the key press causes.
  const size_t initsBefore = display->calls.size();
  // Time moves on from the fixture's start, so the check of lastReinitTime at the end cannot be
  // met by a value stored during set-up.
  clock.advance_ms(5000);
  EXPECT_TRUE(Press(win::VK_F8, kShift));

  // The display was started again asking for 3D; whatever it came up with
  // is what the box says.
  ASSERT_GT(display->calls.size(), initsBefore);
  EXPECT_TRUE(display->calls[initsBefore].threeD);
  EXPECT_TRUE(app->threeDChanged);
  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Mode Switch");
  EXPECT_EQ(boxes[0].text, app->Is3DActive() ? "3D-Mode: ON" : "3D-Mode: OFF");
  EXPECT_EQ(app->lastReinitTime, platform::clock::tick_ms());
}

TEST_F(DebugKeysTest, F2StartsAndEndsAProfilingRun) {
  EXPECT_FALSE(Press(win::VK_F2));
  EXPECT_TRUE(Kovra::PerfIsRunning());
  EXPECT_TRUE(platform::headless_message_boxes().empty());

  clock.advance_ms(250);
  EXPECT_FALSE(Press(win::VK_F2, kShift));
  EXPECT_FALSE(Kovra::PerfIsRunning());
  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Perf Results");
  EXPECT_EQ(boxes[0].text, Kovra::PerfResults());
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix; the figures after it are left open.
  EXPECT_EQ(boxes[0].text.rfind("Total Time: ", 0), 0u);
}

TEST_F(DebugKeysTest, OtherKeysAreNotTaken) {
  // The braces turn the key codes and the characters into int, since the elements of such a list
  // must share one type.
  for (const int key : {int{win::VK_F1}, int{win::VK_F4}, int{win::VK_F12}, int{'A'}, int{'D'}}) {
    for (const int modifiers : {kNone, kShift, kControl, kAlt}) {
      EXPECT_FALSE(Press(key, modifiers)) << key << " " << modifiers;
    }
  }
  EXPECT_FALSE(app->showOverlay);
  EXPECT_EQ(app->updateMultiplier, 1.0);
  EXPECT_EQ(app->stepMode, StepMode::Run);
  EXPECT_TRUE(platform::headless_message_boxes().empty());
}

// ---- Demo playback keys ----------------------------------------------------------------

TEST_F(DebugKeysTest, DemoKeysSteerThePlayback) {
  // The defaults are the state a key leaves alone, so a row lists fields only as far as the last
  // one it changes, and an empty one means nothing happens. The values are given by position, so
  // the order of the fields matters, and 2.0 must match the multiplier set in the loop.
  struct Expected {
    double multiplier = 2.0;
    int jumpTarget = 0;
    bool singleStep = false;
    bool runToEnd = false;
    bool paused = false;
  };
  // Worked out from the values the loop sets: '+' gives 2.0 * 1.5 = 3.0 and '-' divides by 1.5.
  // 'n' aims at the next update, 100 + 1. '0' goes to the end, and '4' to '7' go to 80, 85, 90 and
  // 95 percent of 60000. '8' and '9' land 1000 and 500 updates before the end, which at 10 ms each
  // is 10 and 5 seconds.
  struct Case {
    wchar_t key;
    Expected expected;
  };
  // frameTimeMs 10, a recording of 60000 updates, at update 100.
  const Case cases[] = {
      {L'+', {3.0}},
      {L'-', {2.0 / 1.5}},
      {L'=', {1.0}},
      {L'p', {2.0, 0, false, false, true}},
      {L'P', {2.0, 0, false, false, true}},
      {L'n', {2.0, 101, true}},
      {L'N', {2.0, 101, true}},
      {L'm', {2.0, 0, false, true}},
      {L'M', {2.0, 0, false, true}},
      {L'0', {2.0, 60000}},
      {L'4', {2.0, 48000}},
      {L'5', {2.0, 51000}},
      {L'6', {2.0, 54000}},
      {L'7', {2.0, 57000}},
      {L'8', {2.0, 59000}},
      {L'9', {2.0, 59500}},
      {L'1', {}},
      {L'x', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.key));
    // The whole state is set again for each key, because some keys toggle: without this the 'P'
    // row would undo the pause of the 'p' row. The 80.0 and the 1 are marks that a pause must
    // replace and that other keys leave in place.
    app->playingDemo = true;
    app->frameTimeMs = 10;
    app->demoLength = 60000;
    app->updateCount = 100;
    app->updateMultiplier = 2.0;
    app->demoJumpTarget = 0;
    app->demoSingleStep = false;
    app->demoRunToEnd = false;
    app->demoPaused = false;
    app->drawAccumulator = 80.0;
    app->lastAccumulateTime = 1;

    app->HandleDemoKey(c.key);

    // 2.0 / 1.5 has no exact binary form, so this comparison allows for rounding.
    EXPECT_DOUBLE_EQ(app->updateMultiplier, c.expected.multiplier);
    EXPECT_EQ(app->demoJumpTarget, c.expected.jumpTarget);
    EXPECT_EQ(app->demoSingleStep, c.expected.singleStep);
    EXPECT_EQ(app->demoRunToEnd, c.expected.runToEnd);
    EXPECT_EQ(app->demoPaused, c.expected.paused);
    // A pause drops the time that passed before it.
    if (c.key == L'p' || c.key == L'P') {
      EXPECT_EQ(app->drawAccumulator, 0.0);
      EXPECT_EQ(app->lastAccumulateTime, platform::clock::tick_ms());
    } else {
      EXPECT_EQ(app->drawAccumulator, 80.0);
    }
  }
}

TEST_F(DebugKeysTest, DemoKeysPauseAndResumeAndToggleTheSound) {
  app->playingDemo = true;
  app->HandleDemoKey(L'p');
  app->HandleDemoKey(L'P');
  EXPECT_FALSE(app->demoPaused);

  // The two volumes differ, so a sound toggle that restored one of them to both, or swapped them,
  // would fail.
  app->SetMusicVolume(0.5);
  app->SetSfxVolume(0.75);
  app->HandleDemoKey(L's');
  EXPECT_EQ(app->GetMusicVolume(), 0.0);
  EXPECT_EQ(app->GetSfxVolume(), 0.0);
  app->HandleDemoKey(L'S');
  EXPECT_EQ(app->GetMusicVolume(), 0.5);
  EXPECT_EQ(app->GetSfxVolume(), 0.75);
}

TEST_F(DebugKeysTest, TheWindowGivesCharactersToTheDemoKeysOnlyWhileADemoPlays) {
  platform::Window* window = app->mainWindow.load();
  app->demoLength = 5000;
  app->WindowProc(window, win::WM_CHAR, '0', 0);
  // A target of 0 means that no jump was asked for, so the character was not treated as a demo
  // key.
  EXPECT_EQ(app->demoJumpTarget, 0);

  app->playingDemo = true;
  app->WindowProc(window, win::WM_CHAR, '0', 0);
  EXPECT_EQ(app->demoJumpTarget, 5000);
}

TEST_F(DebugKeysTest, DemoKeysRestWhileAPlaybackControlDialogIsOpen) {
  // The player types "2:00" into the dialog: the '0's must not jump.
  Kovra::Dialog open(nullptr, nullptr, 5, true, L"", L"", L"", Kovra::Dialog::BUTTONS_NONE);
  platform::Window* window = app->mainWindow.load();
  app->playingDemo = true;
  app->demoLength = 5000;
  app->demoControlDialog = &open;
  app->WindowProc(window, win::WM_CHAR, '0', 0);
  EXPECT_EQ(app->demoJumpTarget, 0);
  // The dialog is a local of this test and is gone before the application is, so the pointer must
  // not outlive it.
  app->demoControlDialog = nullptr;
}

// ---- Statistics overlays ----------------------------------------------------------------

// The colours of an image's pixels. An image that lives on the display
// reads back without alpha.
std::vector<uint32_t> ColoursOf(Kovra::DDImage* image) {
  // ASSERT_NE cannot be used in a function that returns a value. A missing image is recorded as a
  // failure and gives an empty list, which then differs from any real overlay.
  EXPECT_NE(image, nullptr);
  if (image == nullptr) return {};
  const uint32_t* bits = image->GetBits();
  std::vector<uint32_t> colours(bits, bits + image->GetWidth() * image->GetHeight());
  for (uint32_t& colour : colours) colour &= 0x00FFFFFFu;
  return colours;
}

// The pixels as rows of text, for readable failures: ' ' black, '+' dark,
// '#' bright.
std::string Art(const std::vector<uint32_t>& colours, int width = 50) {
  std::string art;
  for (size_t i = 0; i < colours.size(); ++i) {
    // Green alone stands for the brightness, which is enough for white text on black: 0xFFFFFF
    // gives '#', a grey edge such as 0x404040 gives '+'.
    const uint32_t green = (colours[i] >> 8) & 0xFFu;
    art += colours[i] == 0 ? ' ' : green >= 128 ? '#' : '+';
    if ((i + 1) % static_cast<size_t>(width) == 0) art += '\n';
  }
  return art;
}

// The overlay as it should look: black, the text in white on the font's
// baseline at x 2.
std::vector<uint32_t> ExpectedOverlay(KovraAppBase& app, const std::string& text) {
  // The font, the width of 50, the height of the font plus 4 and the text position repeat what the
  // application uses for its overlays. A change to the overlay's look has to be made here too.
  Kovra::SysFont font(&app, "Tahoma", 8, 0);
  Kovra::DDImage image;
  image.Create(50, font.GetHeight() + 4);
  Kovra::Graphics g(&image);
  g.SetColor(Kovra::Color(0, 0, 0));
  g.FillRect(0, 0, image.GetWidth(), image.GetHeight());
  g.SetFont(&font);
  g.SetColor(Kovra::Color(255, 255, 255));
  g.DrawString(Kovra::StringToWString(text), 2, font.GetAscent());
  return ColoursOf(&image);
}

// The overlay holds exactly the text, as drawn by the font.
void ExpectShows(KovraAppBase& app, Kovra::DDImage* image, const std::string& text) {
  const std::vector<uint32_t> shown = ColoursOf(image);
  const std::vector<uint32_t> expected = ExpectedOverlay(app, text);
  // The lists are compared inside EXPECT_TRUE so that a failure prints the two pictures and not
  // thousands of numbers. Lists of different length count as different, so a wrong image size
  // fails as well.
  EXPECT_TRUE(shown == expected) << "shown:\n"
                                 << Art(shown) << "instead of \"" << text << "\":\n"
                                 << Art(expected);
}

TEST_F(DebugKeysTest, TheFrameRateOverlayCountsFramesEverySecond) {
  Press(win::VK_F3);
  // Right after the key the rate starts again from 0.
  app->RefreshStatisticsOverlays();
  Kovra::DDImage* overlay = app->StatisticsOverlayImage();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->GetWidth(), 50);
  ExpectShows(*app, overlay, "FPS: 0");
  // If the font drew nothing, every overlay would match every text. This makes sure that different
  // numbers really give different pixels.
  EXPECT_NE(ExpectedOverlay(*app, "FPS: 0"), ExpectedOverlay(*app, "FPS: 7"));

  struct Step {
    int advanceMs;
    const char* shown;
  };
  // The rate is worked out once a second has passed: seven frames in a
  // second, then six in 1.6 seconds (3.75, shown as 4). The text stays
  // between the refreshes.
  const Step steps[] = {
      {100, "FPS: 0"}, {100, "FPS: 0"}, {100, "FPS: 0"},  {100, "FPS: 0"}, {100, "FPS: 0"},
      {100, "FPS: 0"}, {400, "FPS: 7"}, {100, "FPS: 7"},  {100, "FPS: 7"}, {100, "FPS: 7"},
      {100, "FPS: 7"}, {100, "FPS: 7"}, {1100, "FPS: 4"},
  };
  int step = 0;
  // The clock moves before each refresh, and each refresh counts as a frame. The seventh falls at
  // 6 * 100 + 400 = 1000 ms, so exactly one second is already enough for a new rate. The refresh
  // made right after the key is not counted, or this would show 8.
  for (const Step& s : steps) {
    SCOPED_TRACE(++step);
    clock.advance_ms(static_cast<uint64_t>(s.advanceMs));
    app->RefreshStatisticsOverlays();
    ExpectShows(*app, overlay, s.shown);
  }
}

TEST_F(DebugKeysTest, TheMouseOverlayShowsTheLastMousePosition) {
  Press(win::VK_F3, kShift);
  app->widgetManager->lastMouseX = 123;
  app->widgetManager->lastMouseY = 45;
  app->RefreshStatisticsOverlays();
  ExpectShows(*app, app->StatisticsOverlayImage(), "123,45");
  // The clock has not moved since the last refresh, so the mouse position is not held back for a
  // second as the frame rate is.
  app->widgetManager->lastMouseX = 7;
  app->RefreshStatisticsOverlays();
  ExpectShows(*app, app->StatisticsOverlayImage(), "7,45");
  EXPECT_EQ(app->DemoTimeOverlayImage(), nullptr);
}

TEST_F(DebugKeysTest, TheDemoTimeOverlayShowsTheTimeLeft) {
  struct Case {
    int length;
    int update;
    int frameTimeMs;
    const char* shown;
  };
  const Case cases[] = {
      {60000, 1000, 10, "00:09:50"},
      {400000, 0, 10, "01:06:40"},
      {3000, 2999, 10, "00:00:00"},
      // Played past the recorded end.
      {3000, 3100, 10, "00:00:00"},
  };
  // The time left is (length - update) * frameTimeMs: 59000 * 10 ms is 590 seconds, or 9:50, and
  // 4000 seconds is 1:06:40. A remainder of 10 ms is cut to 0 seconds, and 100 updates past the
  // end give 0 rather than a negative time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The clock stands still between the rows, and the demo time is redrawn only after a second of
    // playback. Releasing the overlays makes the next refresh draw the new row at once.
    app->ReleaseStatisticsOverlays();
    app->playingDemo = true;
    app->showOverlay = true;
    app->demoLength = c.length;
    app->updateCount = c.update;
    app->frameTimeMs = c.frameTimeMs;
    app->RefreshStatisticsOverlays();
    ExpectShows(*app, app->DemoTimeOverlayImage(), c.shown);
  }
}

TEST_F(DebugKeysTest, TheDemoTimeIsRedrawnOnceASecondOfPlayback) {
  app->playingDemo = true;
  app->showOverlay = true;
  app->frameTimeMs = 10;
  app->demoLength = 60000;
  app->updateMultiplier = 2.0;  // a second of playback is 500 ms
  app->RefreshStatisticsOverlays();
  // There are now 54000 updates left, or 540 seconds. The old text must still stand at 499 ms and
  // give way at exactly 500.
  app->updateCount = 6000;
  clock.advance_ms(499);
  app->RefreshStatisticsOverlays();
  ExpectShows(*app, app->DemoTimeOverlayImage(), "00:10:00");
  clock.advance_ms(1);
  app->RefreshStatisticsOverlays();
  ExpectShows(*app, app->DemoTimeOverlayImage(), "00:09:00");
}

TEST_F(DebugKeysTest, OverlaysAreDrawnInTheLowerRightCorner) {
  auto screen = std::make_unique<Kovra::MemoryImage>(app.get());
  screen->Create(app->width, app->height);
  const uint32_t background = 0x2040A0u;
  std::fill(screen->GetBits(), screen->GetBits() + app->width * app->height,
            0xFF000000u | background);
  app->widgetManager->screenImage = screen.get();
  auto at = [&](int x, int y) { return screen->GetBits()[y * app->width + x] & 0x00FFFFFFu; };

  // Nothing while the overlay is hidden.
  app->playingDemo = true;
  app->RefreshStatisticsOverlays();
  app->DrawStatisticsOverlays();
  // This is the overlay's last pixel at the lower right: with a margin of 10, the columns run from
  // 260 to 309 and 320 - 11 is 309. It would be black if anything had been drawn.
  EXPECT_EQ(at(app->width - 11, app->height - 11), background);

  Press(win::VK_F3);
  app->RefreshStatisticsOverlays();
  app->DrawStatisticsOverlays();
  const int h = app->StatisticsOverlayImage()->GetHeight();
  const int d = app->DemoTimeOverlayImage()->GetHeight();
  const int left = app->width - 60;
  const int top = app->height - 10 - h;
  // The demo time sits above the other overlay with a gap of 5 pixels. The checks below take
  // corner pixels inside each box and pixels just outside, so a shift by a single pixel shows.
  const int demoTop = top - 5 - d;
  EXPECT_EQ(at(left, top), 0u);
  EXPECT_EQ(at(left + 49, top + h - 1), 0u);
  EXPECT_EQ(at(left - 1, top), background);
  EXPECT_EQ(at(left + 50, top), background);
  EXPECT_EQ(at(left, top + h), background);
  EXPECT_EQ(at(left, top - 1), background);
  EXPECT_EQ(at(left, demoTop), 0u);
  EXPECT_EQ(at(left, demoTop + d - 1), 0u);
  EXPECT_EQ(at(left, demoTop - 1), background);
  // The manager holds a plain pointer to the screen, which is freed at the end of this test,
  // before the application.
  app->widgetManager->screenImage = nullptr;
}

// ---- Clipboard ---------------------------------------------------------------------------

TEST_F(DebugKeysTest, TheClipboardCarriesEightBitText) {
  // "Привет" in the program's 8-bit text.
  const std::string greeting = "\xCF\xF0\xE8\xE2\xE5\xF2";
  app->CopyToClipboard(greeting);
  // The clipboard itself holds UTF-8: the six 8-bit letters become twelve bytes, two for each.
  EXPECT_EQ(platform::clipboard_text(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(app->GetClipboardText(), greeting);

  // The 8-bit text ends at its first zero byte.
  app->CopyToClipboard(std::string("one\0two", 7));
  EXPECT_EQ(app->GetClipboardText(), "one");
}

TEST_F(DebugKeysTest, PlaybackSeesTheRecordedClipboardAndLeavesTheRealOneAlone) {
  app->recordingDemo = true;
  platform::set_clipboard_text("recorded text");
  EXPECT_EQ(app->GetClipboardText(), "recorded text");
  // 40000 characters are more than the 32767 a signed 16-bit length can hold. The text is cut
  // already while recording, so the recorded run and its playback see the same thing.
  const std::string longText(40000, 'x');
  app->CopyToClipboard(longText);
  // What a recording keeps fits the demo's 16-bit length.
  EXPECT_EQ(app->GetClipboardText(), std::string(32767, 'x'));
  app->recordingDemo = false;

  auto player = std::make_unique<KovraAppBase>();
  player->playingDemo = true;
  // The player gets the recording and starts reading it from the beginning, with its last update
  // and header state set as for a demo not yet read.
  player->demoBuffer = app->demoBuffer;
  player->demoBuffer.ResetRead();
  player->demoLastUpdate = 0;
  player->demoNeedHeader = true;
  // The real clipboard now holds something else, so the texts read below can only come from the
  // recording. They come back in the order in which they were recorded.
  platform::set_clipboard_text("the player's own");
  EXPECT_EQ(player->GetClipboardText(), "recorded text");
  EXPECT_EQ(player->GetClipboardText(), std::string(32767, 'x'));
  // Nothing is copied during playback.
  player->CopyToClipboard("from the demo");
  EXPECT_EQ(platform::clipboard_text(), "the player's own");
}

}  // namespace
