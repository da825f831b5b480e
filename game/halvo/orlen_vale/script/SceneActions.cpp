/*
 * Carries out the actions that reach a scene. handle_scene_action compares the name with the
 * system actions, then offers it to the designers' tools, and last unpacks the record of a custom
 * action for run_scene_record, which picks a handler from a table by record name. Handlers that
 * need fields read them first and return without touching the scene if a required one is missing.
 * They then act through the scene's managers or on objects found by class and name.
 */
#include "halvo/orlen_vale/script/SceneActions.h"

#include <array>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/dialogs/DialogResources.h"
#include "halvo/orlen_vale/editor/SceneDesignersTools.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;

// The object of the class named exactly so, in scene order.
template <class T>
std::shared_ptr<T> find_named(OrlenValeScene& scene, const std::string& name) {
  return mobrin_game::first_object_named<T>(scene, name);
}

// Every object of the class named by an element of the list text; names
// that find nothing are skipped.
template <class T>
std::vector<std::shared_ptr<T>> find_listed(OrlenValeScene& scene, const std::string& list) {
  // Results keep the order of the list, and a name given twice yields its object twice: for A, B,
  // A with no B in the scene the result is A, A. The shared pointers keep the objects alive while
  // a caller works through them.
  std::vector<std::shared_ptr<T>> found;
  for (const std::string& name : split_list(list)) {
    if (auto object = find_named<T>(scene, name)) found.push_back(std::move(object));
  }
  return found;
}

// A required text; empty_refused makes an empty value count as missing.
bool required(const NamedProperties& record, const char* key, std::string& out,
              bool empty_refused = false) {
  // A missing key fails in both modes. A key with an empty text passes by default and fails only
  // with empty_refused, so handlers differ in whether they accept "".
  return record.get_string(key, out) && !(empty_refused && out.empty());
}

// Dialogs the scene opens take their resources from its table.
std::shared_ptr<DialogResources> make_dialog_resources(OrlenValeScene& scene) {
  return std::make_shared<DialogResources>(scene.scene_resources());
}

// The pages' actions run against the game's current scene.
std::shared_ptr<DialogPageSceneActionDispatcher> make_page_dispatcher(OrlenValeScene& scene) {
  // Stays empty when the scene has no game, and the dispatcher is still created with it. The scene
  // comes from the game, so it need not be the one passed in, and it is settled when the dialog is
  // opened.
  std::shared_ptr<OrlenValeScene> current;
  if (const auto* game = scene.game()) current = current_scene_of(*game);
  return std::make_shared<DialogPageSceneActionDispatcher>(current);
}

void dispatch_plain(OrlenValeScene& scene, const ActionName& name) {
  // A scene without a dispatcher drops the action silently.
  if (mobrin_game::ActionDispatcher* dispatcher = scene.actions())
    dispatcher->dispatch(BaseAction(name));
}

// --- system actions ---------------------------------------------------------------

void on_click_material_object(OrlenValeScene& scene, const BaseAction& action) {
  std::shared_ptr<MaterialSceneObject> object;
  // Parameters are looked up by exact type, so a sender may pass the object as the base pointer or
  // as its own class and each form is asked for separately. A base pointer to some other class
  // casts to empty and ends the handler; the second form is not tried then.
  if (const auto* base = action.find_parameter<std::shared_ptr<BaseSceneObject>>())
    object = std::dynamic_pointer_cast<MaterialSceneObject>(*base);
  else if (const auto* material = action.find_parameter<std::shared_ptr<MaterialSceneObject>>())
    object = *material;
  if (!object) return;
  run_actions(object->state_actions()->actions, &scene);
}

void on_click_with_inventory_item(OrlenValeScene& scene, const BaseAction& action) {
  const auto* payload = action.find_parameter<ClickWithInventoryItemParameter>();
  // The first half of the pair is the inventory item and the second the object clicked with it;
  // both must be set before their names and actions are read.
  if (!payload || !payload->first || !payload->second) return;
  const auto& actions = payload->second->object_actions();
  auto found = actions.find(payload->first->name());
  // An entry under the item's own name wins over "default". With entries "lamp" and "default", the
  // item "key" runs "default"; with "lamp" alone it runs nothing.
  if (found == actions.end()) found = actions.find("default");
  if (found == actions.end()) return;
  run_actions(found->second, &scene);
}

// Accepts the same two parameter forms as on_click_material_object, here for takeable objects.
void on_take_object(OrlenValeScene& scene, const BaseAction& action) {
  std::shared_ptr<TakeableSceneObject> object;
  if (const auto* base = action.find_parameter<std::shared_ptr<BaseSceneObject>>())
    object = std::dynamic_pointer_cast<TakeableSceneObject>(*base);
  else if (const auto* takeable = action.find_parameter<std::shared_ptr<TakeableSceneObject>>())
    object = *takeable;
  if (!object) return;
  run_actions(object->on_take_actions(), &scene);
}

