/*
 * Drives one find-the-differences round from update: spots are made once, a control once per
 * activation, and when the finds reach the total a fade leads to the closing actions and removal
 * from the scene. Of the stage flags built_, control_built_, complete_ and finished_, only
 * complete_ is saved, and read infers built_. Clicks arrive through difference_found, which
 * shrinks spots_ and raises found_; update compares the counts later. Control, faders, markers and
 * group last for one activation and go in drop_built, while spots and counts stay for the next.
 */
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"

#include <algorithm>
#include <utility>

#include "framework/base/MersenneTwister.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::properties::make_property_value_updater;
using SpotPtr = std::shared_ptr<FindDifferenciesSpotSceneObject>;

// Compared for equality in read, so raising it makes read refuse records written with the old
// value.
constexpr int32_t differences_record_version = 0;

// The names of the game's objects among the scene's resources, in list
// order: "mini_games/<game>/<object>" without "_shadow" anywhere.
std::vector<std::string> game_object_names(const halvo::mobrin_game::ResourcesLoader& loader,
                                           const std::string& game) {
  std::vector<halvo::mobrin_game::ResourceInfo> entries;
  loader.list(entries);
  const std::string prefix = "mini_games/" + game + "/";
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    // An entry equal to the bare prefix is skipped too, as its object name would be empty. For
    // game "a" the prefix has 13 characters, and "mini_games/a/cup" yields "cup".
    if (entry.name.size() <= prefix.size() || entry.name.compare(0, prefix.size(), prefix) != 0)
      continue;
    // Shadow pictures share the prefix: the spot "cup" asks for "shadows/cup_shadow" below it, and
    // that entry must not become a spot of its own.
    if (entry.name.find("_shadow") != std::string::npos) continue;
    names.push_back(entry.name.substr(prefix.size()));
  }
  return names;
}

}  // namespace

FindDifferenciesMiniGameSceneObject::FindDifferenciesMiniGameSceneObject() = default;
FindDifferenciesMiniGameSceneObject::FindDifferenciesMiniGameSceneObject(std::string name)
    : name_(std::move(name)) {}
FindDifferenciesMiniGameSceneObject::~FindDifferenciesMiniGameSceneObject() {
  // The faders may outlive this object on the screen; their ends reach back.
  for (auto* fade : {&fade_in_, &fade_out_})
    if (*fade) (*fade)->set_on_finished({});
  // The control keeps a plain pointer to this game, so its reference is let go while the members
  // still exist.
  control_.reset();
}

// The field order is a contract with read, which takes the spot sequence apart by hand so it can
// check the count first.
void FindDifferenciesMiniGameSceneObject::write(io::OStream& stream) const {
  stream << differences_record_version << name_ << spots_ << complete_ << static_cast<int32_t>(total_)
         << static_cast<int32_t>(found_);
}

// Everything is read into locals and moved to the members after the last check, so a failed read
// leaves the object as it was.
void FindDifferenciesMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  std::string name;
  stream >> version;
  if (!stream.good()) return;
  if (version != differences_record_version) return fail_record(stream, "Unknown find-differences record version.");
  stream >> name;
  if (!stream.good()) return;
  std::vector<SpotPtr> spots;
  {
    io::IStream::ReadScope scope(stream);
    const int32_t count = io::detail::read_sequence_count(stream, io::detail::min_wire_size<SpotPtr>());
    if (!stream.good()) return;
    // Checked before memory is reserved: 4096 spots pass, 4097 fail the stream.
    if (count < 0 || static_cast<uint32_t>(count) > max_saved_spots)
      return fail_record(stream, "Too many find-differences spots.");
    spots.reserve(static_cast<size_t>(count));
    // The typed read fails the stream on an object of another class.
    for (int32_t i = 0; i < count && stream.good(); ++i) stream >> spots.emplace_back();
    if (!stream.good()) return;
  }
  if (std::any_of(spots.begin(), spots.end(), [](const SpotPtr& spot) { return !spot; }))
    return fail_record(stream, "Empty find-differences spot reference.");
  bool complete = false;
  int32_t total = 0;
  int32_t found = 0;
  stream >> complete >> total >> found;
  if (!stream.good()) return;
  // Must precede the casts below, which would turn -1 into 4294967295.
  if (total < 0 || found < 0) return fail_record(stream, "Negative find-differences count.");
  name_ = std::move(name);
  spots_ = std::move(spots);
  complete_ = complete;
  total_ = static_cast<uint32_t>(total);
  found_ = static_cast<uint32_t>(found);
  // Makes build_control skip the opening fade, even when the record was saved before the game was
  // built.
  restored_ = true;
  // A game is built at an update with every resource loaded, and one that
  // draws nothing completes at that same update; so a record without
  // differences and not complete was saved before its game was built.
  built_ = total_ > 0 || complete_;
}

