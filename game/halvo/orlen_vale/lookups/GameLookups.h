#pragma once
// Free functions many game objects share, so that none of them walks the
// owner chains or builds sound paths by itself: the game resources and the
// current scene from wherever the caller stands, typed lookups in a scene,
// snapshots of controls and renderables, and the paths and playing of sounds.
// Nothing here keeps state but the cached button sound pattern. Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kovra {
class MemoryImage;
class WidgetManager;
class Widget;
}  // namespace Kovra

namespace halvo::mobrin {
class Control;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class GameResources;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::gui {
class GameScreenSystem;
}  // namespace halvo::mobrin_game::gui

namespace halvo::mobrin_game::logic {
class BaseGame;
class BaseGameObject;
class BaseSceneObject;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class ContainerFaderSceneObject;
class ContainerSceneObject;
class ItemByTypeSceneObject;
class NecessaryObjectsByContourSceneObject;
class OrlenValeScene;
class RenderableSceneObject;
class SceneObjectRenderableInterface;
class SceneResourcesObject;
class TakeableSceneObject;
class TriggerSceneObject;

// ---- Resources and the current scene -------------------------------------------
// Each gives a copy of a shared pointer; empty when a link on the way is
// missing (a game in no session, an object in no game or scene).

std::shared_ptr<halvo::mobrin_game::GameResources> session_game_resources(
    const halvo::mobrin_game::logic::BaseGame& game);
// The resources of a screen system's session, for the menu screens.
std::shared_ptr<halvo::mobrin_game::GameResources> screen_system_game_resources(
    const halvo::mobrin_game::gui::GameScreenSystem& system);
std::shared_ptr<halvo::mobrin_game::GameResources> game_resources_of(
    const halvo::mobrin_game::logic::BaseGameObject& object);
std::shared_ptr<halvo::mobrin_game::GameResources> scene_object_game_resources(
    const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object);

// The current scene of the game when it is an OrlenValeGame.
std::shared_ptr<OrlenValeScene> current_scene_of(const halvo::mobrin_game::logic::BaseGame& game);
std::shared_ptr<SceneResourcesObject> current_scene_resources(
    const halvo::mobrin_game::logic::BaseGame& game);
std::shared_ptr<SceneResourcesObject> scene_resources_of(const OrlenValeScene& scene);
std::shared_ptr<SceneResourcesObject> object_scene_resources(
    const halvo::mobrin_game::logic::BaseSceneObject& object);
// The running application's current scene: the application as an
// OrlenValeApp, its screen system, session, game, then current_scene_of.
std::shared_ptr<OrlenValeScene> current_scene();

// ---- Lookups in a scene (scene order, dynamic type tests) ---------------------------

// The name of the container fader object.
const std::string& container_fader_name();  // "container/fader"

std::shared_ptr<ContainerFaderSceneObject> find_container_fader(const OrlenValeScene& scene);
std::shared_ptr<NecessaryObjectsByContourSceneObject> find_necessary_objects_by_contour(
    const OrlenValeScene& scene);
void collect_containers(std::vector<std::shared_ptr<ContainerSceneObject>>& out,
                        const OrlenValeScene& scene);
void collect_items_by_type(std::vector<std::shared_ptr<ItemByTypeSceneObject>>& out,
                           const OrlenValeScene& scene);
// The first container whose item list holds the name.
std::shared_ptr<ContainerSceneObject> find_container_holding(const std::string& item_name,
                                                             const OrlenValeScene& scene);
// Argument order of the game's other callers.
std::shared_ptr<ContainerSceneObject> find_container_holding(const OrlenValeScene& scene,
                                                             const std::string& item_name);
// An item of the type for a hint or a task panel, drawn with the shared
// random generator: a visible takeable one not behind an open container's
// fader; with no container open, a takeable one lying in a container; then
// any takeable one. Never an item that is not takeable.
std::shared_ptr<ItemByTypeSceneObject> find_item_by_type(const OrlenValeScene& scene,
                                                         const std::string& type_name);
// Design mode: the first (object, dependency) pair, by object name then
// dependency name, whose dependency names no takeable object of the scene.
// The out texts are left alone when every dependency is there.
bool find_missing_dependency(const OrlenValeScene& scene, std::string& object_name,
                             std::string& dependency_name);
// The text the game shows for a missing pair.
std::string missing_dependency_message(const std::string& object_name,
                                       const std::string& dependency_name);

// Typed first-by-name lookups over the scene's objects.
std::shared_ptr<TakeableSceneObject> find_takeable_named(const OrlenValeScene& scene,
                                                         const std::string& name);
std::shared_ptr<RenderableSceneObject> find_renderable_object(const OrlenValeScene& scene,
                                                              const std::string& name);
std::shared_ptr<TriggerSceneObject> find_trigger(const OrlenValeScene& scene,
                                                 const std::string& name);
std::shared_ptr<SceneResourcesObject> scene_resources_of_object(
    const halvo::mobrin_game::logic::BaseSceneObject& object);

// ---- Snapshots ---------------------------------------------------------------------

// A new image of the control's size with the control and its children drawn
// at (0, 0). A control not on any screen borrows the application's widget
// manager for the drawing. Zero or negative size: an empty image (0 x 0).
std::shared_ptr<Kovra::MemoryImage> render_control_to_image(halvo::mobrin::Control& control);
// A new image of the renderable's size with it drawn at (0, 0); the
// renderable keeps its position.
std::shared_ptr<Kovra::MemoryImage> render_object_to_image(
    SceneObjectRenderableInterface& renderable);
// The widget and every descendant get the manager (null: none).
void set_widget_manager_recursive(Kovra::Widget& widget, Kovra::WidgetManager* manager);

// ---- Sounds ------------------------------------------------------------------------

std::string scene_sound_resource_name(const std::string& name);  // "sounds/" + name
std::string scene_sound_path(const std::string& name, const OrlenValeScene& scene);
std::string game_sound_path(const std::string& name);   // "data/sounds/" + name
std::string intro_sound_path(const std::string& name);  // "data/intro_sound/" + name
// "data/sounds/default_button_%state%", built on first use.
const std::string& default_button_sound_pattern();

// The file game_sound_path(name) once; 0 when it does not load.
int play_game_sound(const std::string& name);
// The sound "sounds/<name>" of the scene's resource table when the table
// has loaded it (a language's own sound replaces the common one there),
// else the file scene_sound_path(name, scene); the handle.
int play_scene_sound(const std::string& name, const OrlenValeScene& scene);

// For the current scene of its game: a callback playing the named scene
// sound while the scene lives. Any other scene: an empty callback.
using SceneSoundPlayer = std::function<void(const std::string& name)>;
SceneSoundPlayer scene_sound_player(const std::shared_ptr<OrlenValeScene>& scene);

}  // namespace halvo::orlen_vale
