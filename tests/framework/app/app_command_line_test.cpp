// The command line: how the program's arguments become switches (quoting,
// "=" values, words that are not switches), what each switch sets, the
// data-folder rule for demo files, numbered demos (which files are counted,
// which one goes, where the new one is recorded and where a numbered demo
// is played from), the fatal end on a switch the program does not know, and
// the screen-saver filter that closes the program on real input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "app_window_fakes.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "platform/clock.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using Kovra::KovraAppBase;
using Pairs = std::vector<std::pair<std::string, std::string>>;
namespace win = platform::win;

// The first bytes of every demo file.
const std::string kDemoMagic("\x78\xEF\xBE\x42", 4);

// Notes every switch instead of carrying it out.
class SplittingApp : public KovraAppBase {
 public:
  bool HandleCommandLineParam(const std::string& name, const std::string& value) override {
    seen.emplace_back(name, value);
    return true;
  }
  Pairs seen;
};

// Says the fatal error on standard error, bracketed, so that a death test
// sees exactly what it says.
class FatalReportingApp : public KovraAppBase {
 public:
  void ShowFatalErrorW(const std::wstring& text) override {
    std::fprintf(stderr, "fatal[%s]\n", Kovra::WStringToString(text).c_str());
  }
};

// Sets the program's arguments for one test and forgets them afterwards.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& argv) {
    std::vector<const char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(argument.c_str());
    KovraAppBase::SetCommandLineArguments(static_cast<int>(pointers.size()), pointers.data());
  }
  ~Arguments() { KovraAppBase::SetCommandLineArguments(0, nullptr); }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
};

std::string Show(const Pairs& pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) text += "(" + name + "|" + value + ")";
  return text;
}

