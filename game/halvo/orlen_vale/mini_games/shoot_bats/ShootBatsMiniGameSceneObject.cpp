/*
 * Lets the player shoot the listed bats of a scene by clicking them. While it is in the scene it
 * stands in for the scene's own input handler, which it removes on arrival and adds back on
 * leaving. bats_ holds the names still to shoot, and flights_ the bats shot but not yet taken,
 * with true for those whose flight is over. A press moves a bat from the first to the second, and
 * the end of its flight takes it. When both are empty, update removes the game from the scene.
 */
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"

#include <cmath>
#include <utility>
#include <vector>

#include "halvo/Log.h"
#include "halvo/RefsIo.h"
#include "halvo/math/Box2.h"
#include "halvo/math/Conversions.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/BatsHintRenderable.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/stream.h"
#include "framework/graphics/MemoryImage.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::NamedProperties;

// Made at first use and deliberately not destroyed, so a warning written while the program shuts
// down still finds its channel.
LogChannel& shoot_bats_warnings() {
  static LogChannel& channel = *new LogChannel("OrlenVale.ShootBats", log_kind::warning, 0);
  return channel;
}

// A name, or a reference and a byte, take at least this many bytes.
constexpr int64_t min_name_bytes = 4;
constexpr int64_t min_flight_bytes = 2;

// Reads an int32 count and checks it against the bytes left and the cap.
bool read_count(io::IStream& stream, int64_t min_bytes, int32_t& count) {
  stream >> count;
  if (!stream.good() || !io::detail::check_count(stream, count, min_bytes)) return false;
  // A count over the cap marks the record as failed; read then returns before it has touched a
  // member.
  if (count > ShootBatsMiniGameSceneObject::max_saved_entries) {
    fail_record(stream, "Too many entries in a shoot-the-bats record.");
    return false;
  }
  return true;
}

// The by-name item of the scene with that name, else empty.
std::shared_ptr<ItemByNameSceneObject> by_name_item(const OrlenValeScene& scene,
                                                    const std::string& name) {
  for (size_t i = 0; i < scene.material_object_count(); ++i) {
    // Material objects are held weakly: one that is gone locks to null, fails the cast and is
    // passed over. The first item with the name wins.
    auto item = std::dynamic_pointer_cast<ItemByNameSceneObject>(scene.material_object(i).lock());
    if (item && item->name() == name) return item;
  }
  return nullptr;
}

}  // namespace

// self_ is a shared handle to this object, and callbacks keep only a weak copy of it. When the
// object is destroyed the handle goes too, the lock fails, and a late flight or hint call does
// nothing.
ShootBatsMiniGameSceneObject::ShootBatsMiniGameSceneObject()
    : self_(std::make_shared<ShootBatsMiniGameSceneObject*>(this)) {}
ShootBatsMiniGameSceneObject::ShootBatsMiniGameSceneObject(std::string name)
    : name_(std::move(name)), self_(std::make_shared<ShootBatsMiniGameSceneObject*>(this)) {}
ShootBatsMiniGameSceneObject::~ShootBatsMiniGameSceneObject() = default;

OrlenValeScene* ShootBatsMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

math::Point2<int> ShootBatsMiniGameSceneObject::point_from_vector2f(
    const math::Vector2<float>& vector) {
  return math::point_from_vector2f(vector);
}

// ---- Saving --------------------------------------------------------------------------

void ShootBatsMiniGameSceneObject::write(io::OStream& stream) const {
  // Fixed order: version, name, input handler, the counted bat names, then the counted flights as
  // a reference and one byte each. read depends on it.
  stream << record_version << name_ << scene_input_handler_;
  stream << static_cast<int32_t>(bats_.size());
  for (const std::string& bat : bats_) stream << bat;
  stream << static_cast<int32_t>(flights_.size());
  for (const auto& [bat, finished] : flights_) stream << bat << static_cast<uint8_t>(finished);
}

