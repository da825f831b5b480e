#pragma once
// One player: a display name (the player's key everywhere), a folder of
// their own under the profiles folder, a set of tags and the profile
// objects, by key.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "halvo/mobrin_game/users/BaseProfileObject.h"

namespace halvo::mobrin_game::logic {

class User {
 public:
  using ProfileObjects = std::map<std::string, std::shared_ptr<BaseProfileObject>>;

  User(std::wstring name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {}

  const std::wstring& name() const { return name_; }
  const std::string& folder() const { return folder_; }
  ProfileObjects& profile_objects() { return profile_objects_; }
  const ProfileObjects& profile_objects() const { return profile_objects_; }

  void add_tag(const std::string& tag) { tags_.insert(tag); }
  void remove_tag(const std::string& tag) { tags_.erase(tag); }
  void clear_tags() { tags_.clear(); }
  bool has_tag(const std::string& tag) const { return tags_.count(tag) != 0; }
  const std::set<std::string>& tags() const { return tags_; }
  std::set<std::string>& tags() { return tags_; }

 private:
  std::wstring name_;
  std::string folder_;
  ProfileObjects profile_objects_;
  std::set<std::string> tags_;
};

}  // namespace halvo::mobrin_game::logic
