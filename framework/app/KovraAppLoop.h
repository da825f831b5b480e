#pragma once
// What the main loop asks of the system about its screen saver. The loop
// pauses updates and draws while a windowed program sits idle for longer
// than the screen saver's time-out, so that the screen saver can start.
#include <cstdint>

namespace Kovra {

class ScreenSaverSystem {
 public:
  virtual ~ScreenSaverSystem() = default;
  // The screen saver's time-out in seconds.
  virtual int TimeoutSeconds() = 0;
  virtual bool IsEnabled() = 0;
  // The tick of the user's last input anywhere on the system; false when
  // the system does not tell.
  virtual bool LastInputTime(uint32_t* tick) = 0;
  // The screen saver is showing now.
  virtual bool IsRunning() = 0;
};

// Replaces the system's answers (tests); nullptr restores them. SDL keeps
// the screen saver off while the program runs, so by default it is reported
// disabled and the loop never pauses.
void SetScreenSaverSystem(ScreenSaverSystem* system);
ScreenSaverSystem& GetScreenSaverSystem();

}  // namespace Kovra
