// The movie widget over the platform's player. That player plays nothing: a
// started movie has ended by the next update and its picture is empty, so
// the render image shows only the background. The widget's own contract is
// checked through it: the end reported once per start, the counted pause,
// focus pausing, commands, invalidation, drawing, mouse messages, the
// cursor, resizing and destruction.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/FlashWidget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/movie_player.h"
#include "platform/surface.h"
#include "platform/win_codes.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace flash_test {

namespace {

using Kovra::Color;
using Kovra::DDInterface;
using Kovra::FlashWidget;
using Kovra::Graphics;
using Kovra::MemoryImage;
using Kovra::Rect;
using platform::MovieEventArg;
namespace movie = platform::movie;
namespace win = platform::win;

// Images made for "the application's display" find it here.
class TestImageHost : public Kovra::ImageHost {
 public:
  // Registration and the texture hooks do nothing here. The one test that counts images reads the
  // display's own `displayImages` list instead.
  void AddMemoryImage(MemoryImage*) override {}
  void RemoveMemoryImage(MemoryImage*) override {}
  void RetainLinkedTexture(Kovra::Image*) override {}
  void ReleaseLinkedTexture(Kovra::Image*) override {}
  // Read at each call, so a test can point `display` elsewhere before it makes or resizes a
  // widget, as the no-target cases do.
  Kovra::NativeDisplay* GetNativeDisplay() override { return display; }
  // Stays false even in the 3D case below, which sets `is3D` on the display itself.
  bool Is3DActive() override { return false; }
  // Entries below 255 hold their own index and the rest hold 255, so entry 200 gives 200 and entry
  // 300 gives 255. Two bytes add up to at most 510, so 512 entries cover every such sum.
  const uint8_t* GetAddClampTable() override {
    // Static, so the table is built on the first call and the returned pointer stays valid after
    // it.
    static const auto table = [] {
      std::vector<uint8_t> t(512);
      for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i < 255 ? i : 255);
      return t;
    }();
    return table.data();
  }

  // Not owned. Null until SetUp points it at the fixture's display.
  DDInterface* display = nullptr;
};

// Stands in for the application: it records what the widget asks for and lets a test switch the
// active state.
class TestWidgetHost : public Kovra::WidgetHost {
 public:
  // Keeps the whole history, so a test can check both the order of requests and that none was
  // made.
  void SetCursorKind(int kind) override { kinds.push_back(kind); }
  bool IsAppActive() const override { return active; }
  // Keeps only the latest value. Since null is a real request (no override), a test that must tell
  // "set to null" from "not called" first stores a marker cursor here.
  void SetOverrideCursor(const platform::Cursor* cursor) override { overrideCursor = cursor; }

  // The focus tests flip this between updates; the widget sees it through IsAppActive.
  bool active = true;
  std::vector<int> kinds;
  const platform::Cursor* overrideCursor = nullptr;
};

// One recorded command together with the id of the widget that sent it.
struct Command {
  int id;
  std::string command;
  std::string parameters;
  // Compares all three members, which lets whole vectors of commands be compared in one EXPECT_EQ.
  bool operator==(const Command&) const = default;
};

// Records each callback, then runs an optional hook. The fixture owns the listener, so it outlives
// a widget that a hook deletes.
class RecordingListener : public Kovra::FlashListener {
 public:
  void FlashMovieEnded(int id) override {
    // Recorded before the hook runs, so the entry is there even when the hook deletes the widget
    // that is calling.
    ended.push_back(id);
    if (onEnded) onEnded();
  }
  void FlashMovieCommand(int id, const std::string& command,
                         const std::string& parameters) override {
    // Copies both strings before the hook runs. They arrive as references, and the hook may
    // destroy the widget that is passing them.
    commands.push_back({id, command, parameters});
    if (onCommand) onCommand();
  }

  std::vector<int> ended;
  std::vector<Command> commands;
  // Empty unless a test sets it; the callbacks check for that before calling.
  std::function<void()> onEnded;
  std::function<void()> onCommand;
};

// The tests compare cursors by pointer, so they rely on repeated lookups of one system cursor
// returning the same pointer.
const platform::Cursor* Arrow() { return platform::system_cursor(platform::SystemCursor::Arrow); }
const platform::Cursor* Hand() { return platform::system_cursor(platform::SystemCursor::Hand); }

