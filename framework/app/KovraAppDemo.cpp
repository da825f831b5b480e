// Demo recording and playback: the application's recorders, which write each
// outside event into the demo stream at the update it happened in, and the
// player, which feeds the recorded events back in place of the real ones.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/base/Utils.h"
#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoStream.h"
#include "framework/pak/PakFile.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/win_codes.h"

namespace Kovra {
namespace {

namespace win = platform::win;

int LowWord(uintptr_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }
int HighWord(uintptr_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF));
}

// Key codes at or above this are dropped by the input delivery; they are not
// recorded, so that the 8-bit field never turns one into another key.
constexpr int kKeyCodeLimit = 255;

struct RecordedButton {
  bool isButton = false;
  bool pressed = false;
  int code = 0;
};

RecordedButton ButtonOf(uint32_t message) {
  switch (message) {
    case win::WM_LBUTTONDOWN:
      return {true, true, 1};
    case win::WM_LBUTTONUP:
      return {true, false, 1};
    case win::WM_LBUTTONDBLCLK:
      return {true, true, 2};
    case win::WM_RBUTTONDOWN:
      return {true, true, -1};
    case win::WM_RBUTTONUP:
      return {true, false, -1};
    case win::WM_RBUTTONDBLCLK:
      return {true, true, -2};
    case win::WM_MBUTTONDOWN:
      return {true, true, 3};
    case win::WM_MBUTTONUP:
      return {true, false, 3};
    default:  // moves, and the middle double click, which is a move only
      return {};
  }
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

// ---- Recording ------------------------------------------------------------------

void KovraAppBase::WriteDemoGap() { demo::WriteGap(demoBuffer, demoLastUpdate, updateCount); }

void KovraAppBase::RecordDemoMessage(const QueuedMessage& entry) {
  if (!recordingDemo || isShutDown) return;
  const uint32_t message = entry.message;
  const auto lparam = static_cast<uintptr_t>(entry.lparam);

  if (message >= win::WM_MOUSEMOVE && message <= win::WM_MBUTTONDBLCLK) {
    // Positions are stored in 12 bits; a position outside that range (the
    // mouse captured beyond the window) is clamped, and the clamped one is
    // what the next relative move starts from, as in playback.
    const int x = demo::ClampCoordinate(LowWord(lparam));
    const int y = demo::ClampCoordinate(HighWord(lparam));
    const int dx = x - demoMouseX;
    const int dy = y - demoMouseY;
    if (std::abs(dx) >= demo::kRelativeMoveLimit || std::abs(dy) >= demo::kRelativeMoveLimit) {
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kAbsoluteMouseMove);
      demo::WriteAbsoluteMove(demoBuffer, x, y);
    } else if (dx != 0 || dy != 0) {
      WriteDemoGap();
      demo::WriteShortNumber(demoBuffer, demo::kRelativeMouseMove);
      demo::WriteRelativeMove(demoBuffer, dx, dy);
    }
    const RecordedButton button = ButtonOf(message);
    if (button.isButton) {
      WriteDemoGap();
      demo::WriteShortNumber(demoBuffer, demo::kMouseButton);
      demo::WriteButton(demoBuffer, button.pressed, button.code);
    }
    demoMouseX = x;
    demoMouseY = y;
    return;
  }

  switch (message) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP: {
      if (entry.wparam >= static_cast<MessageWParam>(kKeyCodeLimit)) return;
      const bool down = message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN;
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, down ? demo::kKeyDown : demo::kKeyUp);
      demoBuffer.WriteBits(static_cast<uint32_t>(entry.wparam), 8);
      return;
    }
    case win::WM_CHAR:
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kCharacter);
      demoBuffer.WriteBits(1, 1);
      demoBuffer.WriteBits(static_cast<uint32_t>(entry.wparam & 0xFFFF), 16);
      return;
    case win::WM_MOUSEWHEEL:
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kMouseWheel);
      demoBuffer.WriteBits(static_cast<uint32_t>(HighWord(entry.wparam) / win::WHEEL_DELTA), 8);
      return;
    case win::WM_SIZE:
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kMinimized);
      demoBuffer.WriteBoolean(entry.wparam == win::SIZE_MINIMIZED);
      return;
    case win::WM_CLOSE:
      if (entry.window == nullptr ||
          (entry.window != mainWindow.load() && entry.window != invisibleWindow))
        return;
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kClose);
      return;
    case win::WM_ACTIVATEAPP:
      if (entry.window == nullptr || entry.window != mainWindow.load()) return;
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kFocus);
      demoBuffer.WriteBits(entry.wparam != 0 ? 1 : 0, 1);
      return;
    default:
      return;
  }
}

