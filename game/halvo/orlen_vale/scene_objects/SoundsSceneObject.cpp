/*
 * Runs a scene's background sounds from countdowns, one per sound, and moves their volumes along
 * fades. Activation makes the player and opens the level's properties, whose updaters build first
 * the groups and then the sounds of each group. update then advances the player, the countdowns
 * and the fades, in that order. The groups outlive deactivation and can also come from a save;
 * rebuilding matches them by name, so volume, enabled flag and countdowns carry over. Player ids
 * do not, as they mean something only to the player that gave them out.
 */
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::properties::make_property_value_updater;

// A saved volume: NaN as 0, clamped to 0..1.
float saved_volume(float volume) {
  // Written as a negated test because a comparison with NaN is false, so NaN takes this branch
  // together with 0 and the negative values.
  if (!(volume > 0.0f)) return 0.0f;
  return std::min(volume, 1.0f);
}
}  // namespace

SoundsSceneObject::SoundsSceneObject() = default;

SoundsSceneObject::~SoundsSceneObject() = default;

std::string SoundsSceneObject::scene_name() const {
  // Outside a scene the name is empty, and sounds_path gives "root/scenes//sounds".
  return scene() ? scene()->name() : std::string();
}

std::string SoundsSceneObject::sounds_path() const {
  return "root/scenes/" + scene_name() + "/sounds";
}

// ---- Saving --------------------------------------------------------------------------

void SoundsSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << static_cast<int32_t>(groups_.size());
  for (const auto& [name, group] : groups_) {
    stream << name << static_cast<uint8_t>(group->enabled ? 1 : 0) << group->volume
           << static_cast<int32_t>(group->elements.size());
    for (const auto& [sound, element] : group->elements) stream << sound << element->countdown;
  }
}

void SoundsSceneObject::read(io::IStream& stream) {
  // Name length, enabled, volume and element count; name length and
  // countdown.
  constexpr int64_t kMinGroupBytes = 13;
  // With empty names a group takes 4 + 1 + 4 + 4 = 13 bytes and a sound 4 + 4 = 8.
  constexpr int64_t kMinElementBytes = 8;
  groups_.clear();
  int32_t version = 0;
  int32_t group_count = 0;
  stream >> version >> group_count;
  if (!stream.good() ||
      !io::detail::check_count(stream, group_count, kMinGroupBytes, "sound group count"))
    return;
  // Read into a local map and moved over at the end: an early return on a bad count or a broken
  // stream leaves the object with no groups rather than some of them.
  std::map<std::string, std::shared_ptr<SoundGroup>> groups;
  for (int32_t g = 0; g < group_count; ++g) {
    std::string name;
    uint8_t enabled = 1;
    auto group = std::make_shared<SoundGroup>();
    int32_t element_count = 0;
    stream >> name >> enabled >> group->volume >> element_count;
    if (!stream.good() ||
        !io::detail::check_count(stream, element_count, kMinElementBytes, "sound count"))
      return;
    group->enabled = enabled != 0;
    group->volume = saved_volume(group->volume);
    for (int32_t e = 0; e < element_count; ++e) {
      std::string sound;
      auto element = std::make_shared<SoundGroupElement>();
      stream >> sound >> element->countdown;
      if (!stream.good()) return;
      // NaN less the frame time is still NaN and never compares as <= 0, so the sound would never
      // start.
      if (std::isnan(element->countdown)) element->countdown = 0.0f;
      group->elements[sound] = std::move(element);
    }
    groups[name] = std::move(group);
  }
  groups_ = std::move(groups);
}

// ---- Activation ----------------------------------------------------------------------

void SoundsSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // Fades name running ids of the player they were made for.
  fades_.clear();
  ambient_manager_ = std::make_shared<AmbientSoundsManager>();
  holder_ = std::make_shared<MobrinPropertyHolder>(sounds_path(), scene_name());
  // The returned string is not used: the groups are built by the updater, through
  // on_groups_changed.
  holder_->get_string("groups", "",
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& text) { on_groups_changed(text); }));
}

void SoundsSceneObject::on_deactivate() {
  // The updaters capture this object and belong to the holders, so the holders are dropped here
  // and in the loop. groups_ itself stays, with its volumes, flags and countdowns, for the next
  // activation or a save.
  holder_.reset();
  for (auto& [name, group] : groups_) {
    for (auto& [sound, element] : group->elements) {
      // The player may be gone already through take_ambient_manager; its sounds are then left to
      // whoever took it, and only the ids are forgotten here.
      if (element->ambient_id != -1 && ambient_manager_)
        ambient_manager_->remove(element->ambient_id);
      element->ambient_id = -1;
      element->holder.reset();
    }
    group->holder.reset();
  }
  // The next player gives out ids from 0 again: a fade kept over would
  // reach an unrelated sound.
  fades_.clear();
  ambient_manager_.reset();
  BaseSceneObject::on_deactivate();
}

