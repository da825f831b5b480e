/*
 * Builds the file paths, layout keys and resource ids of the game from fixed roots, a few values
 * read from XML files and the caller's scene and object names. Values kept for the run sit in one
 * slot per function. One recursive mutex guards those slots, the scene-folder map and the
 * generation counter that makes them all stale together. The values build on each other: the
 * language code shapes the language folders and files, and the scenario file decides where a
 * scene's objects lie.
 */
#include "halvo/orlen_vale/config/Paths.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/xml/Xml.h"

namespace halvo::orlen_vale {

namespace {

const char* const language_file = "language_id.xml";
const char* const default_language = "en";
const char* const sub_scenes_name = "sub_scenes";

// Loader threads ask for paths too, so the values computed once are guarded.
// Recursive: a value is made from others (the language inside lang_xml_folder).
std::recursive_mutex& cache_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Bumped by reset_path_caches_for_tests: a slot of an older generation is
// computed again.
unsigned cache_generation = 1;

// Generation 0 never equals the counter, which starts at 1, so a fresh slot is computed on its
// first use.
struct OnceSlot {
  unsigned generation = 0;
  std::string value;
};

// The lock is held while make runs, so a second thread asking for the same value waits instead of
// computing it again. The generation is stored only after make returns; if make throws, the slot
// stays stale and the next call tries again.
const std::string& once(OnceSlot& slot, const std::function<std::string()>& make) {
  std::lock_guard lock(cache_mutex());
  if (slot.generation != cache_generation) {
    slot.value = make();
    slot.generation = cache_generation;
  }
  return slot.value;
}

// Expands to a declaration and a return, so it has to be the whole body of a function; each
// function gets its own slot that way. The lambda captures nothing, so the expression cannot use
// function parameters, and functions that take arguments build their string on each call.
#define HALVO_ONCE(expression) \
  static OnceSlot slot;        \
  return once(slot, [] { return std::string(expression); })

// The code becomes part of folder and file names, so dots and separators are refused along with
// capitals: "pt-br" passes, "EN" and "../x" do not.
bool is_language_name(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!fits) return false;
  }
  return true;
}

// The views need to live only for the call, so temporaries such as the result of lang_xml_folder()
// may be passed in the braces.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// The transparent comparison lets find take a string_view without building a string. Access only
// with cache_mutex held.
std::map<std::string, std::string, std::less<>>& scene_folders() {
  static std::map<std::string, std::string, std::less<>> folders;
  return folders;
}
unsigned scene_folders_generation = 0;

// Fills the scene-folder map from the scenario file.
void load_scene_folders() {
  auto& folders = scene_folders();
  // Cleared before anything can fail, so an unreadable scenario file leaves an empty map and not
  // entries of an older generation.
  folders.clear();
  mobrin::xml::Document document;
  if (!document.load(scenario_file())) return;
  const mobrin::xml::NodePtr scenes = document.find_node("root/orlen_vale/scenario/scenes");
  if (!scenes) return;
  // The first node of a name decides, whether its folder is taken or not.
  std::set<std::string> seen;
  for (const mobrin::xml::NodePtr& child : scenes->children) {
    if (!child || !seen.insert(child->name).second) continue;
    const mobrin::xml::Attribute* attribute = child->find_attribute("objects_folder");
    const std::string folder = attribute ? to_narrow(attribute->value()) : child->name;
    // A folder leaving the objects folder is no entry: such a scene is
    // looked up by its name like an unlisted one.
    if (!mobrin::is_plain_relative_path(folder)) continue;
    // objects_folder() locks the mutex again while scene_objects_folder holds it, which works only
    // because the mutex is recursive.
    folders.emplace(child->name, objects_folder() + "/" + folder);
  }
}

}  // namespace

// The second test narrows a relative path to a single name: any text with a slash or backslash is
// refused.
bool is_plain_name(std::string_view text) {
  return mobrin::is_plain_relative_path(text) && text.find_first_of("/\\") == std::string::npos;
}

