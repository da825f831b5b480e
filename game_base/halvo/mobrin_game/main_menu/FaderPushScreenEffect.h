#pragma once
// A push effect of the game's screens: the screen's picture fades in over a
// shade that darkens to the screen's shade alpha. It moves by the screen
// system's fixed step, so it lasts its duration whatever the frame rate.
#include <memory>

#include "halvo/mobrin/gui/ScreenEffects.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game::gui {

class GameScreenSystem;

class FaderPushScreenEffect : public mobrin::PushScreenEffect {
 public:
  // A duration of 0 or less ends the effect at its first update.
  FaderPushScreenEffect(mobrin::BasicScreen* screen, GameScreenSystem& system, float seconds);
  ~FaderPushScreenEffect() override;

  // Takes the picture of the pushed screen as it would be drawn now.
  void start() override;
  // One step; false once the progress has reached 1.
  bool update() override;
  void draw(Kovra::Graphics& graphics) override;

  float progress() const { return progress_; }

 private:
  // The screen system's step, fixed for the effect's life.
  float tick_;
  std::unique_ptr<Kovra::MemoryImage> picture_;
  float progress_ = 0.0f;
  float speed_;
};

}  // namespace halvo::mobrin_game::gui
