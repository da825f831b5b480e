#pragma once
// The designers' script actions: the schema of every action type (its
// parameters, their kinds and defaults, and the picker design mode offers
// for them), the loader that turns a list attribute of a level file into
// ordered action records, and the runner that dispatches those records
// against a scene once their conditions hold, at once or after their delay.
//
// A list "set_mark; show_object; show_object_2" under the owner path P reads
// the parameters of each entry from the set P/<entry> and its conditions
// from P/<entry>/conditions; the record's name is the entry without a
// trailing "_<digits>".
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"

namespace halvo::properties {
class PropertyValueSelecter;
}

namespace halvo::orlen_vale {

class OrlenValeScene;

// How a parameter is read from the level and written into the record.
enum class ParameterKind {
  text,      // unchanged
  floating,  // "%0.2f"
  boolean,   // "true" or "false"
  integer,   // decimal
  point,     // "x; y"
  offset,    // "x; y"
};

// The value pickers design mode attaches to property window entries.
enum class ScriptPicker {
  none,
  actions,           // an action list attribute
  conditions,        // a "conditions" attribute
  material_objects,  // the scene's material objects
  mini_game_types,
  task_contexts,
  interface_modes,  // "inventory; item_by_name; item_by_contour"
};

struct ActionParameter {
  const char* name;
  ParameterKind kind;
  const char* text_default = "";  // text
  float number_default = 0.0f;    // floating, integer (truncated), boolean (non-zero)
  int x_default = 0;              // point, offset
  int y_default = 0;
  ScriptPicker picker = ScriptPicker::none;
};

struct ActionType {
  const char* name;
  std::vector<ActionParameter> parameters;  // in reading order
};

// The 49 action types in the designers' table order.
const std::vector<ActionType>& action_schema();
// The type of that name, or null for a name outside the schema.
const ActionType* find_action_type(std::string_view name);

// Cuts a ";"-separated list into its trimmed elements. Empty elements
// between two ";" are kept ("a;;b" gives three); a text ending in ";" gives
// no element after it, and an empty text gives none.
std::vector<std::string> split_list(std::string_view text);

// Makes the pickers of the editor; set by the editor in design mode. With
// none set (or outside design mode) nothing is registered.
using ScriptPickerMaker =
    std::function<std::shared_ptr<halvo::properties::PropertyValueSelecter>(ScriptPicker)>;
void set_script_picker_maker(ScriptPickerMaker maker);

// Empties `out`, then appends one record per entry of the list, in order.
// Missing parameter sets and attributes are added to the level with their
// defaults. `manager_id` names the property manager of the level (the scene's
// name for scene levels).
void load_actions(const std::string& list, const std::string& path, std::string manager_id,
                  std::vector<halvo::mobrin_game::NamedProperties>& out);
void load_actions(const std::string& list, const std::string& path, std::string manager_id,
                  std::list<halvo::mobrin_game::NamedProperties>& out);

// Runs the records in order: a record whose conditions fail is skipped; one
// with "action_delay" 0 is dispatched as "custom_action" at once, any other
// is queued on the scene. True when at least one record passed. A null scene
// runs nothing.
bool run_actions(const std::vector<halvo::mobrin_game::NamedProperties>& list,
                 OrlenValeScene* scene);
bool run_actions(const std::list<halvo::mobrin_game::NamedProperties>& list, OrlenValeScene* scene);
// The same, for callers that store the runner as a callback.
void run_actions_ignoring_result(const std::vector<halvo::mobrin_game::NamedProperties>& list,
                                 OrlenValeScene* scene);

// How deep stored lists may run one another ("execute" inside a list run by
// "execute"); a deeper one is refused with a warning, so a list that runs
// itself ends.
inline constexpr int max_execute_depth = 32;
// How many stored lists one outermost "execute" may run in all: a list that
// runs itself twice would otherwise double at every level of the depth bound.
inline constexpr int max_executes_per_call = 1024;

// "execute": loads the scene's stored list of that name (the "actions" of
// "root/scenes/<scene>/stored_actions/<name>" in the scene's level) and runs
// it on the scene. False when nothing ran, also when the nesting bound was
// reached.
bool execute_stored_actions(OrlenValeScene& scene, const std::string& name);

}  // namespace halvo::orlen_vale
