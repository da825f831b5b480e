/*
 * Takes an item's contour group and silhouette id from the level's properties on activation; its
 * record adds no fields to the parent's.
 */
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

void ItemByContourSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  TakeableSceneObject::write(stream);
}

void ItemByContourSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  TakeableSceneObject::read(stream);
}

void ItemByContourSceneObject::on_activate() {
  TakeableSceneObject::on_activate();
  const auto& holder = property_holder();
  if (!holder) {
    // Without a holder, a group given earlier through set_contour_group stays; only an empty one
    // becomes "default_contour".
    if (contour_group_.empty()) contour_group_ = "default_contour";
    return;
  }
  // With a holder the property replaces whatever the field held. The updater gets the field's own
  // address, so it writes to this object directly.
  contour_group_ = holder->get_string("contour_group", "default_contour",
                                      halvo::properties::make_value_updater(&contour_group_));
  contour_image_id_ = holder->get_string("contour_image_id", "",
                                         halvo::properties::make_value_updater(&contour_image_id_));
}

void ItemByContourSceneObject::on_deactivate() { TakeableSceneObject::on_deactivate(); }

}  // namespace halvo::orlen_vale