OrlenValeScene* FindDifferenciesMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

std::string FindDifferenciesMiniGameSceneObject::manager_id() const {
  return scene() ? scene()->name() : std::string();
}

std::string FindDifferenciesMiniGameSceneObject::config_path() const {
  if (!scene()) return {};
  return scene_mini_games_key(scene()->name()) + "/" + name_;
}

std::shared_ptr<FindDifferenciesSpotSceneObject> FindDifferenciesMiniGameSceneObject::spot_at(
    size_t index) const {
  return index < spots_.size() ? spots_[index] : nullptr;
}

std::shared_ptr<HintRenderable> FindDifferenciesMiniGameSceneObject::hint_marker(
    const std::string& spot_name) const {
  const auto found = hint_markers_.find(spot_name);
  return found == hint_markers_.end() ? nullptr : found->second;
}

const std::vector<NamedProperties>& FindDifferenciesMiniGameSceneObject::completion_actions()
    const {
  return completion_actions_;
}

void FindDifferenciesMiniGameSceneObject::on_added() { BaseSceneObject::on_added(); }
void FindDifferenciesMiniGameSceneObject::on_removed() { BaseSceneObject::on_removed(); }

void FindDifferenciesMiniGameSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  drop_built();
  // A game that was complete but had not yet left, for instance one caught in its closing fade,
  // goes straight to its actions at the next update and does not fade again.
  finished_ = complete_;
  actions_holder_ = std::make_shared<MobrinPropertyHolder>(config_path() + "/actions", manager_id());
  // The holder has to be in the member before the updater is registered, because reload_actions
  // takes the path from it and does nothing without it.
  actions_holder_->get_string("actions", "",
                              make_property_value_updater<const std::string&>(
                                  [this](const std::string& text) { reload_actions(text); }));
  renderable_group_ = std::make_shared<PacketRenderables>(actions());
  hint_price_ = install_hint_handler(
      *this, [this](const std::shared_ptr<RenderableSceneObject>&) { return give_hint(); });
  click_block_.take(*this);
}

// The hint handler captures this object, so it is cleared before the group and control it works
// with are dropped. spots_, the counts and built_ stay, and the next activation makes only a new
// control.
void FindDifferenciesMiniGameSceneObject::on_deactivate() {
  clear_hint_handler(*this);
  click_block_.give_back();
  drop_built();
  BaseSceneObject::on_deactivate();
}

// Works from any stage, also with nothing built, since empty pointers are skipped or reset
// harmlessly. The faders lose their callbacks before removal, so an old fade cannot show a control
// or finish the game in a later activation.
void FindDifferenciesMiniGameSceneObject::drop_built() {
  for (auto* fade : {&fade_in_, &fade_out_}) {
    if (!*fade) continue;
    (*fade)->set_on_finished({});
    (*fade)->remove();
    fade->reset();
  }
  control_.reset();
  control_built_ = false;
  hint_markers_.clear();
  // The group takes its markers off the screen as it goes.
  renderable_group_.reset();
  actions_holder_.reset();
}

void FindDifferenciesMiniGameSceneObject::reload_actions(const std::string& text) {
  if (!actions_holder_) return;
  load_actions(text, actions_holder_->path(), manager_id(), completion_actions_);
}

bool FindDifferenciesMiniGameSceneObject::resources_ready() const {
  // A scene without a resources object never counts as ready, so no game is built there; one with
  // 0 of 0 resources loaded does.
  const auto resources = scene_resources_of_object(*this);
  return resources && resources->loaded_count() == resources->resource_count();
}

