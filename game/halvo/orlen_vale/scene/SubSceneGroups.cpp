/*
 * Divides a scene's renderable objects into named groups and keeps one group on show. The build
 * step files every object under its sub-scene name and hides those outside the current one;
 * switching then stores the visibility of the group being left and brings back that of the group
 * entered. Groups must exist before a switch, or only the current name changes. Reading restores
 * the name and the records but shows or hides nothing itself.
 */
#include "halvo/orlen_vale/scene/SubSceneGroups.h"

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// The fewest bytes of a saved group (an empty name, a count) and of a saved
// record (its version, a null reference, the flag).
constexpr int64_t min_group_bytes = 4 + 4;
constexpr int64_t group_record_bytes = 4 + 8 + 1;

}  // namespace

void collect_renderable_objects(std::vector<std::shared_ptr<RenderableSceneObject>>& out,
                                const mobrin_game::logic::BaseScene& scene) {
  out.clear();
  for (size_t i = 0; i < scene.object_count(); ++i) {
    if (auto renderable = std::dynamic_pointer_cast<RenderableSceneObject>(scene.object_at(i)))
      out.push_back(std::move(renderable));
  }
}

SubSceneGroups::SubSceneGroups(mobrin_game::logic::BaseScene* scene) : scene_(scene) {}

void SubSceneGroups::build() {
  // Existing groups, built or read from a save, are kept: a second pass would record objects
  // hidden by the first as invisible.
  if (!groups_.empty() || scene_ == nullptr) return;
  std::vector<std::shared_ptr<RenderableSceneObject>> objects;
  collect_renderable_objects(objects, *scene_);
  for (const auto& object : objects) {
    const std::string sub_scene = object->sub_scene();
    // The visibility is recorded before the hide below; the other way round, objects outside the
    // current sub-scene would be stored as invisible and not come back when it is entered.
    groups_[sub_scene].push_back(SubSceneObjectRecord{object, object->is_visible()});
    if (sub_scene != current_) object->hide();
  }
}

void SubSceneGroups::show_sub_scene(const std::string& name) {
  if (name == current_) return;
  if (auto group = groups_.find(current_); group != groups_.end()) {
    // Refreshes each record just before hiding its object, so one that was hidden during play
    // stays hidden on return. Objects that died or left the scene lose their records.
    std::erase_if(group->second, [](SubSceneObjectRecord& record) {
      auto object = record.object.lock();
      if (!object || object->scene() == nullptr) return true;
      record.visible = object->is_visible();
      object->hide();
      return false;
    });
  }
  if (auto group = groups_.find(name); group != groups_.end()) {
    std::erase_if(group->second, [](SubSceneObjectRecord& record) {
      auto object = record.object.lock();
      if (!object || object->scene() == nullptr) return true;
      // An object recorded as invisible is left alone, since entering a sub-scene must not reveal
      // it.
      if (record.visible) object->set_visible(true);
      return false;
    });
  }
  // Set even when no group has this name; the old group is then hidden and nothing replaces it.
  current_ = name;
}

void SubSceneGroups::write(io::OStream& stream) const {
  stream << record_version << current_ << static_cast<int32_t>(groups_.size());
  for (const auto& [name, records] : groups_) {
    if (!stream.good()) return;
    stream << name << static_cast<int32_t>(records.size());
    for (const auto& record : records) {
      if (!stream.good()) return;
      stream << int32_t{0} << record.object << record.visible;
    }
  }
}

void SubSceneGroups::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  if (version != record_version) {
    stream.format_error("Unknown sub-scene groups record version.");
    return;
  }
  std::string current;
  stream >> current;
  if (!stream.good()) return;
  current_ = std::move(current);
  groups_.clear();
  int32_t count = 0;
  stream >> count;
  if (!stream.good() || !io::detail::check_count(stream, count, min_group_bytes)) return;
  for (int32_t g = 0; g < count; ++g) {
    std::string name;
    stream >> name;
    if (!stream.good()) return;
    const int32_t records = io::detail::read_sequence_count(stream, group_record_bytes);
    if (records < 0) return;
    // A group name that occurs twice keeps only the later records, because the list is emptied
    // before it is filled.
    auto& group = groups_[name];
    group.clear();
    for (int32_t r = 0; r < records; ++r) {
      int32_t record_version_read = 0;
      stream >> record_version_read;
      if (!stream.good()) return;
      if (record_version_read != 0) {
        stream.format_error("Unknown sub-scene record version.");
        return;
      }
      SubSceneObjectRecord record;
      stream >> record.object >> record.visible;
      if (!stream.good()) return;
      group.push_back(std::move(record));
    }
  }
}

}  // namespace halvo::orlen_vale
