#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

#include <utility>

#include "halvo/math/MathIo.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObjectController.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<RenderableSceneObject> factory{
    RenderableSceneObject::factory_name};
}  // namespace

void RenderableSceneObjectController::start() {}

RenderableSceneObject::RenderableSceneObject(std::string name, int32_t deep_level)
    : name_(std::move(name)), deep_level_(deep_level) {}

RenderableSceneObject::~RenderableSceneObject() = default;

void RenderableSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  OVSceneObject::write(stream);
  stream << name_ << position_ << deep_level_ << visible_ << alpha_ << sub_scene_ << moved_;
}

void RenderableSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  OVSceneObject::read(stream);
  stream >> name_ >> position_ >> deep_level_ >> visible_ >> alpha_ >> sub_scene_ >> moved_;
}

void RenderableSceneObject::update(float seconds) { controllers_.update(seconds); }

void RenderableSceneObject::set_position(const math::Point2<int>& position) {
  position_ = position;
  if (renderable_) renderable_->set_position(position);
}

math::Dimensions2<int> RenderableSceneObject::dimensions() const {
  return renderable_ ? renderable_->dimensions() : math::Dimensions2<int>{};
}

void RenderableSceneObject::set_deep_level(int32_t level) {
  deep_level_ = level;
  if (renderable_) renderable_->set_deep_level(level);
  if (OrlenValeScene* owner = game_scene()) owner->reorder_material_object(this);
}

void RenderableSceneObject::set_renderable(
    std::shared_ptr<SceneObjectRenderableInterface> renderable) {
  renderable_ = std::move(renderable);
  if (!renderable_) return;
  renderable_->set_position(position_);
  renderable_->set_deep_level(deep_level_);
  renderable_->set_visible(visible_);
  renderable_->set_alpha(alpha_);
}

bool RenderableSceneObject::is_visible() const { return renderable_ && renderable_->is_visible(); }

void RenderableSceneObject::set_visible(bool visible) {
  visible_ = visible;
  if (renderable_) renderable_->set_visible(visible);
}

void RenderableSceneObject::set_alpha(float alpha) {
  alpha_ = alpha;
  if (renderable_) renderable_->set_alpha(alpha);
}

void RenderableSceneObject::add_controller(
    const std::shared_ptr<RenderableSceneObjectController>& controller) {
  if (!controller) return;
  controller->target_ = this;
  controllers_.add(controller);
  controller->start();
}

}  // namespace halvo::orlen_vale
