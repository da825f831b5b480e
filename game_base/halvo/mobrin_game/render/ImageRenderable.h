#pragma once
// An image drawn at a position with an alpha, a scale, a rotation about its
// centre and a draw mode, or stretched into four free corners (the quad).
// Most of the game's renderables derive from it; the fade and corner-moving
// controllers act on it.
#include <array>
#include <cstdint>
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game {

class ImageRenderable : public BaseRenderable {
 public:
  using PointF = math::Point2<float>;
  // Top left, top right, bottom right, bottom left.
  using Quad = std::array<PointF, 4>;

  // The deep level goes through set_deep_level.
  explicit ImageRenderable(std::shared_ptr<Kovra::MemoryImage> image = {}, int32_t deep_level = 0);
  ~ImageRenderable() override;

  void set_image(std::shared_ptr<Kovra::MemoryImage> image);
  void set_x(int x) { position_.x = x; }
  void set_y(int y) { position_.y = y; }
  void set_position(const math::Point2<int>& position) { position_ = position; }
  // A negative scale (or one that is no number) becomes 0.
  void set_scale(float scale);
  // Held within 0..1 (a value that is no number becomes 0).
  void set_alpha(float alpha);
  // Radians, stored as given.
  void set_rotation(float radians) { rotation_ = radians; }
  // 0 normal, 1 additive, 2 multiply.
  void set_draw_mode(int32_t mode) { draw_mode_ = mode; }
  // While a quad is set the image is drawn into it; position, scale and
  // rotation are kept but not used for drawing.
  void set_quad(const Quad& corners);
  void clear_quad() { quad_set_ = false; }

  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  int x() const { return position_.x; }
  int y() const { return position_.y; }
  const math::Point2<int>& position() const { return position_; }
  float scale() const { return scale_; }
  float alpha() const { return alpha_; }
  float rotation() const { return rotation_; }
  int32_t draw_mode() const { return draw_mode_; }
  // False, leaving `corners` alone, when no quad is set.
  bool get_quad(Quad& corners) const;
  bool quad(Quad& corners) const { return get_quad(corners); }

  // Without a quad and with an image: sets the quad to the unrotated scaled
  // rectangle at the position, where a corner move can start from.
  void quad_from_layout();
  void compute_quad() { quad_from_layout(); }

  // The crossing of the quad's diagonals when a quad is set and they cross;
  // otherwise the centre of the unscaled, unturned image at the position (the
  // position itself without an image).
  PointF center() const;

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::shared_ptr<Kovra::MemoryImage> image_;
  int32_t draw_mode_ = 0;
  math::Point2<int> position_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  float rotation_ = 0.0f;
  Quad quad_{};
  bool quad_set_ = false;
};

}  // namespace halvo::mobrin_game