void ShootBatsMiniGameSceneObject::read(io::IStream& stream) {
  io::IStream::ReadScope scope(stream);
  int32_t version = 0;
  std::string name;
  // Typed references: an object of another class fails the read.
  std::shared_ptr<OrlenValeSceneInputHandler> handler;
  stream >> version >> name >> handler;
  if (!stream.good()) return;
  int32_t count = 0;
  // Everything is read into locals and moved into the members at the end, so a record that breaks
  // off halfway leaves the object as it was.
  std::set<std::string> bats;
  if (!read_count(stream, min_name_bytes, count)) return;
  for (int32_t i = 0; i < count; ++i) {
    std::string bat;
    stream >> bat;
    if (!stream.good()) return;
    bats.insert(std::move(bat));
  }
  std::map<BatPtr, bool> flights;
  if (!read_count(stream, min_flight_bytes, count)) return;
  for (int32_t i = 0; i < count; ++i) {
    BatPtr bat;
    uint8_t finished = 0;
    // The byte is read only to move past it, since a kept flight is stored as finished whatever it
    // says. Null references are left out because update dereferences the bats it takes.
    stream >> bat >> finished;
    if (!stream.good()) return;
    // No picture flies after loading: the first update takes the bat.
    if (bat) flights[bat] = true;
  }
  name_ = std::move(name);
  scene_input_handler_ = std::move(handler);
  bats_ = std::move(bats);
  flights_ = std::move(flights);
}

// ---- Life in the scene ---------------------------------------------------------------

void ShootBatsMiniGameSceneObject::on_added() {
  BaseInputHandler::on_added();
  OrlenValeScene* owner = game_scene();
  if (!owner) return;
  // Clicks reach this object, not the scene's objects, while it is here.
  if (auto handler = find_scene_input_handler(*owner)) {
    // The reference is taken before the removal and keeps the handler alive until on_removed. If
    // the scene has no handler, one that came from a record stays here.
    scene_input_handler_ = handler;
    owner->remove_object(handler.get());
  }
  settings_holder_ = std::make_shared<mobrin::MobrinPropertyHolder>(
      scene_mini_games_key(owner->name()) + "/" + name_, owner->name());
  // The settings decide the list on arrival, replacing whatever names were held before.
  bats_.clear();
  for (std::string& bat : split_list(settings_holder_->get_string("bats", ""))) {
    // A name no by-name item answers to could never be shot, and the game
    // would keep the scene's input for good.
    if (!by_name_item(*owner, bat)) {
      shoot_bats_warnings().line() << "Scene " << owner->name() << ", shoot the bats \"" << name_
                               << "\": no item by name \"" << bat << "\"; left out.";
      continue;
    }
    bats_.insert(std::move(bat));
  }
  // The test comes before the decrement, so three objects are visited as 2, 1, 0 and an empty
  // scene not at all. Listed bats are made visible because a press and a hint both pass over
  // hidden ones.
  for (size_t i = owner->material_object_count(); i-- > 0;) {
    const auto object = owner->material_object(i).lock();
    if (object && bats_.count(object->name()) != 0) object->set_visible(true);
  }
}

void ShootBatsMiniGameSceneObject::on_activate() {
  BaseInputHandler::on_activate();
  // A fresh set for each activation; on_deactivate drops it, and hint charges nothing while there
  // is none.
  renderables_ = std::make_shared<PacketRenderables>(actions());
  std::weak_ptr<ShootBatsMiniGameSceneObject*> weak_self = self_;
  install_hint_handler(*this, [weak_self](const std::shared_ptr<RenderableSceneObject>& object) {
    const auto self = weak_self.lock();
    return self ? (*self)->hint(object) : 0.0f;
  });
}

