/*
 * Ties one picture element of the game, plain or a difference, to its settings and its picture on
 * the screen. Only the two names and the difference flag are saved; level, holder and picture are
 * made afresh at each activation. The names must be set before that, since the settings path and
 * the image names are formed from them. Activation seeds defaults, reads the level, makes the
 * picture and lets the position setting move it; deactivation undoes this.
 */
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"

#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

constexpr int32_t spot_record_version = 0;

}  // namespace

FindDifferenciesSpotSceneObject::FindDifferenciesSpotSceneObject() = default;
FindDifferenciesSpotSceneObject::FindDifferenciesSpotSceneObject(std::string name,
                                                                 std::string game_name)
    : name_(std::move(name)), game_name_(std::move(game_name)) {}
FindDifferenciesSpotSceneObject::~FindDifferenciesSpotSceneObject() {
  // Others, such as the control's layers, may still hold the picture, so it is marked removed and
  // not merely released.
  if (renderable_) renderable_->remove();
}

void FindDifferenciesSpotSceneObject::write(io::OStream& stream) const {
  stream << spot_record_version << name_ << game_name_ << difference_;
}

// Fills locals first, so a failed or unknown record leaves the names and flag unchanged.
void FindDifferenciesSpotSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  std::string name;
  std::string game_name;
  bool difference = false;
  stream >> version;
  if (!stream.good()) return;
  if (version != spot_record_version) {
    ErrorInfo detail("Unknown find-differences spot record version.");
    stream.fail(io::state::failed, &detail);
    return;
  }
  stream >> name >> game_name >> difference;
  if (!stream.good()) return;
  name_ = std::move(name);
  game_name_ = std::move(game_name);
  difference_ = difference;
}

std::string FindDifferenciesSpotSceneObject::config_path() const {
  if (!scene()) return {};
  return scene_mini_games_key(scene()->name()) + "/" + game_name_ + "/objects/" + name_;
}

void FindDifferenciesSpotSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  const std::string manager = scene() ? scene()->name() : std::string();
  // The place the game's layer file gives the picture, as the level's
  // default: a spot read back from a saved game knows no other, and the
  // game that built it from that file may not have run in this process.
  halvo::mobrin_game::LayerPositions layers;
  halvo::mobrin_game::NamedProperties record;
  // If the scene, the layer file or the entry is absent, nothing is seeded, and a position set
  // nowhere else falls back to (0, 0) below.
  if (scene() && layers.load(scene_mini_games_folder(manager) + "/" + game_name_) &&
      layers.find(name_, record)) {
    halvo::mobrin::MobrinPropertyHolder seeded(config_path(), manager);
    halvo::mobrin_game::seed_layer_defaults(record, seeded);
  }
  holder_ = std::make_shared<halvo::mobrin::RectanglePropertyHolder>(config_path(), manager);
  // Read once: a change takes effect at the next activation.
  deep_level_ = holder_->get_int("deep_level", 0);
  // For spot "cup" of game "attic" the images are "mini_games/attic/cup" and
  // "mini_games/attic/shadows/cup_shadow".
  const std::string prefix = "mini_games/" + game_name_;
  renderable_ = std::make_shared<FindDifferenciesImageRenderable>(
      prefix + "/" + name_, prefix + "/shadows/" + name_ + "_shadow", holder_,
      scene_resources_of_object(*this), deep_level_);
  // The updater holds the picture weakly: the picture is given the holder, and a strong reference
  // back could keep both alive. Once the picture is gone, a position change does nothing.
  std::weak_ptr<FindDifferenciesImageRenderable> picture = renderable_;
  holder_->get_point("position", {0, 0},
                     halvo::properties::make_property_value_updater<halvo::math::Point2<int>>(
                         [picture](halvo::math::Point2<int> position) {
                           if (auto shown = picture.lock()) shown->set_position(position);
                         }));
}

void FindDifferenciesSpotSceneObject::on_deactivate() {
  // The control's layers drop a removed picture at their next update.
  if (renderable_) renderable_->remove();
  // Leaves the destructor nothing to remove, and the next activation starts with a new picture.
  renderable_.reset();
  holder_.reset();
  BaseSceneObject::on_deactivate();
}

}  // namespace halvo::orlen_vale