// Packs a point as mouse messages carry it: x in the low 16 bits, y in the high 16. For (105, 207)
// that is 0x00CF0069. Narrowing to 16 bits first keeps a negative x from spreading its sign bits
// into y, so (-1, -1) becomes 0xFFFFFFFF.
uint32_t PackPoint(int x, int y) {
  return static_cast<uint32_t>(static_cast<uint16_t>(x)) |
         (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

// Gives each test an offscreen display, both hosts and a recording listener. Widgets are locals of
// the test body, so they are destroyed before TearDown, while the global hosts still point here.
class FlashWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display.InitOffscreen(platform::PixelFormat::x8r8g8b8());
    imageHost.display = &display;
    // The hosts are globals shared by the whole test program, so the previous ones are kept for
    // TearDown.
    savedImageHost = Kovra::gImageHost;
    savedWidgetHost = Kovra::gWidgetHost;
    Kovra::gImageHost = &imageHost;
    Kovra::gWidgetHost = &host;
  }
  void TearDown() override {
    // Without this the globals would point into a fixture that is about to be destroyed.
    Kovra::gImageHost = savedImageHost;
    Kovra::gWidgetHost = savedWidgetHost;
  }

  // Draws the widget into a fresh image of its size, filled with `fill`
  // first, and returns that image's pixels.
  std::vector<uint32_t> DrawOnce(FlashWidget& w, uint32_t fill = 0xFF123456u) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w.width) * static_cast<size_t>(w.height),
                                 fill);
    MemoryImage target;
    target.SetBits(pixels.data(), w.width, w.height);
    target.SetAlphaFlags(false, false);
    Graphics g(&target);
    w.Draw(&g);
    // The result is read from the image and not from `pixels`, so it is right whether or not
    // SetBits copied the buffer.
    const uint32_t* bits = target.GetBits();
    return std::vector<uint32_t>(bits, bits + pixels.size());
  }

  // What an opaque fill becomes in a display image of the test display: the
  // surface keeps its own arithmetic, which is not the widget's business.
  uint32_t DisplayFill(const Color& color) {
    Kovra::DDImage image(&display);
    image.Create(1, 1);
    image.SetAlphaFlags(false, false);
    Graphics g(&image);
    g.SetColor(color);
    g.FillRect(0, 0, 1, 1);
    return image.GetBits()[0];
  }

  // Declared before the image host that points at it, so it is destroyed after it.
  DDInterface display{nullptr};
  TestImageHost imageHost;
  TestWidgetHost host;
  RecordingListener listener;
  Kovra::ImageHost* savedImageHost = nullptr;
  Kovra::WidgetHost* savedWidgetHost = nullptr;
};

// ---- Start and end -----------------------------------------------------------

TEST_F(FlashWidgetTest, EndReachesTheListenerOncePerStart) {
  FlashWidget w(7, &listener);
  w.Resize(0, 0, 16, 8);
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  EXPECT_EQ(w.state, FlashWidget::STATE_PLAYING);
  EXPECT_TRUE(listener.ended.empty()) << "the end is found by an update, not by the start";

  w.Update();
  EXPECT_EQ(w.state, FlashWidget::STATE_ENDED);
  EXPECT_EQ(listener.ended, std::vector<int>{7});
  w.Update();
  w.Update();
  EXPECT_EQ(listener.ended.size(), 1u) << "an ended movie is reported once";

  ASSERT_TRUE(w.StartMovie("logo.swf"));
  w.Update();
  EXPECT_EQ(listener.ended, (std::vector<int>{7, 7}));
}

TEST_F(FlashWidgetTest, TheMovieIsGivenToThePlayerAsAnAbsolutePath) {
  FlashWidget w(1, &listener);
  ASSERT_TRUE(w.StartMovie("movies/logo.swf"));
  const std::string& path = w.control->movie();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // "movies/logo.swf" is 15 characters long, so this compares the tail of the path and leaves the
  // directory in front of it open.
  EXPECT_EQ(path.substr(path.size() - 15), "movies/logo.swf");
}

// A start that fails must leave the widget idle. If it were marked as playing, the next update
// would find the movie ended and report an end for something that never ran.
TEST_F(FlashWidgetTest, AFailingPlayLeavesTheStateAlone) {
  FlashWidget w(1, &listener);
  w.control->set_play_fails(true);
  EXPECT_FALSE(w.StartMovie("logo.swf"));
  EXPECT_EQ(w.state, FlashWidget::STATE_IDLE);
  w.Update();
  EXPECT_TRUE(listener.ended.empty());
}

// The pointer position comes from the manager and is sent unchanged: (130, 215), not the (30, 15)
// it would be relative to the widget at (100, 200).
TEST_F(FlashWidgetTest, StartingUnderTheMouseShowsThePlayerThePointer) {
  Kovra::WidgetManager manager(nullptr);
  FlashWidget w(1, &listener);
  w.Resize(100, 200, 50, 50);
  manager.AddWidget(&w);
  manager.lastMouseX = 130;
  manager.lastMouseY = 215;

  ASSERT_TRUE(w.StartMovie("logo.swf"));
  EXPECT_EQ(w.control->message_count(), 0) << "not over the widget: no message";

  w.isMouseOver = true;
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  ASSERT_EQ(w.control->message_count(), 1);
  EXPECT_EQ(w.control->last_message().message, win::WM_MOUSEMOVE);
  EXPECT_EQ(w.control->last_message().lparam, PackPoint(130, 215));
  // The widget is declared after the manager and so is destroyed first. Removing it here keeps the
  // manager from holding a pointer to a destroyed widget; the other tests that add a widget do the
  // same.
  manager.RemoveWidget(&w);
}

// ---- Counted pause -----------------------------------------------------------