void ShootBatsMiniGameSceneObject::on_deactivate() {
  BaseInputHandler::on_deactivate();
  clear_hint_handler(*this);
  settings_holder_.reset();
  // The pictures go with the renderables: their bats are taken at the next
  // update once the scene is active again, as after loading.
  renderables_.reset();
  for (auto& [bat, finished] : flights_) finished = true;
}

void ShootBatsMiniGameSceneObject::on_removed() {
  // Needs the scene, so the handler goes back before the base class does its own leaving.
  if (OrlenValeScene* owner = game_scene(); owner && scene_input_handler_)
    owner->add_object(scene_input_handler_);
  scene_input_handler_.reset();
  settings_holder_.reset();
  BaseInputHandler::on_removed();
}

void ShootBatsMiniGameSceneObject::update(float seconds) {
  BaseInputHandler::update(seconds);
  if (renderables_) renderables_->remove_finished();
  // Flights count as well as bats: the game stays until the last shot bat has been taken. If the
  // settings name no usable bat and no flight is pending, it ends at its first update. The method
  // returns at once, since the removal may have dropped the last reference to this object.
  if (bats_.empty() && flights_.empty()) {
    if (auto* owner = scene()) owner->remove_object(this);
    return;
  }
  for (auto it = flights_.begin(); it != flights_.end();) {
    if (!it->second) {
      ++it;
      continue;
    }
    // Copied before the erase, which destroys the map's own pointer. The entry is gone by the time
    // the take action runs, so the same bat is not taken again from here.
    const BatPtr bat = it->first;
    it = flights_.erase(it);
    take_bat(*bat);
  }
}

// ---- Shooting ------------------------------------------------------------------------

void ShootBatsMiniGameSceneObject::on_cursor_move() {}
// Only a press shoots; letting the button go has no effect.
void ShootBatsMiniGameSceneObject::on_select_release() {}

void ShootBatsMiniGameSceneObject::on_select_press() {
  OrlenValeScene* owner = game_scene();
  if (!owner) return;
  // Without the scene's list of objects to find, a press does nothing, because a shot needs the
  // bat's entry there.
  const auto list = mobrin_game::first_object_of_type<NecessaryObjectsByNameSceneObject>(*owner);
  if (!list) return;
  const math::Point2<int> cursor = cursor_position();
  // From the last material object down: the one drawn on top is shot.
  for (size_t i = owner->material_object_count(); i-- > 0;) {
    const auto bat =
        std::dynamic_pointer_cast<ItemByNameSceneObject>(owner->material_object(i).lock());
    // The name test keeps out items that are not bats of this game as well as bats already shot,
    // whose names shoot has erased.
    if (!bat || !bat->is_visible() || bats_.count(bat->name()) == 0) continue;
    const auto animation =
        std::dynamic_pointer_cast<Animation3dSceneObjectRenderable>(bat->renderable());
    if (!animation || !animation->hit_test(cursor)) continue;
    const auto entry = list->find_task_item(bat.get());
    if (!entry) continue;
    auto picture = animation->snapshot();
    // The last of the checks, all made before shoot changes anything: a bat that fails one stays
    // on the list, and the search goes on to the objects below it. One press shoots one bat at
    // most.
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) continue;
    shoot(bat, entry, *animation, std::move(picture), *list);
    return;
  }
}