TEST(CommandLineSplitTest, SwitchesValuesAndQuotes) {
  struct Case {
    const char* text;
    Pairs expected;
  };
  const Case cases[] = {
      {"", {}},
      {"-play", {{"-play", ""}}},
      {"-demofile=x.dmo -record", {{"-demofile", "x.dmo"}, {"-record", ""}}},
      {"-play  -record ", {{"-play", ""}, {"-record", ""}}},
      // Quotes hold a value with spaces; the closing quote ends the switch.
      {"-demofile=\"my demo.dmo\" -play", {{"-demofile", "my demo.dmo"}, {"-play", ""}}},
      {"\"-demofile=a b.dmo\"-play", {{"-demofile", "a b.dmo"}, {"-play", ""}}},
      // An unclosed quote runs to the end of the text.
      {"-demofile=\"a b", {{"-demofile", "a b"}}},
      // "=" is never stored, inside quotes neither.
      {"-a=b=c", {{"-a", "bc"}}},
      {"-a=\"x=y\"", {{"-a", "xy"}}},
      // A value is never taken from the next word.
      {"-play x.dmo", {{"-play", ""}, {"x.dmo", ""}}},
      // A value without a name does not swallow the switch after it.
      {"=x -play", {{"-play", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SplittingApp app;
    app.SplitCommandLine(c.text);
    EXPECT_EQ(Show(app.seen), Show(c.expected));
  }
}

TEST(CommandLineSplitTest, ProgramArgumentsReachTheSwitchesWhole) {
  struct Case {
    std::vector<std::string> argv;
    Pairs expected;
  };
  const Case cases[] = {
      {{"/opt/game/orlen_vale"}, {}},
      {{}, {}},
      // The program's name may hold spaces; it is never a switch.
      {{"/opt/my game/orlen_vale", "-play"}, {{"-play", ""}}},
      // The shell took the quotes away; an argument with spaces stays one.
      {{"prog", "-demofile=my file.dmo", "-record"},
       {{"-demofile", "my file.dmo"}, {"-record", ""}}},
      {{"prog", "", "-play"}, {{"-play", ""}}},
      {{"prog", "-play", "x.dmo"}, {{"-play", ""}, {"x.dmo", ""}}},
      // Arguments arrive as UTF-8 and become the program's 8-bit text.
      {{"prog", "-demofile=\xD0\xB4\xD0\xB5\xD0\xBC\xD0\xBE.dmo"},
       {{"-demofile", "\xE4\xE5\xEC\xEE.dmo"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
    Arguments arguments(c.argv);
    SplittingApp app;
    app.ParseCommandLine();
    EXPECT_EQ(Show(app.seen), Show(c.expected));
    EXPECT_TRUE(app.skipCommandLine);
  }
}

class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    data = env.dataFolder() + "Company/Product/";
    Kovra::CreateDirectoryPath(data);
    Kovra::SetAppDataFolder(data);
    // The folder the program was started in; the environment puts the
    // previous one back.
    platform::fs::set_current_directory(env.root());
  }
  ~CommandLineTest() override { Kovra::SetAppDataFolder(""); }

  // The names in a folder.
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : platform::fs::list(folder + "*")) names.insert(entry.name);
    return names;
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  app_test::AppEnvironment env;
  std::string data;
};

TEST_F(CommandLineTest, SwitchesSetTheirSettings) {
  struct Expected {
    bool playing = false;
    bool recording = false;
    bool screenSaver = false;
    std::string programFolder = "unchanged";
  };
  struct Case {
    Pairs switches;
    Expected expected;
  };
  const Case cases[] = {
      {{{"-play", ""}}, {true, false, false}},
      {{{"-record", ""}}, {false, true, false}},
      {{{"-play", ""}, {"-record", ""}}, {false, true, false}},
      {{{"-record", ""}, {"-play", ""}}, {true, false, false}},
      {{{"-screensaver", ""}}, {false, false, true}},
      {{{"-changedir", "/srv/game folder"}}, {false, false, false, "/srv/game folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.switches));
    KovraAppBase app;
    app.programFolder = "unchanged";
    for (const auto& [name, value] : c.switches)
      EXPECT_TRUE(app.HandleCommandLineParam(name, value));
    EXPECT_EQ(app.playingDemo, c.expected.playing);
    EXPECT_EQ(app.recordingDemo, c.expected.recording);
    EXPECT_EQ(app.screenSaverMode, c.expected.screenSaver);
    EXPECT_EQ(app.programFolder, c.expected.programFolder);
  }
}

TEST_F(CommandLineTest, DemoFileNamesThatNameNoPlaceGoBelowTheDataFolder) {
  struct Case {
    const char* value;
    bool kept;
  };
  const Case cases[] = {
      {"C:\\x.dmo", true},       // a drive
      {"\\\\srv\\x.dmo", true},  // a share
      {"..\\x.dmo", true},       // a backslash as third character
      {"/var/demos/x.dmo", true},
      {"\\demos\\x.dmo", true},  // from the root
      {"a:", true},
      {"x.dmo", false},
      {"demos/x.dmo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    KovraAppBase app;
    EXPECT_TRUE(app.HandleCommandLineParam("-demofile", c.value));
    EXPECT_EQ(app.demoFileName, c.kept ? std::string(c.value) : data + c.value);
  }
}

TEST_F(CommandLineTest, RecordingANumberedDemoKeepsOnlyTheNewestDemoFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> demos;    // numbered names holding a demo
    std::vector<std::string> others;   // files that are not numbered demos
    std::vector<std::string> folders;  // folders in the data folder
    const char* value;                 // of -recnum
    const char* recordedName;          // the new file, below the data folder
    std::set<std::string> deleted;
  };
  const Case cases[] = {
      {"three kept: the oldest goes",
       {"kovraapp1.dmo", "kovraapp2.dmo", "kovraapp7.dmo"},
       {},
       {},
       "3",
       "kovraapp8.dmo",
       {"kovraapp1.dmo"}},
      {"fewer than kept: nothing goes",
       {"kovraapp1.dmo", "kovraapp7.dmo"},
       {},
       {},
       "3",
       "kovraapp8.dmo",
       {}},
      {"the first recording", {}, {}, {}, "3", "kovraapp1.dmo", {}},
      {"no value keeps five",
       {"kovraapp1.dmo", "kovraapp2.dmo", "kovraapp3.dmo", "kovraapp4.dmo", "kovraapp5.dmo"},
       {},
       {},
       "",
       "kovraapp6.dmo",
       {"kovraapp1.dmo"}},
      {"a value below 1 keeps five",
       {"kovraapp1.dmo", "kovraapp2.dmo", "kovraapp3.dmo", "kovraapp4.dmo"},
       {},
       {},
       "0",
       "kovraapp5.dmo",
       {}},
      {"a value that is no number keeps five",
       {"kovraapp2.dmo", "kovraapp3.dmo", "kovraapp4.dmo", "kovraapp5.dmo", "kovraapp6.dmo"},
       {},
       {},
       "abc",
       "kovraapp7.dmo",
       {"kovraapp2.dmo"}},
      {"names of another shape are neither counted nor deleted",
       {"kovraapp5.dmo", "kovraapp6.dmo"},
       {"kovraapp-3.dmo", "kovraapp1_old.dmo", "kovraapp.dmo", "kovraapp 2.dmo", "kovraappx.dmo",
        "other1.dmo", "kovraapp4.dmo.bak", "kovraapp3.txt", "kovraapp99999999999.dmo"},
       {},
       "2",
       "kovraapp7.dmo",
       {"kovraapp5.dmo"}},
      {"a numbered file that holds no demo is counted but kept",
       {"kovraapp2.dmo", "kovraapp3.dmo"},
       {"kovraapp1.dmo", "kovraapp9.dmo"},
       {},
       "2",
       "kovraapp10.dmo",
       {"kovraapp2.dmo"}},
      {"a folder of a numbered name is counted but kept",
       {"kovraapp1.dmo"},
       {},
       {"kovraapp4.dmo"},
       "1",
       "kovraapp5.dmo",
       {"kovraapp1.dmo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::fs::clear_case_cache();
    Kovra::DeleteDirectoryTree(data);
    Kovra::CreateDirectoryPath(data);
    for (const std::string& name : c.demos) Write(data + name, kDemoMagic + "input");
    for (const std::string& name : c.others)
      Write(data + name, name == "kovraapp9.dmo" ? std::string() : kDemoMagic.substr(0, 3));
    for (const std::string& name : c.folders) platform::fs::create_directory(data + name);
    // A demo in the folder the program was started in belongs elsewhere:
    // it is neither counted nor deleted.
    Write(env.root() + "/kovraapp20.dmo", kDemoMagic + "elsewhere");
    const std::set<std::string> before = Names(data);

    KovraAppBase app;
    EXPECT_TRUE(app.HandleCommandLineParam("-record", ""));
    EXPECT_TRUE(app.HandleCommandLineParam("-recnum", c.value));

    EXPECT_TRUE(app.recordingDemo);
    EXPECT_EQ(app.demoFileName, data + c.recordedName);
    std::set<std::string> deleted;
    const std::set<std::string> after = Names(data);
    for (const std::string& name : before)
      if (after.count(name) == 0) deleted.insert(name);
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(after.size() + deleted.size(), before.size());
    EXPECT_TRUE(platform::fs::attributes(env.root() + "/kovraapp20.dmo").has_value());
  }
}

TEST_F(CommandLineTest, ANumberedDemoIsPlayedFromWhereNumberedDemosAreRecorded) {
  for (const char* name : {"kovraapp5.dmo", "kovraapp6.dmo", "kovraapp7.dmo"})
    Write(data + name, kDemoMagic + "input");
  Write(env.root() + "/kovraapp9.dmo", kDemoMagic + "elsewhere");

  struct Case {
    const char* value;
    const char* played;
  };
  const Case cases[] = {
      {"1", "kovraapp7.dmo"},  {"0", "kovraapp7.dmo"}, {"", "kovraapp7.dmo"},
      {"-4", "kovraapp7.dmo"}, {"2", "kovraapp6.dmo"}, {"3", "kovraapp5.dmo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    KovraAppBase app;
    EXPECT_TRUE(app.HandleCommandLineParam("-record", ""));
    EXPECT_TRUE(app.HandleCommandLineParam("-playnum", c.value));
    EXPECT_TRUE(app.playingDemo);
    EXPECT_FALSE(app.recordingDemo);
    EXPECT_EQ(app.demoFileName, data + c.played);
  }
  // Playing never deletes anything.
  EXPECT_EQ(Names(data).size(), 3u);

  // What -recnum records, -playnum=1 plays next time.
  KovraAppBase recorder;
  recorder.HandleCommandLineParam("-recnum", "10");
  Write(recorder.demoFileName, kDemoMagic + "new");
  KovraAppBase player;
  player.HandleCommandLineParam("-playnum", "1");
  EXPECT_EQ(player.demoFileName, recorder.demoFileName);
}

TEST_F(CommandLineTest, NumberedDemoSearchWithoutFilesOrFolder) {
  KovraAppBase app;
  EXPECT_EQ(app.FindMaxDemoFileNumber(data + "kovraapp", 1, true), 0);
  EXPECT_EQ(app.FindMaxDemoFileNumber(env.root() + "/missing/kovraapp", 1, true), 0);
  // A prefix without a folder searches the current one.
  Write(env.root() + "/solo12.dmo", kDemoMagic);
  EXPECT_EQ(app.FindMaxDemoFileNumber("solo", 5, true), 12);
}

TEST_F(CommandLineTest, InitReadsTheProgramsArguments) {
  const std::string start = env.root() + "/start";
  platform::fs::create_directory(start);
  Arguments arguments(
      {"/opt/game/orlen_vale", "-record", "-recnum=2", "-screensaver", "-changedir=" + start});
  KovraAppBase app;
  app.companyName = "Company";
  app.productName = "CommandLineProduct";
  app.autoStartLoadingThread = false;
  app.noSound = true;
  app.Init();

  EXPECT_TRUE(app.recordingDemo);
  EXPECT_EQ(app.demoFileName, Kovra::GetAppDataFolder() + "kovraapp1.dmo");
  EXPECT_TRUE(app.screenSaverMode);
  EXPECT_FALSE(app.singleInstance);
  EXPECT_EQ(platform::fs::current_directory(), start);
}

TEST_F(CommandLineTest, AnUnknownSwitchEndsTheProgramNamingTheSwitch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* text;
    const char* named;
  };
  const Case cases[] = {
      {"-Play", "-Play"},
      {"-play x.dmo", "x.dmo"},
      // The value stays out of the message.
      {"-bogus=secret", "-bogus"},
      {"-record -RECNUM=2", "-RECNUM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FatalReportingApp app;
    EXPECT_EXIT(app.SplitCommandLine(c.text), ::testing::ExitedWithCode(1),
                std::string("fatal\\[Invalid command line parameter: ") + c.named + "\\]");
  }
}

TEST_F(CommandLineTest, TheCrashSwitchEndsTheProgramAsACrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KovraAppBase app;
  auto crash = [&app] {
    // The crash must not leave a core file in the test's folder.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    app.HandleCommandLineParam("-crash", "");
  };
  EXPECT_EXIT(
      crash(), [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}

TEST(ProgramCommandLineTest, TheProgramReadsItsArguments) {
  // The program's own main hands its arguments over: a switch it does not
  // know ends it before its window comes up.
  // A copy in the test's folder, run there: it writes its configuration
  // beside itself and its start-up files into its working folder.
  test_support::TempDir dir;
  const std::string program = test_support::CopyProgram(dir, APP_MAIN_PROGRAM, "bin");
  test_support::ChildProcess game(
      "/bin/sh", {"-c", "cd \"$0\" && exec \"$@\" 2>&1", dir.path(), program, "-record", "-Play"},
      test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  EXPECT_FALSE(game.WaitForOutput("ready\n")) << game.Output();
  const test_support::ChildProcess::Outcome run = game.Wait();
  const std::string output = game.Output();
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
  EXPECT_EQ(run.exitCode, 1) << output;
  EXPECT_NE(output.find("Invalid command line parameter: -Play"), std::string::npos) << output;
}

// ---- Screen-saver mode ---------------------------------------------------------------

class ScreenSaverTest : public ::testing::Test {
 protected:
  ScreenSaverTest() {
    platform::clear_messages();
    app = std::make_unique<KovraAppBase>();
    app->threeDWanted = false;
    app->ddInterface = new app_test::ScriptedDisplay(app.get(), {});
    app->screenSaverMode = true;
    app->CreateMainWindow();
    platform::clear_messages();
  }
  ~ScreenSaverTest() override {
    app.reset();
    platform::clear_messages();
  }

  platform::FakeWindow& Window() { return *dynamic_cast<platform::FakeWindow*>(main()); }
  platform::Window* main() { return app->mainWindow.load(); }

  // Runs one message through the filter; the close it posted, if any, is
  // taken from the queue.
  bool Filter(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0,
              platform::Window* window = nullptr) {
    Kovra::MessageResult result = 42;
    const bool handled = app->ScreenSaverFilter(window != nullptr ? window : main(), message,
                                                wparam, lparam, &result);
    if (handled) {
      EXPECT_EQ(result, 0);
    }
    platform::Message posted;
    while (platform::peek_message(posted))
      if (posted.message == win::WM_CLOSE && posted.window == main()) ++closes;
    return handled;
  }

  static intptr_t At(int x, int y) { return static_cast<intptr_t>((y << 16) | x); }

  app_test::AppEnvironment env;
  std::unique_ptr<KovraAppBase> app;
  int closes = 0;
};

TEST_F(ScreenSaverTest, RealInputClosesTheProgramOnce) {
  struct Step {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    bool handled;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int closes;
  };
  const Case cases[] = {
      {"three mouse moves pass, the fourth distinct position closes",
       {{win::WM_MOUSEMOVE, 0, At(1, 1), true},
        {win::WM_MOUSEMOVE, 0, At(1, 1), true},
        {win::WM_MOUSEMOVE, 0, At(2, 2), true},
        {win::WM_MOUSEMOVE, 0, At(2, 2), true},
        {win::WM_MOUSEMOVE, 0, At(3, 3), true},
        {win::WM_MOUSEMOVE, 0, At(3, 3), true},
        {win::WM_MOUSEMOVE, 0, At(4, 4), false},
        // Closing: everything goes through, nothing closes again.
        {win::WM_MOUSEMOVE, 0, At(5, 5), false},
        {win::WM_KEYDOWN, 'A', 0, false}},
       1},
      {"a key", {{win::WM_KEYDOWN, 'A', 0, false}}, 1},
      {"a key with Alt", {{win::WM_SYSKEYDOWN, 'A', 0, false}}, 1},
      {"the left button", {{win::WM_LBUTTONDOWN, 0, At(9, 9), false}}, 1},
      {"the right button", {{win::WM_RBUTTONDOWN, 0, At(9, 9), false}}, 1},
      {"the middle button", {{win::WM_MBUTTONDOWN, 0, At(9, 9), false}}, 1},
      {"a close", {{win::WM_CLOSE, 0, 0, false}}, 1},
      {"activation does not close, deactivation does",
       {{win::WM_ACTIVATEAPP, 1, 0, false}, {win::WM_ACTIVATEAPP, 0, 0, false}},
       1},
      {"window deactivation", {{win::WM_ACTIVATE, 0, 0, false}}, 1},
      {"frame deactivation", {{0x0086, 0, 0, false}}, 1},
      {"system commands of a screen saver are swallowed",
       {{win::WM_SYSCOMMAND, win::SC_SCREENSAVE, 0, true},
        {win::WM_SYSCOMMAND, win::SC_SCREENSAVE | 2, 0, true},
        {win::WM_SYSCOMMAND, win::SC_CLOSE, 0, true},
        {win::WM_SYSCOMMAND, 0xF040, 0, true},
        {win::WM_SYSCOMMAND, 0xF050, 0, true},
        {win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0, false},
        {win::WM_SYSCOMMAND, win::SC_MONITORPOWER, 2, false}},
       0},
      {"key up, characters, the wheel and timers are no reason to close",
       {{win::WM_KEYUP, 'A', 0, false},
        {win::WM_CHAR, 'a', 0, false},
        {win::WM_MOUSEWHEEL, 120u << 16, 0, false},
        {win::WM_LBUTTONUP, 0, At(0, 0), false},
        {win::WM_TIMER, 1, 0, false}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->screenSaverClosing = false;
    app->screenSaverMouseX = app->screenSaverMouseY = app->screenSaverMouseMoves = 0;
    closes = 0;
    for (const Step& step : c.steps)
      EXPECT_EQ(Filter(step.message, step.wparam, step.lparam), step.handled);
    EXPECT_EQ(closes, c.closes);
  }
}

TEST_F(ScreenSaverTest, InputForAnotherWindowDoesNotClose) {
  platform::WindowConfig config;
  config.width = 10;
  config.height = 10;
  std::unique_ptr<platform::Window> other = platform::create_window(config);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(Filter(win::WM_KEYDOWN, 'A', 0, other.get()));
  EXPECT_FALSE(Filter(win::WM_LBUTTONDOWN, 0, At(1, 1), other.get()));
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(app->screenSaverClosing);
}

TEST_F(ScreenSaverTest, TheEchoOfAMonitorPowerChangeDoesNotClose) {
  platform::clock::ManualClock clock(5'000'000ull * 1'000'000ull);
  platform::clock::set_source(&clock);
  app->lastMonitorPowerOff = platform::clock::tick_ms();
  clock.advance_ms(999);
  for (int i = 1; i <= 4; ++i) Filter(win::WM_MOUSEMOVE, 0, At(i, i));
  Filter(win::WM_ACTIVATEAPP, 0, 0);
  Filter(win::WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 0);
  // A second later a move closes; a key closes at once.
  clock.advance_ms(1);
  Filter(win::WM_MOUSEMOVE, 0, At(9, 9));
  EXPECT_EQ(closes, 1);
  app->screenSaverClosing = false;
  app->lastMonitorPowerOff = platform::clock::tick_ms();
  Filter(win::WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(closes, 2);
  platform::clock::set_source(nullptr);
}

TEST_F(ScreenSaverTest, WhereTheMouseRestsAtTheStartIsNoMove) {
  // Noted at the window's creation, or at the first message when the
  // window system tells of no creation.
  for (const bool created : {true, false}) {
    SCOPED_TRACE(created ? "created" : "first message");
    app->screenSaverCreated = false;
    app->screenSaverClosing = false;
    app->screenSaverMouseX = app->screenSaverMouseY = app->screenSaverMouseMoves = 0;
    closes = 0;
    Window().set_mouse(30, 40);
    if (created) {
      EXPECT_FALSE(Filter(win::WM_CREATE));
      // Only the first creation notes the position.
      Window().set_mouse(70, 80);
      EXPECT_FALSE(Filter(win::WM_CREATE));
    }
    for (const intptr_t at : {At(30, 40), At(1, 1), At(2, 2), At(3, 3)})
      EXPECT_TRUE(Filter(win::WM_MOUSEMOVE, 0, at));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(Filter(win::WM_MOUSEMOVE, 0, At(30, 40)));
    EXPECT_EQ(closes, 1);
  }
}

TEST_F(ScreenSaverTest, TheWindowsInputEndsTheProgram) {
  using platform::InputEvent;
  // The mouse settling is ignored and reaches nobody.
  for (int i = 1; i <= 3; ++i) Window().push_input(InputEvent::mouse_move(10 * i, 10 * i));
  app_test::PumpAll(*app);
  EXPECT_FALSE(app->isShutDown);
  EXPECT_TRUE(app->queuedMessages.empty());

  Window().push_input(InputEvent::key_down(platform::scancode::A));
  app_test::PumpAll(*app);
  EXPECT_TRUE(app->isShutDown);
}

TEST_F(ScreenSaverTest, OutsideScreenSaverModeTheMouseIsInput) {
  app->screenSaverMode = false;
  Window().push_input(platform::InputEvent::mouse_move(10, 10));
  platform::Message message;
  while (platform::peek_message(message))
    app->WindowProc(message.window, message.message, message.wparam, message.lparam);
  ASSERT_FALSE(app->queuedMessages.empty());
  EXPECT_EQ(app->queuedMessages.back().message, win::WM_MOUSEMOVE);
  EXPECT_FALSE(app->screenSaverClosing);
}

}  // namespace
