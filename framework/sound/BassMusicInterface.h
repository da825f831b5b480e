#pragma once
// Music through the first music library: streams and tracker modules loaded
// from memory, with per-song volume and fades.
#include "framework/sound/MusicInterface.h"

namespace platform {
class Window;
}

namespace Kovra {

class BassMusicInterface : public MusicInterface {
 public:
  explicit BassMusicInterface(platform::Window* window);
  ~BassMusicInterface() override;
};

}  // namespace Kovra
