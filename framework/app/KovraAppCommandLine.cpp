// The command line and screen-saver mode: the program's arguments turned
// into settings (demo recording and playback, numbered demos, the crash
// switch, screen-saver mode, the start folder), and the filter that makes a
// screen saver of the program, closing it on the first real input.
//
// The system's screen-saver password library does not exist here, so the
// filter never asks for a password: any input that closes a screen saver
// closes the program.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "framework/demo/DemoFile.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace Kovra {

namespace {

namespace win = platform::win;

// Messages and system commands the filter knows beyond the shared codes.
constexpr uint32_t kNonClientActivate = 0x0086;
constexpr uint32_t kNextWindowCommand = 0xF040;
constexpr uint32_t kPreviousWindowCommand = 0xF050;
// Mouse moves to distinct positions that a screen saver lets pass: a
// program that just started sees the mouse settle.
constexpr int kIgnoredMouseMoves = 3;
// Input this soon after the monitor's power changed is the change's echo.
constexpr int kPowerChangeGraceMs = 1000;

std::string& StoredCommandLine() {
  static std::string text;
  return text;
}

// The value of a switch as a decimal number: leading blanks, a sign and
// digits, the rest ignored; 0 when it holds none. Far too large values stay
// at the ends of int.
int64_t DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int>::max())
      value = int64_t{std::numeric_limits<int>::max()} + 1;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return value;
}

// A file name that already says where it lies: a drive ("c:..."), a
// backslash after two characters (".."), or a path from a root or a share.
bool IsPlacedFileName(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  if (name.size() >= 3 && name[2] == '\\') return true;
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

// Demo files other than placed ones live in the data folder.
std::string BelowDataFolder(const std::string& name) {
  return IsPlacedFileName(name) ? name : GetAppDataFolder() + name;
}

// True when the file starts with the demo magic.
bool HoldsDemo(const std::string& path) {
  const platform::fs::Handle file =
      platform::fs::open(path, platform::fs::access_read, platform::fs::share_read,
                         platform::fs::Disposition::open_existing);
  if (file == platform::fs::invalid_handle) return false;
  uint8_t bytes[4] = {};
  const bool read = platform::fs::read(file, bytes, sizeof bytes) == sizeof bytes;
  platform::fs::close(file);
  const uint32_t magic = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 |
                         static_cast<uint32_t>(bytes[3]) << 24;
  return read && magic == demo::kMagic;
}

std::string QuotedIfNeeded(const std::string& argument) {
  if (!argument.empty() && argument.find(' ') == std::string::npos) return argument;
  return "\"" + argument + "\"";
}

}  // namespace

// ---- The command line ------------------------------------------------------------

void KovraAppBase::SetCommandLineArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    const std::string argument = platform::utf8_to_cp1251(argv[i] != nullptr ? argv[i] : "");
    if (i == 0) {
      text = "\"" + argument + "\"";
    } else {
      text += " " + QuotedIfNeeded(argument);
    }
  }
  StoredCommandLine() = text;
}

std::string KovraAppBase::GetCommandLineText() { return StoredCommandLine(); }

void KovraAppBase::ParseCommandLine() {
  const std::string text = GetCommandLineText();
  size_t nameStart = 0;
  bool hasArguments = true;
  if (!text.empty() && text[0] == '"') {
    const size_t closing = text.find('"', 1);
    if (closing == std::string::npos) {
      hasArguments = false;
    } else {
      nameStart = closing + 1;
    }
  }
  if (hasArguments) {
    const size_t space = text.find(' ', nameStart);
    if (space != std::string::npos) SplitCommandLine(text.substr(space + 1));
  }
  skipCommandLine = true;
}

void KovraAppBase::SplitCommandLine(const std::string& text) {
  std::string name;
  std::string value;
  bool quoted = false;
  bool inValue = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool tokenEnds = false;
    if (c == '"') {
      quoted = !quoted;
      tokenEnds = !quoted;
    } else if (c == ' ' && !quoted) {
      tokenEnds = true;
    } else if (c == '=') {
      inValue = true;
    } else {
      (inValue ? value : name) += c;
    }
    if (i + 1 == text.size()) tokenEnds = true;
    if (!tokenEnds) continue;
    if (!name.empty()) HandleCommandLineParam(name, value);
    // A value without a name ("=x") is dropped with its token, so that it
    // cannot swallow the switch after it.
    name.clear();
    value.clear();
    inValue = false;
  }
}

