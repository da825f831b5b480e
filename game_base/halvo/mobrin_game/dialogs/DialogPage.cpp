/*
 * Plays one dialog page from its property sets. The constructor binds the lists of spots, sounds
 * and actions to updaters, which turn the text into spots, timed tracks, sound countdowns and
 * loaded actions, and do so again when a list changes. Each update then advances the page's clock,
 * applies the tracks that are due as fades on their spots, and starts or drops sounds. The actions
 * are only stored here for whoever leaves the page. Spots, tracks and spot holders share the
 * spot's name as key and have to be removed together.
 */
#include "halvo/mobrin_game/dialogs/DialogPage.h"

#include <cctype>
#include <iterator>
#include <limits>
#include <utility>

#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogPageAnimation3dSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageAnimationSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageTextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/mobrin_game/utils/NumberSuffix.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

namespace {

// The cast is needed because isspace is undefined for negative char values.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string& text, size_t begin, size_t end) {
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

properties::PropertyHolder::UpdaterPtr text_updater(std::function<void(const std::string&)> f) {
  return properties::make_property_value_updater<const std::string&>(std::move(f));
}

}  // namespace

// For "show; hide ;" the pieces are "show", " hide " and an empty one, which gives "show" and
// "hide". The loop runs while begin equals the size too, so an empty text yields one empty piece,
// which is dropped.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> names;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(';', begin);
    if (end == std::string::npos) end = text.size();
    std::string name = trimmed(text, begin, end);
    if (!name.empty()) names.push_back(std::move(name));
    begin = end + 1;
  }
  return names;
}

// The spot's constructor receives a bare resources pointer and no share in its ownership, so the
// caller has to keep the resources alive. The page does so through resources_, which is declared
// before its spots and thus destroyed after them.
std::shared_ptr<DialogPageSpot> create_dialog_page_spot(
    const std::string& kind, const std::string& path, const std::string& manager_id,
    DialogControl* owner, const std::shared_ptr<DialogResources>& resources, bool design_mode) {
  DialogResources* given = resources.get();
  if (kind == "text") return std::make_shared<DialogPageTextSpot>(given, owner, path, manager_id);
  if (kind == "image") return std::make_shared<DialogPageImageSpot>(given, owner, path, manager_id);
  if (kind == "baloon")
    return std::make_shared<DialogPageBaloonSpot>(given, owner, path, manager_id, design_mode);
  if (kind == "animation")
    return std::make_shared<DialogPageAnimationSpot>(given, owner, path, manager_id);
  if (kind == "animation_3d")
    return std::make_shared<DialogPageAnimation3dSpot>(given, owner, path, manager_id);
  return nullptr;
}

DialogPage::DialogPage(DialogControl* control, std::shared_ptr<DialogResources> resources,
                       const std::string& path, const std::string& manager_id,
                       DialogActionLoader action_loader, DialogSoundPlayer sound_player,
                       bool design_mode)
    : control_(control),
      resources_(std::move(resources)),
      action_loader_(std::move(action_loader)),
      sound_player_(std::move(sound_player)),
      design_mode_(design_mode),
      path_(path),
      manager_id_(manager_id) {
  // Each holder is stored before its list is bound, because on_sounds and on_actions ask their own
  // holder for its path. The results of the get_string calls are ignored: the lists reach the page
  // through the updaters alone.
  holder_ = std::make_unique<mobrin::MobrinPropertyHolder>(path, manager_id);
  sounds_holder_ = std::make_unique<mobrin::MobrinPropertyHolder>(path + "/sounds", manager_id);
  actions_holder_ = std::make_unique<mobrin::MobrinPropertyHolder>(path + "/actions", manager_id);
  holder_->get_string("spots", "",
                      text_updater([this](const std::string& list) { on_spots(list); }));
  duration_ = holder_->get_float("duration", 0);
  sounds_holder_->get_string("sounds", "",
                             text_updater([this](const std::string& list) { on_sounds(list); }));
  actions_holder_->get_string("actions", "",
                              text_updater([this](const std::string& text) { on_actions(text); }));
}

DialogPage::~DialogPage() {
  // The holders' updaters reach the fields: they go first.
  actions_holder_.reset();
  sounds_holder_.reset();
  holder_.reset();
  spot_holders_.clear();
  // Handle 0 marks a sound that has not started, so there is nothing to stop.
  for (const Sound& sound : sounds_)
    if (sound.handle != 0) mobrin::stop_sound(sound.handle);
}

void DialogPage::on_spots(const std::string& list) {
  const std::vector<std::string> names = split_list(list);
  for (const std::string& name : names) {
    // A spot already on the page is kept as it is, with its alpha and remaining tracks; only new
    // names are built.
    if (spots_.count(name) != 0) continue;
    // The name without its number suffix is the kind, so a page can hold several spots of one
    // kind. The full name stays the key and the last part of the property path.
    std::string kind = name;
    strip_number_suffix(kind);
    const std::string spot_path = path_ + "/" + name;
    std::shared_ptr<DialogPageSpot> spot =
        create_dialog_page_spot(kind, spot_path, manager_id_, control_, resources_, design_mode_);
    if (!spot) continue;
    // The spot stays invisible until a track fades it in.
    spot->set_alpha(0);
    layers_.add(spot, 0);
    spots_[name] = spot;
    auto holder = std::make_unique<mobrin::MobrinPropertyHolder>(spot_path, manager_id_);
    // Moving the unique_ptr into the map does not move the holder itself, so this reference stays
    // valid.
    mobrin::MobrinPropertyHolder& bound = *holder;
    spot_holders_[name] = std::move(holder);
    bound.get_string("actions", "", text_updater([this, name](const std::string& tracks) {
                       on_spot_tracks(tracks, name);
                     }));
  }
  // A spot taken off the list leaves the page; listed again, it comes back
  // as a new spot.
  for (auto it = spots_.begin(); it != spots_.end();) {
    bool listed = false;
    for (const std::string& name : names) listed = listed || name == it->first;
    if (listed) {
      ++it;
      continue;
    }
    // The spot's entry is erased last, because its key is still needed to erase the tracks and the
    // holder.
    it->second->remove();
    tracks_.erase(it->first);
    spot_holders_.erase(it->first);
    it = spots_.erase(it);
  }
}

