#pragma once
// Builds a hidden-objects scene: the standard objects every scene has, one
// object per picture of the scene's objects folder (typed and placed by the
// folder's layer file, overridden by the scene's level), then the task
// objects that the found items need.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/orlen_vale/scenario/SceneBuilder.h"

namespace halvo::mobrin_game::logic {
class BaseSceneObject;
}

namespace halvo::orlen_vale {

class SceneResourcesObject;

class HiddenObjectsSceneBuilder : public SceneBuilder {
 public:
  ~HiddenObjectsSceneBuilder() override = default;

  // Fills the scene; the name argument is not used (the scene's own is).
  // Always true: pictures it cannot place take the defaults.
  bool build(const std::string& scene_name, const std::shared_ptr<OrlenValeScene>& scene) override;

  // The objects described by the scene's pictures, in resource-table order,
  // then the dynamic objects, the multi items and the cat; not added.
  static void create_scene_objects(
      const std::string& scene_name, SceneResourcesObject& resources,
      std::vector<std::shared_ptr<mobrin_game::logic::BaseSceneObject>>& out);

  // Stores the properties the scene's pictures give their objects (a
  // container's items, an item's group or type name) as defaults, as building
  // the scene does: a saved scene read back is not built, yet its objects
  // read them as they activate.
  static void seed_picture_properties(const std::string& scene_name,
                                      SceneResourcesObject& resources);

  // Design mode: keeps properties the scene rebuilds from its pictures out of
  // the saved level.
  static void mark_object_properties_transient(const std::string& holder_path,
                                               const mobrin_game::logic::BaseSceneObject& object,
                                               const std::string& scene_name);

  // Design mode: keeps the language file's object-name texts in step with the
  // scene's renderable objects.
  static void update_object_names(
      const std::string& scene_name,
      const std::vector<std::shared_ptr<mobrin_game::logic::BaseSceneObject>>& objects);
};

// Puts a new builder under "hidden_objects".
void register_hidden_objects_builder(
    std::map<std::string, std::shared_ptr<SceneBuilder>>& builders);

}  // namespace halvo::orlen_vale