std::shared_ptr<AmbientSoundsManager> SoundsSceneObject::take_ambient_manager() {
  // The move leaves the member null, so update returns at once until the next activation makes a
  // new player.
  return std::move(ambient_manager_);
}

// ---- Level properties ----------------------------------------------------------------

void SoundsSceneObject::on_groups_changed(const std::string& text) {
  std::map<std::string, std::shared_ptr<SoundGroup>> previous;
  // Groups still named are taken back from previous with their state; the others are released with
  // it. An edit from "a;b" to "b;c" keeps b, drops a and creates c.
  previous.swap(groups_);
  if (ambient_manager_) ambient_manager_->clear();
  const std::string manager_id = scene_name();
  const std::string path = sounds_path();
  for (const std::string& name : split_list(text)) {
    std::shared_ptr<SoundGroup> group;
    if (auto found = previous.find(name); found != previous.end())
      group = found->second;
    else
      group = std::make_shared<SoundGroup>();
    // Must be in the map before the "sounds" property is read, because on_group_sounds_changed
    // finds the group by name and returns when it is absent.
    groups_[name] = group;
    group->holder = std::make_shared<MobrinPropertyHolder>(path + "/" + name, manager_id);
    // The updater carries the group's name, not a pointer, so a call for a group that has since
    // gone finds nothing and does nothing.
    group->holder->get_string(
        "sounds", "",
        make_property_value_updater<const std::string&>(
            [this, name](const std::string& list) { on_group_sounds_changed(name, list); }));
  }
}

void SoundsSceneObject::on_group_sounds_changed(const std::string& group_name,
                                                const std::string& text) {
  const auto found_group = groups_.find(group_name);
  if (found_group == groups_.end()) return;
  // Held here: a live edit of the groups while this runs must not free it.
  const std::shared_ptr<SoundGroup> group = found_group->second;
  std::map<std::string, std::shared_ptr<SoundGroupElement>> previous;
  previous.swap(group->elements);
  const std::string manager_id = scene_name();
  const std::string path = sounds_path() + "/" + group_name;
  for (const std::string& sound : split_list(text)) {
    std::shared_ptr<SoundGroupElement> element;
    bool is_new = false;
    if (auto found = previous.find(sound); found != previous.end()) {
      element = found->second;
    } else {
      element = std::make_shared<SoundGroupElement>();
      is_new = true;
    }
    group->elements[sound] = element;
    element->holder = std::make_shared<MobrinPropertyHolder>(path + "/" + sound, manager_id);
    // The element owns the holder that owns these updaters: weak links
    // avoid a cycle.
    std::weak_ptr<SoundGroupElement> weak = element;
    // The returned range is stored here because the first countdown is drawn from it below; the
    // updater stores later edits.
    element->start_delay =
        element->holder->get_point("start_delay", {0, 0},
                                   make_property_value_updater<const math::Point2<int>&>(
                                       [weak](const math::Point2<int>& range) {
                                         if (auto target = weak.lock()) target->start_delay = range;
                                       }));
    element->delay =
        element->holder->get_point("delay", {0, 0},
                                   make_property_value_updater<const math::Point2<int>&>(
                                       [weak](const math::Point2<int>& range) {
                                         if (auto target = weak.lock()) target->delay = range;
                                       }));
    // A sound still playing is not stopped: it plays to its end and the
    // player then forgets it.
    element->ambient_id = -1;
    // Only a sound new to the group waits its start delay. One carried over, or read from a save,
    // goes on with the countdown it had.
    if (is_new) element->countdown = random_delay(element->start_delay);
  }
}

float SoundsSceneObject::random_delay(const math::Point2<int>& range) {
  const int64_t lo = range.x;
  const int64_t hi = range.y;
  // An empty or reversed range gives its lower bound, which also keeps the modulo below from
  // dividing by 0. The default {0, 0} gives 0, so the sound starts at the next update of an
  // enabled group.
  if (hi <= lo) return static_cast<float>(lo);
  // 64 bits: hi - lo of a full int range overflows 32.
  const int64_t a = Kovra::SharedRand();
  const int64_t b = Kovra::SharedRand();
  // For the range 5 to 8, a % 3 gives 5, 6 or 7; less 0.5 and plus 0 to 0.99, the result lies
  // between 4.5 and 7.49. For 0 to 1 it can be negative, which starts the sound at the next
  // update.
  const double seconds =
      static_cast<double>(lo + a % (hi - lo)) - 0.5 + static_cast<double>(b % 100) / 100.0;
  return static_cast<float>(seconds);
}