// Sends the picture to the entry's cell in the task panel, then runs the bat's own actions, hides
// it and strikes it off the list. With a cell, the bat is taken when the flight ends; without one,
// at the end of this method.
void ShootBatsMiniGameSceneObject::shoot(const BatPtr& bat, const BatPtr& entry,
                                         const Animation3dSceneObjectRenderable& animation,
                                         std::shared_ptr<Kovra::MemoryImage> picture,
                                         const NecessaryObjectsByNameSceneObject& list) {
  OrlenValeScene* owner = game_scene();
  const auto& panel = list.task_panel();
  // Both a missing panel and an index outside the panel's cells count as having no cell.
  const int cell = panel ? panel->cell_index_of(entry.get()) : -1;
  const bool has_cell = panel && cell >= 0 && cell < panel->cell_count();
  if (has_cell) {
    const math::Box2 box = animation.bounds();
    const math::Point2<int>& at = entry->position();
    // trunc cuts toward zero: with the entry at x 100, a left of 12.8 gives 112 and one of -3.7
    // gives 97.
    const math::Point2<int> start{at.x + static_cast<int>(std::trunc(box.left())),
                                  at.y + static_cast<int>(std::trunc(box.top()))};
    const math::Point2<int> extent =
        point_from_vector2f({box.right() - box.left(), box.bottom() - box.top()});
    math::Dimensions2<int> size{extent.x, extent.y};
    const auto origin = panel->absolute_position();
    const math::Point2<int> offset = panel->cell_target(cell);
    math::Vector2<int> centring;
    mobrin::fit_centered(panel->cell_size(cell), size, centring);
    // Three offsets add up: the panel's place, the cell within the panel and the centring within
    // the cell, so 500 + 40 + 6 gives 546.
    const math::Point2<int> target{origin.x + offset.x + centring.x,
                                   origin.y + offset.y + centring.y};
    auto flight = std::make_shared<TakeObjectRenderable>(std::move(picture), start, target, size, 0);
    std::weak_ptr<ShootBatsMiniGameSceneObject*> weak_self = self_;
    // The callback owns a reference to the bat, so the bat lives at least as long as the flight
    // that ends by taking it.
    flight->set_on_finished([weak_self, bat] {
      if (const auto self = weak_self.lock()) (*self)->on_flight_finished(bat);
    });
    if (renderables_) renderables_->add(flight, 1, 0);
    // This entry keeps update from ending the game once the last name has left bats_ and the
    // picture is still in the air.
    flights_[bat] = false;
  }
  run_actions(bat->state_actions()->actions, owner);
  bat->hide();
  play_scene_sound(shot_sound, *owner);
  bats_.erase(bat->name());
  // No cell shows the entry: there is nowhere to fly to, and a flight that
  // never ends would keep the game (and the scene's input) for good.
  if (!has_cell) take_bat(*bat);
}

void ShootBatsMiniGameSceneObject::on_flight_finished(const BatPtr& bat) {
  // Out of a scene there is nowhere to run the take action, so the entry stays in flights_.
  if (!bat || !scene()) return;
  // Taken first and erased after, so flights_ does not look empty before the bat has been taken.
  take_bat(*bat);
  flights_.erase(bat);
}

// Goes through the script action "take_object" with the bat's name, so a shot bat is taken the way
// a script would take it.
void ShootBatsMiniGameSceneObject::take_bat(const ItemByNameSceneObject& bat) {
  NamedProperties take("take_object");
  take.set("name", bat.name());
  take.set("instantly", "true");
  run_actions(std::vector<NamedProperties>{std::move(take)}, game_scene());
}

// ---- Hints ---------------------------------------------------------------------------

float ShootBatsMiniGameSceneObject::hint(const std::shared_ptr<RenderableSceneObject>& object) {
  const auto* owner = scene();
  const auto battery =
      owner && owner->game() ? find_hint_game_object(*owner->game()) : nullptr;
  if (!battery || !renderables_) return 0.0f;
  // Only a bat still to shoot is worth a charge; anything else would cost
  // the player without showing a thing.
  const auto* bat = dynamic_cast<const ItemByNameSceneObject*>(object.get());
  if (!bat || bats_.count(bat->name()) == 0 || !bat->is_visible() ||
      !std::dynamic_pointer_cast<Animation3dSceneObjectRenderable>(bat->renderable()))
    return 0.0f;
  // The marker is added before the price is returned, so a charge comes only with a hint on the
  // screen.
  renderables_->add(std::make_shared<BatsHintRenderable>(object), 1, 0);
  return battery->direct_hint_price();
}

}  // namespace halvo::orlen_vale
