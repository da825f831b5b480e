#pragma once
// One picture over the screens below, fading from opaque to transparent;
// the screen pops itself when the fade ends. The main menu shows the last
// frame of a finished game this way over the high-score table.
#include <memory>

#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game::gui {
class GameScreenSystem;
}

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable;

class ImageFaderScreen : public mobrin::BasicScreen {
 public:
  // A null picture leaves the root control at 0 x 0 and still pops itself
  // after the fade time.
  ImageFaderScreen(mobrin_game::gui::GameScreenSystem& system,
                   std::shared_ptr<Kovra::MemoryImage> picture, float fade_seconds);
  ~ImageFaderScreen() override;

  // The layers move by the screen system's tick.
  void update() override;
  void on_draw(Kovra::Graphics& graphics) override;

  const std::shared_ptr<AlphaFaderImageRenderable>& fader() const { return fader_; }

 private:
  mobrin_game::RenderableLayers layers_;
  std::shared_ptr<AlphaFaderImageRenderable> fader_;
};

}  // namespace halvo::orlen_vale
