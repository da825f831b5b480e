/*
 * Turns a ";"-separated list from a level file into records and runs such records against a scene.
 * Loading cuts the list into entries, reads each entry's parameters as a schema built once
 * describes them, and notes where its conditions lie without testing them. Running tests the
 * conditions, then dispatches the record or queues it with its delay. A stored list does both in
 * one call and may start further ones, so two counters shared by nested calls bound the depth and
 * the total.
 */
#include "halvo/orlen_vale/script/ScriptActions.h"

#include <string>
#include <utility>

#include "halvo/Log.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/utils/NumberSuffix.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;

LogChannel& script_warnings() {
  // Allocated once and never deleted, so a warning logged while static objects are destroyed at
  // exit still finds its channel.
  static LogChannel& channel = *new LogChannel("OrlenVale.Script", log_kind::warning, 0);
  return channel;
}

// Both strings are kept as bare pointers, so callers must pass literals or text that outlives the
// schema.
ActionParameter text(const char* name, const char* value = "",
                     ScriptPicker picker = ScriptPicker::none) {
  ActionParameter parameter{name, ParameterKind::text};
  parameter.text_default = value;
  parameter.picker = picker;
  return parameter;
}

ActionParameter material_name(const char* name = "name") {
  return text(name, "", ScriptPicker::material_objects);
}

ActionParameter number(const char* name, float value) {
  ActionParameter parameter{name, ParameterKind::floating};
  parameter.number_default = value;
  return parameter;
}

ActionParameter flag(const char* name, bool value) {
  ActionParameter parameter{name, ParameterKind::boolean};
  parameter.number_default = value ? 1.0f : 0.0f;
  return parameter;
}

ActionParameter integer(const char* name, int value) {
  ActionParameter parameter{name, ParameterKind::integer};
  parameter.number_default = static_cast<float>(value);
  return parameter;
}

ActionParameter pair(const char* name, ParameterKind kind, int x, int y) {
  ActionParameter parameter{name, kind};
  parameter.x_default = x;
  parameter.y_default = y;
  return parameter;
}

// Each parameter name is both the attribute read from the level and the key in the record, so
// renaming one leaves existing level values unread and the default in their place.
std::vector<ActionType> make_schema() {
  const ActionParameter name = text("name");
  return {
      {"set_mark", {name}},
      {"reset_mark", {name}},
      {"set_global_mark", {name}},
      {"reset_global_mark", {name}},
      {"show_object", {material_name(), number("show_time", 0.0f)}},
      {"hide_object", {material_name(), number("hide_time", 0.0f), flag("remove_on_hide", false)}},
      {"remove_object", {material_name()}},
      {"set_hint", {name}},
      {"set_takeable", {material_name()}},
      {"reset_takeable", {material_name()}},
      {"remove_from_inventory", {name}},
      {"take_from_inventory", {name}},
      {"zoom_object", {text("object")}},
      {"show_dialog", {name}},
      {"take_object", {material_name(), flag("instantly", false)}},
      {"hint_object", {material_name(), flag("infinite", false)}},
      {"charge_hint", {number("percent", 1.0f)}},
      {"items_by_type_task", {name}},
      {"task_list_size", {integer("size", 4)}},
      {"push_item_in_task", {name}},
      {"inventory_item_takeable", {material_name(), flag("takeable", false)}},
      {"inventory_item_set_state", {name, text("state")}},
      {"add_particles",
       {material_name("obj_name"), text("particles_name"), text("image_id"), text("psi"),
        pair("offset", ParameterKind::offset, 0, 0)}},
      {"remove_particles", {material_name("obj_name"), text("particles_name")}},
      {"hide_all_zoomed", {}},
      {"fast_remove_hints", {}},
      {"ultra_violet_on", {}},
      {"ultra_violet_off", {}},
      {"clear_task_list", {}},
      {"enable_group", {name}},
      {"item_by_name_change_group", {text("items"), text("group_name", "new_group")}},
      {"enable_items_by_contour", {text("group")}},
      {"show_inventory", {number("time", 3.0f)}},
      {"close_container", {name}},
      {"execute", {name}},
      {"start_trigger", {name}},
      {"set_object_state", {material_name("object_name"), text("state_name")}},
      {"play_sound", {name}},
      {"enable_sound_group", {name, flag("enable", true)}},
      {"set_sound_group_volume", {name, number("volume", 1.0f), number("time", 0.0f)}},
      {"start_mini_game", {text("type", "", ScriptPicker::mini_game_types), name}},
      {"drop_object",
       {material_name(), pair("position", ParameterKind::point, 512, 384), number("time", 1.0f),
        number("x_ra", 0.0f), number("x_rb", 0.0f), number("y_ra", 0.0f), number("y_rb", 0.0f)}},
      {"set_object_cursor", {material_name(), text("cursor", "normal")}},
      {"show_sub_scene", {name}},
      {"change_scene", {name, flag("start_new", false)}},
      {"remove_from_visited", {}},
      {"scenario_complete", {}},
      {"switch_interface_mode", {text("mode", "", ScriptPicker::interface_modes)}},
      {"set_task_context", {text("name", "", ScriptPicker::task_contexts)}},
  };
}

