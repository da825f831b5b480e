#include "halvo/orlen_vale/game/OrlenValeGame.h"

#include <string_view>
#include <utility>

#include "halvo/RefsIo.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

namespace {

halvo::mobrin_game::logic::ObjectFactory<OrlenValeGame> factory{OrlenValeGame::factory_name};

using halvo::mobrin_game::logic::BaseScene;

// A scene name names its level file and its folders: one plain name only.
bool is_scene_name(std::string_view name) {
  return mobrin::is_plain_relative_path(name) && name.find_first_of("/\\") == std::string::npos;
}

// The level of the scene, registered under its name unless the registry
// has a manager of that id already (or there is no registry).
void register_level(const std::string& scene_name) {
  mobrin::PropertyManagerRegistry* registry = mobrin::property_manager_registry();
  if (!registry || registry->find_manager(scene_name)) return;
  registry->add_manager(scene_name, "xml/levels/" + scene_name + ".xml");
}

// Reads a counted scene reference. Empty is allowed; a scene of another
// class or with an unfit name fails the stream. The scene read has its
// level registered and its resources table built.
bool read_scene(io::IStream& stream, std::shared_ptr<OrlenValeScene>& out) {
  std::shared_ptr<BaseScene> scene;
  stream >> scene;
  if (!stream.good()) return false;
  out.reset();
  if (!scene) return true;
  auto game_scene = std::dynamic_pointer_cast<OrlenValeScene>(scene);
  if (!game_scene) {
    stream.format_error("Saved scene of unexpected class.");
    return false;
  }
  if (!is_scene_name(game_scene->name())) {
    stream.format_error(("Saved scene name \"" + game_scene->name() + "\" refused.").c_str());
    return false;
  }
  register_level(game_scene->name());
  if (const auto& resources = game_scene->scene_resources(); resources && !resources->loader())
    resources->build(game_scene->name());
  out = std::move(game_scene);
  return true;
}

}  // namespace

OrlenValeGame::OrlenValeGame() = default;
OrlenValeGame::~OrlenValeGame() = default;

void OrlenValeGame::write(io::OStream& stream) const {
  stream << int32_t{0};
  BaseGame::write(stream);
  stream << scenario_key_ << global_marks_ << scene_index_;
  stream << static_cast<int32_t>(visited_.size());
  for (const auto& [name, scene] : visited_) stream << name << std::shared_ptr<BaseScene>(scene);
  stream << std::shared_ptr<BaseScene>(current_scene_) << std::shared_ptr<BaseScene>(pending_scene_)
         << play_time_ << static_cast<uint8_t>(complete_ ? 1 : 0);
}

void OrlenValeGame::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  BaseGame::read(stream);
  if (!stream.good()) return;
  stream >> scenario_key_ >> global_marks_ >> scene_index_;
  if (!stream.good()) return;
  const std::vector<std::string> scenes = scenario_scene_names();
  if (scene_index_ < -1 ||
      (!scenario_key_.empty() && scene_index_ >= static_cast<int32_t>(scenes.size()))) {
    stream.format_error("Saved scene index out of range.");
    return;
  }

  visited_.clear();
  int32_t count = 0;
  stream >> count;
  if (!stream.good()) return;
  if (count < 0) {
    stream.format_error("Bad count of visited scenes.");
    return;
  }
  // Each entry is read before the next is asked for, so a count larger than
  // the data ends at the data's end.
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    stream >> name;
    if (!stream.good()) return;
    if (!is_scene_name(name)) {
      stream.format_error(("Visited scene name \"" + name + "\" refused.").c_str());
      return;
    }
    register_level(name);
    std::shared_ptr<OrlenValeScene> scene;
    if (!read_scene(stream, scene)) return;
    if (!scene) {
      stream.format_error("Visited scene without scene.");
      return;
    }
    visited_[name] = std::move(scene);
  }

  if (scene_index_ >= 0 && static_cast<size_t>(scene_index_) < scenes.size() &&
      is_scene_name(scenes[scene_index_]))
    register_level(scenes[scene_index_]);
  if (!read_scene(stream, current_scene_) || !read_scene(stream, pending_scene_)) return;
  uint8_t complete = 0;
  stream >> play_time_ >> complete;
  complete_ = complete != 0;
}

std::vector<std::string> OrlenValeGame::scenario_scene_names() const {
  std::vector<std::string> names;
  if (scenario_key_.empty()) return names;
  mobrin::xml::Document document;
  if (!document.load(scenario_file())) return names;
  const mobrin::xml::NodePtr node = document.find_node(scenario_key_ + "/scenes");
  if (!node) return names;
  for (const mobrin::xml::NodePtr& child : node->children) {
    if (child) names.push_back(child->name);
  }
  return names;
}

}  // namespace halvo::orlen_vale
