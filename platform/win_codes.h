/*
 * Supplies compile-time codes with the Win32 numbers, and small functions that pack two 16-bit
 * halves into one 32-bit word and take them apart again. Codes of different groups share values (1
 * is WM_CREATE, SIZE_MINIMIZED, IDOK and VK_LBUTTON alike), so a number has a meaning only
 * together with the message or argument it came in. The helpers serve parameters that carry two
 * values at once, such as a mouse position. There is no state, and inline constexpr lets many
 * source files include the constants without clashing definitions.
 */
#pragma once
// The numeric codes that travel between the window layer and the code above
// it: window messages, virtual keys, mouse-key flags, show commands, message
// box styles and answers, size kinds and hit-test codes. The values are the
// ones the code above was written against; the names keep their familiar
// spelling so that the window procedure reads as it always has.
#include <cstdint>

namespace platform::win {

// --- window messages -------------------------------------------------------
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
// The wparam is one of the SIZE_ kinds below; in Win32 the lparam packs the new client width (low)
// and height (high).
inline constexpr uint32_t WM_SIZE = 0x0005;
// Take low_word of the wparam before comparing it with the WA_ states, since Win32 puts a
// minimised flag in the high word.
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_ENABLE = 0x000A;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
// In Win32 this one ends the message loop and is not delivered to a window procedure.
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_QUERYOPEN = 0x0013;
// By the Win32 convention a nonzero answer means the handler has dealt with the background itself.
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SYSCOLORCHANGE = 0x0015;
inline constexpr uint32_t WM_ENDSESSION = 0x0016;
inline constexpr uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
inline constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
inline constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
// In Win32 the wparam of the non-client mouse messages is a hit-test code, not MK_ flags, and the
// position is in screen coordinates.
inline constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
inline constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;

// A range bound, equal to WM_KEYDOWN, so the two cannot both be case labels in one switch.
inline constexpr uint32_t WM_KEYFIRST = 0x0100;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_DEADCHAR = 0x0103;
// The four SYS messages are their plain counterparts plus 4: WM_KEYUP 0x0101 becomes WM_SYSKEYUP
// 0x0105. Win32 uses them for keys pressed with Alt held.
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
// One above WM_SYSDEADCHAR, so an inclusive test from WM_KEYFIRST takes in all the key messages
// above.
inline constexpr uint32_t WM_KEYLAST = 0x0108;

// Mask the wparam with 0xFFF0 before comparing it with the SC_ codes.
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;

inline constexpr uint32_t WM_MOUSEFIRST = 0x0200;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
// Left, right and middle take three numbers each, in the order down, up, double click, so the same
// event of the next button is 3 higher. The X buttons break the step because the wheel sits at
// 0x020A.
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
// In Win32 the high word of the wparam is the signed turn, to be read with signed_high: one notch
// towards the user is 0xFF88, that is -120. The low word holds the MK_ flags.
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// Both X buttons share these messages; in Win32 the high word of the wparam says which one, 1 or
// 2.
inline constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
inline constexpr uint32_t WM_XBUTTONUP = 0x020C;
inline constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
inline constexpr uint32_t WM_MOUSELAST = 0x020D;
// Hover and leave lie outside WM_MOUSEFIRST..WM_MOUSELAST, so a range test on those bounds misses
// them.
inline constexpr uint32_t WM_MOUSEHOVER = 0x02A1;
inline constexpr uint32_t WM_MOUSELEAVE = 0x02A3;

// First message number free for the application's own messages.
inline constexpr uint32_t WM_USER = 0x0400;
// Win32 leaves WM_USER..0x7FFF to messages private to a window class; numbers from here up do not
// collide with those.
inline constexpr uint32_t WM_APP = 0x8000;

// One notch of the mouse wheel.
inline constexpr int WHEEL_DELTA = 120;

// --- WM_SIZE kinds (wparam) ------------------------------------------------
inline constexpr uint32_t SIZE_RESTORED = 0;
// In Win32 the size sent with this kind is 0 by 0, so look at the kind before dividing by the
// size.
inline constexpr uint32_t SIZE_MINIMIZED = 1;
inline constexpr uint32_t SIZE_MAXIMIZED = 2;

// --- WM_ACTIVATE states (low word of wparam) -------------------------------
inline constexpr uint32_t WA_INACTIVE = 0;
inline constexpr uint32_t WA_ACTIVE = 1;
// Also means the window became active, so test for activation with "not WA_INACTIVE" rather than
// "equal to WA_ACTIVE".
inline constexpr uint32_t WA_CLICKACTIVE = 2;

// --- WM_SYSCOMMAND commands (wparam & 0xFFF0) ------------------------------
inline constexpr uint32_t SC_SIZE = 0xF000;
// The commands are 0x10 or more apart because the low four bits are not part of them: 0xF012 &
// 0xFFF0 is still SC_MOVE.
inline constexpr uint32_t SC_MOVE = 0xF010;
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_KEYMENU = 0xF100;
inline constexpr uint32_t SC_RESTORE = 0xF120;
inline constexpr uint32_t SC_SCREENSAVE = 0xF140;
inline constexpr uint32_t SC_MONITORPOWER = 0xF170;

// --- hit-test codes (low word of WM_SETCURSOR's lparam) --------------------
inline constexpr uint32_t HTNOWHERE = 0;
inline constexpr uint32_t HTCLIENT = 1;
inline constexpr uint32_t HTCAPTION = 2;

// --- mouse-key flags (wparam of mouse messages) ----------------------------
inline constexpr uint32_t MK_LBUTTON = 0x0001;
// The flags are single bits that combine: left button with Shift held is 0x0005. Test them with &,
// not ==.
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;
inline constexpr uint32_t MK_XBUTTON1 = 0x0020;
inline constexpr uint32_t MK_XBUTTON2 = 0x0040;

// --- show commands (ShowWindow, window placement show state) ---------------
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
// The same value as SW_SHOWNORMAL, as SW_MAXIMIZE is of SW_SHOWMAXIMIZED. Show commands are plain
// numbers, not bits to combine.
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// --- message box styles (type argument) and answers ------------------------
inline constexpr uint32_t MB_OK = 0x00000000;
// The button sets are numbers within the low four bits, not flags: MB_YESNOCANCEL (3) is not a mix
// of 1 and 2. Mask with MB_TYPEMASK, then compare.
inline constexpr uint32_t MB_OKCANCEL = 0x00000001;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr uint32_t MB_YESNOCANCEL = 0x00000003;
inline constexpr uint32_t MB_YESNO = 0x00000004;
inline constexpr uint32_t MB_RETRYCANCEL = 0x00000005;
inline constexpr uint32_t MB_TYPEMASK = 0x0000000F;
inline constexpr uint32_t MB_ICONERROR = 0x00000010;
inline constexpr uint32_t MB_ICONHAND = 0x00000010;
inline constexpr uint32_t MB_ICONSTOP = 0x00000010;
inline constexpr uint32_t MB_ICONQUESTION = 0x00000020;
// Shares bits with MB_ICONERROR and MB_ICONQUESTION, so an icon too has to be masked and compared
// whole. A style of 0x134 splits into MB_YESNO, MB_ICONWARNING and MB_DEFBUTTON2.
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
inline constexpr uint32_t MB_ICONASTERISK = 0x00000040;
inline constexpr uint32_t MB_ICONMASK = 0x000000F0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x00000000;
// Counts buttons by position, not by answer: with MB_YESNO it makes No the default.
inline constexpr uint32_t MB_DEFBUTTON2 = 0x00000100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x00000200;
inline constexpr uint32_t MB_DEFMASK = 0x00000F00;
// Zero, so it cannot be tested with &; it is what remains when neither of the next two is set.
inline constexpr uint32_t MB_APPLMODAL = 0x00000000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x00001000;
inline constexpr uint32_t MB_TASKMODAL = 0x00002000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x00010000;
inline constexpr uint32_t MB_TOPMOST = 0x00040000;

// The answers start at 1; Win32 keeps 0 for a box that could not be shown.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// --- virtual-key codes (wparam of key messages) ----------------------------
// Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).
inline constexpr uint32_t VK_LBUTTON = 0x01;
inline constexpr uint32_t VK_RBUTTON = 0x02;
inline constexpr uint32_t VK_CANCEL = 0x03;
inline constexpr uint32_t VK_MBUTTON = 0x04;
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_CLEAR = 0x0C;
// In Win32 the numpad Enter has this code too and differs by the extended-key bit of the lparam.
inline constexpr uint32_t VK_RETURN = 0x0D;
// Win32 key messages carry this sideless code, and likewise VK_CONTROL and VK_MENU; the left and
// right codes from 0xA0 serve key-state queries.
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;  // Alt
inline constexpr uint32_t VK_PAUSE = 0x13;
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21;  // Page Up
inline constexpr uint32_t VK_NEXT = 0x22;   // Page Down
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_SELECT = 0x29;
inline constexpr uint32_t VK_PRINT = 0x2A;
inline constexpr uint32_t VK_EXECUTE = 0x2B;
// The Print Screen key; VK_PRINT is a separate code.
inline constexpr uint32_t VK_SNAPSHOT = 0x2C;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_HELP = 0x2F;
inline constexpr uint32_t VK_LWIN = 0x5B;
inline constexpr uint32_t VK_RWIN = 0x5C;
inline constexpr uint32_t VK_APPS = 0x5D;
inline constexpr uint32_t VK_SLEEP = 0x5F;
// A numpad digit d is VK_NUMPAD0 + d, distinct from the top-row digit '0' + d. In Win32 these come
// with Num Lock on; otherwise the keys send navigation codes such as VK_HOME.
inline constexpr uint32_t VK_NUMPAD0 = 0x60;
inline constexpr uint32_t VK_NUMPAD1 = 0x61;
inline constexpr uint32_t VK_NUMPAD2 = 0x62;
inline constexpr uint32_t VK_NUMPAD3 = 0x63;
inline constexpr uint32_t VK_NUMPAD4 = 0x64;
inline constexpr uint32_t VK_NUMPAD5 = 0x65;
inline constexpr uint32_t VK_NUMPAD6 = 0x66;
inline constexpr uint32_t VK_NUMPAD7 = 0x67;
inline constexpr uint32_t VK_NUMPAD8 = 0x68;
inline constexpr uint32_t VK_NUMPAD9 = 0x69;
inline constexpr uint32_t VK_MULTIPLY = 0x6A;
inline constexpr uint32_t VK_ADD = 0x6B;
inline constexpr uint32_t VK_SEPARATOR = 0x6C;
inline constexpr uint32_t VK_SUBTRACT = 0x6D;
inline constexpr uint32_t VK_DECIMAL = 0x6E;
inline constexpr uint32_t VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + (n - 1), which holds up to VK_F24: 0x70 + 23 = 0x87. The unnamed F14
// to F23 lie in between.
inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_F2 = 0x71;
inline constexpr uint32_t VK_F3 = 0x72;
inline constexpr uint32_t VK_F4 = 0x73;
inline constexpr uint32_t VK_F5 = 0x74;
inline constexpr uint32_t VK_F6 = 0x75;
inline constexpr uint32_t VK_F7 = 0x76;
inline constexpr uint32_t VK_F8 = 0x77;
inline constexpr uint32_t VK_F9 = 0x78;
inline constexpr uint32_t VK_F10 = 0x79;
inline constexpr uint32_t VK_F11 = 0x7A;
inline constexpr uint32_t VK_F12 = 0x7B;
inline constexpr uint32_t VK_F13 = 0x7C;
inline constexpr uint32_t VK_F24 = 0x87;
inline constexpr uint32_t VK_NUMLOCK = 0x90;
inline constexpr uint32_t VK_SCROLL = 0x91;
inline constexpr uint32_t VK_LSHIFT = 0xA0;
inline constexpr uint32_t VK_RSHIFT = 0xA1;
inline constexpr uint32_t VK_LCONTROL = 0xA2;
inline constexpr uint32_t VK_RCONTROL = 0xA3;
inline constexpr uint32_t VK_LMENU = 0xA4;
inline constexpr uint32_t VK_RMENU = 0xA5;
// The characters noted beside the OEM codes are those of the US layout; other layouts put
// different ones on these keys, so take typed text from WM_CHAR.
inline constexpr uint32_t VK_OEM_1 = 0xBA;       // ;:
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;    // =+
inline constexpr uint32_t VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;   // -_
inline constexpr uint32_t VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr uint32_t VK_OEM_2 = 0xBF;       // /?
inline constexpr uint32_t VK_OEM_3 = 0xC0;       // `~
inline constexpr uint32_t VK_OEM_4 = 0xDB;       // [{
inline constexpr uint32_t VK_OEM_5 = 0xDC;       // \|
inline constexpr uint32_t VK_OEM_6 = 0xDD;       // ]}
inline constexpr uint32_t VK_OEM_7 = 0xDE;       // '"
inline constexpr uint32_t VK_OEM_102 = 0xE2;     // the extra key of 102-key boards

// --- key message lparam bits -----------------------------------------------
// Bits 0..15 repeat count, 16..23 scan code, 24 extended key, 29 Alt held
// (context code), 30 the key was already down (repeat), 31 released.
inline constexpr uint32_t KF_EXTENDED_BIT = 1u << 24;
inline constexpr uint32_t KF_ALTDOWN_BIT = 1u << 29;
// Tells a fresh press from auto-repeat on WM_KEYDOWN. In Win32 it is set on every key release as
// well, so check KF_UP_BIT first.
inline constexpr uint32_t KF_REPEAT_BIT = 1u << 30;
// These masks apply to the whole lparam, unlike the Win32 KF_ flags, which are for its high word.
inline constexpr uint32_t KF_UP_BIT = 1u << 31;

// --- packing helpers ---------------------------------------------------------
constexpr uint32_t make_long(uint32_t low, uint32_t high) {
  // Masking keeps the sign bits of a negative half out of the other: -5 and 10 pack to 0x000AFFFB.
  return (low & 0xFFFFu) | ((high & 0xFFFFu) << 16);
}
constexpr uint32_t low_word(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFFu); }
constexpr uint32_t high_word(uint64_t value) {
  // Bits 32 and up of a 64-bit parameter are dropped.
  return static_cast<uint32_t>((value >> 16) & 0xFFFFu);
}
// Signed halves, as the position of a mouse message is read.
constexpr int signed_low(uint64_t value) { return static_cast<int16_t>(value & 0xFFFFu); }
// The cast to int16_t restores the sign, giving -32768..32767. A coordinate of -5 is stored as
// 0xFFFB, which high_word would read as 65531.
constexpr int signed_high(uint64_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFFu); }

}  // namespace platform::win
