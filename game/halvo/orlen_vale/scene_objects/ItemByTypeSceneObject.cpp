/*
 * Gives the item the type name found in its level properties and adds no fields of its own to the
 * parent's record.
 */
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

void ItemByTypeSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  TakeableSceneObject::write(stream);
}

void ItemByTypeSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  TakeableSceneObject::read(stream);
}

void ItemByTypeSceneObject::on_activate() {
  TakeableSceneObject::on_activate();
  // No updater is bound, so a changed property shows at the next activation. Without a holder the
  // name set earlier stays.
  if (const auto& holder = property_holder()) type_name_ = holder->get_string("type_name", "");
}

void ItemByTypeSceneObject::on_deactivate() { TakeableSceneObject::on_deactivate(); }

}  // namespace halvo::orlen_vale
