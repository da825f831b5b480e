#pragma once
// The renderer an SDL window draws with, its 2D presents and the 3D device
// alike. Internal to the platform layer.
#include <string_view>

struct SDL_Renderer;
struct SDL_Window;

namespace platform::sdl {

// An accelerated renderer when a GPU draws it; SDL's software renderer when
// there is none, or when the accelerated one is OpenGL rasterised on the CPU
// (Mesa's llvmpipe and the like), which redraws and sends the whole window on
// every present where SDL's own copies only what changed. Null when SDL
// makes neither.
SDL_Renderer* create_renderer(SDL_Window* window);

// Whether an OpenGL driver's GL_RENDERER string names a rasteriser that runs
// on the CPU.
bool names_software_rasteriser(std::string_view gl_renderer);

}  // namespace platform::sdl
