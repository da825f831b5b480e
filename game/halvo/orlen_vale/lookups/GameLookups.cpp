/*
 * Lets game code reach the shared resources, the running scene, typed scene objects, snapshots and
 * sounds without following ownership links itself. The resource getters are layered: a scene
 * object resolves through its scene, the scene through its game and the game through its session,
 * and a missing link ends the walk with an empty pointer. The scene lookups hand a result type to
 * the generic object queries, and the item search builds on the container and fader lookups.
 * Snapshots draw into a fresh image and then put back what they changed on the object drawn.
 */
#include "halvo/orlen_vale/lookups/GameLookups.h"

#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseGameObject.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"

namespace halvo::orlen_vale {

namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::GameResources;

// ---- Resources and the current scene -------------------------------------------

std::shared_ptr<GameResources> session_game_resources(const logic::BaseGame& game) {
  const auto* session = game.session();
  return session ? session->game_resources() : nullptr;
}

std::shared_ptr<GameResources> screen_system_game_resources(
    const halvo::mobrin_game::gui::GameScreenSystem& system) {
  const auto& session = system.session();
  return session != nullptr ? session->game_resources() : nullptr;
}

// Climbs one link, from the object to its game, and leaves the rest to session_game_resources, so
// an object outside a game and a game outside a session both give an empty pointer.
std::shared_ptr<GameResources> game_resources_of(const logic::BaseGameObject& object) {
  const auto* game = object.game();
  return game ? session_game_resources(*game) : nullptr;
}

// Accepts an empty pointer too. The scene is itself a game object, which is why it can be passed
// on to game_resources_of.
std::shared_ptr<GameResources> scene_object_game_resources(
    const std::shared_ptr<logic::BaseSceneObject>& object) {
  const auto* scene = object ? object->scene() : nullptr;
  return scene ? game_resources_of(*scene) : nullptr;
}

// The cast is the type test: a game of another class gives an empty pointer, the same answer as an
// OrlenValeGame whose current scene is empty.
std::shared_ptr<OrlenValeScene> current_scene_of(const logic::BaseGame& game) {
  const auto* ov_game = dynamic_cast<const OrlenValeGame*>(&game);
  return ov_game ? ov_game->current_scene() : nullptr;
}

std::shared_ptr<SceneResourcesObject> current_scene_resources(const logic::BaseGame& game) {
  const auto scene = current_scene_of(game);
  return scene ? scene_resources_of(*scene) : nullptr;
}

std::shared_ptr<SceneResourcesObject> scene_resources_of(const OrlenValeScene& scene) {
  return scene.scene_resources();
}

// Uses the scene that owns the object, which need not be the game's current scene;
// current_scene_resources answers for that one.
std::shared_ptr<SceneResourcesObject> object_scene_resources(const logic::BaseSceneObject& object) {
  const auto* scene = dynamic_cast<const OrlenValeScene*>(object.scene());
  return scene ? scene_resources_of(*scene) : nullptr;
}

std::shared_ptr<SceneResourcesObject> scene_resources_of_object(
    const logic::BaseSceneObject& object) {
  return object_scene_resources(object);
}

// Starts from the global application pointer, and a dynamic_cast of null gives null, so a call
// made while no application exists returns empty. The links on the way are borrowed as bare
// pointers; only the returned scene is shared with the caller.
std::shared_ptr<OrlenValeScene> current_scene() {
  const auto* app = dynamic_cast<const OrlenValeApp*>(Kovra::gKovraApp);
  const auto* screens = app ? app->screen_system() : nullptr;
  const auto* session = screens ? screens->session().get() : nullptr;
  const auto* game = session ? session->game().get() : nullptr;
  return game ? current_scene_of(*game) : nullptr;
}

// ---- Lookups in a scene ------------------------------------------------------------

const std::string& container_fader_name() {
  static const std::string name = "container/fader";
  return name;
}

std::shared_ptr<ContainerFaderSceneObject> find_container_fader(const OrlenValeScene& scene) {
  return halvo::mobrin_game::first_object_named<ContainerFaderSceneObject>(scene,
                                                                           container_fader_name());
}

std::shared_ptr<NecessaryObjectsByContourSceneObject> find_necessary_objects_by_contour(
    const OrlenValeScene& scene) {
  return halvo::mobrin_game::first_object_of_type<NecessaryObjectsByContourSceneObject>(scene);
}

void collect_containers(std::vector<std::shared_ptr<ContainerSceneObject>>& out,
                        const OrlenValeScene& scene) {
  halvo::mobrin_game::objects_of_type(out, scene);
}

void collect_items_by_type(std::vector<std::shared_ptr<ItemByTypeSceneObject>>& out,
                           const OrlenValeScene& scene) {
  halvo::mobrin_game::objects_of_type(out, scene);
}

// Asks the containers in the order they were collected and stops at the first that has the item,
// so a name listed in two containers gives the earlier one.
std::shared_ptr<ContainerSceneObject> find_container_holding(const std::string& item_name,
                                                             const OrlenValeScene& scene) {
  std::vector<std::shared_ptr<ContainerSceneObject>> containers;
  collect_containers(containers, scene);
  for (auto& container : containers) {
    if (container->has_item(item_name)) return container;
  }
  return nullptr;
}

std::shared_ptr<ContainerSceneObject> find_container_holding(const OrlenValeScene& scene,
                                                             const std::string& item_name) {
  return find_container_holding(item_name, scene);
}

namespace {

// Takes an element drawn with the shared generator out of the list, keeping
// the order of the rest, and gives it.
std::shared_ptr<ItemByTypeSceneObject> draw_from(
    std::vector<std::shared_ptr<ItemByTypeSceneObject>>& items) {
  // The list must not be empty, because a remainder by 0 is undefined; the callers loop only while
  // their list has elements. A draw of 17 with 5 items gives index 2, and items 3 and 4 then move
  // down by one.
  const size_t index = static_cast<size_t>(Kovra::SharedRand()) % items.size();
  auto item = std::move(items[index]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  return item;
}

}  // namespace

// Works in three passes, from the best kind of item to the least. Each pass draws its candidates
// in random order, so the first one that fits is a random choice among those that fit, and what
// fails is handed on to the next pass.
std::shared_ptr<ItemByTypeSceneObject> find_item_by_type(const OrlenValeScene& scene,
                                                         const std::string& type_name) {
  std::vector<std::shared_ptr<ItemByTypeSceneObject>> candidates;
  collect_items_by_type(candidates, scene);
  const auto fader = find_container_fader(scene);
  // An absent fader counts as no open container. The later test reads the fader's level only when
  // this is true, which keeps a null fader from being dereferenced.
  const bool container_open = fader && fader->is_visible();
  std::vector<std::shared_ptr<ItemByTypeSceneObject>> hidden;
  while (!candidates.empty()) {
    auto item = draw_from(candidates);
    // Items of another type are dropped for good here, so the later passes need not compare the
    // type again.
    if (item->type_name() != type_name) continue;
    // With a container open, the item must lie strictly deeper than the fader: at a fader level of
    // 5 an item at 6 is given, while one at 5 is put aside.
    if (item->is_visible() && item->is_takeable() &&
        (!container_open || fader->deep_level() < item->deep_level())) {
      return item;
    }
    hidden.push_back(std::move(item));
  }
  // While a container is open nothing less suitable is offered, so the caller gets an empty
  // pointer even if takeable items of the type exist elsewhere.
  if (container_open) return nullptr;
  std::vector<std::shared_ptr<ItemByTypeSceneObject>> loose;
  while (!hidden.empty()) {
    auto item = draw_from(hidden);
    // The container is looked up by the item's name. An item that fails either test, by not being
    // takeable or by lying in no container, goes on to the last pass.
    if (item->is_takeable() && find_container_holding(item->name(), scene)) return item;
    loose.push_back(std::move(item));
  }
  while (!loose.empty()) {
    auto item = draw_from(loose);
    // The takeable test is needed again because the list also received items that failed on
    // exactly that point.
    if (item->is_takeable()) return item;
  }
  return nullptr;
}

bool find_missing_dependency(const OrlenValeScene& scene, std::string& object_name,
                             std::string& dependency_name) {
  std::vector<std::shared_ptr<ItemByNameSceneObject>> items;
  halvo::mobrin_game::objects_of_type(items, scene);
  // Items that share a name are merged into one entry, and repeated dependencies collapse in the
  // set. The ordered containers also make the reported pair independent of the order of objects in
  // the scene.
  std::map<std::string, std::set<std::string>> dependencies;
  for (const auto& item : items) {
    auto& names = dependencies[item->name()];
    // An item without dependencies still gets an entry, but with an empty set, so it can never be
    // reported.
    names.insert(item->dependencies().begin(), item->dependencies().end());
  }
  for (const auto& [object, names] : dependencies) {
    for (const auto& name : names) {
      // The search ends at the first gap. If "a" needs "x" and "y" and only "x" can be found, the
      // result is the pair "a" and "y", and later objects are not examined.
      if (!find_takeable_named(scene, name)) {
        object_name = object;
        dependency_name = name;
        return true;
      }
    }
  }
  return false;
}

std::string missing_dependency_message(const std::string& object_name,
                                       const std::string& dependency_name) {
  return "Dependencies not found: " + object_name + " -> " + dependency_name;
}

std::shared_ptr<TakeableSceneObject> find_takeable_named(const OrlenValeScene& scene,
                                                         const std::string& name) {
  return halvo::mobrin_game::first_object_named<TakeableSceneObject>(scene, name);
}

std::shared_ptr<TriggerSceneObject> find_trigger(const OrlenValeScene& scene,
                                                 const std::string& name) {
  return halvo::mobrin_game::first_object_named<TriggerSceneObject>(scene, name);
}

std::shared_ptr<RenderableSceneObject> find_renderable_object(const OrlenValeScene& scene,
                                                              const std::string& name) {
  return halvo::mobrin_game::first_object_named<RenderableSceneObject>(scene, name);
}

// ---- Snapshots ---------------------------------------------------------------------

void set_widget_manager_recursive(Kovra::Widget& widget, Kovra::WidgetManager* manager) {
  widget.manager = manager;
  for (Kovra::Widget* child : widget.children) {
    if (child) set_widget_manager_recursive(*child, manager);
  }
}

std::shared_ptr<Kovra::MemoryImage> render_control_to_image(halvo::mobrin::Control& control) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  const auto size = control.dimensions();
  // A control laid out with no area has nothing to draw; an image of its
  // size cannot be made either.
  if (size.width <= 0 || size.height <= 0) return image;
  image->Create(size.width, size.height);
  image->ClearPixels();
  Kovra::Graphics graphics(image.get());
  Kovra::Widget& widget = control.widget();
  // Only a control without a manager borrows one; a control already on a screen keeps its own. The
  // flag is remembered because after the lending the manager is no longer null and could not tell
  // the two cases apart.
  const bool lent = widget.manager == nullptr && Kovra::gKovraApp != nullptr;
  if (lent) set_widget_manager_recursive(widget, Kovra::gKovraApp->widgetManager);
  control.draw_at(graphics, 0, 0);
  // The loan ends with the drawing, so the control does not go on pointing at a manager it was
  // never added to.
  if (lent) set_widget_manager_recursive(widget, nullptr);
  return image;
}

std::shared_ptr<Kovra::MemoryImage> render_object_to_image(
    SceneObjectRenderableInterface& renderable) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  const auto size = renderable.dimensions();
  if (size.width <= 0 || size.height <= 0) return image;
  image->Create(size.width, size.height);
  image->ClearPixels();
  Kovra::Graphics graphics(image.get());
  // The position is saved before the move to the origin, since the image covers only the
  // renderable's own area and drawing at the scene position could fall outside it. A renderable
  // that is not visible leaves the image cleared.
  const auto position = renderable.position();
  renderable.set_position({0, 0});
  renderable.draw_if_visible(graphics);
  renderable.set_position(position);
  return image;
}

