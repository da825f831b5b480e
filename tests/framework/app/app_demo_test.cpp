// Demo recording and playback in the application: which commands each input
// message is recorded as, what the player hands the widget manager for each
// command and when it holds the next update back, the operations that pass
// through a demo (settings, files, data, the clipboard), the header reader's
// seeding, and catch-up that neither stalls nor hangs.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app_test_support.h"
#include "framework/base/MersenneTwister.h"
#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoStream.h"
#include "loop_fakes.h"
#include "platform/clipboard.h"
#include "platform/fake_window.h"
#include "platform/settings.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"

namespace {

namespace win = platform::win;
namespace demo = Kovra::demo;
using loop_test::FakeClock;
using loop_test::LoopApp;
using Strings = std::vector<std::string>;

// Packs a position the way mouse messages carry it: x in the low 16 bits, y in the high 16. The
// step through uint16_t keeps a negative x from spilling its sign bits into the y half. Pos(-10,
// 5000) gives 0x1388FFF6, from 0xFFF6 for -10 and 0x1388 for 5000.
Kovra::MessageLParam Pos(int x, int y) {
  return static_cast<Kovra::MessageLParam>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                           (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// The signed delta sits in the high word, so it is cut to 16 bits before the shift: -240 is 0xFF10
// and becomes 0xFF100000.
Kovra::MessageWParam WheelDelta(int delta) {
  return static_cast<Kovra::MessageWParam>(static_cast<uint16_t>(delta)) << 16;
}

// A decoded command as short text: "@update name values".
std::string Describe(const demo::Command& c) {
  std::string out = "@" + std::to_string(c.update) + " ";
  // Short and long commands number themselves separately, so isShort must be looked at before the
  // number means anything. A short command that is not a relative move is taken as a button, with
  // flag 1 for down and value as the button code.
  if (c.isShort) {
    if (c.number == demo::kRelativeMouseMove)
      return out + "move " + std::to_string(c.x) + " " + std::to_string(c.y);
    return out + "button " + std::to_string(c.flag) + " " + std::to_string(c.value);
  }
  switch (c.number) {
    case demo::kAbsoluteMouseMove:
      return out + "moveTo " + std::to_string(c.x) + " " + std::to_string(c.y);
    case demo::kFocus:
      return out + "focus " + std::to_string(c.flag);
    case demo::kMinimized:
      return out + "minimized " + std::to_string(c.flag);
    case demo::kKeyDown:
      return out + "keyDown " + std::to_string(c.value);
    case demo::kKeyUp:
      return out + "keyUp " + std::to_string(c.value);
    case demo::kCharacter:
      return out + "char " + std::to_string(c.value);
    case demo::kClose:
      return out + "close";
    case demo::kMouseEntered:
      return out + "entered";
    case demo::kMouseLeft:
      return out + "left";
    case demo::kMouseWheel:
      return out + "wheel " + std::to_string(c.value);
    // An unlisted number still yields a line, so an unexpected command shows up in a failed
    // comparison instead of vanishing.
    default:
      return out + "long " + std::to_string(c.number);
  }
}

Strings DescribeStream(const Kovra::Buffer& stream) {
  Strings out;
  for (const demo::Command& c : demo::DecodeStream(stream)) out.push_back(Describe(c));
  return out;
}

// Fixture for recording and playback alike. Tests feed messages through Queue or commands through
// LoadStream, drive the app, then compare its log or the decoded demo buffer. Members are
// destroyed in reverse order, so the app goes before the folder, clock and environment it uses.
class DemoAppTest : public ::testing::Test {
 protected:
  DemoAppTest() {
    // The message queue is shared between tests, so it is emptied here and again in the
    // destructor; a message left by one test would otherwise reach the next one's loop.
    platform::clear_messages();
    platform::WindowConfig config;
    config.title = "demo";
    main = platform::create_window(config).release();
    // The same config is reused with another mode, giving the app its second, message-only window.
    config.mode = platform::WindowMode::MessageOnly;
    invisible = platform::create_window(config).release();
    // The application owns and destroys both.
    app.mainWindow = main;
    app.invisibleWindow = invisible;
    app.registryKey = "Halvo77\\DemoTest";
    app.demoFileName = demoDir.file("app.dmo");
  }
  ~DemoAppTest() override { platform::clear_messages(); }

  // Puts the message straight into the application's own queue, past the platform queue and the
  // window procedure. Nothing happens until the test calls ProcessQueuedInput. A null window
  // stands for the main one.
  void Queue(uint32_t message, Kovra::MessageWParam wparam = 0, Kovra::MessageLParam lparam = 0,
             Kovra::WindowHandle window = nullptr) {
    app.queuedMessages.push_back({window ? window : main, message, wparam, lparam});
  }

  // Plays `commands` from the start: the stream is the app's, read from its
  // first bit.
  void LoadStream(const std::vector<demo::Command>& commands) {
    Kovra::Buffer stream;
    // Carries the update of the previous command from one call to the next, since the stream
    // stores gaps and not absolute updates. The commands must therefore be listed in ascending
    // update order, starting from 0.
    int last = 0;
    for (const demo::Command& c : commands) demo::WriteCommand(stream, last, c);
    LoadBytes(stream);
  }
  // Replaces the demo buffer and rewinds playback. A caller that wants to replay what the app just
  // recorded must copy app.demoBuffer first, because it is cleared here, and must turn
  // recordingDemo off itself.
  void LoadBytes(const Kovra::Buffer& stream) {
    app.demoBuffer.Clear();
    // An empty stream may have no data pointer, in which case the buffer just stays cleared.
    if (stream.GetData()) app.demoBuffer.SetData(stream.GetData(), stream.GetDataLength());
    app.demoBuffer.ResetRead();
    app.playingDemo = true;
    // Reading begins at a command header, and its gap counts from update 0. Leftovers from an
    // earlier recording or playback would misread the first command or place it at the wrong
    // update.
    app.demoNeedHeader = true;
    app.demoLastUpdate = 0;
  }

  // Replays as the loop does, input before each update, for at most
  // `updates` updates or until the demo shuts the application down.
  void Play(int updates) {
    for (int i = 0; i < updates && !app.isShutDown; ++i) {
      app.ProcessDemoInput();
      if (app.isShutDown) break;
      // A refused update means the demo is holding it back, so Play returns early; a test may ask
      // for far more updates than the stream has. Input can also shut the app down, hence the
      // check between the two calls.
      if (!app.UpdateApp()) break;
    }
  }

  app_test::AppEnvironment env;
  FakeClock clock;
  // A recording app writes its demo when it goes: into this folder, which
  // outlives it.
  test_support::TempDir demoDir;
  LoopApp app;
  platform::Window* main = nullptr;
  platform::Window* invisible = nullptr;
};

// Builds a command from its update, number space, number and payload. What value and flag mean
// depends on the number: button code and down for a mouse button, refresh rate and windowed for
// the display settings, the recorded answer in flag for a registry write.
demo::Command Cmd(int update, bool isShort, int number, int x = 0, int y = 0, int value = 0,
                  bool flag = false) {
  demo::Command c;
  c.update = update;
  c.isShort = isShort;
  c.number = number;
  c.x = x;
  c.y = y;
  c.value = value;
  c.flag = flag;
  return c;
}

// ---- Recording ------------------------------------------------------------------

struct Message {
  uint32_t message;
  Kovra::MessageWParam wparam;
  Kovra::MessageLParam lparam;
  // Sends the message to the invisible window instead of the main one. The default lets most cases
  // leave it out.
  bool toInvisible = false;
};

// One row of the recording table: the messages are queued together and handled in a single pass,
// and `recorded` is the whole expected stream. An empty list demands that nothing at all was
// written.
struct RecordCase {
  const char* name;
  std::vector<Message> messages;
  Strings recorded;
};

// Named in test listings by its case name.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordTest : public DemoAppTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTest, WritesTheMessagesCommands) {
  app.recordingDemo = true;
  app.mouseInWindow = true;  // the mouse-entered command has its own test
  // Moves are measured from this last recorded position, so the table's coordinates read as
  // offsets from (100, 100): Pos(131, 69) is a move of 31 and -31.
  app.demoMouseX = 100;
  app.demoMouseY = 100;
  // Gives each expected line its "@3"; a nonzero update also shows that the first gap is written.
  app.updateCount = 3;
  for (const Message& m : GetParam().messages)
    Queue(m.message, m.wparam, m.lparam, m.toInvisible ? invisible : nullptr);
  app.ProcessQueuedInput(false);
  EXPECT_EQ(DescribeStream(app.demoBuffer), GetParam().recorded);
}

// A move stays relative while both offsets lie within -31 to 31; 32 or -32 on one axis makes the
// whole move absolute. Clamping turns (-10, 5000) into (0, 4095), so the next position (3, 4090)
// is the move 3 -5. The wheel divides by 120 and drops the rest: -240 gives -2 and 100 gives 0. A
// character keeps its low 16 bits, so 0x20416 becomes 0x0416, or 1046.
INSTANTIATE_TEST_SUITE_P(
    Demo, RecordTest,
    ::testing::Values(
        RecordCase{
            "smallMoveIsRelative", {{win::WM_MOUSEMOVE, 0, Pos(131, 69)}}, {"@3 move 31 -31"}},
        RecordCase{
            "moveOf32IsAbsolute", {{win::WM_MOUSEMOVE, 0, Pos(132, 100)}}, {"@3 moveTo 132 100"}},
        RecordCase{"moveOfMinus32IsAbsolute",
                   {{win::WM_MOUSEMOVE, 0, Pos(100, 68)}},
                   {"@3 moveTo 100 68"}},
        RecordCase{"noMoveWritesNothing", {{win::WM_MOUSEMOVE, 0, Pos(100, 100)}}, {}},
        RecordCase{"buttonInPlaceWritesOnlyTheButton",
                   {{win::WM_LBUTTONDOWN, 0, Pos(100, 100)}, {win::WM_LBUTTONUP, 0, Pos(100, 100)}},
                   {"@3 button 1 1", "@3 button 0 1"}},
        RecordCase{"buttonAfterItsMove",
                   {{win::WM_RBUTTONDOWN, 0, Pos(105, 98)}},
                   {"@3 move 5 -2", "@3 button 1 -1"}},
        RecordCase{"everyButtonCode",
                   {{win::WM_LBUTTONDBLCLK, 0, Pos(100, 100)},
                    {win::WM_RBUTTONUP, 0, Pos(100, 100)},
                    {win::WM_RBUTTONDBLCLK, 0, Pos(100, 100)},
                    {win::WM_MBUTTONDOWN, 0, Pos(100, 100)},
                    {win::WM_MBUTTONUP, 0, Pos(100, 100)},
                    // a move only
                    {win::WM_MBUTTONDBLCLK, 0, Pos(100, 100)}},
                   {"@3 button 1 2", "@3 button 0 -1", "@3 button 1 -2", "@3 button 1 3",
                    "@3 button 0 3"}},
        // Clamped to the 12 bits, and the next move counts from the clamped
        // position, as the player will.
        RecordCase{"positionsClampedTo12Bits",
                   {{win::WM_MOUSEMOVE, 0, Pos(-10, 5000)}, {win::WM_MOUSEMOVE, 0, Pos(3, 4090)}},
                   {"@3 moveTo 0 4095", "@3 move 3 -5"}},
        RecordCase{"keys",
                   {{win::WM_KEYDOWN, 'A', 0},
                    {win::WM_SYSKEYDOWN, win::VK_MENU, 0},
                    {win::WM_KEYUP, 'A', 0},
                    {win::WM_SYSKEYUP, win::VK_MENU, 0},
                    // beyond the key table: dropped, so not recorded
                    {win::WM_KEYDOWN, 300, 0}},
                   {"@3 keyDown 65", "@3 keyDown 18", "@3 keyUp 65", "@3 keyUp 18"}},
        RecordCase{"characterIsWide", {{win::WM_CHAR, 0x20416, 0}}, {"@3 char 1046"}},
        RecordCase{
            "wheelInWholeNotches",
            {{win::WM_MOUSEWHEEL, WheelDelta(-240), 0}, {win::WM_MOUSEWHEEL, WheelDelta(100), 0}},
            {"@3 wheel -2", "@3 wheel 0"}},
        RecordCase{"sizeTellsMinimised",
                   {{win::WM_SIZE, win::SIZE_MINIMIZED, 0}, {win::WM_SIZE, 0, 0}},
                   {"@3 minimized 1", "@3 minimized 0"}},
        RecordCase{"closeOfTheInvisibleWindow", {{win::WM_CLOSE, 0, 0, true}}, {"@3 close"}},
        RecordCase{
            "timerAndMoveMessagesWriteNothing", {{win::WM_TIMER, 1, 0}, {win::WM_MOVE, 0, 0}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoAppTest, RecordsGapsFocusAndTheMouseEnteringOnlyWhileRecording) {
  // Handled as ordinary input before recording is switched on, so the buffer must still be empty
  // afterwards.
  Queue(win::WM_KEYDOWN, 'A');
  app.ProcessQueuedInput(false);
  EXPECT_EQ(app.demoBuffer.GetDataLength(), 0u) << "written while not recording";

  app.recordingDemo = true;
  main->set_user_data(&app);
  app.updateCount = 40;
  // The first mouse message in the window also tells that it entered.
  Queue(win::WM_MOUSEMOVE, 0, Pos(10, 10));
  app.ProcessQueuedInput(false);
  app.updateCount = 41;
  // Focus changes are recorded by the window procedure itself and not from the queue, so they
  // carry the update count at the moment of the call, here 41.
  app.WindowProc(main, win::WM_ACTIVATEAPP, 0, 0);
  app.WindowProc(invisible, win::WM_ACTIVATEAPP, 1, 0);  // not the main window
  app.updateCount = 45;
  Queue(win::WM_CLOSE);
  app.ProcessQueuedInput(false);
  ASSERT_TRUE(app.isShutDown);
  // After the shutdown nothing is recorded.
  app.RecordDemoMessage({main, win::WM_KEYDOWN, 'B', 0});

  EXPECT_EQ(DescribeStream(app.demoBuffer),
            (Strings{"@40 move 10 10", "@40 entered", "@41 focus 0", "@45 close"}));
}

// ---- Playback -------------------------------------------------------------------

TEST_F(DemoAppTest, PlaybackHandsTheCommandsToTheWidgetsAtTheirUpdates) {
  // The updates leave holes on purpose (1, 4, 6 to 20), so the log shows that an update without
  // commands runs by itself and that commands of one update keep their stream order.
  LoadStream({
      Cmd(0, false, demo::kAbsoluteMouseMove, 10, 20),
      Cmd(0, true, demo::kRelativeMouseMove, 5, -3),
      Cmd(0, true, demo::kMouseButton, 0, 0, 1, true),
      Cmd(2, true, demo::kMouseButton, 0, 0, 1, false),
      Cmd(2, false, demo::kKeyDown, 0, 0, 65),
      Cmd(3, false, demo::kCharacter, 0, 0, 0x416, true),
      Cmd(3, false, demo::kMouseWheel, 0, 0, -2),
      Cmd(3, false, demo::kKeyUp, 0, 0, 65),
      Cmd(5, false, demo::kMouseEntered),
      Cmd(21, false, demo::kMouseLeft),
      Cmd(22, false, demo::kClose),
  });
  // The first command is due before any update: the update waits for it.
  EXPECT_FALSE(app.UpdateApp());
  // The refused update must not count either; otherwise every later command would come due one
  // update early.
  EXPECT_EQ(app.updateCount, 0);

  app.log.clear();
  // The limit of 100 is not reached: the recorded close shuts the application down at update 22.
  Play(100);
  // The relative move counts from the absolute one, (10, 20) plus (5, -3) giving (15, 17). Button
  // commands carry no position, so they are delivered at the last one. The wide character 0x416
  // arrives as 1046.
  Strings expected = {"MouseMove 10 20", "MouseMove 15 17", "MouseDown 15 17 1", "update",
                      "update",          "MouseUp 15 17 1", "KeyDown 65",        "update",
                      "KeyChar 1046",    "MouseWheel -2",   "KeyUp 65",          "update",
                      "update"};
  // The mouse-entered command at update 5 leaves no line in the log. Updates 5 to 20 add 16
  // entries to the five above, and the one after the mouse leaves makes 22 in all.
  for (int i = 5; i < 21; ++i) expected.push_back("update");
  expected.push_back("MouseExit 15 17");
  expected.push_back("update");
  expected.push_back("Shutdown");
  EXPECT_EQ(app.log, expected);
  EXPECT_EQ(app.updateCount, 22);
  EXPECT_TRUE(app.demoEnded);
  EXPECT_FALSE(app.mouseInWindow);
}

TEST_F(DemoAppTest, PlaybackOfFocusMinimisingAndDisplaySettings) {
  // Arranged so that the recorded loss of focus has a pending address to report as opened.
  app.urlPending = true;
  app.pendingUrl = "http://example.invalid/";
  LoadStream({
      Cmd(0, false, demo::kDisplaySettings, 0, 0, 75, false),
      Cmd(1, false, demo::kFocus, 0, 0, 0, false),
      Cmd(2, false, demo::kFocus, 0, 0, 0, true),
      Cmd(3, false, demo::kMinimized, 0, 0, 0, true),
      Cmd(4, false, demo::kMinimized, 0, 0, 0, false),
      Cmd(5, false, demo::kLoadingDone),
  });
  // Takes the display settings off the front of the stream before playback proper begins: flag
  // false asks for full screen, value 75 is the refresh rate.
  app.ReadDemoDisplaySettings();
  EXPECT_FALSE(app.wantWindowed);
  EXPECT_EQ(app.refreshRate, 75);

  app.log.clear();
  // Each Play(1) handles the input due at the current count and then runs one update. The first
  // call runs update 0, which has no input left, and the second delivers the focus loss recorded
  // at update 1.
  Play(1);
  Play(1);
  EXPECT_FALSE(app.hasFocus);
  EXPECT_FALSE(app.isActive);
  // Losing the focus while a browser is awaited means it came up.
  EXPECT_EQ(app.Count("OnOpenUrlSucceeded http://example.invalid/"), 1);
  Play(1);
  EXPECT_TRUE(app.hasFocus);
  EXPECT_TRUE(app.isActive);
  // Full screen (as recorded): the whole tree is redrawn on regaining focus.
  EXPECT_EQ(app.Count("MarkAllDirty"), 1);
  Play(1);
  EXPECT_TRUE(app.isMinimized);
  EXPECT_FALSE(app.isActive);
  Play(1);
  EXPECT_FALSE(app.isMinimized);
  EXPECT_TRUE(app.isActive);
  EXPECT_FALSE(app.demoLoadingDone);
  // Without a started loading thread, a recorded end of loading stops the playback as an invalid
  // demo, so this must be set before the command at update 5 is played.
  app.loadingStarted = true;  // and still runs
  Play(1);
  EXPECT_TRUE(app.demoLoadingDone);
  // The game does not run ahead of its loading thread: the recording had
  // taken the loading over by now, this run has not.
  EXPECT_FALSE(app.UpdateApp());
  app.loadingFinished = true;  // the loading that was said to run ends
}

TEST_F(DemoAppTest, PlayersOwnInputIsDroppedButItsCloseWorks) {
  // A command far ahead keeps the demo alive, so the empty log below comes from dropping the
  // player's input and not from the playback being over.
  LoadStream({Cmd(50, false, demo::kKeyDown, 0, 0, 66)});
  app.log.clear();
  Queue(win::WM_KEYDOWN, 'A');
  Queue(win::WM_LBUTTONDOWN, 0, Pos(5, 5));
  app.ProcessQueuedInput(false);
  EXPECT_EQ(app.log, Strings{});
  Queue(win::WM_CLOSE);
  app.ProcessQueuedInput(false);
  EXPECT_TRUE(app.isShutDown);
  EXPECT_TRUE(app.demoEnded);
}

TEST_F(DemoAppTest, DataRunningOutHoldsTheUpdatesInsteadOfInventingInput) {
  // Three commands whose 46 bits leave 2 bits of padding: read as a header
  // they would make a mouse move to (0, 0).
  LoadStream({Cmd(0, false, demo::kKeyDown, 0, 0, 65), Cmd(2, false, demo::kKeyUp, 0, 0, 65),
              Cmd(4, false, demo::kMouseEntered)});
  // Six bytes are 48 bits, two more than the commands fill. If the encoding changes, this check
  // stops the test before it goes on without the padding it is meant to exercise.
  ASSERT_EQ(app.demoBuffer.GetDataLength(), 6u);
  app.log.clear();
  Play(50);
  // The last command is due at update 4 and nothing follows it, so the count stops there although
  // 50 updates were asked for.
  EXPECT_EQ(app.updateCount, 4);
  EXPECT_EQ(app.Count("KeyDown 65"), 1);
  EXPECT_EQ(app.Count("KeyUp 65"), 1);
  EXPECT_EQ(app.Count("MouseMove 0 0"), 0);
  EXPECT_TRUE(app.DemoPlaybackExhausted());
  EXPECT_FALSE(app.UpdateApp());
}

// ---- Operations through the demo ----------------------------------------------

// What a run of the demo-backed operations gave.
struct Answers {
  // Most defaults are the opposite of what a working run gives, such as a score of -1 and a
  // missing value marked as found, so an operation that leaves its result untouched is noticed.
  bool wrote = false;
  int score = -1;
  bool foundScore = false;
  bool foundMissing = true;
  bool loaded = false;
  std::string loadedText;
  bool loadedMissing = true;
  std::string bypassText;
  std::string passed;
  std::wstring clipboard;
  // Compares every field, so a newly added answer is checked between recording and playback
  // without further code.
  bool operator==(const Answers&) const = default;
};

// Runs the same operations in the same order for the recorder and the player. The order matters
// because playback answers from the stream in sequence; a call added or moved for one side alone
// would put the two out of step.
Answers RunOperations(Kovra::KovraAppBase& app, const std::string& folder) {
  Answers a;
  a.wrote = app.RegistryWriteInteger("Written", 5);
  a.foundScore = app.RegistryReadInteger("Score", &a.score);
  int ignored = 0;
  a.foundMissing = app.RegistryReadInteger("Missing", &ignored);
  Kovra::Buffer file;
  a.loaded = app.LoadFileThroughDemo(folder + "/level.txt", file);
  a.loadedText.assign(reinterpret_cast<const char*>(file.GetData()), file.GetDataLength());
  Kovra::Buffer missing;
  a.loadedMissing = app.LoadFileThroughDemo(folder + "/none.txt", missing);
  // A file read around the demo is always the real one.
  Kovra::Buffer bypass;
  app.LoadFileThroughDemo(folder + "/own.txt", bypass, true);
  a.bypassText.assign(reinterpret_cast<const char*>(bypass.GetData()), bypass.GetDataLength());
  // The two sides start from different strings, so equal results afterwards prove that playback
  // replaced the player's string with the recorded one.
  a.passed = app.playingDemo ? "player's data" : "recorder's data";
  app.PassStringThroughDemo(a.passed);
  a.clipboard = app.GetClipboardTextW();
  return a;
}

TEST_F(DemoAppTest, OperationsThroughTheDemoAnswerAsRecorded) {
  test_support::TempDir dir;
  // The application's registry key "Halvo77\\DemoTest" lives under "SOFTWARE\\" in the store, so
  // direct access has to spell out the full path.
  const std::string key = "SOFTWARE\\Halvo77\\DemoTest";
  platform::SettingsStore().write_dword(key, "Score", 7);
  dir.write("level.txt", "alpha");
  dir.write("own.txt", "mine");
  // The two bytes C3 BC are one UTF-8 letter, which must come back as the single wide character
  // U+00FC.
  platform::set_clipboard_text("copied \xC3\xBC");

  app.recordingDemo = true;
  const Answers recorded = RunOperations(app, dir.path());
  EXPECT_TRUE(recorded.wrote);
  EXPECT_TRUE(recorded.foundScore);
  EXPECT_EQ(recorded.score, 7);
  EXPECT_FALSE(recorded.foundMissing);
  EXPECT_EQ(recorded.loadedText, "alpha");
  EXPECT_FALSE(recorded.loadedMissing);
  EXPECT_EQ(recorded.clipboard, L"copied \u00FC");

  // Another machine: other settings, the file changed, the clipboard too.
  const Kovra::Buffer stream = app.demoBuffer;
  app.recordingDemo = false;
  platform::SettingsStore().write_dword(key, "Score", 99);
  // Removing what the recording wrote lets the last checks tell whether the replayed write reached
  // the store.
  platform::SettingsStore().erase(key, "Written");
  dir.write("level.txt", "changed");
  dir.write("own.txt", "theirs");
  platform::set_clipboard_text("player's own");
  LoadBytes(stream);

  Answers played = RunOperations(app, dir.path());
  EXPECT_EQ(played.bypassText, "theirs");
  // The file read around the demo rightly differs between the two runs. It has been checked on its
  // own, so it is levelled here to let the remaining answers be compared as a whole.
  played.bypassText = recorded.bypassText;
  EXPECT_EQ(played, recorded);
  // The player's store and clipboard stay untouched.
  uint32_t score = 0;
  EXPECT_TRUE(platform::SettingsStore().read_dword(key, "Score", &score));
  EXPECT_EQ(score, 99u);
  EXPECT_FALSE(platform::SettingsStore().read_dword(key, "Written", &score));
  app.CopyToClipboardW(L"not while playing");
  EXPECT_EQ(platform::clipboard_text(), "player's own");
}

TEST_F(DemoAppTest, RegistryReadTooLargeForTheCallerKeepsTheStreamInStep) {
  const std::string key = "SOFTWARE\\Halvo77\\DemoTest";
  platform::SettingsStore().write_string(key, "Name", "a long value");
  app.recordingDemo = true;
  uint32_t type = 0;
  uint8_t big[64] = {};
  // The length goes in as the room in the buffer and comes back as the size of the value.
  uint32_t length = sizeof big;
  ASSERT_TRUE(app.RegistryReadValue("Name", &type, big, &length));
  const uint32_t recordedLength = length;
  // Makes sure the value really is too large for the 4-byte buffer used in playback.
  ASSERT_GT(recordedLength, 4u);
  // A second operation right behind the read. Its playback succeeds at the end of the test only if
  // the oversized value was consumed completely.
  app.RegistryWriteInteger("After", 1);
  const Kovra::Buffer stream = app.demoBuffer;
  app.recordingDemo = false;
  LoadBytes(stream);

  // Filled with a known letter so that even a partial copy into the short buffer would be seen.
  // The call must fail, leave the bytes alone and still report the full length.
  uint8_t small[4] = {'x', 'x', 'x', 'x'};
  length = sizeof small;
  EXPECT_FALSE(app.RegistryReadValue("Name", &type, small, &length));
  EXPECT_EQ(length, recordedLength);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 4), "xxxx");
  // The next command still decodes.
  EXPECT_TRUE(app.RegistryWriteInteger("After", 1));
}

TEST_F(DemoAppTest, AfterTheRecordedCloseTheOperationsLeaveTheDemoAlone) {
  // The write recorded after the close holds the answer false. The write below returns true, which
  // shows that the answer was not taken from what is left in the stream.
  LoadStream({Cmd(0, false, demo::kClose), Cmd(0, false, demo::kRegistryWrite, 0, 0, 0, false)});
  app.ProcessDemoInput();
  ASSERT_TRUE(app.demoEnded);
  int value = 0;
  EXPECT_FALSE(app.RegistryReadInteger("Score", &value));
  EXPECT_TRUE(app.RegistryWriteInteger("Score", 1));
  Kovra::Buffer out;
  EXPECT_FALSE(app.LoadFileThroughDemo("anything", out));
}

TEST_F(DemoAppTest, ClipboardTextIsCutToWhatItsLengthCanCarry) {
  // 20000 two-byte letters: 40000 bytes, cut on a letter boundary.
  std::string letters;
  for (int i = 0; i < 20000; ++i) letters += "\xD0\xB6";
  platform::set_clipboard_text(letters);
  app.recordingDemo = true;
  const std::wstring recorded = app.GetClipboardTextW();
  // The cap is 32767 bytes. At two bytes a letter that leaves room for 16383 whole letters, or
  // 32766 bytes; the odd last byte is given up because it would split a letter.
  EXPECT_EQ(recorded, std::wstring(16383, L'\u0436'));

  // 8-bit text longer than the cap, straight through the demo.
  std::string plain(40000, 'p');
  app.PassStringThroughDemo(plain);
  // The recorder's own string is shortened too, so the recording run goes on with the same text
  // that playback will later hand out. One-byte letters fill the cap exactly.
  EXPECT_EQ(plain.size(), 32767u);

  const Kovra::Buffer stream = app.demoBuffer;
  app.recordingDemo = false;
  LoadBytes(stream);
  EXPECT_EQ(app.GetClipboardTextW(), recorded);
  std::string replayed;
  app.PassStringThroughDemo(replayed);
  EXPECT_EQ(replayed, std::string(32767, 'p'));
}

// ---- Files ----------------------------------------------------------------------

TEST_F(DemoAppTest, HeaderSeedsBothGeneratorsAndVersionOneFilesPlay) {
  test_support::TempDir dir;
  // A version-1 file: no marker block after the name.
  Kovra::Buffer stream;
  // Stays with the stream across the three writes, whose updates 0, 3 and 4 become gaps of 0, 3
  // and 1.
  int last = 0;
  demo::WriteCommand(stream, last, Cmd(0, false, demo::kDisplaySettings, 0, 0, 60, true));
  demo::WriteCommand(stream, last, Cmd(3, false, demo::kKeyDown, 0, 0, 70));
  demo::WriteCommand(stream, last, Cmd(4, false, demo::kClose));
  std::string file;
  // Appends the number with its lowest byte first, whatever the byte order of the machine: 4242 is
  // 0x1092 and is stored as 92 10 00 00.
  auto put32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
  };
  put32(demo::kMagic);
  put32(1);
  put32(4242);
  // The name follows its length in two bytes, low byte first. The explicit count of 2 is needed
  // because the zero byte would otherwise end the string after the 7.
  file += std::string("\x07\x00", 2) + "Product";
  put32(4);
  file.append(reinterpret_cast<const char*>(stream.GetData()), stream.GetDataLength());
  dir.write("old.dmo", file);

  app.demoFileName = dir.file("old.dmo");
  std::string error;
  ASSERT_TRUE(app.ReadDemoHeader(&error)) << error;
  EXPECT_EQ(app.randomSeed, 4242u);
  EXPECT_EQ(app.demoLength, 4);
  // Both generators start where a run seeded with 4242 starts.
  const int draw = Kovra::SharedRand();
  // One number is drawn from each generator as the header left it. Seeding both by hand afterwards
  // and drawing again must repeat the pair, so these draws have to come before the reseeding.
  const uint32_t global = Kovra::GlobalMersenneTwister().Next();
  Kovra::SeedSharedRand(4242);
  Kovra::GlobalMersenneTwister().Seed(4242);
  EXPECT_EQ(draw, Kovra::SharedRand());
  EXPECT_EQ(global, Kovra::GlobalMersenneTwister().Next());

  app.playingDemo = true;
  app.ReadDemoDisplaySettings();
  EXPECT_TRUE(app.wantWindowed);
  EXPECT_EQ(app.refreshRate, 60);
  app.log.clear();
  Play(10);
  // Three updates bring the count to 3, where the key is due; one more brings it to 4, where the
  // close ends the run.
  EXPECT_EQ(app.log, (Strings{"update", "update", "update", "KeyDown 70", "update", "Shutdown"}));
}

TEST_F(DemoAppTest, HeaderFailuresNameTheirCause) {
  test_support::TempDir dir;
  app.demoFileName = dir.file("none.dmo");
  std::string error;
  EXPECT_FALSE(app.ReadDemoHeader(&error));
  EXPECT_EQ(error, "Demo file not found: " + dir.file("none.dmo"));

  demo::FileHeader header;
  // The file is well formed apart from belonging to another product, so the message can come only
  // from the name check.
  header.productName = "Other";
  Kovra::Buffer stream;
  stream.WriteByte(1);
  ASSERT_TRUE(demo::WriteFile(dir.file("other.dmo"), header, stream));
  app.demoFileName = dir.file("other.dmo");
  EXPECT_FALSE(app.ReadDemoHeader(&error));
  EXPECT_EQ(error, "This demo file appears to be for 'Other'");
}

TEST_F(DemoAppTest, WrittenFileHoldsSeedLengthAndStream) {
  test_support::TempDir dir;
  app.recordingDemo = true;
  app.randomSeed = 777;
  app.demoFileName = dir.file("rec.dmo");
  // 'Q' is key code 81 and is recorded at update 0, before the count is moved on. The length in
  // the header is therefore seen to come from the update count of 12 and not from the last
  // command.
  Queue(win::WM_KEYDOWN, 'Q');
  app.ProcessQueuedInput(false);
  app.updateCount = 12;
  app.WriteDemoFile();

  demo::FileHeader header;
  Kovra::Buffer stream;
  ASSERT_EQ(demo::ReadFile(dir.file("rec.dmo"), "Product", &header, &stream, nullptr),
            demo::ReadStatus::Ok);
  EXPECT_EQ(header.version, 2u);
  EXPECT_EQ(header.seed, 777u);
  EXPECT_EQ(header.length, 12);
  EXPECT_EQ(DescribeStream(stream), Strings{"@0 keyDown 81"});

  // Not recording: nothing is written.
  app.recordingDemo = false;
  app.demoFileName = dir.file("not.dmo");
  app.WriteDemoFile();
  EXPECT_FALSE(std::filesystem::exists(dir.file("not.dmo")));
}

// ---- Catch-up -------------------------------------------------------------------

TEST_F(DemoAppTest, JumpRunsTheDueInputBeforeEveryCatchUpUpdate) {
  std::vector<demo::Command> commands;
  // Keys fall on every third update and go on past the jump target, so those from update 201
  // onwards must stay unplayed when the jump stops.
  for (int u = 3; u <= 300; u += 3)
    commands.push_back(Cmd(u, false, demo::kKeyDown, 0, 0, u % 200));
  LoadStream(commands);
  app.demoJumpTarget = 200;
  // Puts the loop at the point where the next tick goes to the updates, so the whole jump fits
  // into the single ProcessTick below.
  app.loopState = Kovra::LoopState::ReadyToUpdate;
  app.log.clear();
  // One tick reaches the target, replaying every key on the way in order.
  app.ProcessTick(false);
  EXPECT_EQ(app.updateCount, 200);
  Strings expected = {"Mute auto"};
  for (int u = 0; u < 200; ++u) {
    // A key due at u comes before the update that takes the count from u to u + 1. Update 3 thus
    // gives "KeyDown 3" and then "update"; the last key before the target is 198.
    if (u > 0 && u % 3 == 0) expected.push_back("KeyDown " + std::to_string(u % 200));
    expected.push_back("update");
  }
  // The log also holds other calls of the loop, which are left out here; the order of the entries
  // kept is still the order in which they happened.
  Strings updatesAndKeys;
  for (const std::string& e : app.log)
    if (e == "update" || e.rfind("KeyDown", 0) == 0 || e == "Mute auto")
      updatesAndKeys.push_back(e);
  EXPECT_EQ(updatesAndKeys, expected);
}

TEST_F(DemoAppTest, RunToEndOfAnExhaustedDemoReturnsToThePump) {
  LoadStream({Cmd(2, false, demo::kKeyDown, 0, 0, 65), Cmd(5, false, demo::kKeyUp, 0, 0, 65)});
  app.demoRunToEnd = true;
  // Each pass must come back; with the data run out the catch-up ends and
  // the sound comes back.
  for (int i = 0; i < 50; ++i) {
    bool updated = false;
    // The pump must report that the loop goes on: an exhausted demo holds its updates but does not
    // end the application.
    ASSERT_TRUE(app.PumpMessagesOnce(&updated));
  }
  // The last command is at update 5, so the count stays there for all the remaining passes.
  EXPECT_EQ(app.updateCount, 5);
  EXPECT_FALSE(app.demoRunToEnd);
  EXPECT_EQ(app.Count("Mute auto"), 1);
  EXPECT_EQ(app.Count("Unmute auto"), 1);
  // The player can still close it.
  Queue(win::WM_CLOSE);
  // The number of passes is limited so that a close that goes unheard fails the test instead of
  // hanging it.
  for (int i = 0; i < 5 && !app.isShutDown; ++i) {
    bool updated = false;
    app.PumpMessagesOnce(&updated);
  }
  EXPECT_TRUE(app.isShutDown);
}

TEST_F(DemoAppTest, SingleStepRunsOneUpdateThenDraws) {
  // The close at update 40 lies far beyond the step, so neither a due command nor the end of the
  // data can interfere.
  LoadStream({Cmd(40, false, demo::kClose)});
  // A step is a jump to the very next update; the flag set below marks it as a step, which is what
  // spares it the muting that a real jump brings.
  app.demoJumpTarget = app.updateCount + 1;
  app.demoSingleStep = true;
  app.loopState = Kovra::LoopState::ReadyToUpdate;
  app.log.clear();
  app.ProcessTick(false);
  EXPECT_EQ(app.updateCount, 1);
  EXPECT_EQ(app.Count("present"), 1);
  EXPECT_EQ(app.Count("Mute auto"), 0);  // a step does not mute
}

// ---- A stream that cannot go on -----------------------------------------------------

// A stream of one command at update 4 whose payload claims 1000 bytes and
// holds 3: a file cut short, or a damaged length.
Kovra::Buffer CutBlockStream(int number) {
  Kovra::Buffer out;
  int last = 0;
  // Written piece by piece because the length has to disagree with the data: the block announces
  // 1000 bytes and only three follow.
  demo::WriteGap(out, last, 4);
  demo::WriteLongNumber(out, number);
  // A file read stores one more bit ahead of its length, which a data block does not have; without
  // it the length would be read one bit off.
  if (number == demo::kFileRead) out.WriteBits(1, 1);
  out.WriteLong(1000);
  out.WriteBytes("abc", 3);
  return out;
}

TEST_F(DemoAppTest, AStreamThatCannotGoOnEndsThePlaybackWithItsReason) {
  struct Case {
    const char* what;
    std::vector<demo::Command> commands;  // else the stream below
    int cutNumber;                        // a cut block of this command
    bool readerInUpdates;                 // the game reads files in its updates
    int endsAt;
    std::string reason;
  };
  // In every case the playback must stop at the update where the bad command is due, with the
  // count unchanged, and name that update in its reason.
  const Case cases[] = {
      {"a command no recording has",
       {Cmd(3, false, demo::kKeyDown, 0, 0, 65), Cmd(5, false, 13)},
       0,
       false,
       5,
       "At update 5 the recording holds a command (number 13) that no recording has."},
      {"a file read longer than the rest, taken by its reader",
       {},
       demo::kFileRead,
       true,
       4,
       "At update 4 a recorded block runs past the end of the file."},
      {"a data block longer than the rest, taken by nobody",
       {},
       demo::kDataBlock,
       false,
       4,
       "At update 4 a recorded block runs past the end of the file."},
      // The updates would wait for the loading thread for good.
      {"loading recorded as done, none started here",
       {Cmd(2, false, demo::kLoadingDone)},
       0,
       false,
       2,
       "At update 2 the recording has finished loading, but this run has not started loading."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case ends with its application shut down, so each gets a fresh one instead of sharing
    // the fixture's.
    LoopApp player;
    player.demoFileName = demoDir.file("damaged.dmo");
    player.demoBuffer.Clear();
    if (c.cutNumber != 0) {
      const Kovra::Buffer stream = CutBlockStream(c.cutNumber);
      player.demoBuffer.SetData(stream.GetData(), stream.GetDataLength());
    } else {
      Kovra::Buffer stream;
      int last = 0;
      for (const demo::Command& command : c.commands) demo::WriteCommand(stream, last, command);
      player.demoBuffer.SetData(stream.GetData(), stream.GetDataLength());
    }
    player.playingDemo = true;
    // Starts as true so that the false expected below can come only from a read that was refused.
    bool readerAnswered = true;
    if (c.readerInUpdates) {
      player.recorder->onUpdate = [&] {
        Kovra::Buffer file;
        readerAnswered = player.LoadFileThroughDemo("level.txt", file);
      };
    }
    // Unlike Play, this goes on after a refused update. A player that merely waited would use up
    // the 50 passes and then fail the shutdown check.
    for (int i = 0; i < 50 && !player.isShutDown; ++i) {
      player.ProcessDemoInput();
      if (player.isShutDown) break;
      player.UpdateApp();
    }
    EXPECT_TRUE(player.isShutDown);
    EXPECT_EQ(player.updateCount, c.endsAt);
    // The reason must be reported exactly once, even where both the reader and the loop meet the
    // same broken stream.
    EXPECT_EQ(player.Count("fatal Invalid demo file.\r\n" + c.reason), 1)
        << ::testing::PrintToString(player.log);
    EXPECT_EQ(player.exitStatus, 1);
    // Nothing reads the demo any more.
    EXPECT_TRUE(player.demoEnded);
    if (c.readerInUpdates) {
      EXPECT_FALSE(readerAnswered);
    }
  }
}

// Where the loop could stall, and the player's way out.
struct StallSpot {
  const char* what;
  void (*arrange)(LoopApp& app, FakeClock& clock);
};

void PrintTo(const StallSpot& spot, std::ostream* os) { *os << spot.what; }

void ArrangeHeldAtTheEnd(LoopApp& app, FakeClock&) {
  // The data runs out at update 2 without a close; the loading thread's end
  // was never taken over, so no draw is forced either.
  Kovra::Buffer stream;
  int last = 0;
  demo::WriteCommand(stream, last, Cmd(2, false, demo::kKeyDown, 0, 0, 65));
  app.demoBuffer.SetData(stream.GetData(), stream.GetDataLength());
  app.playingDemo = true;
}

void ArrangePausedDemo(LoopApp& app, FakeClock& clock) {
  ArrangeHeldAtTheEnd(app, clock);
  app.demoPaused = true;
}

void ArrangeSpeedZero(LoopApp& app, FakeClock&) { app.updateMultiplier = 0.0; }

void ArrangeLongCatchUp(LoopApp& app, FakeClock& clock) {
  // Running to the end of a long recording whose updates take 100 ms each.
  Kovra::Buffer stream;
  int last = 0;
  demo::WriteCommand(stream, last, Cmd(100000, false, demo::kKeyDown, 0, 0, 65));
  app.demoBuffer.SetData(stream.GetData(), stream.GetDataLength());
  app.playingDemo = true;
  app.demoRunToEnd = true;
  // Moves the fake clock and not the real one: the full run would take 10000 simulated seconds.
  // Holding the clock by reference is sound because the fixture destroys the app before the clock.
  app.recorder->onUpdate = [&clock] { clock.advance_ms(100); };
}

void ArrangeStoppedSteps(LoopApp& app, FakeClock&) { app.stepMode = Kovra::StepMode::Stopped; }

// The bool chooses how the end arrives: true for the end of the session, false for a close message
// to the main window.
class StallTest : public DemoAppTest,
                  public ::testing::WithParamInterface<std::tuple<StallSpot, bool>> {};

TEST_P(StallTest, TheLoopStillHearsACloseAndTheEndOfTheSession) {
  const auto& [spot, endOfSession] = GetParam();
  // The bindings are captured by name because not every compiler lets a lambda capture a
  // structured binding directly. The body is a lambda so that it can run either here or in a
  // process of its own.
  const auto stallAndEnd = [&, &spot = spot, endOfSession = endOfSession] {
    // The window's messages reach the application as they do from its own
    // main window.
    main->set_user_data(&app);
    main->set_procedure(&Kovra::KovraAppBase::MainWindowProcedure);
    invisible->set_user_data(&app);
    clock.autoAdvanceNs = 1'000'000;  // time runs on: every pass finds an update due
    spot.arrange(app, clock);
    // Enough passes to settle into the stalled state. The check after them shows that the stall by
    // itself does not end the application, so the later shutdown comes from the request.
    for (int i = 0; i < 40; ++i) app.PumpMessagesOnce(nullptr);
    ASSERT_FALSE(app.isShutDown);

    if (endOfSession) {
      // The session's end is delivered as a real signal to the whole process, which the loop must
      // notice within the ten passes below.
      raise(SIGTERM);
    } else {
      main->post_message(win::WM_CLOSE, 0, 0);
    }
    for (int i = 0; i < 10 && !app.isShutDown; ++i) app.PumpMessagesOnce(nullptr);
    EXPECT_TRUE(app.isShutDown);
    // An end that was asked for exits with 0, in contrast to the 1 of a damaged demo.
    EXPECT_EQ(app.exitStatus, 0);
    if (app.playingDemo) {
      EXPECT_TRUE(app.demoEnded);
    }
    // Still set only if the run to the end was cut short, as in the long catch-up; a count below
    // 100000 shows that the close did not have to wait for the recording to finish.
    if (app.demoRunToEnd) {
      EXPECT_LT(app.updateCount, 100000);  // closed during the catch-up
    }
  };
  // The loop takes one end of the session per process.
  if (endOfSession) {
    test_support::InAProcessOfItsOwn(stallAndEnd);
  } else {
    stallAndEnd();
  }
}

// Five spots times two kinds of end make ten tests, named like "pausedDemo_close" or
// "speedZero_sessionEnd".
INSTANTIATE_TEST_SUITE_P(
    Loop, StallTest,
    ::testing::Combine(::testing::Values(StallSpot{"heldAtTheEnd", ArrangeHeldAtTheEnd},
                                         StallSpot{"pausedDemo", ArrangePausedDemo},
                                         StallSpot{"speedZero", ArrangeSpeedZero},
                                         StallSpot{"longCatchUp", ArrangeLongCatchUp},
                                         StallSpot{"stoppedSteps", ArrangeStoppedSteps}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).what) +
             (std::get<1>(info.param) ? "_sessionEnd" : "_close");
    });

TEST_F(DemoAppTest, TheEndOfTheSessionIsRecordedAsTheClose) {
  main->set_user_data(&app);
  app.recordingDemo = true;
  app.updateCount = 7;
  // The 1 says that the session really is ending. It goes into the stream as an ordinary close, so
  // playback needs no command of its own for it and ends at the same update, 7.
  app.WindowProc(main, win::WM_ENDSESSION, 1, 0);
  EXPECT_TRUE(app.isShutDown);
  EXPECT_EQ(DescribeStream(app.demoBuffer), Strings{"@7 close"});
}

}  // namespace