void on_hide_mini_game(OrlenValeScene& scene, const BaseAction& action) {
  // The parameter is matched against the mini-game's config_name, not against a scene object name.
  const auto* name = action.find_parameter<std::string>();
  if (!name) return;
  std::shared_ptr<BaseMiniGameSceneObject> object;
  // The loop stops at the first match in scene order. Objects of other classes cast to null and
  // are passed over.
  for (size_t i = 0; i < scene.object_count() && !object; ++i) {
    auto game = std::dynamic_pointer_cast<BaseMiniGameSceneObject>(scene.object_at(i));
    if (game && game->config_name() == *name) object = std::move(game);
  }
  if (!object) return;
  // It lives on here, with its state, until a start of the same name.
  scene.hidden_mini_games()[*name] = object;
  // By now the hidden map shares ownership, so leaving the scene does not destroy the mini-game. A
  // different one hidden earlier under the same name has been replaced in the map.
  scene.remove_object(object.get());
}

// --- script records ---------------------------------------------------------------

void show_object(OrlenValeScene& scene, const NamedProperties& record) {
  std::string names;
  if (!required(record, "name", names)) return;
  // Optional: the result of the read is not tested, so a record without a time still shows its
  // objects.
  float show_time = 0.0f;
  record.get_float("show_time", show_time);
  for (const auto& object : find_listed<RenderableSceneObject>(scene, names))
    scene.show_hide_manager().show_object(object, show_time);
}

void hide_object(OrlenValeScene& scene, const NamedProperties& record) {
  std::string names;
  if (!required(record, "name", names)) return;
  float hide_time = 0.0f;
  // Both the time and this flag are optional. The flag starts as false, so removal after hiding
  // has to be asked for in the record.
  bool remove_on_hide = false;
  record.get_float("hide_time", hide_time);
  record.get_bool("remove_on_hide", remove_on_hide);
  for (const auto& object : find_listed<RenderableSceneObject>(scene, names))
    scene.show_hide_manager().hide_object(object, hide_time, remove_on_hide);
}

void remove_object(OrlenValeScene& scene, const NamedProperties& record) {
  std::string names;
  if (!required(record, "name", names)) return;
  // The objects are only queued in pending_removals; this handler takes nothing out of the scene
  // itself.
  for (auto& object : find_listed<RenderableSceneObject>(scene, names))
    scene.pending_removals().push_back(std::move(object));
}

void set_hint(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  if (!required(record, "name", name, true)) return;
  // Both the dialog key and the property manager name come from the common scene, so scenes share
  // one hint dialog. Only the resources belong to the calling scene, and the record's name goes
  // along as the last argument.
  scene.dialog_manager().push_text_dialog(
      make_dialog_resources(scene), scene_dialogs_key(common_scene_name()) + "/text_hint_dialog",
      common_scene_name(), name);
}

void add_particles(OrlenValeScene& scene, const NamedProperties& record) {
  std::string object_name, particles_name, image_id, psi;
  math::Vector2<int> offset;
  // All five fields must be present, though the four texts may be empty. The checks stop at the
  // first failure, so a record without "offset" attaches nothing.
  if (!required(record, "obj_name", object_name) ||
      !required(record, "particles_name", particles_name) ||
      !required(record, "image_id", image_id) || !required(record, "psi", psi) ||
      !record.get_vector("offset", offset))
    return;
  if (auto object = find_named<RenderableSceneObject>(scene, object_name))
    object->add_particles(particles_name, AttachedParticles{image_id, psi, offset});
}

void remove_particles(OrlenValeScene& scene, const NamedProperties& record) {
  std::string object_name, particles_name;
  if (!required(record, "obj_name", object_name) ||
      !required(record, "particles_name", particles_name))
    return;
  // particles_name is the same key add_particles stored the effect under, so the two records must
  // agree on it.
  if (auto object = find_named<RenderableSceneObject>(scene, object_name))
    object->remove_particles(particles_name);
}

void hide_all_zoomed(OrlenValeScene& scene) { scene.zoom_objects_manager().close_all(); }

// Serves both "set_takeable" and "reset_takeable"; the handler table supplies the flag. Listed
// names that belong to objects of other classes are skipped.
void set_takeable(OrlenValeScene& scene, const NamedProperties& record, bool takeable) {
  std::string names;
  if (!required(record, "name", names)) return;
  for (const auto& object : find_listed<TakeableSceneObject>(scene, names))
    object->set_takeable(takeable);
}

