#pragma once
// The names of what the game reads and writes: the language code, the file
// and folder paths, the layout-property keys of a level and the resource ids
// of scene objects.
//
// Functions returning a reference compute their value on the first call and
// keep it for the run; the others build a new string per call. Every value
// built from stored text (the language code, the product and publisher of
// app.xml, the object folders of the scenario) takes only plain relative
// names, so the paths stay inside their roots.
#include <string>
#include <string_view>

namespace halvo::orlen_vale {

// The language: attribute "lang" of "root/language" in "language_id.xml"
// (through the package files), when it is a plain lower-case name (letters,
// digits, "_", "-"). Otherwise (no file, no node, an empty or unfit
// attribute) "en", which is written back into the file (created when
// missing; a failed save is ignored). Read once per process.
const std::string& language_code();

// The attribute at node path in the XML file (through the package files),
// narrowed through the ANSI code page. When the file, the node or the
// attribute is missing, the attribute is empty or `accept` refuses it, the
// default is set on the node (missing nodes made), the document is saved to
// the same name (a failed save is ignored) and the default is returned.
std::string read_xml_attribute(const std::string& file, std::string_view node_path,
                               std::string_view attribute, const std::string& default_value,
                               bool (*accept)(std::string_view value) = nullptr);

// One name that may stand for a file or folder below a root (a scene, a
// sub-scene, an object, the product): a plain relative name without any
// separator, so it cannot leave the folder it is joined to.
bool is_plain_name(std::string_view text);

// Folders and files.
const std::string& xml_folder();            // "xml"
const std::string& lang_xml_folder();       // "xml_<lang>"
const std::string& properties_file();       // "xml/properties.xml"
const std::string& lang_properties_file();  // "xml_<lang>/properties_<lang>.xml"
const std::string& resources_file();        // "xml/resources.xml"
const std::string& lang_strings_file();     // "xml_<lang>/<lang>.xml"
// root/app/@publisher, @product, @version of xml/app.xml (see
// read_xml_attribute); publisher and product must be one plain name each.
const std::string& app_publisher();                         // default "pellbrook"
const std::string& app_product();                           // default "UnnamedProduct"
const std::string& app_version();                           // default "1.000"
const std::string& profiles_folder();                       // "profiles" below the product folder
std::string saved_game_file(std::string_view user_folder);  // profiles/<user>/game.sav
const std::string& high_scores_file();                      // profiles/orlen_vale.hs
const std::string& default_scores_file();     // "xml_<lang>/default_scores_<lang>.xml"
const std::string& scenario_file();           // "xml/scenario.xml"
const std::string& data_folder();             // "data"
const std::string& lang_data_folder();        // "data_<lang>"
const std::string& psi_folder();              // "data/psi"
const std::string& objects_folder();          // "data/objects"
const std::string& sub_scenes_folder_name();  // "sub_scenes"
// The scene's objects folder from the scenario's scene list (attribute
// "objects_folder" of the scene node, else its name), "data/objects/<scene>"
// for a scene not listed; then "/sub_scenes/<sub scene>" when one is given.
// The list is read from scenario_file on the first call only.
std::string scene_objects_folder(std::string_view scene, std::string_view sub_scene = {});
std::string scene_sounds_folder(std::string_view scene);      // objects folder + "/sounds"
std::string scene_mini_games_folder(std::string_view scene);  // objects folder + "/mini_games"
std::string sounds_folder();                                  // "data/sounds"
const std::string& logo_folder();                             // "data_logo/logo"
const std::string& common_scene_name();                       // "common_scene"

// Layout-property keys of a level.
std::string scene_objects_key(std::string_view scene, std::string_view sub_scene = {});
std::string scene_object_key(std::string_view scene, std::string_view sub_scene,
                             std::string_view object);
std::string sub_scenes_key(std::string_view scene);
std::string scene_sounds_key(std::string_view scene);
std::string scene_dialogs_key(std::string_view scene);
std::string scene_stored_actions_key(std::string_view scene);
std::string scene_triggers_key(std::string_view scene);
std::string scene_params_key(std::string_view scene);
std::string scene_collect_by_name_key(std::string_view scene);
std::string scene_collect_by_type_key(std::string_view scene);
std::string scene_inventory_hint_key(std::string_view scene);
std::string scene_mini_games_key(std::string_view scene);
std::string object_names_key(std::string_view scene, std::string_view sub_scene,
                             std::string_view attribute);

// Resource ids of scene objects: the name, or "sub_scenes/<sub>/<name>";
// shadows "shadows/<name>_shadow" or "sub_scenes/<sub>/shadows/<name>_shadow".
std::string object_resource_id(std::string_view sub_scene, std::string_view name);
std::string shadow_resource_id(std::string_view sub_scene, std::string_view name);
// The inverse of object_resource_id: for "sub_scenes/<sub>/<rest>" the sub
// scene, with rest (when given) set to <rest>; otherwise "" and rest set to
// the whole name.
std::string split_sub_scene_name(std::string_view name, std::string* rest = nullptr);

// Interface style keys.
const std::string& menu_button_style_key();           // "root/gui/button_styles/menu"
const std::string& select_player_button_style_key();  // ".../select_player"
const std::string& logoff_button_style_key();         // ".../logoff"

// Tests only: forgets the language code, the app.xml values, every path
// computed once and the scene-folder map, so that the next call reads the
// files again. References returned earlier stay valid and see the new values.
void reset_path_caches_for_tests();

}  // namespace halvo::orlen_vale
