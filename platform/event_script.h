#pragma once
// Scripted input for a window of the SDL back-end: events pushed into SDL's
// own queue, so they reach the window procedure exactly as a person's would
// once the queue is pumped. Positions are in the application area's client
// coordinates. Each call returns false when the window is not an SDL window
// or SDL refused the event.
#include <cstdint>
#include <string_view>

#include "platform/window.h"

namespace platform {

bool push_mouse_move(Window* window, int x, int y);
// button: 1 left, 2 middle, 3 right (SDL's numbering).
bool push_mouse_button(Window* window, int x, int y, int button, bool down);
// A key by its Windows virtual-key code; false for a code without a key here.
bool push_key(Window* window, uint32_t vk, bool down);
bool push_text(Window* window, std::string_view utf8);

}  // namespace platform