// Empty until a maker is set; register_picker tests for that first, because calling an empty
// std::function throws.
ScriptPickerMaker& picker_maker() {
  static ScriptPickerMaker maker;
  return maker;
}

// Registers the picker for (path, property) in design mode.
void register_picker(const std::string& path, const std::string& property, ScriptPicker picker) {
  if (picker == ScriptPicker::none || !picker_maker()) return;
  if (!halvo::mobrin::value_selecter_registry()) return;
  if (auto selecter = picker_maker()(picker))
    halvo::mobrin::set_value_selecter(path, property, std::move(selecter));
}

std::string pair_text(int x, int y) { return std::to_string(x) + "; " + std::to_string(y); }

// Reads the parameter through the holder (adding it with its default when
// missing) and stores its text form in the record.
void read_parameter(MobrinPropertyHolder& holder, const ActionParameter& parameter,
                    NamedProperties& record) {
  const std::string key = parameter.name;
  // The type of the value given to set picks its text form. A kind added without a case here would
  // leave its key out of the record.
  switch (parameter.kind) {
    case ParameterKind::text:
      record.set(key, holder.get_string(key, parameter.text_default));
      break;
    case ParameterKind::floating:
      record.set(key, holder.get_float(key, parameter.number_default));
      break;
    case ParameterKind::boolean:
      record.set(key, holder.get_bool(key, parameter.number_default != 0.0f));
      break;
    case ParameterKind::integer:
      record.set(key, holder.get_int(key, static_cast<int>(parameter.number_default)));
      break;
    case ParameterKind::point: {
      const auto point =
          holder.get_point(key, halvo::math::Point2<int>{parameter.x_default, parameter.y_default});
      record.set(key, pair_text(point.x, point.y));
      break;
    }
    case ParameterKind::offset: {
      const auto offset = holder.get_vector(
          key, halvo::math::Vector2<int>{parameter.x_default, parameter.y_default});
      record.set(key, pair_text(offset.x, offset.y));
      break;
    }
  }
}

// The suffix stays in the path but not in the type, so "show_object" and "show_object_2" are the
// same action with separate parameter sets. A name outside the schema still gives a record, with
// only its delay and conditions.
NamedProperties load_record(const std::string& entry, const std::string& path,
                            const std::string& manager_id) {
  MobrinPropertyHolder holder(path + "/" + entry, manager_id);
  std::string name = entry;
  halvo::mobrin_game::strip_number_suffix(name);
  NamedProperties record(name);
  if (const ActionType* type = find_action_type(name)) {
    for (const ActionParameter& parameter : type->parameters)
      read_parameter(holder, parameter, record);
    for (const ActionParameter& parameter : type->parameters)
      register_picker(holder.path(), parameter.name, parameter.picker);
  }
  // Stored as two-decimal text like any floating parameter, so a delay of 0.004 comes back as 0 in
  // run_list and the record is dispatched at once.
  record.set("action_delay", holder.get_float("action_delay", 0.0f));

  // Only the list and the place of its parameters are stored; check_conditions opens that place
  // when the record runs, so the answer reflects the scene at that moment. The three keys belong
  // together: with one missing, the record passes untested.
  MobrinPropertyHolder conditions(holder.path() + "/conditions", manager_id);
  const std::string list = conditions.get_string("conditions", "");
  register_picker(conditions.path(), "conditions", ScriptPicker::conditions);
  record.set("conditions", list);
  record.set("conditions_prop_base", conditions.path());
  record.set("property_manager_id", conditions.manager_id());
  return record;
}

// The picker is registered before the list is looked at, so an empty list gets one as well.
template <class List>
void load_into(const std::string& list, const std::string& path, const std::string& manager_id,
               List& out) {
  register_picker(path, "actions", ScriptPicker::actions);
  out.clear();
  for (const std::string& entry : split_list(list))
    out.push_back(load_record(entry, path, manager_id));
}

// The result tells that a record passed its conditions, not that anything acted on it: a scene
// without a dispatcher still gives true. Each record is tested only when the loop reaches it, so
// what a handler changes before dispatch returns counts for the records after it.
template <class List>
bool run_list(const List& list, OrlenValeScene* scene) {
  if (scene == nullptr) return false;
  halvo::mobrin_game::ActionDispatcher* dispatcher = scene->actions();
  bool ran = false;
  for (const NamedProperties& record : list) {
    if (!check_conditions(record, scene)) continue;
    float delay = 0.0f;
    record.get_float("action_delay", delay);
    // Exactly zero means now; any other value, a negative one included, goes to the queue.
    if (delay == 0.0f) {
      if (dispatcher)
        dispatcher->dispatch(
            BaseAction::make(halvo::mobrin_game::action_names::custom_action, record));
    } else {
      scene->queue_action(record, delay);
    }
    ran = true;
  }
  return ran;
}

