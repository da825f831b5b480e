/*
 * Saves and restores one code string with a scene and finds its holder by walking the scene's
 * objects.
 */
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/registry/GameFactories.h"

namespace halvo::orlen_vale {

PasswordHolderSceneObject::~PasswordHolderSceneObject() = default;

void PasswordHolderSceneObject::write(io::OStream& stream) const { stream << int32_t{0} << code_; }

// The version number is taken off first to reach the code, in the order write put them.
void PasswordHolderSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> code_;
}

std::shared_ptr<PasswordHolderSceneObject> find_password_holder(
    const halvo::mobrin_game::logic::BaseScene& scene) {
  for (size_t i = 0; i < scene.object_count(); ++i) {
    if (auto holder = std::dynamic_pointer_cast<PasswordHolderSceneObject>(scene.object_at(i)))
      return holder;
  }
  return nullptr;
}

}  // namespace halvo::orlen_vale