void KovraAppBase::RecordDemoMouseInWindow(bool inside) {
  if (!recordingDemo || isShutDown) return;
  WriteDemoGap();
  demo::WriteLongNumber(demoBuffer, inside ? demo::kMouseEntered : demo::kMouseLeft);
}

void KovraAppBase::RecordDemoLoadingDone() {
  if (!recordingDemo || isShutDown) return;
  WriteDemoGap();
  demo::WriteLongNumber(demoBuffer, demo::kLoadingDone);
}

void KovraAppBase::RecordDemoDisplaySettings() {
  if (!recordingDemo || isShutDown) return;
  WriteDemoGap();
  demo::WriteLongNumber(demoBuffer, demo::kDisplaySettings);
  demoBuffer.WriteBoolean(wantWindowed);
  demoBuffer.WriteByte(static_cast<uint8_t>(refreshRate));
}

void KovraAppBase::RecordDemoRegistryRead(bool found, uint32_t type, const uint8_t* value,
                                          uint32_t length) {
  if (!recordingDemo || isShutDown) return;
  WriteDemoGap();
  demo::WriteLongNumber(demoBuffer, demo::kRegistryRead);
  demoBuffer.WriteBits(found ? 1 : 0, 1);
  if (!found) return;
  demoBuffer.WriteLong(type);
  if (value != nullptr) {
    demo::WriteBlock(demoBuffer, value, length);
  } else {
    // A size query has no bytes; the player skips them for such a caller.
    demoBuffer.WriteLong(length);
    for (uint32_t i = 0; i < length; ++i) demoBuffer.WriteByte(0);
  }
}

void KovraAppBase::RecordDemoRegistryWrite(bool succeeded) {
  if (!recordingDemo || isShutDown) return;
  WriteDemoGap();
  demo::WriteLongNumber(demoBuffer, demo::kRegistryWrite);
  demoBuffer.WriteBits(succeeded ? 1 : 0, 1);
}

void KovraAppBase::WriteDemoFile() {
  if (!recordingDemo) return;
  demo::FileHeader header;
  header.seed = randomSeed;
  header.productName = productName;
  header.length = updateCount;
  // The writer's file carries the markers of this run; it adds none itself.
  for (const DemoMarker& marker : demoMarkers)
    header.markers.push_back({marker.name, marker.update});
  demo::WriteFile(demoFileName, header, demoBuffer);
}

// ---- Playback -------------------------------------------------------------------

bool KovraAppBase::ReadDemoHeader(std::string* errorText) {
  demo::FileHeader header;
  std::string error;
  if (demo::ReadFile(demoFileName, productName, &header, &demoBuffer, &error) !=
      demo::ReadStatus::Ok) {
    if (errorText != nullptr) *errorText = error;
    return false;
  }
  randomSeed = header.seed;
  GlobalMersenneTwister().Seed(randomSeed);
  SeedSharedRand(randomSeed);
  demoMarkers.clear();
  for (const demo::Marker& marker : header.markers)
    demoMarkers.push_back({marker.name, marker.update});
  demoLength = header.length;
  demoLastUpdate = 0;
  demoNeedHeader = true;
  demoLoadingDone = false;
  demoMouseX = 0;
  demoMouseY = 0;
  return true;
}

bool KovraAppBase::ReadDemoCommandHeader() {
  if (demoNeedHeader) {
    const demo::CommandHeader header = demo::ReadHeader(demoBuffer);
    demoLastUpdate += header.gap;
    demoShortCommand = header.isShort;
    demoCommand = header.number;
    demoNeedHeader = false;
  }
  return updateCount == demoLastUpdate;
}

