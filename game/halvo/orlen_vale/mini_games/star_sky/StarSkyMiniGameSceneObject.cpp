/*
 * Runs the star puzzle inside a scene: on_activate creates the control, load reads the stars and
 * constellations it draws, and update drives the control and watches for the end. Progress lives
 * in the constellations as links between star names, which write and read carry through a saved
 * game. Once every constellation is complete and the control is idle, update runs the closing
 * actions and starts a fade whose end sets complete_; update then takes the object out of its
 * scene. The control must exist before load, because the star holders are given it, and must be
 * built after load, when the stars are there.
 */
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"

#include <algorithm>
#include <utility>

#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin::PropertySpotHolder;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::properties::make_property_value_updater;
using Point = math::Point2<int>;
using Dimensions = math::Dimensions2<int>;

// Goes out ahead of the name, the records and the closing flag, so read has to take it off the
// stream first.
constexpr int32_t star_sky_record_version = 0;

// Builds the fallback star list of a constellation. The set sorts the names, so "b" and "a" come
// out as "a; b" whatever order the pictures were found in.
std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += "; ";
    text += name;
  }
  return text;
}

}  // namespace

// ---- StarSkyStar ----------------------------------------------------------------------

void StarSkyStar::set_position(const math::Point2<int>& position) {
  // 2000000 is cut to 1048576, for example, so position plus dimension never exceeds 2097152 in
  // magnitude.
  position_ = {std::clamp(position.x, -coordinate_limit, coordinate_limit),
               std::clamp(position.y, -coordinate_limit, coordinate_limit)};
}

// A size of -5 becomes 0, which leaves a half-open box that holds no point.
void StarSkyStar::set_dimensions(const math::Dimensions2<int>& dimensions) {
  dimensions_ = {std::clamp(dimensions.width, 0, coordinate_limit),
                 std::clamp(dimensions.height, 0, coordinate_limit)};
}

// ---- Constellation -------------------------------------------------------------------

StarSkyMiniGameSceneObject::StarData::StarData() = default;
StarSkyMiniGameSceneObject::StarData::~StarData() {
  // The holder moves the spot: it goes first.
  holder.reset();
}

// Direction does not matter: for the list A, B, C both A-B and B-A pass, while A-C fails unless
// the list also returns from C to A. Writing i + 1 < size() instead of subtracting from the
// unsigned size keeps an empty list from wrapping around.
bool StarSkyMiniGameSceneObject::Constellation::is_link_allowed(const std::string& a,
                                                                 const std::string& b) const {
  const auto& stars = record_.stars;
  for (size_t i = 0; i + 1 < stars.size(); ++i)
    if ((stars[i] == a && stars[i + 1] == b) || (stars[i] == b && stars[i + 1] == a)) return true;
  return false;
}

// Looking up one direction is enough because add_link stores both. The search uses find, so asking
// about a star without links adds no empty entry to the record.
bool StarSkyMiniGameSceneObject::Constellation::has_link(const std::string& a,
                                                          const std::string& b) const {
  const auto found = record_.links.find(a);
  return found != record_.links.end() && found->second.count(b) != 0;
}

// Both tests come before either insert, so a refused link leaves the record as it was. Accepting
// A-B puts B in the set of A and A in the set of B; has_link and links_of rely on that symmetry.
bool StarSkyMiniGameSceneObject::Constellation::add_link(const std::string& a,
                                                          const std::string& b) {
  if (has_link(a, b) || !is_link_allowed(a, b)) return false;
  record_.links[a].insert(b);
  record_.links[b].insert(a);
  return true;
}

// A list of no stars or one star has no pair to check and counts as complete, so give_hint passes
// over it. A pair that occurs twice in the list needs only one link.
bool StarSkyMiniGameSceneObject::Constellation::is_complete() const {
  const auto& stars = record_.stars;
  for (size_t i = 0; i + 1 < stars.size(); ++i)
    if (!has_link(stars[i], stars[i + 1])) return false;
  return true;
}

// On success the previous content of out is replaced, not added to; on false it is left untouched.
bool StarSkyMiniGameSceneObject::Constellation::links_of(const std::string& a,
                                                          std::set<std::string>& out) const {
  const auto found = record_.links.find(a);
  if (found == record_.links.end()) return false;
  out = found->second;
  return true;
}