void FindDifferenciesMiniGameSceneObject::update(float seconds) {
  if (fade_in_ && fade_in_->is_removed()) fade_in_.reset();
  if (fade_out_ && fade_out_->is_removed()) fade_out_.reset();
  if (!complete_ && (!built_ || !control_built_) && resources_ready()) {
    // Built here rather than when added: only once every resource is in may
    // the table be listed on this thread (a loader still running erases the
    // entries that fail).
    if (!built_) build_game();
    // With no differences, 0 < 0 fails and no control is made; the completion test below then ends
    // the game in this same update.
    if (found_ < total_ && scene()) build_control();
  }
  if (control_) control_->update_layers(seconds);
  if (renderable_group_) renderable_group_->remove_finished();
  // Markers that ended by themselves leave the map here, so hint_marker does not return a dead one
  // for long.
  std::erase_if(hint_markers_, [](const auto& entry) { return entry.second->is_removed(); });
  if (built_ && !complete_ && found_ >= total_) {
    complete_ = true;
    // Without a control (nothing drawn, or found before it was made) there
    // is nothing to fade: the game closes at once.
    if (control_)
      start_closing();
    else
      finished_ = true;
  }
  if (finished_ && scene()) {
    // The actions run before the removal because game_scene needs the scene. scene() is asked
    // again afterwards, as the actions may already have taken this object out.
    run_actions(completion_actions_, game_scene());
    // What the removal returns is held until this update returns: it may be
    // the last reference.
    if (auto* owner = scene()) const auto self = owner->remove_object(this);
  }
}

void FindDifferenciesMiniGameSceneObject::build_game() {
  // Set before the early return, so the build is tried only once. Without a loader total_ stays 0
  // and the calling update completes the game.
  built_ = true;
  found_ = 0;
  total_ = 0;
  spots_.clear();
  auto* owner = scene();
  const auto resources = scene_resources_of_object(*this);
  const auto loader = resources ? resources->loader() : nullptr;
  if (!owner || !loader) return;

  halvo::mobrin_game::LayerPositions layers;
  layers.load(scene_mini_games_folder(owner->name()) + "/" + name_);
  const std::string path = config_path();
  const std::string manager = manager_id();

  std::vector<SpotPtr> working;
  std::vector<SpotPtr> candidates;
  for (const auto& object_name : game_object_names(*loader, name_)) {
    NamedProperties record;
    layers.find(object_name, record);
    // The same path that the spot forms in its own config_path, so both read one set of settings.
    MobrinPropertyHolder holder(path + "/objects/" + object_name, manager);
    halvo::mobrin_game::seed_layer_defaults(record, holder);
    const bool difference = holder.get_bool("diff", false);

    auto spot = std::make_shared<FindDifferenciesSpotSceneObject>(object_name, name_);
    spot->set_difference(difference);
    if (difference) {
      candidates.push_back(std::move(spot));
    } else {
      // Plain elements join the scene at once. Candidates wait for the draw, and those not drawn
      // never enter the scene.
      owner->add_object(spot);
      working.push_back(std::move(spot));
    }
  }

  MobrinPropertyHolder game_holder(path, manager);
  int32_t n = game_holder.get_int("diff_count", static_cast<int>(candidates.size()));
  // Both a missing count and 0 mean all candidates. A negative one does too, since counting down
  // never reaches 0 and the loop ends when the candidates run out. With 10 candidates, 4 draws 4
  // and 15 draws 10.
  if (n == 0) n = static_cast<int32_t>(candidates.size());
  while (!candidates.empty() && n != 0) {
    // The cast to unsigned keeps the remainder within the list even for a negative random value:
    // 27 with 10 candidates picks index 7.
    const size_t i = static_cast<size_t>(static_cast<unsigned>(Kovra::SharedRand())) % candidates.size();
    owner->add_object(candidates[i]);
    working.push_back(candidates[i]);
    // Taking the drawn spot out of the list keeps it from being drawn twice.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
    ++total_;
    --n;
  }
  // Must follow add_object, as a spot reads its level when activated. The sort is stable, so equal
  // levels keep plain elements before differences: plain a at 2, plain b at 0 and difference c at
  // 2 become b, a, c.
  std::stable_sort(working.begin(), working.end(), [](const SpotPtr& a, const SpotPtr& b) {
    return a->deep_level() < b->deep_level();
  });
  spots_ = std::move(working);
}

void FindDifferenciesMiniGameSceneObject::build_control() {
  control_built_ = true;
  control_ = std::make_shared<FindDifferenciesMiniGameControl>(*this);
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_attach_control(control_.get(), 1, -1));
  // Only restored games skip the fade; one that is merely activated again gets it anew with its
  // new control.
  if (restored_) return;
  // Places the pending pictures now, because the fade is made before update reaches its own call
  // of update_layers.
  control_->update_layers(0.0f);
  fade_in_ = fade_control_picture(*control_, *this, 0.0f, 1.0f, fade_seconds,
                                  [this] { show_control(); });
}

