/*
 * Shows one line of task text on a band that fades in and out. update moves alpha_ and decides on
 * removal, while the setters merely drop the cached picture, which draw builds again when needed.
 * The scene is held weakly, and the strip removes itself once the scene is gone.
 */
#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"

#include <algorithm>

#include "framework/base/Rect.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

namespace {

// A scene without a resources object counts as loaded; otherwise one outstanding resource or an
// open dialog holds the fade-in where it is.
bool scene_ready(OrlenValeScene& scene) {
  const auto& resources = scene.scene_resources();
  if (resources && resources->loaded_count() != resources->resource_count()) return false;
  return !scene.dialog_manager().current_dialog();
}

}  // namespace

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

void FindCameraTaskRenderable::update(float seconds) {
  const auto scene = scene_.lock();
  if (!scene) {
    remove();
    return;
  }
  // No fade-in while hiding: the fade-out takes its 0.5 s from full.
  if (!hiding_ && alpha_ < 1.0f && scene_ready(*scene)) alpha_ += seconds / fade_in_seconds;
  // A step may overshoot: 0.95 plus 0.2 s / 2 s gives 1.05, held at 1.
  alpha_ = std::min(alpha_, 1.0f);
  if (hiding_) {
    // Hiding during the fade-in starts from the alpha reached: from 0.4 it takes 0.2 s.
    alpha_ -= seconds / fade_out_seconds;
    if (alpha_ <= 0.0f) remove();
  }
}

void FindCameraTaskRenderable::build_picture() {
  const int width = screen_width;
  if (rect_height_ <= 0) return;
  const int text_width = font_->StringWidth(text_);
  const int font_height = font_->GetHeight();
  auto picture = std::make_shared<Kovra::MemoryImage>();
  picture->Create(width, rect_height_);
  Kovra::Graphics graphics(picture.get());
  graphics.SetDrawMode(0);
  graphics.SetColor(Kovra::Color(0, 0, 0, band_alpha));
  graphics.FillRect(0, 0, width, rect_height_);
  const int x = (width - text_width) / 2;
  // The y is the baseline, hence the ascent: a band of 50, a font height of 20 and an ascent of 16
  // give 15 + 16 = 31.
  const int y = (rect_height_ - font_height) / 2 + font_->GetAscent();
  font_->DrawString(&graphics, x, y, text_, color_, Kovra::Rect(0, 0, width, rect_height_));
  picture_ = std::move(picture);
}

void FindCameraTaskRenderable::draw(Kovra::Graphics& g) {
  if (!picture_ && font_ != nullptr) build_picture();
  if (picture_ && alpha_ > 0.0f)
    mobrin::draw_image_alpha(picture_.get(), &g, 0.0f, 0.0f, alpha_, 0);
}

}  // namespace halvo::orlen_vale
