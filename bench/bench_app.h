#pragma once
// The application window the display benchmarks draw through: SDL's dummy
// video driver, 32-bit display, with or without the 3D device.
#include <stdlib.h>

#include <memory>

#include "framework/app/KovraAppBase.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace bench_app {

// The window made, whether or not the 3D device came up; callers check
// Is3DActive() against what they asked for.
inline std::unique_ptr<Kovra::KovraAppBase> MakeScreenApp(int width, int height, bool three_d) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  unsetenv("HALVO_3D");
  platform::set_backend(platform::Backend::Sdl);
  platform::set_display_depth(32);
  auto app = std::make_unique<Kovra::KovraAppBase>();
  app->width = width;
  app->height = height;
  app->threeDWanted = three_d;
  app->CreateMainWindow();
  return app;
}

}  // namespace bench_app
