/*
 * Activation raises a flag, each update polls the scene's table while it is up, and the hook runs
 * at most once per activation, so overrides of on_activate and update must still call these.
 */
#include "halvo/orlen_vale/scene_objects/OVSceneObject.h"

#include <cstdint>

#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

void OVSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void OVSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void OVSceneObject::update(float /*seconds*/) { check_resources_loaded(); }

void OVSceneObject::on_activate() { pending_resources_ = true; }

void OVSceneObject::on_deactivate() { pending_resources_ = false; }

OrlenValeScene* OVSceneObject::game_scene() const { return dynamic_cast<OrlenValeScene*>(scene()); }

void OVSceneObject::check_resources_loaded() {
  if (!pending_resources_) return;
  const OrlenValeScene* owner = game_scene();
  if (!owner) return;
  const auto& resources = owner->scene_resources();
  // Loading 3 of 5 keeps waiting, while an empty table passes at once because 0 equals 0.
  if (!resources || resources->loaded_count() != resources->resource_count()) return;
  // Lowered before the hook, so a nested check cannot run it again.
  pending_resources_ = false;
  on_resources_loaded();
}

void OVSceneObject::on_resources_loaded() {}

}  // namespace halvo::orlen_vale
