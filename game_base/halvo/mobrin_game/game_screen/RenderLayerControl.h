#pragma once
// A control that draws numbered layers of renderables. Its renderables move
// only in update_layers, which the game screen calls once per engine step
// while the game runs; drawing happens every frame, paused or not.
#include <cstdint>
#include <memory>

#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace halvo::mobrin_game::gui {

class RenderLayerControl : public halvo::mobrin::Control {
 public:
  RenderLayerControl() = default;

  void add(std::shared_ptr<BaseRenderable> renderable, int32_t layer);
  // One step of the renderables (not the control's per-frame update).
  void update_layers(float seconds);
  void clear();
  void on_draw(Kovra::Graphics& graphics) override;

  RenderableLayers& layers() { return layers_; }

 private:
  RenderableLayers layers_;
};

}  // namespace halvo::mobrin_game::gui
