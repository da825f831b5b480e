/*
 * Runs a play-through as a chain of scenes. A scene change is first only noted as pending, and the
 * next update carries it out, so that a scene is not taken away while its own actions are being
 * handled. Visited scenes are kept for a return, and background preparers load the scenes that the
 * current level can lead to. Script actions arrive through subscriptions held while the game is
 * attached. Saving and loading use one fixed field order, and loading starts the preparers again
 * once everything has been read.
 */
#include "halvo/orlen_vale/game/OrlenValeGame.h"

#include <string_view>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/builder/HiddenObjectsSceneBuilder.h"
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/ShowSceneRenderable.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseScene;
namespace game_names = halvo::orlen_vale::game_action_names;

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
  // The stream holds the base class, so the scene is read as that and then cast. The output is
  // filled at the very end, after the class and the name have passed.
  std::shared_ptr<BaseScene> scene;
  stream >> scene;
  if (!stream.good()) return false;
  out.reset();
  // An empty reference is a success with an empty result. A caller that needs a scene has to test
  // for it, as read does for visited scenes.
  if (!scene) return true;
  auto game_scene = std::dynamic_pointer_cast<OrlenValeScene>(scene);
  if (!game_scene) {
    stream.format_error("Saved scene of unexpected class.");
    return false;
  }
  // The name becomes part of the level's file path in register_level, so it is checked before that
  // call.
  if (!is_plain_name(game_scene->name())) {
    stream.format_error(("Saved scene name \"" + game_scene->name() + "\" refused.").c_str());
    return false;
  }
  register_level(game_scene->name());
  if (const auto& resources = game_scene->scene_resources()) {
    // A scene that is both visited and current is written in both places. A table that already has
    // its loader is not built again.
    if (!resources->loader()) resources->build(game_scene->name());
    // The level's defaults the pictures give, as a new scene has them.
    HiddenObjectsSceneBuilder::seed_picture_properties(game_scene->name(), *resources);
  }
  out = std::move(game_scene);
  return true;
}

// Queues the stored action list of that name on the scene, at once.
void queue_execute(OrlenValeScene& scene, const char* list) {
  // The list is not run here: the scene gets an "execute" action with no delay. The lists asked
  // for in this file are "on_start", "on_visit" and "on_complete".
  NamedProperties action("execute");
  action.set("name", list);
  scene.queue_action(action, 0.0f);
}

// The two scenes trade their resources objects (each goes in at position 0),
// so the first gets what was loaded for the second.
void exchange_resources(OrlenValeScene& a, OrlenValeScene& b) {
  // The local pointers keep both resources objects alive while neither scene holds them. Both are
  // taken out before either goes in, so neither object sits in two scenes at once. If one scene
  // has none, the other ends up without one.
  const std::shared_ptr<SceneResourcesObject> from_a = a.scene_resources();
  const std::shared_ptr<SceneResourcesObject> from_b = b.scene_resources();
  if (from_a) a.remove_object(from_a.get());
  if (from_b) b.remove_object(from_b.get());
  if (from_b) a.insert_object(from_b, 0);
  if (from_a) b.insert_object(from_a, 0);
}

// No resources object counts as not loaded, but an empty table counts as loaded, since 0 equals 0.
bool all_loaded(const std::shared_ptr<SceneResourcesObject>& resources) {
  return resources && resources->loaded_count() == resources->resource_count();
}

// The scene travels as a pointer to its base class, which is the type a receiver finds in the
// action. Without a dispatcher nothing is sent.
void dispatch_scene(halvo::mobrin_game::ActionDispatcher* actions,
                    halvo::mobrin_game::ActionName name,
                    const std::shared_ptr<OrlenValeScene>& scene) {
  if (actions) actions->dispatch(BaseAction::make(name, std::shared_ptr<BaseScene>(scene)));
}

// Returns the first object in the game's order that is of class T or derived from it, or null when
// there is none.
template <class T>
std::shared_ptr<T> first_object_of(const halvo::mobrin_game::logic::BaseGame& game) {
  for (size_t i = 0; i < game.object_count(); ++i) {
    if (auto object = std::dynamic_pointer_cast<T>(game.object_at(i))) return object;
  }
  return nullptr;
}

// The local pointer holds the object until remove_object has returned, although that call is given
// just the raw address.
template <class T>
void remove_first_of(halvo::mobrin_game::logic::BaseGame& game) {
  if (const auto object = first_object_of<T>(game)) game.remove_object(object.get());
}

}  // namespace

