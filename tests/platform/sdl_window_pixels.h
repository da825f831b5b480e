// What an SDL window's own surface shows at a pixel, as 0x00RRGGBB; 0xDEAD
// off the surface or without one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace test_support {

inline uint32_t SdlWindowPixel(SDL_Window* window, int x, int y) {
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0xDEADu;
  uint32_t raw = 0;
  std::memcpy(&raw,
              static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch +
                  x * surface->format->BytesPerPixel,
              surface->format->BytesPerPixel);
  Uint8 r, g, b;
  SDL_GetRGB(raw, surface->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

}  // namespace test_support
