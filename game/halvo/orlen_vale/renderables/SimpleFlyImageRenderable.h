/*
 * Supplies the flight's destination through two overrides that answer from stored values, so the
 * answers stay the same for the whole flight.
 */
#pragma once
// A straight flight to a fixed point at the picture's own size.
#include <memory>

#include "halvo/orlen_vale/renderables/FlyImageRenderable.h"

namespace halvo::orlen_vale {

class SimpleFlyImageRenderable : public FlyImageRenderable {
 public:
  SimpleFlyImageRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                           const halvo::math::Point2<int>& start,
                           const halvo::math::Point2<int>& target, float duration);
  ~SimpleFlyImageRenderable() override;

  halvo::math::Point2<int> target_position() const override { return target_; }
  halvo::math::Dimensions2<int> target_size() const override { return target_size_; }

 private:
  halvo::math::Point2<int> target_;
  // Taken from the base class in the constructor body; until then it holds its default value.
  halvo::math::Dimensions2<int> target_size_;
};

}  // namespace halvo::orlen_vale