OrlenValeGame::OrlenValeGame() = default;

OrlenValeGame::~OrlenValeGame() {
  // Each preparer stops and joins its worker as it goes.
  preparers_.clear();
}

std::shared_ptr<InventoryGameObject> find_inventory_game_object(
    const halvo::mobrin_game::logic::BaseGame& game) {
  return first_object_of<InventoryGameObject>(game);
}

std::shared_ptr<HintGameObject> find_hint_game_object(
    const halvo::mobrin_game::logic::BaseGame& game) {
  return first_object_of<HintGameObject>(game);
}

std::shared_ptr<InventoryGameObject> OrlenValeGame::create_inventory_object() {
  return std::make_shared<InventoryGameObject>();
}

// The key is stored first because load_scenario reads it from the member. When loading fails the
// key is emptied again and no standard objects are added.
bool OrlenValeGame::set_scenario(const std::string& key) {
  scenario_key_ = key;
  if (load_scenario())
    create_standard_objects();
  else
    scenario_key_.clear();
  return false;
}

// The new scenario replaces the old one after its scene list has been read, so a missing file or
// node leaves scenario_ as it was.
bool OrlenValeGame::load_scenario() {
  mobrin::xml::Document document;
  if (!document.load(scenario_file())) return false;
  const mobrin::xml::NodePtr node = document.find_node(scenario_key_ + "/scenes");
  if (!node) return false;
  auto scenario = std::make_shared<OrlenValeGameScenario>();
  scenario->load_scene_list(*node);
  scenario_ = std::move(scenario);
  return true;
}

// The scene is left pending and the next on_update brings it in. When it cannot be created, the
// pending scene and the index stay unchanged.
bool OrlenValeGame::start_scene(int index) {
  if (!scenario_) return false;
  std::shared_ptr<OrlenValeScene> scene = scenario_->create_scene(index);
  if (!scene) return false;
  pending_scene_ = std::move(scene);
  scene_index_ = index;
  return true;
}

void OrlenValeGame::create_standard_objects() {
  add_object(create_inventory_object());
  add_object(std::make_shared<HintGameObject>());
  add_object(std::make_shared<ZoomedContentFactory>());
}

void OrlenValeGame::remove_standard_objects() {
  remove_first_of<InventoryGameObject>(*this);
  remove_first_of<HintGameObject>(*this);
  remove_first_of<ZoomedContentFactory>(*this);
}

