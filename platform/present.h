#pragma once
// Presenting the primary surface to its window.
//
// Each present converts the primary's pixels to 32-bit 0x00RRGGBB (16-bit
// formats widened by repeating their top bits) and keeps them as the window's
// last presented frame, which tests read back on any back-end. The SDL
// window then shows the frame through a streaming texture, scaled to the
// window with the application area's aspect kept and centred (the window's
// presentation_rect). SDL is called only from the main thread (the one that
// created the first window): a present made on another thread - the cursor
// thread moving the cursor between frames - is kept and shown by the main
// thread at its next look at the message queue (peek_message, has_messages)
// or pump_presents.
#include <cstdint>
#include <vector>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

struct PresentedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width x height, 0x00RRGGBB, rows top down
  uint64_t serial = 0;           // 1 for the first present to the window, then counts up
  uint32_t pixel(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height)
               ? 0
               : pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                        static_cast<size_t>(x)];
  }
};

// Presents width x height pixels of the given format, rows `pitch` bytes
// apart, to the window (any thread). Formats without colour masks (8-bit)
// are presented as black. A window that is gone is not presented to. `changed`, when given, is the
// only part that differs from the last present of the same size and format (the cursor's small
// blits then convert only their area).
void present_pixels(Window* window, const void* bits, int width, int height, int pitch,
                    const PixelFormat& format, const Rect* changed = nullptr);

// Keeps a frame that something else already showed in the window (the 3D
// device presents its back buffer itself) as the window's presented frame:
// width x height 0x00RRGGBB pixels, rows top down. Counts as shown.
// `changed`, when given, is the only part that differs from the last frame
// recorded this way.
void record_presented_frame(Window* window, const std::vector<uint32_t>& xrgb, int width,
                            int height, const Rect* changed = nullptr);

// The window's last presented frame shown once more, unchanged (the 3D
// device found nothing new to draw): counts as shown, pixels kept.
void repeat_presented_frame(Window* window);

// A frame something else showed in the window and did not read back (the 3D
// device on a GPU's renderer while reading_shown_frames() is off): counts as
// shown; the presented frame is then empty, never an older frame's pixels.
void record_unread_frame(Window* window);

// Whether frames the 3D device shows through a GPU's renderer are read back
// into the window's presented frame (off at first). Such a read waits for
// the GPU to finish the frame, which a player's frame rate should not pay
// for; tests turn it on so that they see every renderer's frames. 2D
// presents and the software renderer keep their frames whatever it says.
void set_reading_shown_frames(bool on);
bool reading_shown_frames();

// The window's last presented frame (empty, serial 0, when none).
PresentedFrame presented_frame(const Window* window);
// The last frame presented to any window, kept after the window is gone
// (a program run to its end can be checked afterwards).
PresentedFrame last_presented_frame();
// How many presents the window has had, and how many of them reached SDL.
uint64_t present_count(const Window* window);
uint64_t shown_count(const Window* window);

// Main thread: shows the presents other threads made since the last call.
void pump_presents();
// True on the thread that presents to SDL.
bool is_presenting_thread();

// The refresh rate the platform reports in Hz: SDL's display mode (0 under
// its dummy driver), the headless desktop's otherwise.
uint32_t reported_refresh_rate();

// Converts one raw pixel of a display format to 0x00RRGGBB.
uint32_t pixel_to_xrgb(uint32_t value, const PixelFormat& format);

namespace detail {
// The window layer tells the presenter about windows coming and going; the
// thread that created the newest window is the one that presents to SDL.
void note_window_created(const Window* window);
void forget_presented(const Window* window);
}  // namespace detail

}  // namespace platform
