/*
 * Keeps started music and sounds in a map under integer ids and drives their volume, fading and
 * time. add() looks a resource up, starts it and hands out the id that the other calls take; an id
 * no longer held is ignored, or reads as not playing. update() advances the ambients still playing
 * and drops the ended ones, so an id can lapse without remove().
 */
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"

#include <cmath>
#include <utility>

#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/ambient/MusicAmbient.h"
#include "halvo/orlen_vale/ambient/SoundAmbient.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

using halvo::mobrin_game::ResourceKind;

int ambient_volume_percent(float volume) {
  // Written as a negated test so that NaN also gives 0. Above that the result rounds to the
  // nearest percent: 0.456 becomes 45.6 + 0.5 = 46.1, cut to 46.
  if (!(volume > 0.0f)) return 0;
  if (volume > 1.0f) volume = 1.0f;
  return static_cast<int>(std::trunc(static_cast<double>(volume) * 100.0 + 0.5));
}

AmbientSoundsManager::~AmbientSoundsManager() { clear(); }

int AmbientSoundsManager::add(const std::string& resource_name,
                              const SceneResourcesObject& resources) {
  const auto& loader = resources.loader();
  halvo::mobrin_game::ResourceInfo info;
  if (!loader || !loader->find(resource_name, info)) return -1;
  std::shared_ptr<Ambient> ambient;
  if (info.kind == ResourceKind::music)
    ambient = std::make_shared<MusicAmbient>(resources.music_id(resource_name));
  else if (info.kind == ResourceKind::sound)
    ambient = std::make_shared<SoundAmbient>(resources.sound_id(resource_name));
  else
    return -1;
  // A failed start returns before next_id_ moves, so no id is used up.
  if (!ambient->start()) return -1;
  const int32_t id = next_id_++;
  ambients_.emplace(id, std::move(ambient));
  return id;
}

void AmbientSoundsManager::remove(int id) {
  // Taken out of the map first: its destructor (which stops it) then runs on
  // a map that no longer holds it.
  if (auto found = ambients_.find(id); found != ambients_.end()) {
    std::shared_ptr<Ambient> gone = std::move(found->second);
    ambients_.erase(found);
  }
}

void AmbientSoundsManager::set_volume(int id, float volume) {
  if (auto found = ambients_.find(id); found != ambients_.end()) found->second->set_volume(volume);
}

void AmbientSoundsManager::fade_out_all(double step) {
  for (auto& [id, ambient] : ambients_) ambient->fade_out(step);
}

bool AmbientSoundsManager::is_playing(int id) const {
  const auto found = ambients_.find(id);
  return found != ambients_.end() && found->second->is_playing();
}

void AmbientSoundsManager::update(double seconds) {
  for (auto it = ambients_.begin(); it != ambients_.end();) {
    if (it->second->is_playing()) {
      it->second->update(seconds);
      ++it;
    } else {
      std::shared_ptr<Ambient> gone = std::move(it->second);
      // erase() returns the following entry, which keeps the loop valid after the removal.
      it = ambients_.erase(it);
    }
  }
}

void AmbientSoundsManager::clear() {
  std::map<int32_t, std::shared_ptr<Ambient>> gone;
  // After the swap the map is already empty while the ambients are released on return.
  gone.swap(ambients_);
}

}  // namespace halvo::orlen_vale
