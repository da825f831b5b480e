#include "platform/clipboard.h"

#include <SDL.h>

#include <mutex>

#include "platform/text.h"

namespace platform {
namespace {

std::mutex& clipboard_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

// The stand-in clipboard, and whether the desktop's took the last text.
std::string& local_text() {
  static auto* text = new std::string;
  return *text;
}
bool g_desktop_holds_text = false;

bool video_running() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

void set_clipboard_text(std::string_view utf8) {
  const std::string text(utf8.substr(0, utf8.find('\0')));
  std::lock_guard lock(clipboard_mutex());
  local_text() = text;
  // SDL refuses without video; the stand-in then keeps the text.
  g_desktop_holds_text = video_running() && SDL_SetClipboardText(text.c_str()) == 0;
}

std::string clipboard_text() {
  std::lock_guard lock(clipboard_mutex());
  if (video_running()) {
    // Another program may have put text there since.
    if (SDL_HasClipboardText()) {
      char* text = SDL_GetClipboardText();
      std::string result(text ? text : "");
      SDL_free(text);
      return result;
    }
    if (g_desktop_holds_text) return {};  // emptied elsewhere since
  }
  return local_text();
}

void set_clipboard_wide_text(std::wstring_view text) { set_clipboard_text(utf16_to_utf8(text)); }

std::wstring clipboard_wide_text() { return utf8_to_utf16(clipboard_text()); }

}  // namespace platform
