#pragma once
// The links between the SDL 3D device (sdl_device3d.cpp) and SDL's windows
// (sdl_window.cpp): a window has one SDL renderer, which its 2D presents and
// the device share. Internal to the platform layer.
#include <memory>

struct SDL_Renderer;
struct SDL_Texture;

namespace platform {
class Window;
class Direct3D;
struct Rect;
}  // namespace platform

namespace platform::sdl {

// The Direct3D over SDL's renderer; null when SDL's video cannot start.
std::unique_ptr<Direct3D> create_direct3d();

// --- the window side ---------------------------------------------------------
// The window's renderer, made on first use; null for a window that is not an
// SDL window or when no renderer can be made.
SDL_Renderer* renderer_of(Window* window);
// Shows `texture` in the window as its 2D presents show a frame: scaled into
// the presentation rectangle with the aspect kept and centred, black around.
// Leaves the window itself as the render target. `part`, when given, is all
// that changed since the texture was last presented.
bool present_texture(Window* window, SDL_Texture* texture, const Rect* part = nullptr);
// Shows a frame the device drew with SDL's software renderer and read back
// whole into `xrgb` (width x height): written into the window's own surface
// as a 2D present is, only `part` (when given) drawn and handed to the window
// system. The software renderer's own present would scale and hand over the
// whole window at every frame.
bool present_read_back(Window* window, const uint32_t* xrgb, int width, int height,
                       const Rect* part);

// --- the device side, told by the window layer ---------------------------------
// The window is about to destroy its renderer, and every texture with it.
void note_renderer_destroyed(SDL_Renderer* renderer);
// SDL reported that render targets or the render device were reset.
void note_render_reset();
// The window that renders with `renderer` had its picture damaged.
void note_window_exposed(SDL_Renderer* renderer);

}  // namespace platform::sdl