namespace {

// Every command takes at least 10 bits, and the file pads the stream with at
// most 7: less than a whole byte left is the end of the recording.
bool StreamExhausted(const Buffer& stream) { return stream.GetBytesLeft() == 0; }

std::string BlockCutText(int update) {
  return FormatString("At update %d a recorded block runs past the end of the file.", update);
}

}  // namespace

bool KovraAppBase::DemoPlaybackExhausted() const {
  return playingDemo && demoNeedHeader && StreamExhausted(demoBuffer);
}

void KovraAppBase::FailDemoPlayback(const std::string& reason) {
  if (!playingDemo || demoEnded || isShutDown) return;
  demoEnded = true;
  demoRunToEnd = false;
  demoJumpTarget = updateCount;
  ShowFatalErrorA(demo::ErrorText(demo::ReadStatus::Invalid, demoFileName, "") + "\r\n" + reason);
  exitStatus = 1;
  Shutdown();
}

void KovraAppBase::ProcessDemoInput() {
  while (playingDemo && !isShutDown) {
    if (updateCount != demoLastUpdate) return;
    if (demoNeedHeader && StreamExhausted(demoBuffer)) return;
    if (!ReadDemoCommandHeader()) continue;  // due later: the next pass returns

    // Taken now: a reader that the command sets off (a paste from a key)
    // reads the commands after it.
    WidgetManager* wm = widgetManager;
    if (demoShortCommand) {
      demoNeedHeader = true;
      if (demoCommand == demo::kRelativeMouseMove) {
        const int dx = static_cast<int32_t>(demoBuffer.ReadBits(6, true));
        const int dy = static_cast<int32_t>(demoBuffer.ReadBits(6, true));
        demoMouseX = demoMouseX + dx;
        demoMouseY = demoMouseY + dy;
        if (wm != nullptr) wm->MouseMove(demoMouseX, demoMouseY);
      } else {
        const bool pressed = demoBuffer.ReadBits(1) == 1;
        const int button = static_cast<int32_t>(demoBuffer.ReadBits(3, true));
        if (wm != nullptr) {
          if (pressed) {
            wm->MouseDown(demoMouseX, demoMouseY, button);
          } else {
            wm->MouseUp(demoMouseX, demoMouseY, button);
          }
        }
      }
      continue;
    }

    switch (demoCommand) {
      case demo::kRegistryRead:
      case demo::kRegistryWrite:
      case demo::kFileRead:
      case demo::kNetworkResult:
      case demo::kDataBlock: {
        // Due now but not taken by its reader: the run has strayed from the
        // recording. Its payload is skipped so that the stream stays whole.
        demo::Command skipped;
        skipped.number = demoCommand;
        if (!demo::ReadPayload(demoBuffer, skipped)) {
          FailDemoPlayback(BlockCutText(demoLastUpdate));
          return;
        }
        break;
      }
      default:
        if (!demo::IsKnownLongCommand(demoCommand)) {
          // Its payload, if any, is unknown: nothing after it can be read.
          FailDemoPlayback(FormatString(
              "At update %d the recording holds a command (number %d) that no recording has.",
              demoLastUpdate, demoCommand));
          return;
        }
        break;
    }
    demoNeedHeader = true;
    switch (demoCommand) {
      case demo::kAbsoluteMouseMove:
        demoMouseX = static_cast<int>(demoBuffer.ReadBits(demo::kCoordinateBits));
        demoMouseY = static_cast<int>(demoBuffer.ReadBits(demo::kCoordinateBits));
        if (wm != nullptr) wm->MouseMove(demoMouseX, demoMouseY);
        break;
      case demo::kFocus:
        hasFocus = demoBuffer.ReadBits(1) == 1;
        UpdateFocusState();
        if (hasFocus && !wantWindowed && wm != nullptr) wm->MarkAllDirty();
        if (urlPending && !hasFocus) OnOpenUrlSucceeded(pendingUrl);
        break;
      case demo::kMinimized: {
        const bool minimized = demoBuffer.ReadBoolean();
        if (!isShutDown && minimized != isMinimized) {
          isMinimized = minimized;
          if (minimized) {
            Mute(true);
          } else {
            Unmute(true);
            if (wm != nullptr) wm->MarkAllDirty();
          }
        }
        UpdateFocusState();
        break;
      }
      case demo::kKeyDown:
      case demo::kKeyUp: {
        const int key = static_cast<int>(demoBuffer.ReadBits(8));
        if (wm != nullptr && key < kKeyCodeLimit) {
          if (demoCommand == demo::kKeyDown) {
            wm->KeyDown(key);
          } else {
            wm->KeyUp(key);
          }
        }
        break;
      }
      case demo::kCharacter: {
        const bool wide = demoBuffer.ReadBits(1) == 1;
        const auto ch = static_cast<wchar_t>(demoBuffer.ReadBits(wide ? 16 : 8));
        if (wm != nullptr) wm->KeyChar(ch);
        break;
      }
      case demo::kMouseWheel: {
        const int delta = static_cast<int32_t>(demoBuffer.ReadBits(8, true));
        if (wm != nullptr) wm->MouseWheel(delta);
        break;
      }
      case demo::kClose:
        demoEnded = true;
        Shutdown();
        break;
      case demo::kMouseEntered:
        mouseInWindow = true;
        RefreshCursor();
        break;
      case demo::kMouseLeft:
        if (wm != nullptr) wm->MouseExit(demoMouseX, demoMouseY);
        mouseInWindow = false;
        RefreshCursor();
        break;
      case demo::kLoadingDone:
        demoLoadingDone = true;
        // The recorded run had finished loading by now; this one has not
        // even started, so the updates it holds back would wait for good.
        if (!loadingStarted && !loadingFinished) {
          FailDemoPlayback(FormatString(
              "At update %d the recording has finished loading, but this run has not started "
              "loading.",
              demoLastUpdate));
          return;
        }
        break;
      case demo::kDisplaySettings:
        wantWindowed = demoBuffer.ReadByte() != 0;
        refreshRate = demoBuffer.ReadByte();
        break;
      default:
        break;
    }
  }
}

