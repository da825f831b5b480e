#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "halvo/Log.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/orlen_vale/builder/HiddenObjectsSceneBuilder.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scenario/SceneBuilder.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace halvo::orlen_vale {

namespace xml = halvo::mobrin::xml;

namespace {

LogChannel& scenario_warnings() {
  static LogChannel& channel = *new LogChannel("OrlenVale.Scenario", log_kind::warning, 0);
  return channel;
}

xml::Node deep_copy(const xml::Node& node) {
  xml::Node copy;
  copy.name = node.name;
  copy.text = node.text;
  copy.attributes = node.attributes;
  copy.children.reserve(node.children.size());
  for (const xml::NodePtr& child : node.children)
    if (child) copy.children.push_back(std::make_shared<xml::Node>(deep_copy(*child)));
  return copy;
}

void lower_case(xml::Node& node) {
  node.name = platform::cp1251_to_lower(std::string_view(node.name));
  node.text = platform::cp1251_to_lower(std::wstring_view(node.text));
  xml::Attributes lowered;
  // Two names that differ only in case keep the first in name order.
  for (const xml::Attribute& attribute : node.attributes)
    lowered.emplace(platform::cp1251_to_lower(std::string_view(attribute.name())),
                    platform::cp1251_to_lower(std::wstring_view(attribute.value())));
  node.attributes = std::move(lowered);
  for (const xml::NodePtr& child : node.children)
    if (child) lower_case(*child);
}

// In every attribute of the node: each ";" element equal to `from` becomes
// `to` (or goes when `to` is empty); a changed value is joined by "; ".
void rewrite_lists(xml::Node& node, const std::string& from, const std::string& to) {
  xml::Attributes rewritten;
  for (const xml::Attribute& attribute : node.attributes) {
    std::vector<std::string> parts = split_list(platform::utf16_to_utf8(attribute.value()));
    bool changed = false;
    std::vector<std::string> kept;
    for (std::string& part : parts) {
      if (part == from) {
        changed = true;
        if (to.empty()) continue;
        part = to;
      }
      kept.push_back(std::move(part));
    }
    if (!changed) {
      rewritten.insert(attribute);
      continue;
    }
    std::string joined;
    for (const std::string& part : kept) {
      if (!joined.empty()) joined += "; ";
      joined += part;
    }
    rewritten.emplace(attribute.name(), platform::utf8_to_utf16(joined));
  }
  node.attributes = std::move(rewritten);
}

void rewrite_next_scene(xml::Node& parent, const std::string& next_scene) {
  for (size_t i = 0; i < parent.children.size();) {
    const xml::NodePtr child = parent.children[i];
    if (!child) {
      ++i;
      continue;
    }
    if (child->name == "prepare_next_scene") {
      parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(i));
      rewrite_lists(parent, "prepare_next_scene", {});
      continue;
    }
    if (child->name == "next_scene") {
      if (!next_scene.empty()) {
        child->name = "change_scene";
        if (child->find_attribute("name") == nullptr)
          child->attributes.emplace("name", platform::cp1251_to_utf16(next_scene));
      } else {
        child->name = "scenario_complete";
      }
      rewrite_lists(parent, "next_scene", child->name);
    }
    rewrite_next_scene(*child, next_scene);
    ++i;
  }
}

// A file a scene leads to, with what it is to the scene.
struct SceneFile {
  const char* what;
  std::string path;
};

// Of the files a scene leads to, the first whose name no file system can
// hold; none when all fit. The scene's name names its level file, and the
// temporary file a design-mode rewrite of the level writes first, the longer
// of the two; its objects folder (as the builders find it, from the scenario
// file) holds the layer file the builders read, a longer name than the
// folder's others ("sounds", "mini_games"). The game rewrites no file there.
std::optional<SceneFile> unfit_file(const std::string& scene) {
  const SceneFile files[] = {
      {"its level's temporary file",
       platform::fs::rewrite_temp_path(OrlenValeGameScenario::level_file(scene))},
      {"its objects folder's layer file", scene_objects_folder(scene) + "/layer_positions.xml"},
  };
  for (const SceneFile& file : files)
    if (!platform::fs::fits_file_system(file.path)) return file;
  return std::nullopt;
}

}  // namespace

