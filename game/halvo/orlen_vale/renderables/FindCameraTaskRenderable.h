#pragma once
// The task strip of the find-the-camera mode: a translucent black band across
// the top of the screen with one centred line of text. It fades in over 2 s
// while the scene's resources are loaded and no dialog shows, and out over
// 0.5 s after hide. Band and text are drawn once into a cached picture.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class Font;
class MemoryImage;
}  // namespace Kovra

namespace halvo::orlen_vale {

class OrlenValeScene;

class FindCameraTaskRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  // The game's screen width: the band spans it whatever window it runs in.
  static constexpr int32_t screen_width = 1024;
  static constexpr int32_t default_rect_height = 50;
  static constexpr uint8_t band_alpha = 125;
  static constexpr float fade_in_seconds = 2.0f;
  static constexpr float fade_out_seconds = 0.5f;

  explicit FindCameraTaskRenderable(const std::shared_ptr<OrlenValeScene>& scene);
  ~FindCameraTaskRenderable() override;

  // Each drops the picture: the next draw builds it anew.
  void set_text(const std::wstring& text);
  void set_font(Kovra::Font* font);
  void set_color(const Kovra::Color& color);
  // Takes effect at the next build only.
  void set_rect_height(int32_t height) { rect_height_ = height; }
  // Starts the fade-out (not BaseRenderable::hide, which only turns the
  // strip invisible); the strip removes itself once transparent.
  void hide() { hiding_ = true; }

  void update(float seconds) override;

  const std::wstring& text() const { return text_; }
  Kovra::Font* font() const { return font_; }
  const Kovra::Color& color() const { return color_; }
  int32_t rect_height() const { return rect_height_; }
  float alpha() const { return alpha_; }
  bool hiding() const { return hiding_; }
  const std::shared_ptr<Kovra::MemoryImage>& picture() const { return picture_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  void build_picture();

  std::weak_ptr<OrlenValeScene> scene_;
  std::wstring text_;
  Kovra::Font* font_ = nullptr;  // not owned
  Kovra::Color color_{0, 0, 0, 255};
  int32_t rect_height_ = default_rect_height;
  float alpha_ = 0.0f;
  bool hiding_ = false;
  std::shared_ptr<Kovra::MemoryImage> picture_;
};

}  // namespace halvo::orlen_vale