std::string read_xml_attribute(const std::string& file, std::string_view node_path,
                               std::string_view attribute, const std::string& default_value,
                               bool (*accept)(std::string_view value)) {
  mobrin::xml::Document document;
  if (document.load(file)) {
    std::wstring wide;
    if (document.attribute_value(node_path, attribute, wide)) {
      std::string value = to_narrow(wide);
      // Without an accept function any non-empty value will do. A refused value is not just
      // skipped: the code below replaces it in the file with the default.
      if (!value.empty() && (accept == nullptr || accept(value))) return value;
    }
  }
  mobrin::xml::NodePtr node = document.find_node(node_path);
  if (!node) node = document.add_node(node_path);
  if (node) {
    // The old attribute goes first, so an empty or refused value cannot stay beside the default or
    // block its insertion.
    node->remove_attribute(attribute);
    node->attributes.emplace(std::string(attribute), to_wide(default_value));
    document.save(file);  // a failed save leaves the default for this run only
  }
  return default_value;
}

const std::string& language_code() {
  static OnceSlot slot;
  return once(slot, [] {
    return read_xml_attribute(language_file, "root/language", "lang", default_language,
                              is_language_name);
  });
}

const std::string& xml_folder() { HALVO_ONCE("xml"); }
const std::string& lang_xml_folder() { HALVO_ONCE("xml_" + language_code()); }
const std::string& properties_file() { HALVO_ONCE(xml_folder() + "/properties.xml"); }
// For the language "en" this gives "xml_en/properties_en.xml": the code appears in both the folder
// and the file name.
const std::string& lang_properties_file() {
  HALVO_ONCE(join({lang_xml_folder(), "/properties_", language_code(), ".xml"}));
}
const std::string& resources_file() { HALVO_ONCE(xml_folder() + "/resources.xml"); }
const std::string& lang_strings_file() {
  HALVO_ONCE(join({lang_xml_folder(), "/", language_code(), ".xml"}));
}

const std::string& app_publisher() {
  HALVO_ONCE(read_xml_attribute(xml_folder() + "/app.xml", "root/app", "publisher", "pellbrook",
                                is_plain_name));
}
const std::string& app_product() {
  HALVO_ONCE(read_xml_attribute(xml_folder() + "/app.xml", "root/app", "product", "UnnamedProduct",
                                is_plain_name));
}
// Takes any non-empty text, unlike the publisher and product, which must be plain names.
const std::string& app_version() {
  HALVO_ONCE(read_xml_attribute(xml_folder() + "/app.xml", "root/app", "version", "1.000"));
}

const std::string& profiles_folder() { HALVO_ONCE(mobrin::user_file_path("profiles")); }
std::string saved_game_file(std::string_view user_folder) {
  return join({profiles_folder(), "/", user_folder, "/game.sav"});
}
const std::string& high_scores_file() { HALVO_ONCE(profiles_folder() + "/orlen_vale.hs"); }
const std::string& default_scores_file() {
  HALVO_ONCE(join({lang_xml_folder(), "/default_scores_", language_code(), ".xml"}));
}
const std::string& scenario_file() { HALVO_ONCE(xml_folder() + "/scenario.xml"); }
const std::string& data_folder() { HALVO_ONCE("data"); }
const std::string& lang_data_folder() { HALVO_ONCE("data_" + language_code()); }
const std::string& psi_folder() { HALVO_ONCE(data_folder() + "/psi"); }
const std::string& objects_folder() { HALVO_ONCE(data_folder() + "/objects"); }
const std::string& sub_scenes_folder_name() { HALVO_ONCE(sub_scenes_name); }

std::string scene_objects_folder(std::string_view scene, std::string_view sub_scene) {
  std::string folder;
  {
    // The map is filled and read under one lock, and the folder is copied out before it is
    // released, since a later refill clears the map.
    std::lock_guard lock(cache_mutex());
    if (scene_folders_generation != cache_generation) {
      load_scene_folders();
      // Recorded even when the load found nothing, so a missing scenario file is not read again on
      // every call.
      scene_folders_generation = cache_generation;
    }
    const auto& folders = scene_folders();
    const auto found = folders.find(scene);
    folder = found != folders.end() ? found->second : join({objects_folder(), "/", scene});
  }
  // The sub-scene part follows whichever folder was chosen: scene "attic" listed with folder
  // "loft" and sub-scene "box" gives "data/objects/loft/sub_scenes/box".
  if (!sub_scene.empty()) folder += join({"/", sub_scenes_name, "/", sub_scene});
  return folder;
}
std::string scene_sounds_folder(std::string_view scene) {
  return scene_objects_folder(scene) + "/sounds";
}
std::string scene_mini_games_folder(std::string_view scene) {
  return scene_objects_folder(scene) + "/mini_games";
}
std::string sounds_folder() { return data_folder() + "/sounds"; }
const std::string& logo_folder() { HALVO_ONCE("data_logo/logo"); }
const std::string& common_scene_name() { HALVO_ONCE("common_scene"); }