void zoom_object(OrlenValeScene& scene, const NamedProperties& record) {
  std::string object;
  if (!required(record, "object", object, true)) return;
  // The close-up is described under the object's own key, inside the
  // sub-scene now on screen.
  const std::string key = scene_object_key(scene.name(), scene.current_sub_scene(), object);
  scene.zoom_objects_manager().zoom_object(key);
}

void show_dialog(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  if (!required(record, "name", name, true)) return;
  // The dialog is looked up under this scene's own dialogs key, unlike the shared one of set_hint.
  // A record name "intro" leads to that key plus "/intro".
  scene.dialog_manager().push_dialog(make_dialog_resources(scene), make_page_dispatcher(scene),
                                     scene_dialogs_key(scene.name()) + "/" + name, scene.name());
}

void execute(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  if (!required(record, "name", name, true)) return;
  execute_stored_actions(scene, name);
}

void start_trigger(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  if (!required(record, "name", name, true)) return;
  // The duplicate is searched for only in design mode. The message is a notice and not a refusal:
  // after it the second trigger is added all the same.
  if (is_design_mode() && find_named<TriggerSceneObject>(scene, name)) {
    // Level texts are in the ANSI code page, as the box expects its text.
    const std::string text =
        platform::utf8_to_cp1251("Триггер: ") + name + platform::utf8_to_cp1251(" уже запущен!");
    // The two boxes expect different encodings. The application's takes the code page text as
    // built, while the platform's takes UTF-8, so the text is converted back for it.
    if (Kovra::KovraAppBase* app = Kovra::gKovraApp)
      app->ShowMessageBoxA(text, "Error", platform::win::MB_ICONINFORMATION);
    else
      platform::message_box(nullptr, platform::cp1251_to_utf8(text), "Error",
                            platform::win::MB_ICONINFORMATION);
  }
  // Only the name is handed over; the trigger reads its own conditions and actions when it is
  // activated.
  scene.add_object(std::make_shared<TriggerSceneObject>(name));
}

void set_object_state(OrlenValeScene& scene, const NamedProperties& record) {
  std::string object_name, state;
  // The object name must not be empty, but an empty state name is accepted and passed on to
  // set_state.
  if (!required(record, "object_name", object_name, true) || !required(record, "state_name", state))
    return;
  if (auto object = find_named<RenderableSceneObject>(scene, object_name)) object->set_state(state);
}

void play_sound(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  if (!required(record, "name", name, true)) return;
  play_scene_sound(name, scene);
}

void set_sound_group_volume(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  float volume = 0.0f;
  float time = 0.0f;
  // Volume and time are both required here, unlike the optional times of show_object and
  // hide_object; without either the group keeps its volume.
  if (!required(record, "name", name) || !record.get_float("volume", volume) ||
      !record.get_float("time", time))
    return;
  // The groups belong to the scene's first SoundsSceneObject; a scene without one ignores the
  // record.
  if (auto sounds = mobrin_game::first_object_of_type<SoundsSceneObject>(scene))
    sounds->set_sound_group_volume(name, volume, time);
}

void enable_sound_group(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  bool enable = false;
  if (!required(record, "name", name) || !record.get_bool("enable", enable)) return;
  if (auto sounds = mobrin_game::first_object_of_type<SoundsSceneObject>(scene))
    sounds->enable_sound_group(name, enable);
}

void start_mini_game(OrlenValeScene& scene, const NamedProperties& record) {
  std::string type, name;
  if (!required(record, "type", type) || !required(record, "name", name)) return;
  // A hidden mini-game comes back as it was, whatever the kind named now.
  std::shared_ptr<BaseSceneObject> object;
  // Hidden games are keyed by name alone, so "type" must be present in the record even when it
  // ends up unused.
  auto& hidden = scene.hidden_mini_games();
  if (const auto found = hidden.find(name); found != hidden.end()) {
    // The pointer is moved out before the erase destroys its entry. With the entry gone the game
    // can be resumed once: after hiding "puzzle", the first start brings it back and a second
    // start creates a new one.
    object = std::move(found->second);
    hidden.erase(found);
  } else {
    object = create_mini_game_object(type, name);
  }
  // Nothing is added when the factory gives back no object.
  if (object) scene.add_object(object);
}

void drop_object(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  math::Point2<int> position;
  float time = 0.0f;
  float x_ra = 0.0f, x_rb = 0.0f, y_ra = 0.0f, y_rb = 0.0f;
  // All seven fields are required and none has a fallback: a record lacking only "y_rb" drops
  // nothing.
  if (!required(record, "name", name) || !record.get_point("position", position) ||
      !record.get_float("time", time) || !record.get_float("x_ra", x_ra) ||
      !record.get_float("x_rb", x_rb) || !record.get_float("y_ra", y_ra) ||
      !record.get_float("y_rb", y_rb))
    return;
  // The whole text names one object: a list finds none.
  auto object = find_named<RenderableSceneObject>(scene, name);
  if (!object) return;
  scene.drop_objects_manager().drop_object(object, position, time, x_ra, x_rb, y_ra, y_rb);
}