void DialogPage::on_spot_tracks(const std::string& list, const std::string& spot_name) {
  // The tracks are rebuilt from scratch, including those already applied. After an edit at 5
  // seconds, a track with start_time 2 is due again and is applied at the next update.
  std::vector<NamedProperties>& tracks = tracks_[spot_name];
  tracks.clear();
  for (const std::string& track_name : split_list(list)) {
    std::string type = track_name;
    strip_number_suffix(type);
    NamedProperties track(type);
    mobrin::MobrinPropertyHolder holder(path_ + "/" + spot_name + "/" + track_name, manager_id_);
    // The defaults make "show" end fully opaque and "hide" end invisible. Another type gets no
    // fade time, and apply_track_ ignores it when it comes due.
    if (type == "show") {
      track.set("show_time", holder.get_float("show_time", 0));
      track.set("alpha", holder.get_float("alpha", 1));
    } else if (type == "hide") {
      track.set("hide_time", holder.get_float("hide_time", 0));
      track.set("alpha", holder.get_float("alpha", 0));
    }
    track.set("name", spot_name);
    track.set("start_time", holder.get_float("start_time", 0));
    tracks.push_back(std::move(track));
  }
}

void DialogPage::on_sounds(const std::string& list) {
  sounds_.clear();
  for (const std::string& name : split_list(list)) {
    mobrin::MobrinPropertyHolder holder(sounds_holder_->path() + "/" + name, manager_id_);
    sounds_.push_back(Sound{name, holder.get_float("start_time", 0), 0});
  }
}

void DialogPage::on_actions(const std::string& text) {
  if (action_loader_) action_loader_(text, actions_holder_->path(), manager_id_, actions_);
}

void DialogPage::update(float seconds) {
  // The layers are stepped before the due tracks are applied, so this step's time does not count
  // towards a fade started below.
  layers_.update(seconds);
  elapsed_ += seconds;

  for (auto entry = tracks_.begin(); entry != tracks_.end();) {
    std::vector<NamedProperties>& tracks = entry->second;
    for (auto track = tracks.begin(); track != tracks.end();) {
      // A track without a start time would keep this value and never come due.
      float start = std::numeric_limits<float>::max();
      track->get_float("start_time", start);
      // With steps of 0.25, a track starting at 0.5 is applied in the second update and then
      // erased, so it runs once. Several due tracks are applied in list order.
      if (start <= elapsed_) {
        apply_track_(*track);
        track = tracks.erase(track);
      } else {
        ++track;
      }
    }
    entry = tracks.empty() ? tracks_.erase(entry) : std::next(entry);
  }

  for (auto sound = sounds_.begin(); sound != sounds_.end();) {
    // For a waiting sound start_time counts down: 0.5 with steps of 0.2 goes to 0.3, 0.1 and -0.1,
    // and the sound starts in the third update.
    if (sound->start_time >= 0) {
      sound->start_time -= seconds;
      if (sound->start_time <= 0) {
        // Fixed at -1 because a countdown that ends at exactly 0 would still pass as waiting and
        // start the sound again.
        sound->start_time = -1;
        sound->handle = sound_player_ ? sound_player_(sound->name) : 0;
        if (sound->handle == 0) {
          sound = sounds_.erase(sound);
          continue;
        }
      }
      ++sound;
    } else if (mobrin::is_sound_playing(sound->handle)) {
      // A playing sound stays listed so that the destructor can stop it if the page is left early.
      ++sound;
    } else {
      sound = sounds_.erase(sound);
    }
  }
}

// Turns a due track into a fade. A track of another type, one lacking a value or one whose spot is
// gone has no effect, though update still erases it.
void DialogPage::apply_track_(const NamedProperties& track) {
  const char* time_key = nullptr;
  if (track.name() == "show")
    time_key = "show_time";
  else if (track.name() == "hide")
    time_key = "hide_time";
  else
    return;
  std::string name;
  float time = 0;
  float alpha = 0;
  if (!track.get_string("name", name) || !track.get_float(time_key, time) ||
      !track.get_float("alpha", alpha))
    return;
  auto found = spots_.find(name);
  if (found == spots_.end()) return;
  DialogPageSpot& spot = *found->second;
  // The fade begins at the present alpha, so a "hide" that comes while the spot is at 0.6 goes
  // from 0.6 down without a jump.
  spot.start_fade(spot.alpha(), alpha, time);
}

void DialogPage::draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

// With duration 3 the page is unfinished at 2.9 and finished from 3 on. With duration 0 it has no
// time limit and has to be left by other means.
bool DialogPage::is_finished() const { return duration_ != 0 && duration_ <= elapsed_; }

}  // namespace halvo::mobrin_game::gui
