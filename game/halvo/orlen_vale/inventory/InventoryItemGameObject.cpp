#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"

#include <cstdint>

#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/inventory/EmptyText.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// Gives an empty name for a null object, for an object in no scene and for a scene of another
// type, since dynamic_cast yields null in the last two cases.
std::string scene_name_of(const InventoryItemSceneObject* object) {
  const auto* scene = object ? dynamic_cast<const OrlenValeScene*>(object->scene()) : nullptr;
  return scene ? scene->name() : std::string();
}
}  // namespace

InventoryItemGameObject::InventoryItemGameObject() = default;
// The name is read before the object is moved away because members initialise in declaration order
// and scene_name_ is declared first; swapping the two in the class would hand scene_name_of a null
// pointer.
InventoryItemGameObject::InventoryItemGameObject(std::shared_ptr<InventoryItemSceneObject> object)
    : scene_name_(scene_name_of(object.get())), scene_object_(std::move(object)) {}
InventoryItemGameObject::InventoryItemGameObject(std::shared_ptr<InventoryItemSceneObject> object,
                                                 std::string scene_name)
    : scene_name_(std::move(scene_name)), scene_object_(std::move(object)) {}
InventoryItemGameObject::InventoryItemGameObject(std::string name)
    : stand_in_name_(std::move(name)) {}
InventoryItemGameObject::~InventoryItemGameObject() = default;

void InventoryItemGameObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  InventorySlotGameObject::write(stream);
  stream << scene_name_ << scene_object_;
}

void InventoryItemGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  InventorySlotGameObject::read(stream);
  stream >> scene_name_ >> scene_object_;
}

const std::string& InventoryItemGameObject::sub_scene() const {
  return scene_object_ ? scene_object_->sub_scene() : empty_text();
}

const std::string& InventoryItemGameObject::name() const {
  return scene_object_ ? scene_object_->name() : stand_in_name_;
}

const std::string& InventoryItemGameObject::slot_key() const {
  return scene_object_ ? scene_object_->slot_name() : stand_in_name_;
}

GlobalInventoryItemGameObject::GlobalInventoryItemGameObject() = default;
GlobalInventoryItemGameObject::GlobalInventoryItemGameObject(
    std::shared_ptr<InventoryItemSceneObject> object)
    : InventoryItemGameObject(std::move(object)) {}
GlobalInventoryItemGameObject::GlobalInventoryItemGameObject(
    std::shared_ptr<InventoryItemSceneObject> object, std::string scene_name)
    : InventoryItemGameObject(std::move(object), std::move(scene_name)) {}
GlobalInventoryItemGameObject::~GlobalInventoryItemGameObject() = default;

// Each class level writes its own int32 0 first, so a global entry begins with three zeros, then
// the state, the stored scene name and the object. read must take them in the same order.
void GlobalInventoryItemGameObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  InventoryItemGameObject::write(stream);
}

void GlobalInventoryItemGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  InventoryItemGameObject::read(stream);
}

const std::string& GlobalInventoryItemGameObject::scene_name() const { return common_scene_name(); }

}  // namespace halvo::orlen_vale
