// Every test program runs headless, however it is started: the test runner
// sets these too, but a program started by hand, or a test the runner
// discovered (whose environment list loses all but its first entry), would
// otherwise open a real window or sound device. A value set from outside wins.
//
// Run on a display with OpenGL instead (SDL_VIDEODRIVER=x11 under Xvfb), the
// 3D device's frames shown through OpenGL are read back into the windows'
// presented frames, which the tests compare, as the software renderer's are.
#include <cstdlib>

#include "platform/present.h"

namespace {

[[maybe_unused]] const bool headless_drivers = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  platform::set_reading_shown_frames(true);
  return true;
}();

}  // namespace
