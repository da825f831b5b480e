// Every test program runs headless, however it is started: the test runner
// sets these too, but a program started by hand, or a test the runner
// discovered (whose environment list loses all but its first entry), would
// otherwise open a real window or sound device. A value set from outside wins.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool headless_drivers = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace
