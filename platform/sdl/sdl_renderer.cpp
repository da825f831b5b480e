#include "platform/sdl/sdl_renderer.h"

#include <SDL.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

namespace platform::sdl {

namespace {

// The GL_RENDERER string of an OpenGL renderer SDL has just made; empty for
// any other renderer. SDL offers no other way to the driver's name than
// asking OpenGL: glGetString is looked up through SDL (SDL loads the GL
// library itself) and called while the renderer's context is current, which
// it is right after SDL made it. A current context of another window is not
// the renderer's and is not asked.
std::string gl_renderer_name(SDL_Renderer* renderer, SDL_Window* window) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
      std::strncmp(info.name, "opengl", 6) != 0) {  // opengl, opengles2
    return {};
  }
  if (SDL_GL_GetCurrentWindow() != window || !SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return {};
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get_string(kGlRenderer);
  return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

}  // namespace

bool names_software_rasteriser(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Mesa's llvmpipe, softpipe and swrast (also under zink as "zink
  // (llvmpipe ...)"), lavapipe, "Software Rasterizer", Apple's "Apple
  // Software Renderer", Windows' "GDI Generic".
  constexpr std::array<std::string_view, 6> kNames = {"llvmpipe", "softpipe", "swrast",
                                                      "lavapipe", "software", "gdi generic"};
  for (std::string_view n : kNames) {
    if (lower.find(n) != std::string::npos) return true;
  }
  return false;
}

SDL_Renderer* create_renderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer && names_software_rasteriser(gl_renderer_name(renderer, window))) {
    SDL_DestroyRenderer(renderer);
    // The window's surface then goes straight to the window system, not
    // through another OpenGL renderer on the same rasteriser.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return renderer;
}

}  // namespace platform::sdl
