#pragma once
// The scene's groups of items to find by name; the scene keeps it. A group
// takes part in the task list once enabled and counts as collected once
// enough of its items were taken.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class ItemsByNameGroupManagerSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::ItemsByNameGroupManagerSceneObject";

  // int32 0, the enabled groups, the taken counts, the completed groups.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  bool is_group_enabled(const std::string& group) const;
  void enable_group(const std::string& group) { enabled_groups_.insert(group); }

  // True when the group has a taken count and either no needed count or a
  // needed count of at most the taken one.
  bool group_collected(const std::string& group) const;
  bool is_group_collected(const std::string& group) const { return group_collected(group); }

  // 0 for a group without an entry.
  int32_t needed_count(const std::string& group) const;
  int32_t collected_count(const std::string& group) const;
  void set_needed_count(const std::string& group, int32_t count) { needed_[group] = count; }
  // One more item of the group was taken.
  void count_taken(const std::string& group) { ++collected_[group]; }

 private:
  std::set<std::string> enabled_groups_;
  std::map<std::string, int32_t> needed_;
  std::map<std::string, int32_t> collected_;
  std::set<std::string> completed_groups_;
};

}  // namespace halvo::orlen_vale
