#pragma once
// An item taken out of a scene into the inventory: it holds the scene object
// and the name of the scene it was taken in.
#include <memory>
#include <string>

#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"

namespace halvo::orlen_vale {

class InventoryItemSceneObject;

class InventoryItemGameObject : public InventorySlotGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::InventoryItemGameObject";

  InventoryItemGameObject();
  // The scene name is that of the scene the object is in (empty when none).
  explicit InventoryItemGameObject(std::shared_ptr<InventoryItemSceneObject> object);
  InventoryItemGameObject(std::shared_ptr<InventoryItemSceneObject> object, std::string scene_name);
  // A stand-in without a scene object: its name and slot key are the name
  // given; the name is not saved.
  explicit InventoryItemGameObject(std::string name);
  ~InventoryItemGameObject() override;

  // int32 0, the InventorySlotGameObject record, the scene name, the scene
  // object (shared, with identity).
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& scene_name() const override { return scene_name_; }
  // The scene object's sub-scene, name and slot name.
  const std::string& sub_scene() const override;
  const std::string& name() const override;
  const std::string& slot_key() const override;

  const std::shared_ptr<InventoryItemSceneObject>& scene_object() const { return scene_object_; }
  const std::string& stored_scene_name() const { return scene_name_; }

 private:
  std::string scene_name_;
  std::shared_ptr<InventoryItemSceneObject> scene_object_;
  std::string stand_in_name_;
};

// An item of no scene: it keeps its slot when another scene is attached and
// its properties live in the shared level "common_scene".
class GlobalInventoryItemGameObject : public InventoryItemGameObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::GlobalInventoryItemGameObject";

  GlobalInventoryItemGameObject();
  explicit GlobalInventoryItemGameObject(std::shared_ptr<InventoryItemSceneObject> object);
  GlobalInventoryItemGameObject(std::shared_ptr<InventoryItemSceneObject> object,
                                std::string scene_name);
  ~GlobalInventoryItemGameObject() override;

  // int32 0, the InventoryItemGameObject record.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // "common_scene", whatever scene it was taken in.
  const std::string& scene_name() const override;
};

}  // namespace halvo::orlen_vale

#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
