#pragma once
// An item the task list by name asks for; it belongs to a named group and
// may depend on other objects and on the scene's marks.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace halvo::orlen_vale {

class ItemByNameSceneObject : public TakeableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ItemByNameSceneObject";
  // The record version written.
  static constexpr int32_t record_version = 1;

  ItemByNameSceneObject();
  ItemByNameSceneObject(std::string name, int32_t deep_level);
  ~ItemByNameSceneObject() override;

  // int32 1, the TakeableSceneObject record, byte group_changed, and the
  // group only when group_changed is set. A version-0 record has no group
  // fields.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Reads the group (unless a script moved the item) and the "/task" set.
  void on_activate() override;
  void on_deactivate() override;

  // "default" after activation unless the level or a script names another.
  const std::string& group() const { return group_; }
  // A script's choice: the level's "group" is no longer read.
  void set_group(std::string group);
  bool group_changed() const { return group_changed_; }

  // The names of the objects that must have left the scene first.
  const std::vector<std::string>& dependencies() const { return dependencies_; }
  void set_dependencies(std::vector<std::string> names) { dependencies_ = std::move(names); }
  // The marks that must all be set, and those none of which may be set.
  const std::set<std::string>& have_marks() const { return have_marks_; }
  const std::set<std::string>& not_have_marks() const { return not_have_marks_; }
  void set_have_marks(std::set<std::string> marks) { have_marks_ = std::move(marks); }
  void set_not_have_marks(std::set<std::string> marks) { not_have_marks_ = std::move(marks); }

  // The skin's text at "root/object_names/<scene>[/<sub-scene>]/@<name>".
  virtual std::wstring task_title() const;

 private:
  std::vector<std::string> dependencies_;
  std::set<std::string> have_marks_;
  std::set<std::string> not_have_marks_;
  std::string group_;
  bool group_changed_ = false;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> task_holder_;
};

}  // namespace halvo::orlen_vale
