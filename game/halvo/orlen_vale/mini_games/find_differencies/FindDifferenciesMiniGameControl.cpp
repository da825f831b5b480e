#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"

#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;

FindDifferenciesMiniGameControl::FindDifferenciesMiniGameControl(
    FindDifferenciesMiniGameSceneObject& game)
    : game_(&game),
      first_board_(std::make_unique<mobrin::BasicSpot>()),
      second_board_(std::make_unique<mobrin::BasicSpot>()) {}

FindDifferenciesMiniGameControl::~FindDifferenciesMiniGameControl() = default;

void FindDifferenciesMiniGameControl::update_layers(float seconds) { layers_.update(seconds); }

mobrin::EventInterest FindDifferenciesMiniGameControl::accepts_event(const mobrin::events::Event&) {
  return mobrin::EventInterest(true);
}

mobrin::EventHandled FindDifferenciesMiniGameControl::handle_event(mobrin::events::Event&) {
  return mobrin::EventHandled(true);
}

void FindDifferenciesMiniGameControl::click_(const Point&) {}

void FindDifferenciesMiniGameControl::on_draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

}  // namespace halvo::orlen_vale