void set_object_cursor(OrlenValeScene& scene, const NamedProperties& record) {
  std::string names, cursor;
  // An empty cursor text is accepted and passed on. The names are looked up among
  // MaterialSceneObject only, so other renderable objects in the list keep their cursor.
  if (!required(record, "name", names) || !required(record, "cursor", cursor)) return;
  for (const auto& object : find_listed<MaterialSceneObject>(scene, names))
    object->set_cursor(cursor);
}

void show_sub_scene(OrlenValeScene& scene, const NamedProperties& record) {
  std::string name;
  if (!required(record, "name", name)) return;
  scene.sub_scene_groups().show_sub_scene(name);
}

using RecordHandler = void (*)(OrlenValeScene&, const NamedProperties&);

// The scene's record types, in the order they are compared.
const std::array<std::pair<const char*, RecordHandler>, 23>& record_handlers() {
  // Built once, on the first call. The array size is written by hand here and in the return type:
  // a new entry must raise both, and a size larger than the list would leave a null name at the
  // end for run_scene_record to compare. Lambdas in the table must stay without captures, or they
  // no longer convert to RecordHandler.
  static const std::array<std::pair<const char*, RecordHandler>, 23> handlers{{
      {"show_object", show_object},
      {"hide_object", hide_object},
      {"remove_object", remove_object},
      {"set_hint", set_hint},
      {"show_interface",
       [](OrlenValeScene& scene, const NamedProperties&) {
         // The interface is not changed here: the record is turned into a plain action without
         // parameters and sent through the scene's dispatcher.
         dispatch_plain(scene, game_action_names::show_interface);
       }},
      {"hide_interface",
       [](OrlenValeScene& scene, const NamedProperties&) {
         dispatch_plain(scene, game_action_names::hide_interface);
       }},
      {"add_particles", add_particles},
      {"remove_particles", remove_particles},
      {"hide_all_zoomed",
       [](OrlenValeScene& scene, const NamedProperties&) { hide_all_zoomed(scene); }},
      {"set_takeable", [](OrlenValeScene& scene,
                          const NamedProperties& record) { set_takeable(scene, record, true); }},
      {"reset_takeable", [](OrlenValeScene& scene,
                            const NamedProperties& record) { set_takeable(scene, record, false); }},
      {"zoom_object", zoom_object},
      {"show_dialog", show_dialog},
      {"execute", execute},
      {"start_trigger", start_trigger},
      {"set_object_state", set_object_state},
      {"play_sound", play_sound},
      {"set_sound_group_volume", set_sound_group_volume},
      {"enable_sound_group", enable_sound_group},
      {"start_mini_game", start_mini_game},
      {"drop_object", drop_object},
      {"set_object_cursor", set_object_cursor},
      {"show_sub_scene", show_sub_scene},
  }};
  return handlers;
}

}  // namespace

void run_scene_record(OrlenValeScene& scene, const NamedProperties& record) {
  // The first entry with an equal name handles the record and ends the search, so a second entry
  // of the same name would never run. A record of an unknown name passes through the whole table
  // and has no effect.
  for (const auto& [name, handler] : record_handlers()) {
    if (record.name() == name) {
      handler(scene, record);
      return;
    }
  }
}

// The order of the tests matters, because run_designers_tool does its work while being tested: it
// is called only for names that are none of the four system actions, and a name it accepts never
// reaches the custom action branch. A name that nothing accepts is ignored.
void handle_scene_action(OrlenValeScene& scene, const BaseAction& action) {
  namespace names = game_action_names;
  const ActionName& name = action.name;
  if (name == names::click_material_object) {
    on_click_material_object(scene, action);
  } else if (name == names::click_with_inventory_item) {
    on_click_with_inventory_item(scene, action);
  } else if (name == names::take_object) {
    on_take_object(scene, action);
  } else if (name == names::hide_mini_game) {
    on_hide_mini_game(scene, action);
  } else if (run_designers_tool(scene, name)) {
    // Done at once, inside the dispatch.
  } else if (name == mobrin_game::action_names::custom_action) {
    // A custom action that carries no NamedProperties is ignored.
    if (const auto* record = action.find_parameter<NamedProperties>())
      run_scene_record(scene, *record);
  }
}

}  // namespace halvo::orlen_vale
