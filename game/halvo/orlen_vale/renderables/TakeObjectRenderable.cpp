#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"

#include <utility>

namespace halvo::orlen_vale {

TakeObjectRenderable::TakeObjectRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                           const halvo::math::Point2<int>& start,
                                           const halvo::math::Point2<int>& target,
                                           const halvo::math::Dimensions2<int>& target_size,
                                           int32_t deep_level)
    : ImageRenderable(std::move(image), deep_level),
      start_(start),
      target_(target),
      target_size_(target_size) {
  set_position(start_);
}

TakeObjectRenderable::~TakeObjectRenderable() = default;

TakeObjectRenderable::Quad TakeObjectRenderable::rest_quad(const halvo::math::Point2<int>&, int,
                                                           int) {
  return {};
}

TakeObjectRenderable::Quad TakeObjectRenderable::pulse_quad(const Quad& rest) { return rest; }

void TakeObjectRenderable::begin() { started_ = true; }

void TakeObjectRenderable::update(float seconds) {
  if (!started_) begin();
  controllers_.update(seconds);
}

void TakeObjectRenderable::on_removed() { controllers_.finish_all(); }

}  // namespace halvo::orlen_vale