// The depth of "execute" calls now running, on the main thread, and how many
// stored lists the outermost one has run so far.
int execute_depth = 0;
int executes_in_call = 0;

}  // namespace

// Built on the first call and never changed afterwards, so pointers from find_action_type stay
// valid.
const std::vector<ActionType>& action_schema() {
  static const std::vector<ActionType> schema = make_schema();
  return schema;
}

const ActionType* find_action_type(std::string_view name) {
  for (const ActionType& type : action_schema())
    if (name == type.name) return &type;
  return nullptr;
}

// For "a; b;;c; " the loop pushes "a", "b", "" and "c"; the blank after the last separator is
// skipped, start reaches the end and nothing more is added. Blanks are skipped only after a
// separator, so a text of blanks alone gives one empty element.
std::vector<std::string> split_list(std::string_view text) {
  constexpr std::string_view blanks(" \t\r\n\f\v");
  const auto trim = [&](std::string_view element) {
    const size_t first = element.find_first_not_of(blanks);
    // An all-blank element must return here, as substr throws when its start is npos.
    if (first == std::string_view::npos) return std::string();
    const size_t last = element.find_last_not_of(blanks);
    return std::string(element.substr(first, last - first + 1));
  };
  std::vector<std::string> elements;
  size_t start = 0;
  for (size_t separator = text.find(';'); separator != std::string_view::npos;
       separator = text.find(';', start)) {
    elements.push_back(trim(text.substr(start, separator - start)));
    // The cast in the loop below matters where char is signed: bytes above 127 would be negative,
    // pass the test and be dropped as blanks.
    start = separator + 1;
    while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  }
  if (start < text.size()) elements.push_back(trim(text.substr(start)));
  return elements;
}

void set_script_picker_maker(ScriptPickerMaker maker) { picker_maker() = std::move(maker); }

void load_actions(const std::string& list, const std::string& path, std::string manager_id,
                  std::vector<NamedProperties>& out) {
  load_into(list, path, manager_id, out);
}

void load_actions(const std::string& list, const std::string& path, std::string manager_id,
                  std::list<NamedProperties>& out) {
  load_into(list, path, manager_id, out);
}

bool run_actions(const std::vector<NamedProperties>& list, OrlenValeScene* scene) {
  return run_list(list, scene);
}

bool run_actions(const std::list<NamedProperties>& list, OrlenValeScene* scene) {
  return run_list(list, scene);
}

void run_actions_ignoring_result(const std::vector<NamedProperties>& list, OrlenValeScene* scene) {
  run_list(list, scene);
}

// The list is loaded afresh into a local vector, so a list that runs itself walks its own copy at
// every level.
bool execute_stored_actions(OrlenValeScene& scene, const std::string& name) {
  // Depth 0 marks an outermost call, so the total restarts here; nested calls find a higher depth
  // and add to the same total.
  if (execute_depth == 0) executes_in_call = 0;
  // A list that runs itself passes at depths 0 to 31; the 33rd call sees 32 and is refused.
  if (execute_depth >= max_execute_depth) {
    script_warnings().line() << "Scene " << scene.name() << ": stored list \"" << name
                             << "\" not run, " << max_execute_depth
                             << " stored lists already run inside one another";
    return false;
  }
  // The depth bound alone would let a list that runs itself twice reach 1 + 2 + 4 and so on over
  // 32 levels, about 4.3 billion runs.
  if (executes_in_call >= max_executes_per_call) {
    script_warnings().line() << "Scene " << scene.name() << ": stored list \"" << name
                             << "\" not run, " << max_executes_per_call
                             << " stored lists already run by one \"execute\"";
    return false;
  }
  // Counted before loading, so empty lists use up the total as well.
  ++executes_in_call;
  MobrinPropertyHolder holder(scene_stored_actions_key(scene.name()) + "/" + name, scene.name());
  std::vector<NamedProperties> list;
  load_actions(holder.get_string("actions", ""), holder.path(), scene.name(), list);
  // The destructor lowers the depth on every way out, an exception included; a depth left raised
  // would keep the total from ever restarting. The object lives until run_actions has returned, so
  // nested calls see the raised depth.
  struct Depth {
    Depth() { ++execute_depth; }
    ~Depth() { --execute_depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth;
  return run_actions(list, &scene);
}

}  // namespace halvo::orlen_vale