// ---- Operations that pass through the demo --------------------------------------

namespace {

bool RecordingNow(const KovraAppBase& app) { return app.recordingDemo && !app.isShutDown; }

// Playback: takes the next command when it is the long command `number` and
// due now; its payload follows. Any other command is left for the player, so
// that a run that strays from the recording cannot tear the stream apart.
bool TakeReaderCommand(KovraAppBase& app, int number) {
  if (app.demoNeedHeader && StreamExhausted(app.demoBuffer)) return false;
  if (!app.ReadDemoCommandHeader()) return false;
  if (app.demoShortCommand || app.demoCommand != number) return false;
  app.demoNeedHeader = true;
  return true;
}

void SkipBytes(Buffer& stream, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) stream.ReadByte();
}

}  // namespace

void KovraAppBase::ReadDemoDisplaySettings() {
  if (!playingDemo || demoEnded) return;
  if (!TakeReaderCommand(*this, demo::kDisplaySettings)) return;
  wantWindowed = demoBuffer.ReadByte() != 0;
  refreshRate = demoBuffer.ReadByte();
}

bool KovraAppBase::ReplayDemoRegistryRead(uint32_t* type, uint8_t* value, uint32_t* length) {
  if (demoEnded) return false;
  if (!TakeReaderCommand(*this, demo::kRegistryRead)) return false;
  if (demoBuffer.ReadBits(1) == 0) return false;
  const uint32_t recordedType = demoBuffer.ReadLong();
  bool cut = false;
  const uint32_t recorded = demo::ReadBoundedLength(demoBuffer, &cut);
  if (cut) {
    FailDemoPlayback(BlockCutText(demoLastUpdate));
    return false;
  }
  const uint32_t capacity = length != nullptr ? *length : 0;
  if (type != nullptr) *type = recordedType;
  if (length != nullptr) *length = recorded;
  if (value == nullptr) {
    // A size query: the type and the size are the answer.
    SkipBytes(demoBuffer, recorded);
    return true;
  }
  if (capacity < recorded) {
    SkipBytes(demoBuffer, recorded);
    return false;
  }
  demoBuffer.ReadBytes(value, static_cast<int>(recorded));
  return true;
}

