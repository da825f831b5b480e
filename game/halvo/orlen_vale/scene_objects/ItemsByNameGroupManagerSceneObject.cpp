#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ItemsByNameGroupManagerSceneObject> factory{
    ItemsByNameGroupManagerSceneObject::factory_name};

int32_t count_of(const std::map<std::string, int32_t>& counts, const std::string& group) {
  const auto found = counts.find(group);
  return found == counts.end() ? 0 : found->second;
}
}  // namespace

void ItemsByNameGroupManagerSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << enabled_groups_ << collected_ << completed_groups_;
}

void ItemsByNameGroupManagerSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> enabled_groups_ >> collected_ >> completed_groups_;
}

bool ItemsByNameGroupManagerSceneObject::is_group_enabled(const std::string& group) const {
  return enabled_groups_.count(group) != 0;
}

bool ItemsByNameGroupManagerSceneObject::group_collected(const std::string& group) const {
  const auto taken = collected_.find(group);
  if (taken == collected_.end()) return false;
  const auto needed = needed_.find(group);
  return needed == needed_.end() || taken->second >= needed->second;
}

int32_t ItemsByNameGroupManagerSceneObject::needed_count(const std::string& group) const {
  return count_of(needed_, group);
}

int32_t ItemsByNameGroupManagerSceneObject::collected_count(const std::string& group) const {
  return count_of(collected_, group);
}

}  // namespace halvo::orlen_vale