struct PauseCase {
  const char* name;
  // S start, P pause, R resume, U update.
  const char* steps;
  // 0 is idle, 1 playing and 2 ended.
  int state;
  // Signed, because a resume without a pause takes it below zero.
  int pauseCount;
  int playCalls;
  int stopCalls;
  size_t ended;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct. The other case types have one for the same reason.
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class FlashPauseTest : public FlashWidgetTest, public ::testing::WithParamInterface<PauseCase> {};

// Runs the steps on one fresh widget and checks only the final result, so each row of the table
// stands on its own.
TEST_P(FlashPauseTest, CountsPausesAndResumes) {
  const PauseCase& c = GetParam();
  FlashWidget w(3, &listener);
  for (const char* s = c.steps; *s != '\0'; ++s) {
    switch (*s) {
      case 'S':
        w.StartMovie("logo.swf");
        break;
      case 'P':
        w.PauseMovie();
        break;
      case 'R':
        w.ResumeMovie();
        break;
      case 'U':
        w.Update();
        break;
    }
  }
  EXPECT_EQ(w.state, c.state);
  EXPECT_EQ(w.pauseCount, c.pauseCount);
  EXPECT_EQ(w.control->play_calls(), c.playCalls);
  EXPECT_EQ(w.control->stop_calls(), c.stopCalls);
  EXPECT_EQ(listener.ended.size(), c.ended);
}

// The player stops when the count reaches 1 and plays when it returns to 0, unless the movie has
// ended. In SPPRR the start plays, the first P stops, the second only counts to 2, the first R
// goes back to 1 and the second R reaches 0 and plays again: two plays, one stop. In SRP the
// resume gives -1 and the pause 0, so nothing stops the player although the state becomes idle. In
// PSU the movie ends while paused and the listener is not told.
const PauseCase kPauseCases[] = {
    {"PauseStopsOnlyOnTheFirst", "SPP", 0, 2, 1, 1, 0},
    {"OneResumeOfTwoPausesKeepsItPaused", "SPPR", 0, 1, 1, 1, 0},
    {"TheLastResumePlaysAgain", "SPPRR", 1, 0, 2, 1, 0},
    {"ResumedMovieEndsAtTheNextUpdate", "SPRU", 2, 0, 2, 1, 1},
    {"ResumeWithoutPauseGoesBelowZeroAndThePauseThenDoesNotStop", "SRP", 0, 0, 1, 0, 0},
    {"StartWhilePausedDoesNotPlay", "PS", 1, 1, 0, 1, 0},
    {"StartWhilePausedEndsSilently", "PSU", 2, 1, 0, 1, 0},
    {"ResumeAfterThatSilentEndDoesNotPlay", "PSUR", 2, 0, 0, 1, 0},
    {"PauseAfterTheEndKeepsItEnded", "SUP", 2, 1, 1, 0, 1},
    {"ResumeAfterTheEndDoesNotPlay", "SUPR", 2, 0, 1, 0, 1},
    {"PauseBeforeAnyStartStopsAndResumePlaysNothing", "PR", 1, 0, 1, 1, 0},
};

// The lambda turns the case name into the test's suffix. GoogleTest requires these to be unique
// and made of letters, digits and underscores, so new rows need such names.
INSTANTIATE_TEST_SUITE_P(Steps, FlashPauseTest, ::testing::ValuesIn(kPauseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Focus -------------------------------------------------------------------

TEST_F(FlashWidgetTest, LosingFocusPausesOnceAndRegainingItResumes) {
  FlashWidget w(4, &listener);
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  host.active = false;
  w.Update();
  EXPECT_TRUE(w.pausedForFocus);
  EXPECT_EQ(w.state, FlashWidget::STATE_IDLE);
  EXPECT_EQ(w.control->stop_calls(), 1);
  w.Update();
  w.Update();
  EXPECT_EQ(w.pauseCount, 1) << "paused once for the whole inactive time";
  EXPECT_TRUE(listener.ended.empty()) << "an inactive update does nothing else";

  host.active = true;
  w.Update();
  EXPECT_FALSE(w.pausedForFocus);
  EXPECT_EQ(w.pauseCount, 0);
  EXPECT_EQ(w.control->play_calls(), 2);
  EXPECT_EQ(listener.ended, std::vector<int>{4}) << "the resumed movie ends at once";
}

// The owner's pause makes the count 1 and the focus pause makes it 2 without a second stop.
// Regaining focus takes back only its own, leaving 1, so nothing plays until the owner resumes.
TEST_F(FlashWidgetTest, AMovieTheOwnerPausedStaysPausedAfterRegainingFocus) {
  FlashWidget w(4, &listener);
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  w.PauseMovie();
  host.active = false;
  w.Update();
  host.active = true;
  w.Update();
  EXPECT_EQ(w.pauseCount, 1);
  EXPECT_EQ(w.state, FlashWidget::STATE_IDLE);
  EXPECT_EQ(w.control->play_calls(), 1);
  EXPECT_EQ(w.control->stop_calls(), 1);

  w.ResumeMovie();
  EXPECT_EQ(w.state, FlashWidget::STATE_PLAYING);
  EXPECT_EQ(w.control->play_calls(), 2);
}

// The flag must start false even when the application is already inactive. If it started true with
// no pause counted, activation would resume once too often and leave the count at -1.
TEST_F(FlashWidgetTest, AWidgetMadeWhileInactivePlaysItsMovieAfterActivation) {
  host.active = false;
  FlashWidget w(4, &listener);
  EXPECT_FALSE(w.pausedForFocus);
  w.Update();
  EXPECT_EQ(w.pauseCount, 1);
  host.active = true;
  w.Update();
  EXPECT_EQ(w.pauseCount, 0) << "one pause, one resume";
  // Taken as a baseline because the resume on activation may already have called play, as the
  // pause table's PR row shows for a widget with no movie started.
  const int plays = w.control->play_calls();
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  EXPECT_EQ(w.control->play_calls(), plays + 1)
      << "a start with the count off balance plays nothing";
}

// With `autoPause` off, an inactive update runs in full, so it finds the movie ended and reports
// it.
TEST_F(FlashWidgetTest, WithoutAutoPauseFocusChangesNothing) {
  FlashWidget w(4, &listener);
  w.autoPause = false;
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  host.active = false;
  w.Update();
  EXPECT_FALSE(w.pausedForFocus);
  EXPECT_EQ(w.control->stop_calls(), 0);
  EXPECT_EQ(listener.ended, std::vector<int>{4});
}

// ---- Events ------------------------------------------------------------------

struct EventCase {
  const char* name;
  int32_t eventId;
  std::vector<MovieEventArg> args;
  uint32_t result;
  // True only for rows with exactly two string arguments, since the test reads both with std::get,
  // which throws on any other type.
  bool delivered;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class FlashEventTest : public FlashWidgetTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(FlashEventTest, OnlyACommandWithTwoStringsReachesTheListener) {
  const EventCase& c = GetParam();
  FlashWidget w(9, &listener);
  // Raises the event straight on the player, with no movie started. The status is checked for
  // ignored events too.
  EXPECT_EQ(w.control->raise_event(c.eventId, c.args), c.result);
  if (c.delivered) {
    const Command expected{9, std::get<std::string>(c.args[0]), std::get<std::string>(c.args[1])};
    EXPECT_EQ(listener.commands, std::vector<Command>{expected});
  } else {
    EXPECT_TRUE(listener.commands.empty());
  }
}

// A known event is answered with kOk even when its arguments make it useless as a command.
// UnknownEvent carries two valid strings and is still refused, so the id decides before the
// arguments do. Empty strings are still strings and are delivered.
const EventCase kEventCases[] = {
    {"CommandAndParameters",
     movie::kEventCommand,
     {std::string("quit"), std::string("now")},
     movie::kOk,
     true},
    {"EmptyStrings", movie::kEventCommand, {std::string(), std::string()}, movie::kOk, true},
    {"OneArgument", movie::kEventCommand, {std::string("quit")}, movie::kOk, false},
    {"NoArguments", movie::kEventCommand, {}, movie::kOk, false},
    {"ThreeArguments",
     movie::kEventCommand,
     {std::string("a"), std::string("b"), std::string("c")},
     movie::kOk,
     false},
    {"NumberAsParameters",
     movie::kEventCommand,
     {std::string("go"), int32_t{3}},
     movie::kOk,
     false},
    {"NumberAsCommand", movie::kEventCommand, {int32_t{3}, std::string("go")}, movie::kOk, false},
    {"EmptyArgument",
     movie::kEventCommand,
     {std::string("go"), std::monostate{}},
     movie::kOk,
     false},
    {"ReadyStateChange", movie::kEventReadyStateChange, {int32_t{4}}, movie::kOk, false},
    {"Progress", movie::kEventProgress, {int32_t{50}}, movie::kOk, false},
    {"UnknownEvent", 151, {std::string("quit"), std::string("now")}, movie::kMemberNotFound, false},
};

INSTANTIATE_TEST_SUITE_P(Events, FlashEventTest, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With a null listener the command has nowhere to go, but the player must still get kOk.
TEST_F(FlashWidgetTest, ACommandWithoutAListenerIsAnswered) {
  FlashWidget w(9, nullptr);
  EXPECT_EQ(w.control->raise_event(movie::kEventCommand, {std::string("a"), std::string("b")}),
            movie::kOk);
}

// ---- Invalidation ------------------------------------------------------------

struct InvalidateCase {
  const char* name;
  std::vector<platform::Rect> rects;  // left, top, right, bottom; empty list: no rectangle
  Rect expected;
};

void PrintTo(const InvalidateCase& c, std::ostream* os) { *os << c.name; }

class FlashInvalidateTest : public FlashWidgetTest,
                            public ::testing::WithParamInterface<InvalidateCase> {};

TEST_P(FlashInvalidateTest, TheDirtyRectangleCollectsWhatThePlayerReports) {
  const InvalidateCase& c = GetParam();
  FlashWidget w(1, &listener);
  w.Resize(5, 6, 100, 80);
  // Resizing leaves the whole widget dirty. This draw clears that; otherwise the reports below
  // would be united with the full rectangle and the result would always be the whole widget.
  DrawOnce(w);
  ASSERT_FALSE(w.flashDirty);

  if (c.rects.empty()) {
    // A null rectangle is the player's way of reporting that everything changed.
    w.control->site()->invalidate_rect(nullptr, true);
  } else {
    for (const platform::Rect& r : c.rects) w.control->site()->invalidate_rect(&r, false);
  }
  EXPECT_TRUE(w.flashDirty);
  EXPECT_EQ(w.dirtyRect, c.expected);
}

// Edges 10,10,20,20 and 50,50,60,60 span 10 to 60 both ways, hence Rect(10, 10, 50, 50). In the
// second row the old rectangle already covers the new one, so uniting them would give Rect(5, 6,
// 100, 80); the expected 10 x 10 shows that a rectangle already drawn is dropped.
const InvalidateCase kInvalidateCases[] = {
    {"TwoRectanglesUnite", {{10, 10, 20, 20}, {50, 50, 60, 60}}, Rect(10, 10, 50, 50)},
    {"TheFirstAfterADrawReplacesTheOld", {{50, 50, 60, 60}}, Rect(50, 50, 10, 10)},
    {"NoRectangleMeansTheWholeWidget", {}, Rect(5, 6, 100, 80)},
};

INSTANTIATE_TEST_SUITE_P(Reports, FlashInvalidateTest, ::testing::ValuesIn(kInvalidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashWidgetTest, ARegionOrAColourChangeDirtiesTheWholeWidget) {
  FlashWidget w(1, &listener);
  w.Resize(5, 6, 100, 80);
  DrawOnce(w);
  ASSERT_FALSE(w.flashDirty);

  w.control->site()->invalidate_region();
  EXPECT_TRUE(w.flashDirty);
  EXPECT_EQ(w.dirtyRect, Rect(5, 6, 100, 80));
  // Clears `flashDirty` again, so the colour change has to set it by itself.
  DrawOnce(w);

  // `dirty` is the widget's flag for the tree, while `flashDirty` says the render image is out of
  // date. The colour change must raise both.
  w.dirty = false;
  w.SysColorChanged();
  EXPECT_TRUE(w.flashDirty);
  EXPECT_EQ(w.dirtyRect, Rect(5, 6, 100, 80));
  EXPECT_TRUE(w.dirty) << "the tree redraws it";
}

// Update passes an owed redraw on to the tree. After the resize `flashDirty` is set, so `dirty`
// comes back; once a draw has cleared it, another update leaves `dirty` alone.
TEST_F(FlashWidgetTest, AnUpdateMarksTheWidgetDirtyOnlyWhileARedrawIsOwed) {
  FlashWidget w(1, &listener);
  w.Resize(0, 0, 10, 10);
  w.dirty = false;
  w.Update();
  EXPECT_TRUE(w.dirty);
  DrawOnce(w);
  w.dirty = false;
  w.Update();
  EXPECT_FALSE(w.dirty);
}

// ---- Drawing -----------------------------------------------------------------

TEST_F(FlashWidgetTest, TheImageShowsTheBackgroundColourSinceThePictureIsEmpty) {
  FlashWidget w(1, &listener);
  w.bkgColor = Color(10, 20, 30, 255);
  w.Resize(0, 0, 8, 4);
  ASSERT_TRUE(w.StartMovie("logo.swf"));
  const std::vector<uint32_t> pixels = DrawOnce(w);
  const uint32_t fill = DisplayFill(Color(10, 20, 30, 255));
  for (uint32_t p : pixels) ASSERT_EQ(p, fill);
  EXPECT_FALSE(w.flashDirty);
  EXPECT_EQ(w.control->draw_calls(), 1);
  EXPECT_EQ(w.control->last_draw_bounds(), (platform::Rect{0, 0, 8, 4}));
}

// The default background colour fills nothing, so the pixels are those the render image starts
// from.
TEST_F(FlashWidgetTest, WithNoBackgroundTheImageIsOpaqueBlack) {
  FlashWidget w(1, &listener);
  w.Resize(0, 0, 6, 3);
  const std::vector<uint32_t> pixels = DrawOnce(w);
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF000000u);
}

constexpr uint32_t kR = 0xFFFF0000u, kG = 0xFF00FF00u, kB = 0xFF0000FFu, kW = 0xFFFFFFFFu;
// Its alpha byte is 0, while the other pixels in the table are opaque, so it cannot be mistaken
// for one. The test replaces it at run time because the real value needs the fixture's display.
constexpr uint32_t kFill = 0x00000001u;  // stands for the background colour
constexpr uint32_t kBlack = 0xFF000000u;

// A background colour and source rectangle, with the picture they must produce.
struct BackgroundCase {
  const char* name;
  Color color;
  Rect srcRect;
  // Expected pixels of the 4 x 2 widget, rows top first; kFill: the colour.
  uint32_t expected[8];
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class FlashBackgroundTest : public FlashWidgetTest,
                            public ::testing::WithParamInterface<BackgroundCase> {};

// The background image is 2 x 2: red, green / blue, white, all opaque.
TEST_P(FlashBackgroundTest, TheBackgroundImageIsDrawnWholeOrByItsSourceRectangle) {
  const BackgroundCase& c = GetParam();
  const uint32_t strip[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  // The widget only points at this image. It is declared first so that it outlives the widget.
  MemoryImage background;
  background.SetBits(strip, 2, 2);
  FlashWidget w(1, &listener);
  w.bkgImage = &background;
  w.bkgSrcRect = c.srcRect;
  w.bkgColor = c.color;
  w.Resize(0, 0, 4, 2);
  const std::vector<uint32_t> pixels = DrawOnce(w);
  std::vector<uint32_t> expected(std::begin(c.expected), std::end(c.expected));
  for (uint32_t& e : expected) {
    if (e == kFill) e = DisplayFill(c.color);
  }
  EXPECT_EQ(pixels, expected);
}

// The image is drawn unscaled at the top left: its 2 x 2 pixels take columns 0 and 1, and the
// colour shows in columns 2 and 3. Rect(1, 0, 1, 2) picks its right column, so green over white
// lands in column 0. A zero width or height selects the whole image. With alpha 0 the colour is
// not filled and the uncovered pixels stay black.
const BackgroundCase kBackgroundCases[] = {
    {"WholeOverTheColour",
     Color(64, 64, 64, 255),
     Rect(),
     {kR, kG, kFill, kFill, kB, kW, kFill, kFill}},
    {"SourceRectangle",
     Color(64, 64, 64, 255),
     Rect(1, 0, 1, 2),
     {kG, kFill, kFill, kFill, kW, kFill, kFill, kFill}},
    {"ZeroWidthSourceMeansWhole",
     Color(64, 64, 64, 255),
     Rect(1, 0, 0, 2),
     {kR, kG, kFill, kFill, kB, kW, kFill, kFill}},
    {"ZeroHeightSourceMeansWhole",
     Color(64, 64, 64, 255),
     Rect(1, 0, 1, 0),
     {kR, kG, kFill, kFill, kB, kW, kFill, kFill}},
    {"TransparentColourIsNotFilled",
     Color(64, 64, 64, 0),
     Rect(),
     {kR, kG, kBlack, kBlack, kB, kW, kBlack, kBlack}},
};

INSTANTIATE_TEST_SUITE_P(Backgrounds, FlashBackgroundTest, ::testing::ValuesIn(kBackgroundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Changing `bkgColor` is not a report, so the second draw reuses the render image and still shows
// the old colour. Only after the player reports a change is the image composed again.
TEST_F(FlashWidgetTest, BetweenReportsEachDrawShowsTheLastPicture) {
  FlashWidget w(1, &listener);
  w.bkgColor = Color(10, 20, 30, 255);
  w.Resize(0, 0, 4, 4);
  DrawOnce(w);
  w.bkgColor = Color(200, 100, 50, 255);
  const std::vector<uint32_t> again = DrawOnce(w);
  EXPECT_EQ(again.front(), DisplayFill(Color(10, 20, 30, 255))) << "no report, no new picture";
  EXPECT_EQ(w.control->draw_calls(), 1);

  w.control->site()->invalidate_rect(nullptr, true);
  const std::vector<uint32_t> redrawn = DrawOnce(w);
  EXPECT_EQ(redrawn.front(), DisplayFill(Color(200, 100, 50, 255)));
  EXPECT_EQ(w.control->draw_calls(), 2);
}

TEST_F(FlashWidgetTest, ThePlayerIsClippedToTheDirtyRectangleInsideTheWidget) {
  Kovra::WidgetManager manager(nullptr);
  FlashWidget w(1, &listener);
  w.Resize(100, 200, 40, 30);
  manager.AddWidget(&w);
  DrawOnce(w);
  EXPECT_EQ(w.control->last_draw_clip(), (platform::Rect{0, 0, 40, 30}));

  // Reported in the same absolute coordinates as the widget's place. Taking off the widget's
  // corner (100, 200) turns 110,205,120,215 into the clip 10,5,20,15 inside the render image.
  const platform::Rect changed{110, 205, 120, 215};
  w.control->site()->invalidate_rect(&changed, false);
  DrawOnce(w);
  EXPECT_EQ(w.control->last_draw_clip(), (platform::Rect{10, 5, 20, 15}));
  manager.RemoveWidget(&w);
}

// Three ways for the render image to have no pixels to draw on: a display that was never
// initialised, one flagged as 3D, and a surface that refuses to be locked.
enum class NoTarget { DisplayWithoutSurfaces, Display3D, LockFails };

struct NoTargetCase {
  const char* name;
  NoTarget kind;
};

void PrintTo(const NoTargetCase& c, std::ostream* os) { *os << c.name; }

class FlashNoTargetTest : public FlashWidgetTest,
                          public ::testing::WithParamInterface<NoTargetCase> {};

TEST_P(FlashNoTargetTest, AFrameWithoutATargetDrawsNothingAndTriesAgain) {
  // Left without InitOffscreen, which is what makes it a display without surfaces.
  DDInterface bare{nullptr};
  platform::SurfaceFaults faults;
  // Faults apply while this object lives. It is declared after `faults`, so it is gone before the
  // object it points at.
  platform::ScopedSurfaceFaultHook hook(&faults);
  switch (GetParam().kind) {
    case NoTarget::DisplayWithoutSurfaces:
      imageHost.display = &bare;
      break;
    case NoTarget::Display3D:
      display.is3D = true;
      break;
    case NoTarget::LockFails:
      faults.fail(platform::SurfaceCall::Lock, platform::dd::DDERR_SURFACEBUSY);
      break;
  }
  FlashWidget w(1, &listener);
  w.bkgColor = Color(10, 20, 30, 255);
  w.Resize(0, 0, 4, 4);
  // A target still full of the fill value shows that Draw put nothing on it, not even the
  // background colour.
  const std::vector<uint32_t> pixels = DrawOnce(w, 0xFF123456u);
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF123456u);
  EXPECT_TRUE(w.flashDirty) << "the next draw tries again";
  EXPECT_EQ(w.control->draw_calls(), 0);

  // Removes only the lock failure. That case must recover on the next draw, while the other two
  // still have no surface and leave the fill untouched.
  faults.clear();
  const std::vector<uint32_t> next = DrawOnce(w, 0xFF123456u);
  if (GetParam().kind == NoTarget::LockFails) {
    EXPECT_EQ(next.front(), DisplayFill(Color(10, 20, 30, 255)));
    EXPECT_FALSE(w.flashDirty);
  } else {
    EXPECT_EQ(next.front(), 0xFF123456u);
  }
  display.is3D = false;
}

const NoTargetCase kNoTargetCases[] = {
    {"DisplayWithoutSurfaces", NoTarget::DisplayWithoutSurfaces},
    {"Display3D", NoTarget::Display3D},
    {"LockFails", NoTarget::LockFails},
};

INSTANTIATE_TEST_SUITE_P(Targets, FlashNoTargetTest, ::testing::ValuesIn(kNoTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No render image exists before the first resize, so Draw must return early and keep `flashDirty`
// set for a later draw.
TEST_F(FlashWidgetTest, DrawingBeforeTheFirstResizeDrawsNothing) {
  FlashWidget w(1, &listener);
  MemoryImage target;
  Graphics g(&target);
  w.Draw(&g);
  EXPECT_TRUE(w.flashDirty);
  EXPECT_FALSE(w.renderImage);
}

// ---- Resize ------------------------------------------------------------------

TEST_F(FlashWidgetTest, ResizingMakesANewOpaqueImageAndPlacesThePlayer) {
  FlashWidget w(1, &listener);
  w.Resize(3, 4, 640, 480);
  ASSERT_NE(w.renderImage, nullptr);
  EXPECT_EQ(w.renderImage->GetWidth(), 640);
  EXPECT_EQ(w.renderImage->GetHeight(), 480);
  EXPECT_FALSE(w.renderImage->HasAlpha);
  EXPECT_FALSE(w.renderImage->HasTrans);
  EXPECT_EQ(w.control->position(), (platform::Rect{3, 4, 643, 484}));
  EXPECT_EQ(w.control->clip(), (platform::Rect{3, 4, 643, 484}));
  EXPECT_EQ(w.dirtyRect, Rect(3, 4, 640, 480));

  w.Resize(0, 0, 10, 5);
  EXPECT_EQ(w.renderImage->GetWidth(), 10);
  EXPECT_EQ(w.renderImage->GetHeight(), 5);
  EXPECT_EQ(w.control->position(), (platform::Rect{0, 0, 10, 5}));
  EXPECT_TRUE(w.flashDirty) << "the player reports its new place as a change";
}

// ---- Mouse -------------------------------------------------------------------

enum class MouseAct { Down, Up, Move, Drag, Leave };

// One mouse call and the message it must cause. `x` and `y` are relative to the widget, while
// `lparam` holds the absolute point. When `sent` is false the last three fields are not checked.
struct MouseCase {
  const char* name;
  int widgetX;
  int widgetY;
  MouseAct act;
  int x;
  int y;
  int clickCode;  // Down and Up
  bool leftHeld;  // Drag
  bool sent;
  uint32_t message;
  uint32_t wparam;
  uint32_t lparam;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class FlashMouseTest : public FlashWidgetTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(FlashMouseTest, LeftButtonAndMovesReachThePlayerAtAbsolutePoints) {
  const MouseCase& c = GetParam();
  Kovra::WidgetManager manager(nullptr);
  FlashWidget w(1, &listener);
  w.Resize(c.widgetX, c.widgetY, 50, 50);
  manager.AddWidget(&w);
  // Bit 1 is the left button. The widget reads the buttons from its manager, which is why it has
  // to be added to one here.
  manager.downButtons = c.leftHeld ? 1 : 0;
  // Only the difference is checked, so messages sent during setup would not disturb the case.
  const int before = w.control->message_count();
  switch (c.act) {
    case MouseAct::Down:
      w.MouseDown(c.x, c.y, c.clickCode);
      break;
    case MouseAct::Up:
      w.MouseUp(c.x, c.y, c.clickCode);
      break;
    case MouseAct::Move:
      w.MouseMove(c.x, c.y);
      break;
    case MouseAct::Drag:
      w.MouseDrag(c.x, c.y);
      break;
    case MouseAct::Leave:
      w.MouseLeave();
      break;
  }
  if (!c.sent) {
    EXPECT_EQ(w.control->message_count(), before);
  } else {
    ASSERT_EQ(w.control->message_count(), before + 1);
    EXPECT_EQ(w.control->last_message().message, c.message);
    EXPECT_EQ(w.control->last_message().wparam, c.wparam);
    EXPECT_EQ(w.control->last_message().lparam, c.lparam);
  }
  manager.RemoveWidget(&w);
}

// Points are the widget's corner plus the local ones: 100 + 5 and 200 + 7 give (105, 207). Click
// code 2 sends the same press as 1, while -1 and 3 send nothing. Leaving sends (-1, -1) locally,
// which is (99, 199) here; for a widget at the origin both halves wrap to 0xFFFF.
const MouseCase kMouseCases[] = {
    {"LeftPress", 100, 200, MouseAct::Down, 5, 7, 1, false, true, win::WM_LBUTTONDOWN,
     win::MK_LBUTTON, PackPoint(105, 207)},
    {"LeftDoublePress", 100, 200, MouseAct::Down, 5, 7, 2, false, true, win::WM_LBUTTONDOWN,
     win::MK_LBUTTON, PackPoint(105, 207)},
    {"RightPressIgnored", 100, 200, MouseAct::Down, 5, 7, -1, false, false, 0, 0, 0},
    {"MiddlePressIgnored", 100, 200, MouseAct::Down, 5, 7, 3, false, false, 0, 0, 0},
    {"LeftRelease", 100, 200, MouseAct::Up, 3, 4, 1, false, true, win::WM_LBUTTONUP, 0,
     PackPoint(103, 204)},
    {"RightReleaseIgnored", 100, 200, MouseAct::Up, 3, 4, -1, false, false, 0, 0, 0},
    {"Move", 100, 200, MouseAct::Move, 0, 0, 0, false, true, win::WM_MOUSEMOVE, 0,
     PackPoint(100, 200)},
    {"DragWithLeftHeld", 100, 200, MouseAct::Drag, 9, 8, 0, true, true, win::WM_MOUSEMOVE,
     win::MK_LBUTTON, PackPoint(109, 208)},
    {"DragWithoutLeftHeldIgnored", 100, 200, MouseAct::Drag, 9, 8, 0, false, false, 0, 0, 0},
    {"LeaveMovesJustOutside", 100, 200, MouseAct::Leave, 0, 0, 0, false, true, win::WM_MOUSEMOVE, 0,
     PackPoint(99, 199)},
    {"LeaveAtTheOriginWrapsTo16Bits", 0, 0, MouseAct::Leave, 0, 0, 0, false, true,
     win::WM_MOUSEMOVE, 0, 0xFFFFFFFFu},
};

INSTANTIATE_TEST_SUITE_P(Messages, FlashMouseTest, ::testing::ValuesIn(kMouseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Cursor ------------------------------------------------------------------

enum class Shown { Arrow, Hand, None };

// A cursor chosen by the player and what the widget must hand to the application after a press.
struct CursorCase {
  const char* name;
  Shown playerCursor;
  int customShown;
  // A function and not a pointer, so the cursor is looked up when the test runs and not while the
  // static table is built.
  const platform::Cursor* (*expectedOverride)();  // null: left as it was
  std::vector<int> kinds;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class FlashCursorTest : public FlashWidgetTest, public ::testing::WithParamInterface<CursorCase> {};

// The marker stored before the press. It is neither of the player's cursors in the table, so
// finding it afterwards shows that the override was not set at all.
const platform::Cursor* Untouched() {
  return platform::system_cursor(platform::SystemCursor::Wait);
}
// Stands for an override that was set to null, unlike Untouched.
const platform::Cursor* NoOverride() { return nullptr; }

TEST_P(FlashCursorTest, ThePlayersCursorIsCarriedOverAfterAPress) {
  const CursorCase& c = GetParam();
  FlashWidget w(1, &listener);
  w.Resize(0, 0, 20, 20);
  // What an earlier press left behind.
  w.customCursorShown = 1;
  host.overrideCursor = Untouched();
  w.control->set_cursor(c.playerCursor == Shown::Arrow  ? Arrow()
                        : c.playerCursor == Shown::Hand ? Hand()
                                                        : nullptr);
  w.MouseDown(2, 2, 1);
  EXPECT_EQ(w.customCursorShown, c.customShown);
  EXPECT_EQ(host.overrideCursor, c.expectedOverride());
  EXPECT_EQ(host.kinds, c.kinds);
}

// The arrow gives kind 0 and removes the override; the hand gives kind 1 and becomes the override
// itself. With no player cursor, neither call reaches the host.
const CursorCase kCursorCases[] = {
    {"ArrowClearsTheOverride", Shown::Arrow, 0, NoOverride, {0}},
    {"AnyOtherBecomesTheOverride", Shown::Hand, 1, Hand, {1}},
    {"NoCursorChangesNothing", Shown::None, 1, Untouched, {}},
};

INSTANTIATE_TEST_SUITE_P(Cursors, FlashCursorTest, ::testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first move comes with `isMouseOver` false, so the cursor stays as it is although the player
// already has one. The same move with the flag set carries it over.
TEST_F(FlashWidgetTest, AMoveSyncsTheCursorOnlyWhileTheMouseIsOver) {
  FlashWidget w(1, &listener);
  w.Resize(0, 0, 20, 20);
  w.control->set_cursor(Hand());
  w.MouseMove(3, 3);
  EXPECT_TRUE(host.kinds.empty());
  w.isMouseOver = true;
  w.MouseMove(3, 3);
  EXPECT_EQ(host.kinds, std::vector<int>{1});
  EXPECT_EQ(host.overrideCursor, Hand());
}

TEST_F(FlashWidgetTest, LeavingClearsThePlayersCursor) {
  FlashWidget w(1, &listener);
  w.Resize(0, 0, 20, 20);
  w.control->set_cursor(Hand());
  w.MouseDown(2, 2, 1);
  ASSERT_EQ(host.overrideCursor, Hand());
  // The player's cursor is still the hand at this point, so leaving must reset the application's
  // cursor outright and not copy the player's again.
  w.MouseLeave();
  EXPECT_EQ(host.overrideCursor, nullptr);
  EXPECT_EQ(host.kinds.back(), 0);
  EXPECT_EQ(w.customCursorShown, 0);
}

// ---- Destruction -------------------------------------------------------------

TEST_F(FlashWidgetTest, DestroyingAPlayingWidgetLetsGoOfEverything) {
  Kovra::WidgetManager manager(nullptr);
  auto w = std::make_unique<FlashWidget>(1, &listener);
  w->Resize(0, 0, 32, 32);
  manager.AddWidget(w.get());
  w->control->set_cursor(Hand());
  w->MouseDown(1, 1, 1);
  ASSERT_TRUE(w->StartMovie("logo.swf"));
  DrawOnce(*w);
  ASSERT_EQ(w->state, FlashWidget::STATE_PLAYING);
  // Only takes the widget out of the tree; the unique_ptr still owns it and the reset below
  // destroys it.
  manager.RemoveWidget(w.get());
  w.reset();
  EXPECT_EQ(host.overrideCursor, nullptr) << "the application must not keep the player's cursor";
  EXPECT_TRUE(listener.ended.empty());
  // Display images are listed by their display, so an empty list shows that the render image was
  // destroyed with the widget.
  EXPECT_EQ(display.displayImages.size(), 0u) << "the render image is gone";
}

// The widget is deleted inside its own Update, so Update must not touch any member once the
// listener call has returned.
TEST_F(FlashWidgetTest, TheListenerMayDeleteTheWidgetWhenTheMovieEnds) {
  Kovra::WidgetManager manager(nullptr);
  FlashWidget* w = new FlashWidget(5, &listener);
  w->Resize(0, 0, 8, 8);
  manager.AddWidget(w);
  // Takes the widget out of the manager before deleting it, so the manager keeps no pointer to
  // freed memory. Setting `w` to null lets the test see that the hook ran.
  listener.onEnded = [&] {
    manager.RemoveWidget(w);
    delete w;
    w = nullptr;
  };
  ASSERT_TRUE(w->StartMovie("logo.swf"));
  w->Update();
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(listener.ended, std::vector<int>{5});
}

TEST_F(FlashWidgetTest, TheListenerMayDeleteTheWidgetOnACommand) {
  FlashWidget* w = new FlashWidget(5, &listener);
  // Taken beforehand because the hook sets `w` to null, so the player could not be reached through
  // it afterwards.
  platform::MoviePlayer* player = w->control.get();
  listener.onCommand = [&] {
    delete w;
    w = nullptr;
  };
  // The player goes with the widget; raising the event must not touch it after.
  EXPECT_EQ(player->raise_event(movie::kEventCommand, {std::string("end"), std::string("")}),
            movie::kOk);
  EXPECT_EQ(w, nullptr);
  // The command is still counted because the listener stores it before running the hook that
  // deletes the widget.
  ASSERT_EQ(listener.commands.size(), 1u);
}

}  // namespace

}  // namespace flash_test