// ---- Playing -------------------------------------------------------------------------

void SoundsSceneObject::start_element(AmbientSoundsManager& player, const std::string& sound_name,
                                      const SoundGroup& group, SoundGroupElement& element) {
  const auto* owner = dynamic_cast<const OrlenValeScene*>(scene());
  const std::shared_ptr<SceneResourcesObject> resources =
      owner ? owner->scene_resources() : nullptr;
  // Without the scene's resources the id stays -1, as it does when the player gives none; the
  // sound is then tried again after the countdown drawn below.
  element.ambient_id = resources ? player.add("sounds/" + sound_name, *resources) : -1;
  // group.volume is already the target of a fade in progress, so a sound started during one begins
  // at the final volume.
  if (element.ambient_id != -1) player.set_volume(element.ambient_id, group.volume);
  // Drawn at the start, but it runs down only while the id is -1, so the pause counts from the end
  // of the sound. With 6.2 drawn, a sound of 10 seconds is followed by 6.2 seconds of silence.
  element.countdown = random_delay(element.delay);
}

void SoundsSceneObject::update(float seconds) {
  if (!ambient_manager_) return;
  // Held: a script run by a sound's start could take the player away.
  const std::shared_ptr<AmbientSoundsManager> player = ambient_manager_;
  player->update(seconds);
  for (auto& [name, group] : groups_) {
    // Countdowns of a disabled group stand still, so its sounds do not all fall due at once when
    // it is enabled again.
    if (!group->enabled) continue;
    for (auto& [sound, element] : group->elements) {
      if (element->ambient_id == -1) {
        element->countdown -= seconds;
        if (element->countdown <= 0.0f) start_element(*player, sound, *group, *element);
      } else if (!player->is_playing(element->ambient_id)) {
        player->remove(element->ambient_id);
        // The countdown begins to run at the next update, not in this one.
        element->ambient_id = -1;
      }
    }
  }
  // The iterator advances only when the fade is kept; erase already gives the next one.
  for (auto it = fades_.begin(); it != fades_.end();) {
    it->remaining -= seconds;
    if (it->remaining > 0.0f) {
      // t is the part of the fade that is done. From 1 to 0.2 over 2 seconds with 0.5 left, t is
      // 0.75 and the volume 0.4. The duration is above 0, since fades are made only for a positive
      // time.
      const float t = 1.0f - it->remaining / it->duration;
      const float v = std::clamp(it->from + (it->to - it->from) * t, 0.0f, 1.0f);
      player->set_volume(it->ambient_id, v);
      ++it;
    } else {
      // Sets the target itself, so a long frame that runs past the end still finishes on the exact
      // volume.
      player->set_volume(it->ambient_id, it->to);
      it = fades_.erase(it);
    }
  }
}

// ---- Script actions ------------------------------------------------------------------

void SoundsSceneObject::enable_sound_group(const std::string& name, bool enable) {
  const auto found = groups_.find(name);
  // Disabling a group twice must not change its countdowns, so an unchanged flag ends the call.
  if (found == groups_.end() || found->second->enabled == enable) return;
  SoundGroup& group = *found->second;
  group.enabled = enable;
  if (enable) return;
  for (auto& [sound, element] : group.elements) {
    if (element->ambient_id == -1) continue;
    if (ambient_manager_) ambient_manager_->remove(element->ambient_id);
    element->ambient_id = -1;
    // Only a sound that was cut off draws a new pause, from delay and not start_delay; a waiting
    // one keeps the seconds it had left.
    element->countdown = random_delay(element->delay);
  }
}

void SoundsSceneObject::set_sound_group_volume(const std::string& name, float volume, float time) {
  const auto found = groups_.find(name);
  // The stored volume is the target of the last change, so asking again for the same target does
  // not restart a fade that is under way.
  if (found == groups_.end() || found->second->volume == volume) return;
  SoundGroup& group = *found->second;
  if (ambient_manager_) {
    for (auto& [sound, element] : group.elements) {
      if (element->ambient_id == -1) continue;
      if (time > 0.0f)
        fades_.push_back(VolumeFade{element->ambient_id, group.volume, volume, time, time});
      else
        ambient_manager_->set_volume(element->ambient_id, volume);
    }
  }
  // Stored after the loop, which needs the old value as the start of each fade. It is stored
  // without a player too, for sounds started later.
  group.volume = volume;
}

}  // namespace halvo::orlen_vale
