#include "halvo/mobrin_game/render/ImageRenderable.h"

#include <algorithm>
#include <cmath>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"

namespace halvo::mobrin_game {

namespace {

// The colour every case draws with: white, alpha x 255 + 0.5 with the
// fraction dropped, worked in single precision as draw_image_alpha,
// draw_image_scaled and draw_image_rotated work it from the float alpha, so
// a quad never differs by one step from the same image drawn at its
// position. (draw_image_quad_alpha rounds in double precision and would.)
Kovra::Color white_at(float alpha) {
  return Kovra::Color(255, 255, 255, static_cast<int>(alpha * 255.0f + 0.5f));
}

}  // namespace

ImageRenderable::ImageRenderable(std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level)
    : image_(std::move(image)) {
  set_deep_level(deep_level);
}

ImageRenderable::~ImageRenderable() = default;

void ImageRenderable::set_image(std::shared_ptr<Kovra::MemoryImage> image) {
  image_ = std::move(image);
}

void ImageRenderable::set_scale(float scale) { scale_ = scale > 0.0f ? scale : 0.0f; }

void ImageRenderable::set_alpha(float alpha) {
  alpha_ = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

void ImageRenderable::set_quad(const Quad& corners) {
  quad_ = corners;
  quad_set_ = true;
}

bool ImageRenderable::get_quad(Quad& corners) const {
  if (!quad_set_) return false;
  corners = quad_;
  return true;
}

void ImageRenderable::quad_from_layout() {
  if (quad_set_ || !image_) return;
  const auto left = static_cast<float>(position_.x);
  const auto top = static_cast<float>(position_.y);
  const float right = left + static_cast<float>(image_->GetWidth()) * scale_;
  const float bottom = top + static_cast<float>(image_->GetHeight()) * scale_;
  set_quad({PointF(left, top), PointF(right, top), PointF(right, bottom), PointF(left, bottom)});
}

ImageRenderable::PointF ImageRenderable::center() const {
  if (quad_set_) {
    // Diagonal a from top left to bottom right, b from top right to bottom
    // left: a0 + s (a1 - a0) = b0 + t (b1 - b0) with s and t in 0..1.
    const PointF& a0 = quad_[0];
    const PointF& a1 = quad_[2];
    const PointF& b0 = quad_[1];
    const PointF& b1 = quad_[3];
    const double ax = a1.x - a0.x, ay = a1.y - a0.y;
    const double bx = b1.x - b0.x, by = b1.y - b0.y;
    const double denominator = ax * by - ay * bx;
    if (denominator != 0.0) {
      const double cx = b0.x - a0.x, cy = b0.y - a0.y;
      const double s = (cx * by - cy * bx) / denominator;
      const double t = (cx * ay - cy * ax) / denominator;
      if (s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0) {
        return PointF(static_cast<float>(a0.x + s * ax), static_cast<float>(a0.y + s * ay));
      }
    }
  }
  const auto x = static_cast<float>(position_.x);
  const auto y = static_cast<float>(position_.y);
  if (!image_) return PointF(x, y);
  return PointF(x + static_cast<float>(image_->GetWidth()) / 2.0f,
                y + static_cast<float>(image_->GetHeight()) / 2.0f);
}

void ImageRenderable::draw(Kovra::Graphics& g) {
  if (!(alpha_ > 0.0f)) return;
  Kovra::MemoryImage* image = image_.get();
  if (quad_set_) {
    mobrin::draw_image_quad(image, &g, quad_[0], quad_[1], quad_[2], quad_[3], white_at(alpha_),
                            draw_mode_);
    return;
  }
  if (!(scale_ > 0.0f) || image == nullptr) return;
  const auto x = static_cast<float>(position_.x);
  const auto y = static_cast<float>(position_.y);
  if (scale_ == 1.0f) {
    if (rotation_ == 0.0f) {
      mobrin::draw_image_alpha(image, &g, x, y, alpha_, draw_mode_);
    } else {
      mobrin::draw_image_rotated(image, &g, x, y, alpha_, rotation_, draw_mode_);
    }
    return;
  }
  if (rotation_ == 0.0f) {
    mobrin::draw_image_scaled(image, &g, x, y, alpha_, scale_, draw_mode_);
    return;
  }
  // Scaled and turned: the scaled rectangle turned about its centre, drawn
  // as a quad. With y down, a positive angle turns clockwise on screen, as
  // draw_image_rotated turns the image.
  const float w = static_cast<float>(image->GetWidth()) * scale_;
  const float h = static_cast<float>(image->GetHeight()) * scale_;
  const float cx = x + w / 2.0f;
  const float cy = y + h / 2.0f;
  const float c = std::cos(rotation_);
  const float s = std::sin(rotation_);
  const auto turned = [&](float px, float py) {
    return PointF(px * c - py * s + cx, px * s + py * c + cy);
  };
  mobrin::draw_image_quad(image, &g, turned(-w / 2, -h / 2), turned(w / 2, -h / 2),
                          turned(w / 2, h / 2), turned(-w / 2, h / 2), white_at(alpha_),
                          draw_mode_);
}

}  // namespace halvo::mobrin_game