bool KovraAppBase::ReplayDemoRegistryWrite() {
  if (demoEnded) return true;
  if (!TakeReaderCommand(*this, demo::kRegistryWrite)) return false;
  return demoBuffer.ReadBits(1) == 1;
}

bool KovraAppBase::LoadFileThroughDemo(const std::string& path, Buffer& out, bool bypassDemo) {
  if (playingDemo && !bypassDemo) {
    if (demoEnded) return false;
    if (!TakeReaderCommand(*this, demo::kFileRead)) return false;
    if (demoBuffer.ReadBits(1) == 0) return false;
    bool cut = false;
    const std::vector<uint8_t> bytes = demo::ReadBlock(demoBuffer, &cut);
    if (cut) {
      FailDemoPlayback(BlockCutText(demoLastUpdate));
      return false;
    }
    out.Clear();
    out.SetData(bytes.data(), bytes.size());
    return true;
  }

  const bool record = RecordingNow(*this) && !bypassDemo;
  PakFileHandle* file = PakFOpen(path, "rb");
  if (file == nullptr) {
    if (record) {
      WriteDemoGap();
      demo::WriteLongNumber(demoBuffer, demo::kFileRead);
      demoBuffer.WriteBits(0, 1);
    }
    return false;
  }
  std::vector<uint8_t> bytes;
  PakFSeek(file, 0, SEEK_END);
  const long size = PakFTell(file);
  PakFSeek(file, 0, SEEK_SET);
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    bytes.resize(PakFRead(bytes.data(), 1, bytes.size(), file));
  }
  PakFClose(file);
  out.Clear();
  out.SetData(bytes.data(), bytes.size());
  if (record) {
    WriteDemoGap();
    demo::WriteLongNumber(demoBuffer, demo::kFileRead);
    demoBuffer.WriteBits(1, 1);
    demo::WriteBlock(demoBuffer, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  return true;
}

void KovraAppBase::PassBufferThroughDemo(Buffer& buffer) {
  if (playingDemo) {
    if (demoEnded) return;
    if (!TakeReaderCommand(*this, demo::kDataBlock)) return;
    bool cut = false;
    const std::vector<uint8_t> bytes = demo::ReadBlock(demoBuffer, &cut);
    if (cut) {
      FailDemoPlayback(BlockCutText(demoLastUpdate));
      return;
    }
    buffer.Clear();
    buffer.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
  } else if (RecordingNow(*this)) {
    WriteDemoGap();
    demo::WriteLongNumber(demoBuffer, demo::kDataBlock);
    demo::WriteBlock(demoBuffer, buffer.GetData(), static_cast<uint32_t>(buffer.GetDataLength()));
  }
}

void KovraAppBase::PassStringThroughDemo(std::string& text) {
  // The string travels with a 16-bit length that is read back signed.
  if (text.size() > static_cast<size_t>(Buffer::kMaxStringLength))
    text.resize(Buffer::kMaxStringLength);
  Buffer buffer;
  buffer.WriteString(text);
  PassBufferThroughDemo(buffer);
  buffer.ResetRead();
  text = buffer.ReadString();
}

std::wstring KovraAppBase::GetClipboardTextW() {
  std::string text;
  if (!playingDemo) text = platform::clipboard_text();
  // What a recording keeps is what the recorded run sees: cut whole
  // characters to the length the demo can carry.
  if (RecordingNow(*this)) CutUtf8(text, Buffer::kMaxStringLength);
  PassStringThroughDemo(text);
  return platform::utf8_to_utf16(text);
}

void KovraAppBase::CopyToClipboardW(const std::wstring& text) {
  if (playingDemo) return;
  platform::set_clipboard_wide_text(text);
}

}  // namespace Kovra
