#pragma once
// The clipboard's text. It travels as UTF-8, so any character survives a copy
// and a paste; callers that hold 8-bit or wide text convert with text.h.
//
// With SDL's video running it is the desktop's clipboard. Without it (no
// display, or a test that never opened a window) an in-process copy stands
// in, so copy and paste still work within the program.
#include <string>
#include <string_view>

namespace platform {

// The text is cut at its first zero byte: the desktop's clipboard ends there.
void set_clipboard_text(std::string_view utf8);
// Empty when the clipboard holds no text.
std::string clipboard_text();

// The same in wide text (UTF-16 units).
void set_clipboard_wide_text(std::wstring_view text);
std::wstring clipboard_wide_text();

}  // namespace platform