namespace {
// The tail must bring its own leading slash.
std::string scene_key(std::string_view scene, std::string_view tail) {
  return join({"root/scenes/", scene, tail});
}
}  // namespace

// A sub-scene's objects sit one branch deeper: "root/scenes/attic/objects" against
// "root/scenes/attic/sub_scenes/box/objects".
std::string scene_objects_key(std::string_view scene, std::string_view sub_scene) {
  if (sub_scene.empty()) return scene_key(scene, "/objects");
  return join({sub_scenes_key(scene), "/", sub_scene, "/objects"});
}
std::string scene_object_key(std::string_view scene, std::string_view sub_scene,
                             std::string_view object) {
  return join({scene_objects_key(scene, sub_scene), "/", object});
}
std::string sub_scenes_key(std::string_view scene) {
  return join({"root/scenes/", scene, "/", sub_scenes_name});
}
std::string scene_sounds_key(std::string_view scene) { return scene_key(scene, "/sounds"); }
std::string scene_dialogs_key(std::string_view scene) { return scene_key(scene, "/dialogs"); }
std::string scene_stored_actions_key(std::string_view scene) {
  return scene_key(scene, "/stored_actions");
}
std::string scene_triggers_key(std::string_view scene) { return scene_key(scene, "/triggers"); }
std::string scene_params_key(std::string_view scene) { return scene_key(scene, "/params"); }
std::string scene_collect_by_name_key(std::string_view scene) {
  return scene_key(scene, "/collect_in_groups/by_name");
}
std::string scene_collect_by_type_key(std::string_view scene) {
  return scene_key(scene, "/collect_in_groups/by_type");
}
std::string scene_inventory_hint_key(std::string_view scene) {
  return scene_key(scene, "/inventory_hint");
}
std::string scene_mini_games_key(std::string_view scene) { return scene_key(scene, "/mini_games"); }
// The key ends in an attribute, marked by "@", not in a node as the scene keys above do.
std::string object_names_key(std::string_view scene, std::string_view sub_scene,
                             std::string_view attribute) {
  if (sub_scene.empty()) return join({"root/object_names/", scene, "/@", attribute});
  return join({"root/object_names/", scene, "/", sub_scene, "/@", attribute});
}

std::string object_resource_id(std::string_view sub_scene, std::string_view name) {
  if (sub_scene.empty()) return std::string(name);
  return join({sub_scenes_name, "/", sub_scene, "/", name});
}
// The shadows folder lies inside the sub-scene's own, so split_sub_scene_name turns
// "sub_scenes/box/shadows/key_shadow" into "box" with rest "shadows/key_shadow".
std::string shadow_resource_id(std::string_view sub_scene, std::string_view name) {
  if (sub_scene.empty()) return join({"shadows/", name, "_shadow"});
  return join({sub_scenes_name, "/", sub_scene, "/shadows/", name, "_shadow"});
}

std::string split_sub_scene_name(std::string_view name, std::string* rest) {
  // Repeats sub_scenes_name plus a slash; the two must change together, or ids made by
  // object_resource_id no longer split.
  const std::string_view prefix = "sub_scenes/";
  if (name.substr(0, prefix.size()) == prefix) {
    const size_t slash = name.find('/', prefix.size());
    // For "sub_scenes/box/key" the prefix is 11 long and the slash is at 14, giving "box" and rest
    // "key". "sub_scenes/box" has no second slash and counts as a plain name.
    if (slash != std::string_view::npos) {
      // Name is read again after this assignment, so it must not be a view into *rest.
      if (rest != nullptr) rest->assign(name.substr(slash + 1));
      return std::string(name.substr(prefix.size(), slash - prefix.size()));
    }
  }
  if (rest != nullptr) rest->assign(name);
  return std::string();
}

// The same text as kMenuButtonStyle in MenuStyle.h; keep both equal.
const std::string& menu_button_style_key() { HALVO_ONCE("root/gui/button_styles/menu"); }
const std::string& select_player_button_style_key() {
  HALVO_ONCE("root/gui/button_styles/select_player");
}
const std::string& logoff_button_style_key() { HALVO_ONCE("root/gui/button_styles/logoff"); }

// Nothing is recomputed here; each slot and the scene-folder map refill when next asked for.
void reset_path_caches_for_tests() {
  std::lock_guard lock(cache_mutex());
  ++cache_generation;
}

}  // namespace halvo::orlen_vale
