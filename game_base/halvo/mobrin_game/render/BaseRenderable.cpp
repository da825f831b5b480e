/*
 * Keeps a renderable's state and calls its hooks only on a real change; removal is just a flag
 * that the container acts on later.
 */
#include "halvo/mobrin_game/render/BaseRenderable.h"

#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace halvo::mobrin_game {

BaseRenderable::~BaseRenderable() = default;

void BaseRenderable::update(float) {}

void BaseRenderable::on_removed() {}

void BaseRenderable::on_visibility_changed() {}

void BaseRenderable::remove() {
  if (removed_) return;
  // Set before the hook runs, so a remove() from inside on_removed returns at once.
  removed_ = true;
  on_removed();
}

void BaseRenderable::set_deep_level(int32_t level) {
  if (level == deep_level_) return;
  deep_level_ = level;
  if (owner_ != nullptr) owner_->mark_resort();
}

void BaseRenderable::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  on_visibility_changed();
}

void BaseRenderable::draw_if_visible(Kovra::Graphics& g) {
  if (visible_) draw(g);
}

}  // namespace halvo::mobrin_game