// Finds where the current level can lead by looking through its property sets for change_scene
// actions, instead of asking the scenario. The result may hold a name twice; prepare_next_scenes
// skips repeats.
std::vector<std::string> OrlenValeGame::next_scene_names() const {
  std::vector<std::string> names;
  if (!current_scene_) return names;
  mobrin::PropertyManagerRegistry* registry = mobrin::property_manager_registry();
  const auto manager = registry ? registry->find_manager(current_scene_->name()) : nullptr;
  if (!manager) return names;
  static constexpr std::string_view suffix = "change_scene";
  for (const auto& [path, set] : manager->properties_map()) {
    // Compares the end of the path: in "door/on_click/change_scene", 26 characters long, the
    // comparison starts at 26 - 12 = 14. The length test comes first because the unsigned
    // subtraction would wrap on a shorter path.
    if (!set || path.size() < suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // Names go in at the front, so the list runs in the reverse of the map's order.
    if (const halvo::properties::Property* name = set->find("name"))
      names.insert(names.begin(), name->value());
  }
  return names;
}

// Brings the set of preparers in line with the current scene. For each name it takes, in this
// order, a preparer already at work, a new one around the visited scene, or a new one that builds
// the scene from the scenario. Keeping the running ones saves what they have loaded so far.
void OrlenValeGame::prepare_next_scenes() {
  Preparers old = std::move(preparers_);
  // A moved-from map is valid but its content is unspecified, so it is emptied explicitly before
  // being filled.
  preparers_.clear();
  const std::string current = current_scene_ ? current_scene_->name() : std::string();
  for (const std::string& name : next_scene_names()) {
    // The scene being played is the main thread's: no worker builds it or
    // loads its table.
    if (name == current || preparers_.count(name)) continue;
    std::shared_ptr<NextScenePreparer> preparer;
    if (const auto kept = old.find(name); kept != old.end()) {
      preparer = std::move(kept->second);
      old.erase(kept);
    } else if (const auto scene = visited_.find(name); scene != visited_.end()) {
      preparer = std::make_shared<NextScenePreparer>();
      preparer->start_with_scene(scene->second);
    } else if (scenario_) {
      const int index = scenario_->scene_index(name);
      // One comparison covers both ends of the range: an index of -1 becomes 4294967295 as
      // unsigned and is above any count.
      if (static_cast<unsigned>(index) >= static_cast<unsigned>(scenario_->scene_count())) continue;
      preparer = std::make_shared<NextScenePreparer>();
      preparer->start(scenario_, index, current);
    }
    if (preparer) preparers_[name] = std::move(preparer);
  }
  // The ones not reused stop and join here.
  old.clear();
}

// The ambient sound of the scene last left is driven from here, since that scene is no longer in
// the game to do it. Its resources are let go together with it, once it has faded out. A pending
// scene is switched in before the end of the scenario is looked at.
void OrlenValeGame::on_update(float seconds) {
  play_time_ += seconds;
  if (leaving_ambient_) {
    leaving_ambient_->update(seconds);
    if (leaving_ambient_->empty()) {
      leaving_ambient_.reset();
      leaving_resources_.reset();
    }
  }
  if (pending_scene_) switch_scene();
  if (complete_) end_game();
}

// Swaps the pending scene in. The screen is captured and the ambient sound taken while the old
// scene is still there; then the old one is detached, the new one attached, and the game saved
// last, so that the save holds the new state.
void OrlenValeGame::switch_scene() {
  std::string left;
  if (current_scene_) {
    // A restart brings in a scene of the same name and so has no transition. Neither has a scene
    // whose resources are still loading, because the transition is drawn with them.
    if (current_scene_->name() != pending_scene_->name() &&
        all_loaded(pending_scene_->scene_resources())) {
      // Headless there is no screen to capture: no transition then.
      std::shared_ptr<Kovra::MemoryImage> image = mobrin::create_screen_image();
      if (image && image->GetBits() != nullptr && actions()) {
        auto renderable =
            std::make_shared<ShowSceneRenderable>(image, pending_scene_->scene_resources());
        actions()->dispatch(BaseAction::make_add_renderable(renderable, 2, 0));
      }
    }
    leaving_ambient_.reset();
    for (size_t i = 0; i < current_scene_->object_count(); ++i) {
      auto sounds = std::dynamic_pointer_cast<SoundsSceneObject>(current_scene_->object_at(i));
      if (!sounds) continue;
      // Taking the manager out of the scene lets its sounds fade on after the scene has gone. The
      // resources are held beside it for as long as the fade lasts. The search ends at the first
      // sounds object, whether or not it had a manager.
      if (auto ambient = sounds->take_ambient_manager()) {
        ambient->fade_out_all(0.01);
        leaving_ambient_ = std::move(ambient);
        leaving_resources_ = current_scene_->scene_resources();
      }
      break;
    }
    // Copied as a string because the scene may be destroyed at the end of this block, while the
    // name is needed further down.
    left = current_scene_->name();
    // The local pointer keeps the scene alive through its removal and the detach action. By then
    // current_scene_ is empty, so code reached from those calls finds no current scene.
    const std::shared_ptr<OrlenValeScene> leaving = std::move(current_scene_);
    current_scene_.reset();
    remove_object(leaving.get());
    dispatch_scene(actions(), game_names::detach_scene, leaving);
  }

  current_scene_ = std::move(pending_scene_);
  // Pending is emptied before any action of the new scene is queued or sent. A further change
  // asked for meanwhile is then kept for the next update instead of being wiped here.
  pending_scene_.reset();
  // A pointer of its own keeps the scene, and the name reference taken from it, valid even if a
  // handler changes current_scene_ during the steps below.
  const std::shared_ptr<OrlenValeScene> scene = current_scene_;
  const std::string& name = scene->name();
  // Outside design mode a level's manager is removed when its scene is left, so a scene that is
  // returned to needs it registered again.
  register_level(name);
  add_object(scene);

  // Has to be worked out before the scene is entered in visited_ below; afterwards each visit
  // would look like a repeat and "on_start" would not run.
  const bool first_visit = visited_.count(name) == 0;
  if (first_visit) {
    if (is_design_mode()) {
      std::string object_name;
      std::string dependency_name;
      if (find_missing_dependency(*scene, object_name, dependency_name))
        platform::message_box(nullptr, missing_dependency_message(object_name, dependency_name),
                              "Warning", platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
    }
    queue_execute(*scene, "on_start");
  }
  queue_execute(*scene, "on_visit");
  // A scene marked visit_once is not kept, so each later arrival builds it anew and counts as a
  // first visit.
  if (first_visit && !scene->visit_once()) visited_[name] = scene;
  dispatch_scene(actions(), game_names::attach_scene, scene);

  // The level just left is dropped from the registry. After a restart both names are equal and the
  // manager must stay, as the new scene uses it.
  if (!is_design_mode() && !left.empty() && left != name) {
    if (mobrin::PropertyManagerRegistry* registry = mobrin::property_manager_registry())
      registry->remove_manager(left);
  }
  // Comes after the new scene is in place and its level registered, because the names to prepare
  // are read from that level.
  prepare_next_scenes();

  if (auto* session = dynamic_cast<OrlenValeGameSession*>(this->session()))
    session->save_game(session->game(), session->user());
}

// Takes the final picture while the scene is still on the screen, removes the scene, then the game
// from its session, and reports the play time and picture last. An image without pixels is passed
// on as none.
void OrlenValeGame::end_game() {
  std::shared_ptr<Kovra::MemoryImage> image = mobrin::create_screen_image();
  if (image && image->GetBits() == nullptr) image.reset();
  if (current_scene_) {
    const std::shared_ptr<OrlenValeScene> leaving = std::move(current_scene_);
    current_scene_.reset();
    remove_object(leaving.get());
    dispatch_scene(actions(), game_names::detach_scene, leaving);
  }
  mobrin_game::logic::BaseGameSession* base_session = session();
  if (!base_session) return;
  // The session holds this game until its update returns.
  halvo::mobrin_game::ActionDispatcher& dispatcher = base_session->actions();
  // The dispatcher and the user are fetched from the session before remove_game, because both are
  // needed after the game has left it.
  const auto user = base_session->user();
  base_session->remove_game();
  if (auto* session = dynamic_cast<OrlenValeGameSession*>(base_session))
    session->delete_saved_game(user);
  dispatcher.dispatch(BaseAction::make(game_names::scenario_complete,
                                       ScenarioCompleteParameter{play_time_, std::move(image)}));
}

void OrlenValeGame::on_attached() {
  BaseGame::on_attached();
  registrator_ = std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(actions());
  // The handler holds a bare pointer to this game, so the subscriptions must not outlive it;
  // on_detached drops the registrator that made them.
  const auto handler = [this](const BaseAction& action) { on_action(action); };
  registrator_->subscribe(game_names::scene_complete, handler);
  registrator_->subscribe(game_names::restart_current_scene, handler);
  registrator_->subscribe(halvo::mobrin_game::action_names::custom_action, handler);
  // A loaded game has a current scene that read filled in without announcing it, so the attach
  // action is sent here.
  if (current_scene_) dispatch_scene(actions(), game_names::attach_scene, current_scene_);
}

void OrlenValeGame::on_detached() {
  BaseGame::on_detached();
  if (current_scene_) dispatch_scene(actions(), game_names::detach_scene, current_scene_);
  registrator_.reset();
}

void OrlenValeGame::on_action(const BaseAction& action) {
  if (action.name == game_names::scene_complete) {
    // Completion does not change the scene by itself. It queues the scene's "on_complete" list,
    // and what follows depends on the actions in that list.
    if (current_scene_) queue_execute(*current_scene_, "on_complete");
    return;
  }
  if (action.name == game_names::restart_current_scene) {
    restart_current_scene();
    return;
  }
  if (action.name != halvo::mobrin_game::action_names::custom_action) return;
  const auto* record = action.find_parameter<NamedProperties>();
  if (!record) return;
  const std::string& kind = record->name();
  std::string name;
  if (kind == "set_global_mark") {
    if (record->get_string("name", name)) global_marks_.insert(name);
  } else if (kind == "reset_global_mark") {
    // One action can clear several marks, since the text is split as a list here, while
    // set_global_mark stores its text whole as a single mark.
    if (record->get_string("name", name))
      for (const std::string& mark : split_list(name)) global_marks_.erase(mark);
  } else if (kind == "change_scene") {
    bool start_new = false;
    // Both values must be present in the record; without either one the request is ignored.
    if (record->get_string("name", name) && record->get_bool("start_new", start_new))
      change_scene(name, start_new);
  } else if (kind == "remove_from_visited") {
    // Forgetting the current scene makes the next arrival a first visit again, with a newly built
    // scene and its "on_start" list.
    if (current_scene_) visited_.erase(current_scene_->name());
  } else if (kind == "scenario_complete") {
    // The end is just flagged, and on_update calls end_game later, outside the handling of this
    // action. The index -1 means no scene and is accepted when a saved game is read.
    scene_index_ = -1;
    complete_ = true;
  }
}

void OrlenValeGame::restart_current_scene() {
  if (!current_scene_ || !scenario_) return;
  // Built first: a failed build leaves the scene, its resources and the
  // standard objects as they were.
  std::shared_ptr<OrlenValeScene> rebuilt = scenario_->create_scene(scene_index_);
  if (!rebuilt) return;
  // Without this the rebuilt scene would count as visited, so "on_start" would not run and
  // visited_ would go on holding the old scene.
  visited_.erase(current_scene_->name());
  // The new scene takes over the pictures already loaded and the old one gets the fresh table, so
  // a restart need not load them again.
  exchange_resources(*rebuilt, *current_scene_);
  pending_scene_ = std::move(rebuilt);
  remove_standard_objects();
  create_standard_objects();
}

// Settles which scene comes next and leaves it pending. A visited scene is reused unless start_new
// is set; otherwise one is built. An unknown name changes nothing.
void OrlenValeGame::change_scene(const std::string& name, bool start_new) {
  if (!scenario_) return;
  const int index = scenario_->scene_index(name);
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(scenario_->scene_count())) return;
  // The preparer of that name is stopped before anything is built here: its
  // worker may be building the same level, and the two must not read (and
  // fill in) the level's sets at once.
  std::shared_ptr<OrlenValeScene> prepared;
  if (const auto found = preparers_.find(name); found != preparers_.end()) {
    // The preparer is moved into this block so that it is destroyed at the closing brace, which
    // joins its worker before create_scene can run below.
    const std::shared_ptr<NextScenePreparer> preparer = std::move(found->second);
    preparers_.erase(found);
    prepared = preparer->take_scene();
  }
  std::shared_ptr<OrlenValeScene> scene;
  if (start_new) {
    visited_.erase(name);
  } else if (const auto found = visited_.find(name); found != visited_.end()) {
    scene = found->second;
  }
  if (!scene) scene = scenario_->create_scene(index);
  pending_scene_ = scene;
  if (!scene) return;
  scene_index_ = index;
  // The pending scene gets what the worker loaded.
  if (prepared && prepared != scene) exchange_resources(*scene, *prepared);
}

// The order of the fields must match read exactly. Preparers are not saved, as they can be started
// again from the current scene.
void OrlenValeGame::write(io::OStream& stream) const {
  stream << int32_t{0};
  BaseGame::write(stream);
  stream << scenario_key_ << global_marks_ << scene_index_;
  stream << static_cast<int32_t>(visited_.size());
  // The cast makes the stream write a pointer to the base class, which is the type read_scene
  // takes out.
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
  scenario_.reset();
  // The scenario is loaded before the index is checked, because the check needs its number of
  // scenes.
  if (!scenario_key_.empty()) load_scenario();
  const int32_t scene_count = scenario_ ? scenario_->scene_count() : 0;
  // -1 stands for no scene and is accepted. If a key is given but its scenario cannot be loaded,
  // the count is 0, so an index of 0 is already refused and only -1 passes.
  if (scene_index_ < -1 || (!scenario_key_.empty() && scene_index_ >= scene_count)) {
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
    if (!is_plain_name(name)) {
      stream.format_error(("Visited scene name \"" + name + "\" refused.").c_str());
      return;
    }
    // Registered before the scene is read, so that the level is available during the reading;
    // read_scene does the same itself, but not until the scene has been read.
    register_level(name);
    std::shared_ptr<OrlenValeScene> scene;
    if (!read_scene(stream, scene)) return;
    if (!scene) {
      stream.format_error("Visited scene without scene.");
      return;
    }
    visited_[name] = std::move(scene);
  }

  // The current scene's level is likewise registered ahead of its scene, under the name the
  // scenario gives for the saved index.
  if (scenario_ && scene_index_ >= 0 && scene_index_ < scene_count)
    register_level(scenario_->scene_name(scene_index_));
  if (!read_scene(stream, current_scene_) || !read_scene(stream, pending_scene_)) return;
  uint8_t complete = 0;
  stream >> play_time_ >> complete;
  complete_ = complete != 0;
  // Workers start after a complete read, since they depend on the current scene, the visited ones
  // and the scenario. A loaded current scene does not pass through switch_scene, which would
  // otherwise start them.
  if (stream.good()) prepare_next_scenes();
}

}  // namespace halvo::orlen_vale
