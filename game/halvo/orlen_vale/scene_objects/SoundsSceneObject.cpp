#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<SoundsSceneObject> factory{
    SoundsSceneObject::factory_name};
}  // namespace

void SoundsSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void SoundsSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void SoundsSceneObject::set_group_volume(const std::string& name, float volume, float time) {
  Group& group = groups_[name];
  group.volume = volume;
  group.fade_time = time;
}

void SoundsSceneObject::enable_group(const std::string& name, bool enable) {
  groups_[name].enabled = enable;
}

}  // namespace halvo::orlen_vale
