#pragma once
// The on-screen find-the-differences game: the spot pictures drawn in the
// game's order, a second cursor that mirrors the player's between the two
// boards, and clicks turned into finds.
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin {
class BasicSpot;
class PropertyControlHolder;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class ImageRenderable;
}

namespace halvo::orlen_vale {

class FindDifferenciesMiniGameSceneObject;

class FindDifferenciesMiniGameControl : public halvo::mobrin::Control {
 public:
  // Builds the control whole: layout, boards, the spots' pictures and the
  // second cursor. The game owns the control and outlives it.
  explicit FindDifferenciesMiniGameControl(FindDifferenciesMiniGameSceneObject& game);
  ~FindDifferenciesMiniGameControl() override;

  // Places pending pictures, drops removed ones, updates the rest.
  void update_layers(float seconds);

  // Every event.
  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  // Tracks the cursor, turns untaken clicks into finds; reports every event
  // as handled.
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  // Places the second cursor, then draws the pictures and the cursor.
  void on_draw(Kovra::Graphics& graphics) override;

  FindDifferenciesMiniGameSceneObject& game() const { return *game_; }
  // Empty when the game resources lack the cursor image.
  const std::shared_ptr<halvo::mobrin_game::ImageRenderable>& second_cursor() const {
    return second_cursor_;
  }
  const halvo::mobrin_game::RenderableLayers& layers() const { return layers_; }
  const Point& cursor() const { return cursor_; }
  bool cursor_taken() const { return cursor_taken_; }
  const halvo::math::Vector2<int>& second_cursor_offset() const { return second_cursor_offset_; }
  const halvo::mobrin::BasicSpot& first_board() const { return *first_board_; }
  const halvo::mobrin::BasicSpot& second_board() const { return *second_board_; }

 private:
  void click_(const Point& position);

  FindDifferenciesMiniGameSceneObject* game_;
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> second_cursor_;
  halvo::mobrin_game::RenderableLayers layers_;
  Point cursor_{0, 0};
  // No move has reached the control yet, so it does not know where the
  // pointer is: the origin it starts from may well lie on a board.
  bool cursor_known_ = false;
  halvo::math::Vector2<int> second_cursor_offset_{0, 0};
  bool cursor_taken_ = false;
  std::unique_ptr<halvo::mobrin::BasicSpot> first_board_;
  std::unique_ptr<halvo::mobrin::BasicSpot> second_board_;
  // The holders after what they move, so that they go first.
  std::unique_ptr<halvo::mobrin::PropertyControlHolder> control_holder_;
  std::unique_ptr<halvo::mobrin::PropertySpotHolder> first_board_holder_;
  std::unique_ptr<halvo::mobrin::PropertySpotHolder> second_board_holder_;
};

}  // namespace halvo::orlen_vale
