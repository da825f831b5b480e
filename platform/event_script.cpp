/*
 * Turns scripted mouse, key and text input into SDL events and puts them in SDL's queue. Each push
 * function first finds the SDL window that belongs to the platform window, fills in an event with
 * that window's id and the current tick count, and pushes it. Nothing is delivered until the queue
 * is pumped, so a script must pump it before it looks for an effect.
 */
#include "platform/event_script.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/window_internal.h"

namespace platform {
namespace {

// The back-end keeps its window object under this key of the SDL window.
constexpr const char* kDataKey = "platform.window";

SDL_Window* sdl_window_of(Window* window) {
  if (!window || !sdl::video_ready()) return nullptr;
  // SDL hands out window ids from 1 upwards and offers no list, so look
  // through a generous range of them.
  for (Uint32 id = 1; id < 4096; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    // The pointer stored with the SDL window is only compared, never followed, so windows without
    // one are simply passed over.
    if (w && SDL_GetWindowData(w, kDataKey) == static_cast<void*>(window)) return w;
  }
  return nullptr;
}

struct KeyCodes {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode keycode = SDLK_UNKNOWN;
};

// Letters and digits have their ASCII codes as virtual keys, so they are mapped by offset: 'C' is
// 2 past 'A' and gives SDL_SCANCODE_A + 2 with keycode 'c', as SDL's letter keycodes are lower
// case.
KeyCodes codes_for(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z')
    return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A')),
            static_cast<SDL_Keycode>('a' + (vk - 'A'))};
  if (vk >= '1' && vk <= '9')
    return {static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (vk - '1')), static_cast<SDL_Keycode>(vk)};
  // Zero stands apart because SDL's scancodes run from 1 to 9 and then 0.
  if (vk == '0') return {SDL_SCANCODE_0, SDLK_0};
  if (vk >= 0x70 && vk <= 0x7B)  // F1..F12
    return {static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - 0x70)),
            static_cast<SDL_Keycode>(SDLK_F1 + static_cast<int>(vk - 0x70))};
  switch (vk) {
    case 0x08:
      return {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE};
    case 0x09:
      return {SDL_SCANCODE_TAB, SDLK_TAB};
    case 0x0D:
      return {SDL_SCANCODE_RETURN, SDLK_RETURN};
    // The codes for Shift, Control and Alt name no side; the left key stands for both.
    case 0x10:
      return {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT};
    case 0x11:
      return {SDL_SCANCODE_LCTRL, SDLK_LCTRL};
    case 0x12:
      return {SDL_SCANCODE_LALT, SDLK_LALT};
    case 0x1B:
      return {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE};
    case 0x20:
      return {SDL_SCANCODE_SPACE, SDLK_SPACE};
    case 0x21:
      return {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP};
    case 0x22:
      return {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN};
    case 0x23:
      return {SDL_SCANCODE_END, SDLK_END};
    case 0x24:
      return {SDL_SCANCODE_HOME, SDLK_HOME};
    case 0x25:
      return {SDL_SCANCODE_LEFT, SDLK_LEFT};
    case 0x26:
      return {SDL_SCANCODE_UP, SDLK_UP};
    case 0x27:
      return {SDL_SCANCODE_RIGHT, SDLK_RIGHT};
    case 0x28:
      return {SDL_SCANCODE_DOWN, SDLK_DOWN};
    case 0x2D:
      return {SDL_SCANCODE_INSERT, SDLK_INSERT};
    case 0x2E:
      return {SDL_SCANCODE_DELETE, SDLK_DELETE};
    default:
      // Both codes stay unknown, which push_key refuses.
      return {};
  }
}

// SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
// number on an error; only the first counts as success.
bool push(SDL_Event& e) { return SDL_PushEvent(&e) == 1; }

}  // namespace

bool push_mouse_move(Window* window, int x, int y) {
  SDL_Window* w = sdl_window_of(window);
  if (!w) return false;
  // SDL's events carry window coordinates, so the client position is converted first.
  const Point p = window->client_to_window(Point{x, y});
  SDL_Event e{};
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.timestamp = SDL_GetTicks();
  e.motion.windowID = SDL_GetWindowID(w);
  e.motion.x = p.x;
  e.motion.y = p.y;
  return push(e);
}

bool push_mouse_button(Window* window, int x, int y, int button, bool down) {
  SDL_Window* w = sdl_window_of(window);
  if (!w || button < 1 || button > 5) return false;
  const Point p = window->client_to_window(Point{x, y});
  SDL_Event e{};
  e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.timestamp = SDL_GetTicks();
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = static_cast<Uint8>(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = p.x;
  e.button.y = p.y;
  return push(e);
}

bool push_key(Window* window, uint32_t vk, bool down) {
  SDL_Window* w = sdl_window_of(window);
  const KeyCodes codes = codes_for(vk);
  if (!w || codes.scancode == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Event e{};
  e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.windowID = SDL_GetWindowID(w);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = codes.scancode;
  e.key.keysym.sym = codes.keycode;
  return push(e);
}

bool push_text(Window* window, std::string_view utf8) {
  SDL_Window* w = sdl_window_of(window);
  if (!w) return false;
  // SDL's text event holds only a few bytes; longer text goes as several,
  // split only between whole characters.
  while (!utf8.empty()) {
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    e.text.timestamp = SDL_GetTicks();
    e.text.windowID = SDL_GetWindowID(w);
    // One byte is kept for the closing zero. If the cut would fall inside a character, the next
    // line moves it back to that character's first byte: with room for 31 bytes and a three-byte
    // character starting at byte 30, this piece takes 30 bytes.
    size_t n = std::min(utf8.size(), sizeof(e.text.text) - 1);
    while (n < utf8.size() && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    // Happens when no character boundary is found, as in a long run of stray continuation bytes;
    // going on would loop for ever.
    if (n == 0) return false;
    std::memcpy(e.text.text, utf8.data(), n);
    e.text.text[n] = '\0';
    // Pieces already pushed stay in the queue, so a false result may follow part of the text.
    if (!push(e)) return false;
    utf8.remove_prefix(n);
  }
  return true;
}

}  // namespace platform