OrlenValeGameScenario::OrlenValeGameScenario() { register_hidden_objects_builder(builders_); }

OrlenValeGameScenario::~OrlenValeGameScenario() = default;

bool OrlenValeGameScenario::load_scene_list(const xml::Node& node) {
  scenes_.clear();
  for (const xml::NodePtr& child : node.children) {
    if (!child) continue;
    if (!is_plain_name(child->name)) {
      scenario_warnings().line() << "Scenario: scene \"" << child->name
                               << "\" is not one plain name; left out";
      continue;
    }
    // A file no file system can hold would leave the scene without a level,
    // with one that can never be rewritten, or without its objects folder,
    // for good.
    if (const std::optional<SceneFile> unfit = unfit_file(child->name)) {
      scenario_warnings().line() << "Scenario: scene \"" << child->name
                               << "\" left out: no file system holds " << unfit->what << " \""
                               << unfit->path << "\"";
      continue;
    }
    scenes_.push_back(deep_copy(*child));
  }
  return true;
}

const std::string& OrlenValeGameScenario::scene_name(int index) const {
  if (index < 0 || index >= scene_count())
    throw std::out_of_range("scenario: no scene at " + std::to_string(index));
  return scenes_[static_cast<size_t>(index)].name;
}

int OrlenValeGameScenario::scene_index(const std::string& name) const {
  for (size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string OrlenValeGameScenario::level_file(const std::string& scene_name) {
  return "xml/levels/" + scene_name + ".xml";
}

bool OrlenValeGameScenario::scene_type(int index, std::string& type) const {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(scene_count())) return false;
  const xml::Attribute* attribute = scenes_[static_cast<size_t>(index)].find_attribute("type");
  if (attribute == nullptr) return false;
  type = platform::utf16_to_cp1251(attribute->value());
  return true;
}

void OrlenValeGameScenario::rewrite_level(xml::Document& level, const std::string& next_scene) {
  for (const xml::NodePtr& top : level.top_nodes())
    if (top) lower_case(*top);
  // Top-level elements are never changed themselves, only what they hold.
  for (const xml::NodePtr& top : level.top_nodes())
    if (top) rewrite_next_scene(*top, next_scene);
}

bool OrlenValeGameScenario::prepare_level(int index) {
  std::string type;
  if (!scene_type(index, type)) return false;
  halvo::mobrin::PropertyManagerRegistry* registry = halvo::mobrin::property_manager_registry();
  if (registry == nullptr) return true;
  const std::string& name = scenes_[static_cast<size_t>(index)].name;
  if (registry->find_manager(name)) return true;
  const std::string file = level_file(name);
  if (is_design_mode()) {
    xml::Document level;
    // A level that does not load stays as it is: saving the empty document
    // would wipe the designers' file.
    if (level.load(file)) {
      const std::string next = index + 1 < scene_count() ? scene_name(index + 1) : std::string();
      rewrite_level(level, next);
      if (!level.save(file)) scenario_warnings().line() << "Scenario: cannot rewrite " << file;
    }
  }
  registry->add_manager(name, file);
  return true;
}

std::shared_ptr<OrlenValeScene> OrlenValeGameScenario::build_scene(int index) const {
  std::string type;
  if (!scene_type(index, type)) return nullptr;
  const std::string& name = scenes_[static_cast<size_t>(index)].name;
  const auto builder = builders_.find(type);
  if (builder == builders_.end() || !builder->second) {
    scenario_warnings().line() << "Scenario: scene " << name << " has no builder \"" << type << "\"";
    return nullptr;
  }
  auto scene = std::make_shared<OrlenValeScene>(name);
  if (!builder->second->build(name, scene)) return nullptr;
  return scene;
}

std::shared_ptr<OrlenValeScene> OrlenValeGameScenario::create_scene(int index) {
  if (!prepare_level(index)) return nullptr;
  return build_scene(index);
}

}  // namespace halvo::orlen_vale
