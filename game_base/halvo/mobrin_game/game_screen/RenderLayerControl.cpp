/*
 * Forwards each call to one set of layers, keeping the timed step apart from drawing, which passes
 * no time and so moves nothing by itself.
 */
#include "halvo/mobrin_game/game_screen/RenderLayerControl.h"

#include <utility>

namespace halvo::mobrin_game::gui {

void RenderLayerControl::add(std::shared_ptr<BaseRenderable> renderable, int32_t layer) {
  layers_.add(std::move(renderable), layer);
}

void RenderLayerControl::update_layers(float seconds) { layers_.update(seconds); }

void RenderLayerControl::clear() { layers_.clear(); }

void RenderLayerControl::on_draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

}  // namespace halvo::mobrin_game::gui
