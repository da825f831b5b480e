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

// --- the device side, told by the window layer ---------------------------------
// The window is about to destroy its renderer, and every texture with it.
void note_renderer_destroyed(SDL_Renderer* renderer);
// SDL reported that render targets or the render device were reset.
void note_render_reset();
// The window that renders with `renderer` had its picture damaged.
void note_window_exposed(SDL_Renderer* renderer);

}  // namespace platform::sdl
