#pragma once
// The scene's groups of items to find by name; the scene keeps it. A group
// takes part in the task list once a script enables it and counts as
// collected once enough of its items were taken; a collected group runs its
// stored on-complete actions once.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class OrlenValeScene;

class ItemsByNameGroupManagerSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::ItemsByNameGroupManagerSceneObject";

  // A loaded list of script actions with the holder it came from, kept so
  // that a designer's edit reloads it.
  struct ActionsProp {
    std::vector<halvo::mobrin_game::NamedProperties> actions;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  ItemsByNameGroupManagerSceneObject();
  ~ItemsByNameGroupManagerSceneObject() override;

  // int32 0, the enabled groups, the taken counts, the completed groups.
  // Reading clears the initialisation, so the next update rebuilds the
  // needed counts.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  bool is_group_enabled(const std::string& group) const;
  // True when the group has a taken count and either no needed count or a
  // needed count of at most the taken one.
  bool group_collected(const std::string& group) const;
  // Whether the group has a needed count yet.
  bool has_needed_count(const std::string& group) const;
  // 0 for a group without an entry.
  int32_t needed_count(const std::string& group) const;
  int32_t collected_count(const std::string& group) const;
  bool initialised() const { return initialised_; }
  // The stored on-complete actions of a group; null for a group without
  // items.
  std::shared_ptr<ActionsProp> group_actions(const std::string& group) const;

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  void on_take_object_by_name(const halvo::mobrin_game::logic::BaseAction& action);
  // Rebuilds the needed counts and the group actions.
  void initialise();
  OrlenValeScene* game_scene() const;

  std::set<std::string> enabled_groups_;
  std::map<std::string, int32_t> needed_;
  std::map<std::string, int32_t> collected_;
  std::set<std::string> completed_groups_;
  bool initialised_ = false;
  std::map<std::string, std::shared_ptr<ActionsProp>> group_actions_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
};

}  // namespace halvo::orlen_vale
