#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarImageRenderable.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"

namespace halvo::orlen_vale {

std::shared_ptr<Kovra::MemoryImage> render_text_image(Kovra::Font&, const Kovra::Color&,
                                                      const std::wstring&) {
  return {};
}

halvo::math::Point2<int> constellation_center(const StarSkyMiniGameSceneObject&, std::size_t) {
  return {0, 0};
}

StarSkyMiniGameControl::StarSkyMiniGameControl(StarSkyMiniGameSceneObject& owner)
    : owner_(&owner) {}
StarSkyMiniGameControl::~StarSkyMiniGameControl() = default;

void StarSkyMiniGameControl::build() {}
void StarSkyMiniGameControl::update_game(float) {}
void StarSkyMiniGameControl::show_hint(std::size_t) {}
std::shared_ptr<StarSkyStar> StarSkyMiniGameControl::find_star_at(const Point&) const { return {}; }
halvo::mobrin::EventInterest StarSkyMiniGameControl::accepts_event(
    const halvo::mobrin::events::Event& event) {
  return Control::accepts_event(event);
}
halvo::mobrin::EventHandled StarSkyMiniGameControl::handle_event(
    halvo::mobrin::events::Event& event) {
  return Control::handle_event(event);
}
void StarSkyMiniGameControl::on_draw(Kovra::Graphics&) {}
std::shared_ptr<StarSkyStarImageRenderable> StarSkyMiniGameControl::star_renderable(
    const std::string&) const {
  return {};
}
std::shared_ptr<DelayLoadSimpleImageRenderable> StarSkyMiniGameControl::thumb(
    const std::string&) const {
  return {};
}
std::shared_ptr<halvo::mobrin_game::ImageRenderable> StarSkyMiniGameControl::task_title(
    const std::string&) const {
  return {};
}
std::shared_ptr<halvo::mobrin_game::ImageRenderable> StarSkyMiniGameControl::highlight(
    const std::string&) const {
  return {};
}
std::vector<StarSkyMiniGameControl::Line> StarSkyMiniGameControl::hint_lines() const { return {}; }

}  // namespace halvo::orlen_vale