bool KovraAppBase::HandleCommandLineParam(const std::string& name, const std::string& value) {
  if (name == "-play") {
    playingDemo = true;
    recordingDemo = false;
  } else if (name == "-record") {
    recordingDemo = true;
    playingDemo = false;
  } else if (name == "-demofile") {
    demoFileName = BelowDataFolder(value);
  } else if (name == "-recnum") {
    int64_t keep = DecimalValue(value);
    if (keep < 1) keep = 5;
    const std::string prefix = NumberedDemoPrefix();
    const int newest = FindMaxDemoFileNumber(prefix, static_cast<int>(keep), true);
    const int number = newest < std::numeric_limits<int>::max() ? newest + 1 : newest;
    demoFileName = demo::NumberedFileName(prefix, number);
  } else if (name == "-playnum") {
    int64_t back = DecimalValue(value) - 1;
    if (back < 0) back = 0;
    const std::string prefix = NumberedDemoPrefix();
    const int newest = FindMaxDemoFileNumber(prefix, static_cast<int>(back), false);
    demoFileName = demo::NumberedFileName(prefix, static_cast<int>(newest - back));
    recordingDemo = false;
    playingDemo = true;
  } else if (name == "-crash") {
    // The way every unhandled exception ends: the crash handler writes the
    // call-stack log and the process goes.
    try {
      throw std::runtime_error("Crash requested on the command line");
    } catch (...) {
      std::terminate();
    }
  } else if (name == "-screensaver") {
    screenSaverMode = true;
  } else if (name == "-changedir") {
    programFolder = value;
  } else {
    const std::wstring text =
        GetString("INVALID_COMMANDLINE_PARAM", L"Invalid command line parameter: ") +
        StringToWString(name);
    ShowFatalErrorW(text);
    DoExit(1);
  }
  return true;
}

std::string KovraAppBase::NumberedDemoPrefix() const { return BelowDataFolder(demoNameBase); }

int KovraAppBase::FindMaxDemoFileNumber(const std::string& prefix, int keep, bool deleteOldest) {
  const size_t slash = prefix.find_last_of("/\\");
  const std::string folder =
      slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);

  int newest = 0;
  bool any = false;
  std::map<int, std::string> demos;  // number -> the file's own name
  for (const platform::fs::Entry& entry : platform::fs::list(folder + "*")) {
    int number = 0;
    if (!demo::ParseNumberedFileName(base, entry.name, &number)) continue;
    // Every name of the shape counts for the numbering, so that a new
    // recording never takes the name of something already there.
    newest = any ? std::max(newest, number) : number;
    any = true;
    if (!entry.attributes.is_directory && HoldsDemo(folder + entry.name))
      demos.emplace(number, entry.name);
  }

  if (deleteOldest && !demos.empty() && static_cast<int64_t>(demos.size()) >= keep)
    platform::fs::delete_file(folder + demos.begin()->second);
  return newest;
}

// ---- Screen-saver mode -----------------------------------------------------------

bool KovraAppBase::ScreenSaverFilter(WindowHandle window, uint32_t message, MessageWParam wparam,
                                     MessageLParam lparam, MessageResult* result) {
  if (screenSaverClosing) return false;

  // Closes the program unless the message comes from elsewhere or is the
  // echo of a monitor power change. Never handled: the message goes on.
  auto closeCheck = [&]() {
    if (window != mainWindow.load()) return false;
    const bool echoOfPowerChange = message == win::WM_MOUSEMOVE || message == win::WM_ACTIVATE ||
                                   message == win::WM_ACTIVATEAPP ||
                                   message == kNonClientActivate || message == win::WM_CLOSE;
    if (echoOfPowerChange && lastMonitorPowerOff != 0 &&
        static_cast<int32_t>(platform::clock::tick_ms() - lastMonitorPowerOff) <
            kPowerChangeGraceMs)
      return false;
    screenSaverClosing = true;
    if (window != nullptr) window->post_message(win::WM_CLOSE, 0, 0);
    return false;
  };

  // The one-time set-up, at the window's creation or, where the window
  // system tells of none, at the main window's first message: where the
  // mouse rests now is no move.
  if (!screenSaverCreated &&
      (message == win::WM_CREATE || (window != nullptr && window == mainWindow.load()))) {
    screenSaverCreated = true;
    platform::Point at = platform::cursor_screen_position();
    if (window != nullptr) at = window->screen_to_client(at);
    screenSaverMouseX = at.x & 0xFFFF;
    screenSaverMouseY = at.y & 0xFFFF;
  }

  switch (message) {
    case win::WM_SYSCOMMAND: {
      const uint32_t command = static_cast<uint32_t>(wparam) & 0xFFF0u;
      if (command == win::SC_SCREENSAVE || command == win::SC_CLOSE ||
          command == kNextWindowCommand || command == kPreviousWindowCommand) {
        *result = 0;
        return true;
      }
      return false;
    }
    case win::WM_MOUSEMOVE: {
      const auto position = static_cast<uint32_t>(static_cast<uintptr_t>(lparam));
      const int x = static_cast<int>(position & 0xFFFFu);
      const int y = static_cast<int>(position >> 16);
      if (x != screenSaverMouseX || y != screenSaverMouseY) {
        screenSaverMouseX = x;
        screenSaverMouseY = y;
        if (screenSaverMouseMoves <= kIgnoredMouseMoves) ++screenSaverMouseMoves;
      }
      if (screenSaverMouseMoves <= kIgnoredMouseMoves) {
        *result = 0;
        return true;
      }
      return closeCheck();
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN:
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
    case win::WM_CLOSE:
      return closeCheck();
    case win::WM_ACTIVATE:
    case win::WM_ACTIVATEAPP:
    case kNonClientActivate:
      return wparam == 0 ? closeCheck() : false;
    default:
      return false;
  }
}

}  // namespace Kovra
