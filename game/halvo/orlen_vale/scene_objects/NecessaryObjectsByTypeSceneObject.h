#pragma once
// The scene's task of items to find by type.
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class NecessaryObjectsByTypeSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::NecessaryObjectsByTypeSceneObject";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
