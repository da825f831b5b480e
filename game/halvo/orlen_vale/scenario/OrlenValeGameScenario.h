#pragma once
// The ordered list of the game's scenes, read from the scenario file, and
// the builders that turn a scene name into a populated scene.
//
// Building a scene is split in two so that a worker thread never touches the
// registry's managers or the level files: prepare_level (the owner's thread)
// rewrites the level in design mode and registers it as a layout manager;
// build_scene (any thread, once the level is prepared) makes the scene and
// runs its builder. create_scene does both on the calling thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/xml/Xml.h"

namespace halvo::orlen_vale {

class OrlenValeScene;
class SceneBuilder;

class OrlenValeGameScenario {
 public:
  using Builders = std::map<std::string, std::shared_ptr<SceneBuilder>>;

  // Puts the hidden-objects builder under "hidden_objects".
  OrlenValeGameScenario();
  virtual ~OrlenValeGameScenario();

  // Replaces the scenes by copies of the node's children, in order. A child
  // whose name is not one plain name (it names the level file and the
  // objects folder), or that leads to a file no file system can hold (the
  // temporary file of the level's design-mode rewrite, "<level file>.~tmp",
  // or the layer file of its objects folder, scene_objects_folder +
  // "/layer_positions.xml"), is left out and logged. Always true.
  bool load_scene_list(const halvo::mobrin::xml::Node& node);

  int scene_count() const { return static_cast<int>(scenes_.size()); }
  // Throws std::out_of_range for an index outside the list.
  const std::string& scene_name(int index) const;
  // The first position of the name, else -1.
  int scene_index(const std::string& name) const;

  // Owner's thread. False when the index is outside the list or the scene
  // has no "type". Otherwise, unless the registry already has a manager for
  // the scene: in design mode the level file is rewritten (names and values
  // lower-cased through the Windows-1251 table, next_scene and
  // prepare_next_scene resolved against the following scene), then the
  // level file is registered under the scene's name.
  bool prepare_level(int index);
  // Any thread, after prepare_level: a new scene of that name filled by the
  // builder of its type, or empty (index outside the list, no "type", no
  // such builder, or the builder refused).
  std::shared_ptr<OrlenValeScene> build_scene(int index) const;
  // prepare_level, then build_scene, on the calling thread.
  std::shared_ptr<OrlenValeScene> create_scene(int index);

  // "xml/levels/<name>.xml".
  static std::string level_file(const std::string& scene_name);
  // The design-mode rewrite of a level document: every name and value
  // lower-cased, then next_scene becomes change_scene (with "name" = the
  // next scene) or scenario_complete when next_scene is empty, and
  // prepare_next_scene elements go, each with its mention in the parent's
  // ";" lists.
  static void rewrite_level(halvo::mobrin::xml::Document& level, const std::string& next_scene);

  Builders& builders() { return builders_; }
  const std::vector<halvo::mobrin::xml::Node>& scenes() const { return scenes_; }

 private:
  // The "type" of the scene at the index, narrowed; false without one or
  // for an index outside the list.
  bool scene_type(int index, std::string& type) const;

  Builders builders_;
  std::vector<halvo::mobrin::xml::Node> scenes_;
};

}  // namespace halvo::orlen_vale
