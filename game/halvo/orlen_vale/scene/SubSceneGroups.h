#pragma once
// Groups a scene's renderable objects by the sub-scene they belong to and
// switches which group is on screen (the script action show_sub_scene). An
// object hidden while its group was shown stays hidden when the group comes
// back.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::mobrin_game::logic {
class BaseScene;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class RenderableSceneObject;

// Clears out, then appends every object of the scene that is a renderable
// scene object, in the scene's order.
void collect_renderable_objects(std::vector<std::shared_ptr<RenderableSceneObject>>& out,
                                const mobrin_game::logic::BaseScene& scene);

class SubSceneGroups {
 public:
  struct SubSceneObjectRecord {
    std::weak_ptr<RenderableSceneObject> object;
    // The object's visibility when its group was last hidden (or built).
    bool visible = false;
  };
  using Groups = std::map<std::string, std::vector<SubSceneObjectRecord>>;

  // The stream form's version; any other is refused.
  static constexpr int32_t record_version = 0;

  // The scene is not owned and outlives the groups.
  explicit SubSceneGroups(mobrin_game::logic::BaseScene* scene);
  SubSceneGroups(const SubSceneGroups&) = delete;
  SubSceneGroups& operator=(const SubSceneGroups&) = delete;

  // Once, when there are no groups yet: files each renderable object under
  // its sub-scene and hides those not of the current one.
  void build();
  // Hides the current group (noting each object's visibility) and shows the
  // named one's objects that were visible; a name without a group shows
  // nothing. Records of objects gone or out of the scene are dropped.
  void show_sub_scene(const std::string& name);

  // int32 0; the current name; int32 group count; per group its name, an
  // int32 record count and per record int32 0, the object as a weak
  // reference, one byte visible.
  void write(io::OStream& stream) const;
  // Replaces the groups with those read. An unknown version or a count
  // beyond the bytes left fails the stream.
  void read(io::IStream& stream);

  const std::string& current() const { return current_; }
  const Groups& groups() const { return groups_; }

 private:
  mobrin_game::logic::BaseScene* scene_;
  std::string current_;
  Groups groups_;
};

}  // namespace halvo::orlen_vale