void FindDifferenciesMiniGameSceneObject::show_control() {
  if (control_) control_->set_visible(true);
}

void FindDifferenciesMiniGameSceneObject::start_closing() {
  // The closing picture takes over from an opening fade still running, which
  // would otherwise show a control already gone.
  if (fade_in_) {
    fade_in_->set_on_finished({});
    fade_in_->remove();
    fade_in_.reset();
  }
  // Needs the control, so it comes before the reset below. During the fade update has no control
  // to serve, and the callback sets finished_ for a following update to act on.
  fade_out_ = fade_control_picture(*control_, *this, 1.0f, 0.0f, fade_seconds,
                                   [this] { mark_finished(); });
  control_.reset();
}

void FindDifferenciesMiniGameSceneObject::difference_found(const std::string& object_name) {
  // Only a difference counts: a plain element named here stays, else found
  // could pass total and the game end with differences still shown.
  const auto it = std::find_if(spots_.begin(), spots_.end(), [&](const SpotPtr& spot) {
    return spot->is_difference() && spot->name() == object_name;
  });
  // A second report of the same name also ends here, as the spot has left the list, so each
  // difference counts once.
  if (it == spots_.end()) return;
  // A copy, not a reference: it keeps the spot alive through the erase until remove_object has
  // used its address.
  const SpotPtr spot = *it;
  if (const auto marker = hint_marker(object_name)) marker->fast_remove();
  spots_.erase(it);
  if (auto* owner = scene()) owner->remove_object(spot.get());
  // Completion is left to update, so the control is not released while it is still reporting this
  // click.
  ++found_;
  if (auto* dispatcher = actions())
    dispatcher->dispatch(
        BaseAction::make(game_action_names::item_by_name_change_title, std::string(object_name)));
}

float FindDifferenciesMiniGameSceneObject::give_hint() {
  std::vector<SpotPtr> candidates;
  std::copy_if(spots_.begin(), spots_.end(), std::back_inserter(candidates),
               [](const SpotPtr& spot) { return spot->is_difference(); });
  if (candidates.empty()) return 0.0f;
  const SpotPtr spot =
      candidates[static_cast<size_t>(static_cast<unsigned>(Kovra::SharedRand())) % candidates.size()];
  // A repeated hint for one spot replaces its marker; the map entry is overwritten below.
  if (const auto old = hint_marker(spot->name())) old->remove();

  auto marker = std::make_shared<HintRenderable>();
  if (const auto resources = scene() ? game_resources_of(*scene()) : nullptr)
    marker->set_image(resources->image(HintRenderable::image_name));
  if (const auto& picture = spot->renderable()) {
    // Finds the middle of the picture on the scene. A 40 by 30 image at (100, 60) in a control
    // whose corner is (10, 20) gives (130, 95). A spot without a picture leaves the marker where
    // it was created.
    halvo::math::Point2<int> position = picture->position();
    if (const auto& image = picture->image()) {
      position.x += image->GetWidth() / 2;
      position.y += image->GetHeight() / 2;
    }
    // The control draws the picture from its own corner; the marker is
    // drawn with the scene, so it goes where the picture shows.
    if (control_) {
      const auto corner = control_->absolute_position();
      position.x += corner.x;
      position.y += corner.y;
    }
    marker->set_position(position);
  }
  hint_markers_[spot->name()] = marker;
  if (renderable_group_) renderable_group_->add(marker, 1, 0);
  // The price that install_hint_handler returned at activation.
  return hint_price_;
}

std::shared_ptr<FindDifferenciesMiniGameSceneObject> find_mini_game_by_name(
    const halvo::mobrin_game::logic::BaseScene& scene, const std::string& name) {
  for (size_t i = 0; i < scene.object_count(); ++i) {
    // The cast gives null for objects of other kinds, hence the test before the name is compared.
    auto game = std::dynamic_pointer_cast<FindDifferenciesMiniGameSceneObject>(scene.object_at(i));
    if (game && game->name() == name) return game;
  }
  return nullptr;
}

}  // namespace halvo::orlen_vale