// ---- Sounds ------------------------------------------------------------------------

std::string scene_sound_resource_name(const std::string& name) { return "sounds/" + name; }

std::string scene_sound_path(const std::string& name, const OrlenValeScene& scene) {
  return scene_sounds_folder(scene.name()) + "/" + name;
}

std::string game_sound_path(const std::string& name) { return sounds_folder() + "/" + name; }

std::string intro_sound_path(const std::string& name) {
  return data_folder() + "/intro_sound/" + name;
}

// The path is joined once and the same string is returned afterwards, so the reference stays valid
// for later callers. The text %state% is left in it as it stands.
const std::string& default_button_sound_pattern() {
  static const std::string pattern = sounds_folder() + "/default_button_%state%";
  return pattern;
}

int play_game_sound(const std::string& name) {
  return halvo::mobrin::play_sound(game_sound_path(name), false, true);
}

int play_scene_sound(const std::string& name, const OrlenValeScene& scene) {
  if (const auto& resources = scene.scene_resources()) {
    // For the name "door" the table is asked for "sounds/door". An invalid id is no error here: it
    // leads on to the file in the scene's own sound folder.
    const int id = resources->sound_id(scene_sound_resource_name(name));
    if (id != halvo::mobrin::invalid_sound_id) return halvo::mobrin::play_sound(id, false);
  }
  return halvo::mobrin::play_sound(scene_sound_path(name, scene), false, true);
}

SceneSoundPlayer scene_sound_player(const std::shared_ptr<OrlenValeScene>& scene) {
  const auto* game = scene ? scene->game() : nullptr;
  // An empty function throws when it is called, so the caller has to test the result before using
  // it.
  if (!game || current_scene_of(*game) != scene) return {};
  // The callback holds the scene weakly, so keeping it somewhere does not prolong the scene's
  // life. The lock then keeps the scene alive for the length of one call, and after the scene is
  // gone the call does nothing.
  return [weak = std::weak_ptr<OrlenValeScene>(scene)](const std::string& name) {
    if (const auto alive = weak.lock()) play_scene_sound(name, *alive);
  };
}

}  // namespace halvo::orlen_vale
