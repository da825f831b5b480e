#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"

#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

FindCameraTaskRenderable::FindCameraTaskRenderable(const std::shared_ptr<OrlenValeScene>& scene)
    : scene_(scene) {}
FindCameraTaskRenderable::~FindCameraTaskRenderable() = default;

void FindCameraTaskRenderable::set_text(const std::wstring& text) {
  text_ = text;
  picture_.reset();
}
void FindCameraTaskRenderable::set_font(Kovra::Font* font) {
  font_ = font;
  picture_.reset();
}
void FindCameraTaskRenderable::set_color(const Kovra::Color& color) {
  color_ = color;
  picture_.reset();
}
void FindCameraTaskRenderable::update(float /*seconds*/) {}
void FindCameraTaskRenderable::draw(Kovra::Graphics& /*g*/) {}
void FindCameraTaskRenderable::build_picture() {}

}  // namespace halvo::orlen_vale
