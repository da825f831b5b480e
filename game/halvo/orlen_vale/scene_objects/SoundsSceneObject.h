#pragma once
// The scene's sound groups (ambient loops and the like), switched and faded
// by the designers' scripts. The groups' sounds are played once the scene's
// sound table loads them; until then the object keeps what was asked of each
// group.
#include <cstdint>
#include <map>
#include <string>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class SoundsSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::SoundsSceneObject";

  struct Group {
    float volume = 1.0f;
    float fade_time = 0.0f;  // of the last volume change
    bool enabled = true;
  };

  // int32 0. The groups are set up again by the scene's scripts.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Fades the group to the volume over the time (seconds).
  void set_group_volume(const std::string& name, float volume, float time);
  void enable_group(const std::string& name, bool enable);

  const std::map<std::string, Group>& groups() const { return groups_; }

 private:
  std::map<std::string, Group> groups_;
};

}  // namespace halvo::orlen_vale
