/*
 * Keeps an ordered list of shared objects in step with their back pointers and with the scene's
 * active flag. Insertion links an object before its hooks run, and removal unlinks it after them,
 * so hooks can reach the scene and its dispatcher. Loops that call into objects walk a copy of the
 * list, because a hook may add or remove members.
 */
#include "halvo/mobrin_game/logic/BaseScene.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/mobrin_game/logic/ReadChildren.h"

namespace halvo::mobrin_game::logic {

BaseScene::BaseScene() = default;

BaseScene::BaseScene(std::string name) : name_(std::move(name)) {}

BaseScene::~BaseScene() {
  while (!objects_.empty()) remove_object(objects_.front().get());
}

void BaseScene::write(halvo::io::OStream& stream) const {
  stream << int32_t{0} << name_ << objects_;
}

void BaseScene::read(halvo::io::IStream& stream) {
  // Scenes are read fresh from their factory, so this list is empty but for
  // a caller reading into a scene in use: its objects leave as by
  // remove_object, so none keeps a back pointer to this scene.
  while (!objects_.empty()) remove_object(objects_.front().get());
  int32_t version = 0;
  stream >> version;
  std::string name;
  stream >> name;
  // The old name is kept when the stream fails up to here; a failure further down leaves the new
  // name with an empty list.
  if (!stream.good()) return;
  name_ = std::move(name);
  std::vector<std::shared_ptr<BaseSceneObject>> objects;
  stream >> objects;
  if (!stream.good()) return;
  // Checked before the list is taken, so on refusal no back pointer has been changed and the scene
  // stays empty.
  if (!detail::check_read_children(
          stream, objects, [](const BaseSceneObject& object) { return object.scene_; },
          "Scene object read that is already in a scene.")) {
    return;
  }
  objects_ = std::move(objects);
  // Owners are set on the whole list before the first activation, so a hook that looks at its
  // siblings finds them linked.
  for (const auto& object : objects_) object->scene_ = this;
  if (!active_) return;
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    // An earlier hook may have removed this object; the snapshot keeps it alive, but it no longer
    // belongs to a scene.
    if (!object->scene_) continue;
    object->on_activate();
    on_object_activated(object);
  }
}

void BaseScene::update(float seconds) {
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (object->scene_) object->run_update(seconds);
  }
}

void BaseScene::on_activate() {
  // Set before the loop: an object that a hook adds now is activated by insert_object, and it is
  // not in the snapshot, so it is not activated twice.
  active_ = true;
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (!object->scene_) continue;
    object->on_activate();
    on_object_activated(object);
  }
}

void BaseScene::on_deactivate() {
  // Cleared first, so an object that a hook adds during the loop is not activated in a scene that
  // is shutting down.
  active_ = false;
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (!object->scene_) continue;
    object->on_deactivate();
    on_object_deactivated(object);
  }
}

void BaseScene::on_object_added(const std::shared_ptr<BaseSceneObject>&) {}
void BaseScene::on_object_removed(const std::shared_ptr<BaseSceneObject>&) {}
void BaseScene::on_object_activated(const std::shared_ptr<BaseSceneObject>&) {}
void BaseScene::on_object_deactivated(const std::shared_ptr<BaseSceneObject>&) {}

void BaseScene::add_object(std::shared_ptr<BaseSceneObject> object) {
  insert_object(std::move(object), objects_.size());
}

void BaseScene::insert_object(std::shared_ptr<BaseSceneObject> object, size_t index) {
  if (!object) return;
  if (BaseScene* previous = object->scene_) previous->remove_object(object.get());
  // Clamped after the removal above, which may have shortened this very list. Moving the first of
  // three objects to index 3 leaves two, so the index becomes 2 and the object goes to the end.
  index = std::min(index, objects_.size());
  object->scene_ = this;
  objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), object);
  object->on_added();
  if (active_) object->on_activate();
  on_object_added(object);
  if (active_) on_object_activated(object);
}

std::shared_ptr<BaseSceneObject> BaseScene::remove_object(BaseSceneObject* object) {
  if (!object || object->scene_ != this) return {};
  // Kept alive through every hook below.
  std::shared_ptr<BaseSceneObject> kept = find_object(object);
  if (!kept) return {};
  // The hooks run while the object is still listed and linked, since BaseInputHandler needs
  // actions() to send its detach action.
  on_object_removed(kept);
  if (active_) {
    kept->on_deactivate();
    on_object_deactivated(kept);
  }
  kept->on_removed();
  // A hook may have moved the object on already.
  if (kept->scene_ == this) kept->scene_ = nullptr;
  // Searched for only now, because the hooks may have changed the list and a position found
  // earlier could be stale.
  const auto at = std::find(objects_.begin(), objects_.end(), kept);
  if (at != objects_.end() && !kept->scene_) objects_.erase(at);
  return kept;
}

std::shared_ptr<BaseSceneObject> BaseScene::find_object(const BaseSceneObject* object) const {
  for (const auto& held : objects_) {
    if (held.get() == object) return held;
  }
  return {};
}

}  // namespace halvo::mobrin_game::logic
