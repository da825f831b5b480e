#pragma once
// The scene's ultraviolet lantern switch.
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class UltraVioletLanternSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::UltraVioletLanternSceneObject";

  UltraVioletLanternSceneObject() = default;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
