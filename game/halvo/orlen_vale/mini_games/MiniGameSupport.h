#pragma once
// What every mini-game scene object shares: taking the scene's clicks while
// it runs, answering the hint battery in place of the ordinary hint, and the
// faded picture of its control at its start or end.
#include <functional>
#include <memory>

#include "halvo/math/Dimensions2.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"

namespace halvo::io {
class IStream;
}  // namespace halvo::io

namespace halvo::mobrin {
class Control;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseSceneObject;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable;
class OrlenValeSceneInputHandler;

// Holds one block of the scene's clicks. The block goes back to the input
// handler it was taken from, exactly once, however often give_back runs.
class SceneClickBlock {
 public:
  SceneClickBlock() = default;
  SceneClickBlock(const SceneClickBlock&) = delete;
  SceneClickBlock& operator=(const SceneClickBlock&) = delete;

  // Blocks the clicks of the object's scene once, when the scene has an
  // input handler; nothing while a block is already held.
  void take(const halvo::mobrin_game::logic::BaseSceneObject& object);
  // Lifts the block held, if any (an input handler gone since does nothing).
  void give_back();
  bool held() const { return held_; }

 private:
  std::weak_ptr<OrlenValeSceneInputHandler> handler_;
  bool held_ = false;
};

// Installs the handler in the hint battery of the object's game (called in
// place of the ordinary hint; what it returns is taken off the battery) and
// returns the battery's direct hint price; 0 when there is no battery.
float install_hint_handler(const halvo::mobrin_game::logic::BaseSceneObject& object,
                           HintGameObject::HintHandler handler);
// Clears the hint handler of the object's game, if it has a battery.
void clear_hint_handler(const halvo::mobrin_game::logic::BaseSceneObject& object);

// Draws the control into a picture, hides the control and fades the picture,
// standing where the control stands on the screen, from one alpha to the
// other over the seconds in render-layer set 0, layer 1,
// announced through the object's action dispatcher. The end of the fade runs
// on_end. The fader is returned so that its owner can remove it early.
std::shared_ptr<AlphaFaderImageRenderable> fade_control_picture(
    halvo::mobrin::Control& control, const halvo::mobrin_game::logic::BaseSceneObject& object,
    float start_alpha, float end_alpha, float seconds, std::function<void()> on_end);

// Fails the stream reading a mini-game's saved record, with the message as
// the stream's error detail.
void fail_record(halvo::io::IStream& stream, const char* message);

// The game window's client size, a mini-game control's default size; 1024 x
// 768 when no application tells it.
halvo::math::Dimensions2<int> game_window_size();

}  // namespace halvo::orlen_vale
