#pragma once
// A game object that owns scene objects, in scene order. A scene is active
// while its flag is set: when it is added to an attached game or its game is
// attached. Its objects are active exactly while it is, and follow it.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::mobrin_game::logic {

class BaseSceneObject;

class BaseScene : public BaseGameObject {
 public:
  BaseScene();
  explicit BaseScene(std::string name);
  // Removes the objects one at a time from the front (their hooks run; this
  // class's overrides of the scene's hooks no longer do).
  ~BaseScene() override;

  // int32 0, the name, the objects as shared references in scene order.
  void write(halvo::io::OStream& stream) const override;
  // Removes the objects held (with their hooks), then reads the form above.
  // Null entries are dropped; an object that already has an owner (or is
  // listed twice) fails the stream and the scene takes none of the objects.
  // Owners are set, and in an active scene each object is activated; no
  // on_added or on_object_added runs.
  void read(halvo::io::IStream& stream) override;

  // Each object still in a scene, over the list as it was when the update
  // began.
  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  virtual void on_object_added(const std::shared_ptr<BaseSceneObject>& object);
  virtual void on_object_removed(const std::shared_ptr<BaseSceneObject>& object);
  virtual void on_object_activated(const std::shared_ptr<BaseSceneObject>& object);
  virtual void on_object_deactivated(const std::shared_ptr<BaseSceneObject>& object);

  void add_object(std::shared_ptr<BaseSceneObject> object);
  // Takes the object out of the scene it is in first; an index past the end
  // appends. A null object is ignored.
  void insert_object(std::shared_ptr<BaseSceneObject> object, size_t index);
  // The removed object, or empty when it is not in this scene.
  std::shared_ptr<BaseSceneObject> remove_object(BaseSceneObject* object);
  std::shared_ptr<BaseSceneObject> find_object(const BaseSceneObject* object) const;

  const std::string& name() const { return name_; }
  size_t object_count() const { return objects_.size(); }
  // index < object_count().
  const std::shared_ptr<BaseSceneObject>& object_at(size_t index) const { return objects_[index]; }
  bool is_active() const { return active_; }

 private:
  std::string name_;
  std::vector<std::shared_ptr<BaseSceneObject>> objects_;
  bool active_ = false;
};

}  // namespace halvo::mobrin_game::logic
