#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<CameraSceneObject> factory{
    CameraSceneObject::factory_name};
}  // namespace

CameraSceneObject::CameraSceneObject() = default;
CameraSceneObject::CameraSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}
CameraSceneObject::~CameraSceneObject() = default;

void CameraSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void CameraSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
}

void CameraSceneObject::update(float seconds) { MaterialSceneObject::update(seconds); }
void CameraSceneObject::on_activate() { MaterialSceneObject::on_activate(); }
void CameraSceneObject::on_deactivate() { MaterialSceneObject::on_deactivate(); }
void CameraSceneObject::find_camera_mode_click_material_object(
    const std::shared_ptr<MaterialSceneObject>& /*object*/) {}
void CameraSceneObject::give_hint() {}
void CameraSceneObject::enter_mode() {}
void CameraSceneObject::finish_mode() {}

}  // namespace halvo::orlen_vale
