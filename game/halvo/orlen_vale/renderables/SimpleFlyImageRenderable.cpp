/*
 * Stores the flight's fixed end point and copies the base class's target size once, at
 * construction.
 */
#include "halvo/orlen_vale/renderables/SimpleFlyImageRenderable.h"

#include <utility>

namespace halvo::orlen_vale {

SimpleFlyImageRenderable::SimpleFlyImageRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                                   const halvo::math::Point2<int>& start,
                                                   const halvo::math::Point2<int>& target,
                                                   float duration)
    : FlyImageRenderable(std::move(image), start, duration), target_(target) {
  // The qualified call reaches the base's size; an unqualified one would run this class's override
  // and return target_size_ before it is set.
  target_size_ = FlyImageRenderable::target_size();
}

SimpleFlyImageRenderable::~SimpleFlyImageRenderable() = default;

}  // namespace halvo::orlen_vale