// ---- The scene object ----------------------------------------------------------------

StarSkyMiniGameSceneObject::StarSkyMiniGameSceneObject() = default;
StarSkyMiniGameSceneObject::StarSkyMiniGameSceneObject(std::string name)
    : name_(std::move(name)) {}
StarSkyMiniGameSceneObject::~StarSkyMiniGameSceneObject() {
  // The control reaches back into this object while it goes, and the star
  // holders name it as their owner.
  control_.reset();
  stars_.clear();
}

// The field order must match read. The flag is already true while the closing fade runs, because
// the closing actions ran just before that fade began. A game whose last link is still being
// animated saves false, so its actions run after loading.
void StarSkyMiniGameSceneObject::write(io::OStream& stream) const {
  std::vector<ConstellationRecord> records;
  records.reserve(constellations_.size());
  for (const Constellation& constellation : constellations_) records.push_back(constellation.record());
  const bool closing = complete_ || fade_out_ != nullptr;
  stream << star_sky_record_version << name_ << records << closing;
}

void StarSkyMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  std::vector<ConstellationRecord> records;
  bool closing = false;
  stream >> version >> name_ >> records >> closing;
  constellations_.clear();
  for (auto& record : records) constellations_.emplace_back(std::move(record));
  // A game saved while closing has run its closing actions already: it
  // leaves at its first update without running them again.
  complete_ = closing;
  // Makes load keep the constellations read here instead of rebuilding them from the level, and
  // makes on_activate skip the opening fade.
  loaded_ = true;
}

// Null both outside a scene and in a scene of another type.
OrlenValeScene* StarSkyMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

std::string StarSkyMiniGameSceneObject::manager_id() const {
  return scene() ? scene()->name() : std::string();
}

std::string StarSkyMiniGameSceneObject::config_path() const {
  if (!scene()) return {};
  return scene_mini_games_key(scene()->name()) + "/" + name_;
}

// An index past the end gives null here, whereas constellation_at throws.
std::shared_ptr<StarSkyStar> StarSkyMiniGameSceneObject::star_at(size_t i) const {
  return i < stars_.size() ? stars_[i]->star : nullptr;
}

std::shared_ptr<PropertySpotHolder> StarSkyMiniGameSceneObject::star_holder_at(size_t i) const {
  return i < stars_.size() ? stars_[i]->holder : nullptr;
}

std::shared_ptr<StarSkyStar> StarSkyMiniGameSceneObject::find_star(const std::string& name) const {
  for (const auto& data : stars_)
    if (data->star->name() == name) return data->star;
  return nullptr;
}

std::string StarSkyMiniGameSceneObject::constellation_path(
    const std::string& constellation_name) const {
  return constellations_path_ + "/" + constellation_name;
}

// True for an empty list too, so a sky without constellations closes as soon as its control is
// idle.
bool StarSkyMiniGameSceneObject::all_constellations_complete() const {
  return std::all_of(constellations_.begin(), constellations_.end(),
                     [](const Constellation& c) { return c.is_complete(); });
}

// Walks the parts between slashes. For "a/" the first part is "a", then start equals the size and
// the loop runs once more on an empty part, so a trailing slash is refused just like "a//b". The
// cast to unsigned char keeps bytes above 0x7F from counting as negative and being taken for
// control characters.
bool StarSkyMiniGameSceneObject::is_plain_folder(const std::string& folder) {
  if (folder.empty() || folder.front() == '/') return false;
  if (folder.find_first_of("\\:") != std::string::npos) return false;
  size_t start = 0;
  while (start <= folder.size()) {
    const size_t end = std::min(folder.find('/', start), folder.size());
    const std::string part = folder.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (const char c : part)
      if (static_cast<unsigned char>(c) < 0x20) return false;
    start = end + 1;
  }
  return true;
}

void StarSkyMiniGameSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // A game read complete leaves at its first update: nothing to show.
  if (complete_) return;
  control_ = std::make_shared<StarSkyMiniGameControl>(*this);
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_attach_control(control_.get(), 1, -1));
  load(config_path());
  control_->build();
  fade_in_.reset();
  if (!loaded_) {
    control_->update_game(0.0f);
    // The callback holds only a weak reference, so it does nothing if the control is gone when the
    // fade ends.
    std::weak_ptr<StarSkyMiniGameControl> shown = control_;
    fade_in_ = fade_control_picture(*control_, *this, 0.0f, 1.0f, fade_seconds, [shown] {
      if (auto control = shown.lock()) control->set_visible(true);
    });
  }
  click_block_.take(*this);
  // The price returned here is what give_hint later hands back for each hint it shows.
  hint_price_ = install_hint_handler(
      *this, [this](const std::shared_ptr<RenderableSceneObject>&) { return give_hint(); });
  hint_installed_ = true;
}

void StarSkyMiniGameSceneObject::on_deactivate() {
  control_.reset();
  stars_holder_.reset();
  // The star holders name the control just destroyed as their owner; the
  // stars are read again at the next activation.
  stars_.clear();
  remove_fades();
  // A game read complete never installed one: another game's stays.
  if (hint_installed_) clear_hint_handler(*this);
  hint_installed_ = false;
  click_block_.give_back();
  BaseSceneObject::on_deactivate();
}

// Each callback is emptied before its fade is removed, so a dropped closing fade can no longer set
// complete_ through its bare this pointer. The loop goes over the addresses of the members so that
// the members themselves are reset.
void StarSkyMiniGameSceneObject::remove_fades() {
  for (auto* fade : {&fade_in_, &fade_out_}) {
    if (!*fade) continue;
    (*fade)->set_on_finished({});
    (*fade)->remove();
    fade->reset();
  }
}

// The star pictures supply the names, the layer file the fallback boxes and types, and the
// property set of each star its final values. An unacceptable folder ends the method before the
// constellations are touched.
void StarSkyMiniGameSceneObject::load(const std::string& path) {
  const std::string manager = manager_id();
  stars_holder_ = std::make_shared<MobrinPropertyHolder>(path + "/stars", manager);
  stars_.clear();
  const std::string folder = stars_holder_->get_string("folder", "");
  // Only a folder below the scene's objects folder is read.
  if (!is_plain_folder(folder)) return;

  const std::string scene_name = scene() ? scene()->name() : std::string();
  const std::string root = scene_objects_folder(scene_name) + "/" + folder;
  halvo::mobrin_game::LayerPositions positions;
  positions.load(root);
  halvo::mobrin_game::ResourcesWalker walker(root);
  walker.walk("", ".xml", "*");

  std::map<std::string, std::set<std::string>> types;
  const std::string stars_path = stars_holder_->path();
  for (const auto& entry : walker.files()) {
    if (stars_.size() >= max_stars) break;
    auto data = std::make_shared<StarData>();
    data->star = std::make_shared<StarSkyStar>(entry.name);
    Point position{0, 0};
    Dimensions dimensions{50, 50};
    NamedProperties record;
    const bool placed = positions.find(entry.name, record);
    if (placed) {
      record.get_point("position", position);
      Point size{dimensions.width, dimensions.height};
      if (record.get_point("dimensions", size)) dimensions = {size.x, size.y};
    }
    // The holder keeps working on data->spot by address. StarData is therefore allocated on its
    // own, so the spot stays put when stars_ grows.
    data->holder = std::make_shared<PropertySpotHolder>(&data->spot, control_.get(),
                                                        stars_path + "/" + entry.name, position,
                                                        dimensions, false, manager);
    // Captured weakly by both updaters, so a holder that outlives its star neither keeps the star
    // alive nor writes to a dead one.
    std::weak_ptr<StarSkyStar> star = data->star;
    data->holder->get_point("position", position,
                            make_property_value_updater<const Point&>([star](const Point& value) {
                              if (auto live = star.lock()) live->set_position(value);
                            }));
    data->holder->get_dimensions(
        "dimensions", dimensions,
        make_property_value_updater<const Dimensions&>([star](const Dimensions& value) {
          if (auto live = star.lock()) live->set_dimensions(value);
        }));
    data->holder->get_string("image_id", folder + "/" + entry.name);
    stars_.push_back(data);
    std::string type;
    // Each distinct type_name becomes one constellation. A star missing from the layer file, or
    // without a type there, joins no group but is still in stars_.
    if (placed && record.get_string("type_name", type)) types[type].insert(entry.name);
  }

  constellations_path_ = path + "/constellations";
  if (loaded_) return;
  constellations_.clear();
  // The map yields the types in sorted order, which fixes the constellation indexes that show_hint
  // is called with.
  for (const auto& [type, names] : types) {
    if (constellations_.size() >= max_constellations) break;
    Constellation constellation(type);
    MobrinPropertyHolder holder(constellation_path(type), manager);
    // The order of this list decides which stars may be linked, since only neighbours count.
    // Without a configured list the sorted names of the type are used. Empty names are skipped and
    // do not use up the limit.
    for (const std::string& name : split_list(holder.get_string("stars", joined(names)))) {
      if (constellation.star_count() >= max_constellation_stars) break;
      if (!name.empty()) constellation.add_star(name);
    }
    constellations_.push_back(std::move(constellation));
  }
}

