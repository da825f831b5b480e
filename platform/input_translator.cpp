/*
 * Queues Win32-style messages for one window, choosing them from the type of each incoming event
 * and from state kept between events. Key and button events update the held-key bitset and the
 * button mask, and both feed the modifier flags of later mouse messages and the choice between
 * system and ordinary key messages. A key press also leaves its lParam behind for the text event
 * that follows it, and a pointer event leaves its position for the wheel, so events must be fed in
 * the order they happened. Losing the focus clears the held keys and buttons.
 */
#include "platform/input_translator.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window_internal.h"

namespace platform {

using namespace platform::win;

namespace {

// Set-1 scan codes of the letters A..Z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Two positions may share a scan code and differ in `extended`: the main Enter (40) and the keypad
// Enter (88) are both VK_RETURN with 0x1C, and the flag alone tells them apart.
struct KeyRow {
  int scancode;
  uint32_t vk;
  uint32_t scan;
  bool extended;
};

// Every key position that is not a letter or a digit of the main block.
constexpr KeyRow kKeys[] = {
    {40, VK_RETURN, 0x1C, false},    {41, VK_ESCAPE, 0x01, false},
    {42, VK_BACK, 0x0E, false},      {43, VK_TAB, 0x0F, false},
    {44, VK_SPACE, 0x39, false},     {45, VK_OEM_MINUS, 0x0C, false},
    {46, VK_OEM_PLUS, 0x0D, false},  {47, VK_OEM_4, 0x1A, false},
    {48, VK_OEM_6, 0x1B, false},     {49, VK_OEM_5, 0x2B, false},
    {50, VK_OEM_5, 0x2B, false},     {51, VK_OEM_1, 0x27, false},
    {52, VK_OEM_7, 0x28, false},     {53, VK_OEM_3, 0x29, false},
    {54, VK_OEM_COMMA, 0x33, false}, {55, VK_OEM_PERIOD, 0x34, false},
    {56, VK_OEM_2, 0x35, false},     {57, VK_CAPITAL, 0x3A, false},
    {58, VK_F1, 0x3B, false},        {59, VK_F2, 0x3C, false},
    {60, VK_F3, 0x3D, false},        {61, VK_F4, 0x3E, false},
    {62, VK_F5, 0x3F, false},        {63, VK_F6, 0x40, false},
    {64, VK_F7, 0x41, false},        {65, VK_F8, 0x42, false},
    {66, VK_F9, 0x43, false},        {67, VK_F10, 0x44, false},
    {68, VK_F11, 0x57, false},       {69, VK_F12, 0x58, false},
    {70, VK_SNAPSHOT, 0x37, true},   {71, VK_SCROLL, 0x46, false},
    {72, VK_PAUSE, 0x45, false},     {73, VK_INSERT, 0x52, true},
    {74, VK_HOME, 0x47, true},       {75, VK_PRIOR, 0x49, true},
    {76, VK_DELETE, 0x53, true},     {77, VK_END, 0x4F, true},
    {78, VK_NEXT, 0x51, true},       {79, VK_RIGHT, 0x4D, true},
    {80, VK_LEFT, 0x4B, true},       {81, VK_DOWN, 0x50, true},
    {82, VK_UP, 0x48, true},         {83, VK_NUMLOCK, 0x45, true},
    {84, VK_DIVIDE, 0x35, true},     {85, VK_MULTIPLY, 0x37, false},
    {86, VK_SUBTRACT, 0x4A, false},  {87, VK_ADD, 0x4E, false},
    {88, VK_RETURN, 0x1C, true},     {89, VK_NUMPAD1, 0x4F, false},
    {90, VK_NUMPAD2, 0x50, false},   {91, VK_NUMPAD3, 0x51, false},
    {92, VK_NUMPAD4, 0x4B, false},   {93, VK_NUMPAD5, 0x4C, false},
    {94, VK_NUMPAD6, 0x4D, false},   {95, VK_NUMPAD7, 0x47, false},
    {96, VK_NUMPAD8, 0x48, false},   {97, VK_NUMPAD9, 0x49, false},
    {98, VK_NUMPAD0, 0x52, false},   {99, VK_DECIMAL, 0x53, false},
    {100, VK_OEM_102, 0x56, false},  {101, VK_APPS, 0x5D, true},
    {224, VK_CONTROL, 0x1D, false},  {225, VK_SHIFT, 0x2A, false},
    {226, VK_MENU, 0x38, false},     {227, VK_LWIN, 0x5B, true},
    {228, VK_CONTROL, 0x1D, true},   {229, VK_SHIFT, 0x36, false},
    {230, VK_MENU, 0x38, true},      {231, VK_RWIN, 0x5C, true},
};

bool is_ctrl(int sc) { return sc == scancode::LCtrl || sc == scancode::RCtrl; }
bool is_alt(int sc) { return sc == scancode::LAlt || sc == scancode::RAlt; }

// Puts x in the low word and y in the high word, each as a signed 16-bit value: (-1, 5) becomes
// 0x0005FFFF. Clamping comes first because cutting 40000 to 16 bits would read back as -25536; it
// is sent as 32767 instead.
LParam pack_position(int x, int y) {
  x = std::clamp(x, -32768, 32767);
  y = std::clamp(y, -32768, 32767);
  return static_cast<LParam>(make_long(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
}

}  // namespace

// Looks up the position first and then lets a layout letter replace the virtual key, while the
// scan code stays that of the physical key. On a French keyboard the Q position with keycode 'a'
// gives vk 'A' and scan 0x10. A position found nowhere keeps vk 0, which key() takes as a key to
// drop.
KeyInfo key_info(int sc, int keycode) {
  KeyInfo info;
  if (sc >= scancode::A && sc <= scancode::Z) {
    info.vk = 'A' + static_cast<uint32_t>(sc - scancode::A);
    info.scan = kLetterScan[sc - scancode::A];
  } else if (sc >= scancode::N1 && sc <= scancode::N0) {
    // The digit row runs 1 to 9 and then 0, so N0 comes last: it needs its own case for the
    // character, but its scan code simply continues the run, from 0x02 for 1 to 0x0B for 0.
    info.vk = sc == scancode::N0 ? '0' : '1' + static_cast<uint32_t>(sc - scancode::N1);
    info.scan = 0x02 + static_cast<uint32_t>(sc - scancode::N1);
  } else if (sc >= 104 && sc <= 115) {  // F13..F24
    // The scan code stays 0 for these keys, so their messages carry an empty scan field.
    info.vk = VK_F13 + static_cast<uint32_t>(sc - 104);
  } else {
    for (const KeyRow& row : kKeys) {
      if (row.scancode == sc) {
        info = KeyInfo{row.vk, row.scan, row.extended};
        break;
      }
    }
  }
  // The layout decides which letter a key gives (the A of a French keyboard
  // sits where Q is), so a letter on the key wins over the position.
  if (keycode >= 'a' && keycode <= 'z') info.vk = static_cast<uint32_t>(keycode - 'a' + 'A');
  return info;
}

// Left and right are tracked apart, so letting go of one Control while the other is held still
// counts as Control down.
bool InputTranslator::ctrl_down() const {
  return keys_down_[scancode::LCtrl] || keys_down_[scancode::RCtrl];
}
bool InputTranslator::alt_down() const {
  return keys_down_[scancode::LAlt] || keys_down_[scancode::RAlt];
}
bool InputTranslator::shift_down() const {
  return keys_down_[scancode::LShift] || keys_down_[scancode::RShift];
}

// Reads the state as it is now, so callers update buttons_ and the held keys before they ask.
uint32_t InputTranslator::mouse_key_flags() const {
  uint32_t flags = buttons_;
  if (shift_down()) flags |= MK_SHIFT;
  if (ctrl_down()) flags |= MK_CONTROL;
  return flags;
}

// Without this a Control or button held when the focus went would still colour later messages. No
// key-up or button-up messages are posted for what is forgotten. The control-key flag is kept
// outside this object and has to be cleared with it.
void InputTranslator::reset() {
  keys_down_.reset();
  buttons_ = 0;
  detail::set_control_key_down(false);
}

// Pointer motion with its cursor message and painting pass `coalesce`; keys, characters and clicks
// leave it false, because each one counts.
void InputTranslator::post(uint32_t message, WParam wparam, LParam lparam, bool coalesce) {
  detail::queue_message(&window_, message, wparam, lparam, coalesce);
}

LParam InputTranslator::client_position(int window_x, int window_y) const {
  const Point p = window_.window_to_client(Point{window_x, window_y});
  return pack_position(p.x, p.y);
}

// Updates the pointer state without posting WM_MOUSEMOVE, so a button event can use it too.
void InputTranslator::mouse_move(int x, int y) {
  last_mouse_ = Point{x, y};
  const Point size = window_.window_size();
  // The right and bottom edges are outside: in a window 800 wide, x = 799 is inside and x = 800 is
  // not. Outside, no window is recorded under the pointer.
  const bool inside = x >= 0 && y >= 0 && x < size.x && y < size.y;
  // With the client origin at screen x 600 and a bar 100 wide on the left, window x 150 becomes
  // 600 - 100 + 150 = 650.
  const Point origin = window_.client_to_screen(Point{0, 0});
  const Rect area = window_.presentation_rect();
  // Screen position of the window pixel: the client origin is where the
  // presented area starts, so step back by the bars.
  detail::set_headless_mouse(Point{origin.x - area.left + x, origin.y - area.top + y},
                             inside ? &window_ : nullptr);
  detail::note_mouse_motion(&window_, inside, client_position(x, y));
}

void InputTranslator::mouse_button(const InputEvent& event, bool down) {
  uint32_t flag = 0;
  uint32_t message = 0;
  switch (event.button) {
    case 1:
      flag = MK_LBUTTON;
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case 2:
      flag = MK_MBUTTON;
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    case 3:
      flag = MK_RBUTTON;
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    default:
      return;  // the code above knows only three buttons
  }
  // A click may arrive at a place no motion event reported, so the pointer is moved there before
  // the click is posted.
  mouse_move(event.x, event.y);
  if (down) {
    // Set before the flags are read, so a button-down message carries its own button; a release
    // clears the bit first and does not.
    buttons_ |= flag;
    // Every second click of a series is the double click, so a double click
    // arrives as down, up, double-click, up.
    if (event.clicks >= 2 && event.clicks % 2 == 0) message += 2;
    // The cursor message goes ahead of the click and names it in its high word. By now `message`
    // may be the double-click code: WM_LBUTTONDOWN + 2 is WM_LBUTTONDBLCLK, and the other two
    // buttons are laid out the same way.
    post(WM_SETCURSOR, reinterpret_cast<WParam>(&window_),
         static_cast<LParam>(make_long(HTCLIENT, message)));
  } else {
    buttons_ &= ~flag;
  }
  post(message, mouse_key_flags(), client_position(event.x, event.y));
}

void InputTranslator::key(const InputEvent& event, bool down) {
  const int sc = event.scancode;
  // The scancode indexes the bitset below, so anything outside 1..511 is dropped here.
  if (sc <= 0 || sc >= static_cast<int>(keys_down_.size())) return;
  const KeyInfo info = key_info(sc, event.keycode);
  if (info.vk == 0) return;

  // Read before the bit is set: a second press with no release between them is marked as a repeat
  // even when the event does not say so.
  const bool was_down = keys_down_[static_cast<size_t>(sc)];
  if (down) keys_down_[static_cast<size_t>(sc)] = true;
  // Alt counts while it is held, and for its own release.
  const bool alt = alt_down() || (!down && is_alt(sc));
  // A released key's bit is cleared after these tests, so it still counts for its own message. The
  // extra test covers a release whose press is no longer recorded, for example after reset().
  const bool ctrl = ctrl_down() || (!down && is_ctrl(sc));
  if (!down) keys_down_[static_cast<size_t>(sc)] = false;
  // Uses the state after the release, unlike `ctrl` above: when the last Control goes up, its
  // message still counts it as held but this flag is already false.
  detail::set_control_key_down(ctrl_down());

  // Keys pressed with Alt (without Control, which would make it AltGr) and
  // F10 are system keys.
  const bool system = (alt && !ctrl) || (info.vk == VK_F10 && !ctrl);

  // The low word is a repeat count of 1 and the scan code starts at bit 16, so the left arrow
  // gives 0x004B0001 before the flags are added.
  uint32_t lparam = 1u | (info.scan << 16);
  if (info.extended) lparam |= KF_EXTENDED_BIT;
  if (alt) lparam |= KF_ALTDOWN_BIT;
  if (down) {
    if (event.repeat || was_down) lparam |= KF_REPEAT_BIT;
  } else {
    // This bit tells the previous state of the key, so a release carries it as well as the up bit.
    lparam |= KF_REPEAT_BIT | KF_UP_BIT;
  }
  const uint32_t message =
      down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  post(message, info.vk, static_cast<LParam>(lparam));
  // Releases type nothing, and text() must keep the lParam of the last press.
  if (!down) return;
  last_key_lparam_ = static_cast<LParam>(lparam);

  // The control characters a keyboard types, which SDL's text input never
  // delivers.
  uint32_t character = 0;
  switch (info.vk) {
    case VK_BACK:
      character = 8;
      break;
    case VK_TAB:
      character = 9;
      break;
    case VK_RETURN:
      character = 13;
      break;
    case VK_ESCAPE:
      character = 27;
      break;
    default:
      // Ctrl+C gives 'C' - 'A' + 1 = 3. Control together with Alt is left out, since that is AltGr
      // and its character comes through text().
      if (ctrl && !alt && info.vk >= 'A' && info.vk <= 'Z') character = info.vk - 'A' + 1;
      break;
  }
  if (character != 0) {
    post(alt && !ctrl ? WM_SYSCHAR : WM_CHAR, character, static_cast<LParam>(lparam));
  }
}

// Posts one message per UTF-16 unit, so U+1F600 arrives as 0xD83D and then 0xDE00. All units of
// one event share the last key press's lParam, which is 1 if no key came before.
void InputTranslator::text(const InputEvent& event) {
  const std::wstring units = utf8_to_utf16(event.text);
  // Text typed with the right Alt alone is AltGr's (a layout's third level:
  // @ or a currency sign), which the system types as ordinary characters.
  const bool system = keys_down_[scancode::LAlt] && !ctrl_down();
  for (wchar_t unit : units) {
    const uint32_t c = static_cast<uint32_t>(unit) & 0xFFFFu;
    if (c < 0x20 || c == 0x7F) continue;  // control characters come from the keys
    post(system ? WM_SYSCHAR : WM_CHAR, c, last_key_lparam_);
  }
}

void InputTranslator::translate(const InputEvent& event) {
  using T = InputEvent::Type;
  switch (event.type) {
    case T::MouseMotion: {
      mouse_move(event.x, event.y);
      // While the mouse is captured no WM_SETCURSOR is sent, as in Windows.
      if (!window_.has_capture()) {
        post(WM_SETCURSOR, reinterpret_cast<WParam>(&window_),
             static_cast<LParam>(make_long(HTCLIENT, WM_MOUSEMOVE)), true);
      }
      post(WM_MOUSEMOVE, mouse_key_flags(), client_position(event.x, event.y), true);
      break;
    }
    case T::MouseButtonDown:
      mouse_button(event, true);
      break;
    case T::MouseButtonUp:
      mouse_button(event, false);
      break;
    case T::MouseWheel: {
      // NaN would pass through the clamp, and rounding it to an integer has no defined result.
      if (!std::isfinite(event.wheel)) break;
      const double units =
          std::clamp(static_cast<double>(event.wheel) * WHEEL_DELTA, -32768.0, 32767.0);
      const long delta = std::lround(units);
      // Steps that round to nothing are dropped and not added up: a wheel value of 0.004 gives
      // 0.48 units, hence 0.
      if (delta == 0) break;
      // The wheel's position is on the screen, as the system gives it.
      const Point screen = window_.client_to_screen(window_.window_to_client(last_mouse_));
      // The signed delta goes in the high word, so one notch back, -120, is stored there as
      // 0xFF88. The clamp above keeps it within 16 bits.
      post(WM_MOUSEWHEEL, make_long(mouse_key_flags(), static_cast<uint32_t>(delta)),
           pack_position(screen.x, screen.y));
      break;
    }
    case T::KeyDown:
      key(event, true);
      break;
    case T::KeyUp:
      key(event, false);
      break;
    case T::Text:
      text(event);
      break;
    case T::FocusGained:
      post(WM_ACTIVATE, WA_ACTIVE, 0);
      post(WM_ACTIVATEAPP, 1, 0);
      post(WM_SETFOCUS, 0, 0);
      break;
    case T::FocusLost:
      // Comes first, so that no held key or button outlives the focus.
      reset();
      post(WM_ACTIVATE, WA_INACTIVE, 0);
      post(WM_ACTIVATEAPP, 0, 0);
      post(WM_KILLFOCUS, 0, 0);
      break;
    case T::Minimized:
      post(WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case T::Restored:
    case T::Resized:
      // The client area the code sees keeps the application's size.
      post(WM_SIZE, SIZE_RESTORED,
           static_cast<LParam>(make_long(static_cast<uint32_t>(window_.app_width()),
                                         static_cast<uint32_t>(window_.app_height()))));
      break;
    case T::Moved:
      post(WM_MOVE, 0, pack_position(event.x, event.y));
      break;
    case T::Exposed:
      post(WM_PAINT, 0, 0, true);
      break;
    case T::Close:
      post(WM_CLOSE, 0, 0);
      break;
    case T::Quit:
      // A wParam of 1 says the session really is ending, whereas WM_CLOSE is a request the window
      // procedure may decline.
      post(WM_ENDSESSION, 1, 0);
      break;
  }
}

}  // namespace platform
