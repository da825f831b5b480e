/*
 * Forwards each press to the base object and then to an optional owner callback, and saves its
 * record around the base's.
 */
#include "halvo/orlen_vale/scene_objects/ClickNotifyMaterialSceneObject.h"

#include <cstdint>

#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

void ClickNotifyMaterialSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void ClickNotifyMaterialSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
}

void ClickNotifyMaterialSceneObject::on_press(const math::Point2<int>& point) {
  // The base handles the press first, so the callback runs after the ordinary click handling.
  MaterialSceneObject::on_press(point);
  if (on_click_) on_click_();
}

}  // namespace halvo::orlen_vale
