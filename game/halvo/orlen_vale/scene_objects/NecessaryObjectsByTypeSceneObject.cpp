#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<NecessaryObjectsByTypeSceneObject> factory{
    NecessaryObjectsByTypeSceneObject::factory_name};
}  // namespace

NecessaryObjectsByTypeSceneObject::NecessaryObjectsByTypeSceneObject() = default;
NecessaryObjectsByTypeSceneObject::~NecessaryObjectsByTypeSceneObject() = default;

void NecessaryObjectsByTypeSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void NecessaryObjectsByTypeSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void NecessaryObjectsByTypeSceneObject::update(float) {}
void NecessaryObjectsByTypeSceneObject::on_activate() { BaseSceneObject::on_activate(); }
void NecessaryObjectsByTypeSceneObject::on_deactivate() { BaseSceneObject::on_deactivate(); }

NecessaryObjectsByTypeSceneObject::TaskPtr NecessaryObjectsByTypeSceneObject::find_task(
    const std::string&) const {
  return nullptr;
}

void NecessaryObjectsByTypeSceneObject::on_action(const halvo::mobrin_game::logic::BaseAction&) {}
void NecessaryObjectsByTypeSceneObject::finish_take(const ItemPtr&) {}
void NecessaryObjectsByTypeSceneObject::open_task(const std::string&) {}

std::shared_ptr<NecessaryObjectsByTypeSceneObject::ActionsProp>
NecessaryObjectsByTypeSceneObject::type_actions(const std::string&) const {
  return nullptr;
}

}  // namespace halvo::orlen_vale
