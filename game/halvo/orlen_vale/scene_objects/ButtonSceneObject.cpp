/*
 * Turns pointer events into button looks and runs a level-defined action list on a completed
 * click. on_activate opens the property holders whose updater fills the list in actions_, and
 * on_release runs a copy of that list. The pointer handlers choose their looks through
 * set_button_image, and pressed_ links a press to its release.
 */
#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

ButtonSceneObject::ButtonSceneObject() = default;

ButtonSceneObject::ButtonSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}

ButtonSceneObject::~ButtonSceneObject() = default;

void ButtonSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void ButtonSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  // The version is read only to step past it; the layout does not depend on it.
  stream >> version;
  MaterialSceneObject::read(stream);
}

void ButtonSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  const OrlenValeScene* owner = game_scene();
  const std::string scene = owner ? owner->name() : std::string();
  // The object's own holder gives the path when there is one; otherwise it is built from scene,
  // sub-scene and object name.
  const auto& holder = property_holder();
  const std::string object_path =
      holder ? holder->path() : scene_object_key(scene, sub_scene(), name());
  button_holder_ = std::make_shared<mobrin::MobrinPropertyHolder>(object_path + "/button", scene);
  actions_holder_ =
      std::make_shared<mobrin::MobrinPropertyHolder>(button_holder_->path() + "/actions", scene);
  const std::string path = actions_holder_->path();
  // The holder owns the updater: a weak link to the list avoids keeping it
  // through a cycle and lets a late edit find nothing to fill.
  std::weak_ptr<Actions> weak = actions_;
  actions_holder_->get_string("actions", "",
                              halvo::properties::make_property_value_updater<const std::string&>(
                                  [weak, path, scene](const std::string& list) {
                                    if (auto target = weak.lock())
                                      load_actions(list, path, scene, target->list);
                                  }));
}

void ButtonSceneObject::on_deactivate() {
  MaterialSceneObject::on_deactivate();
  actions_holder_.reset();
  button_holder_.reset();
}

void ButtonSceneObject::set_button_image(const std::string& state) {
  auto* picture = dynamic_cast<SceneObjectRenderable*>(renderable().get());
  if (picture == nullptr) return;
  const std::string id = resource_id();
  // For id "door", the state "active" gives "buttons/door_active" and the empty state plain
  // "door".
  const std::string name = state.empty() ? id : "buttons/" + id + "_" + state;
  const OrlenValeScene* owner = game_scene();
  const std::shared_ptr<SceneResourcesObject> resources =
      owner ? owner->scene_resources() : nullptr;
  // Without a scene or its resources the picture keeps the look it had.
  if (!resources) return;
  std::shared_ptr<Kovra::MemoryImage> image = resources->resource(name);
  if (!image) image = resources->resource(id);
  picture->set_image(std::move(image));
}

// pressed_ outlasts a leave, so dragging off and back with the mouse button held shows the pressed
// look again.
void ButtonSceneObject::on_mouse_enter() { set_button_image(pressed_ ? "selected" : "active"); }

void ButtonSceneObject::on_mouse_leave() { set_button_image(""); }

void ButtonSceneObject::on_press(const math::Point2<int>& /*point*/) {
  // No MaterialSceneObject press: a button announces no material click.
  pressed_ = true;
  set_button_image("selected");
}

void ButtonSceneObject::on_release(const math::Point2<int>& point) {
  const bool inside = hit_test(point);
  // The press must have begun on this button: a release over it after a press elsewhere runs
  // nothing.
  if (inside && pressed_) {
    // A copy: the actions may reload the level and so the list.
    const ActionList list = actions_->list;
    run_actions(list, game_scene());
  }
  // Cleared for a release outside too, which cancels the click; otherwise the next hover would
  // still look pressed.
  pressed_ = false;
  set_button_image(inside ? "active" : "");
}

}  // namespace halvo::orlen_vale