void StarSkyMiniGameSceneObject::update(float seconds) {
  if (control_) control_->update_game(seconds);
  if (fade_in_ && fade_in_->is_removed()) fade_in_.reset();
  if (fade_out_ && fade_out_->is_removed()) fade_out_.reset();
  // Waiting for the idle control lets the last link finish its animation first. The test of
  // fade_out_ keeps the actions from running again during the fade, and complete_ takes over that
  // role once the fade has ended and been reset above.
  if (!complete_ && !fade_out_ && all_constellations_complete() &&
      (!control_ || control_->is_idle())) {
    run_on_complete_actions();
    start_closing_fade();
  }
  // Tested after the closing step, so an object whose control vanished during the actions can
  // leave in this same update. The scene is asked for again because those actions may have
  // detached the object.
  if (complete_ && scene()) {
    // What the removal returns is held until this update returns: it may be
    // the last reference.
    if (auto* owner = scene()) const auto self = owner->remove_object(this);
  }
}

// The actions run before the closing fade and may remove this object from its scene, which is why
// start_closing_fade checks the control again.
void StarSkyMiniGameSceneObject::run_on_complete_actions() {
  const std::string manager = manager_id();
  MobrinPropertyHolder holder(config_path() + "/on_complete", manager);
  std::vector<NamedProperties> list;
  load_actions(holder.get_string("actions", ""), holder.path(), manager, list);
  run_actions(list, game_scene());
}

void StarSkyMiniGameSceneObject::start_closing_fade() {
  // The actions may have taken the object out of its scene already.
  if (!control_) {
    complete_ = true;
    return;
  }
  // The closing picture takes over from an opening fade still running, which
  // would otherwise show the control again at its end.
  if (fade_in_) {
    fade_in_->set_on_finished({});
    fade_in_->remove();
    fade_in_.reset();
  }
  // The callback only sets the flag; the removal itself waits for update, so the object is not
  // taken out of the scene from within its own fade.
  fade_out_ = fade_control_picture(*control_, *this, 1.0f, 0.0f, fade_seconds,
                                   [this] { complete_ = true; });
}

// Draws indexes at random and strikes out complete constellations until an unfinished one turns
// up. With three constellations and number 1 complete, drawing 1 leaves 0 and 2 to draw from. Each
// miss shortens the list, so the loop ends.
float StarSkyMiniGameSceneObject::give_hint() {
  if (!control_) return 0.0f;
  std::vector<size_t> candidates(constellations_.size());
  for (size_t i = 0; i < candidates.size(); ++i) candidates[i] = i;
  while (!candidates.empty()) {
    // The cast comes before the remainder, so the result is an index within candidates; the loop
    // condition rules out a division by zero.
    const size_t at = static_cast<size_t>(Kovra::SharedRand()) % candidates.size();
    const Constellation& constellation = constellations_[candidates[at]];
    if (constellation.is_complete()) {
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    control_->show_hint(candidates[at]);
    return hint_price_;
  }
  return 0.0f;
}

}  // namespace halvo::orlen_vale
