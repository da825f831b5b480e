#pragma once
// The player's tutorial progress, kept among the player's profile objects
// under the key "tutorial". So far it holds nothing but its record version.
#include "halvo/mobrin_game/users/BaseProfileObject.h"

namespace halvo::orlen_vale {

class TutorialProfileObject : public halvo::mobrin_game::logic::BaseProfileObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::TutorialProfileObject";
  // The profile key the session files it under.
  static constexpr const char* profile_key = "tutorial";

  TutorialProfileObject();

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  // The version is read and not tested.
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
