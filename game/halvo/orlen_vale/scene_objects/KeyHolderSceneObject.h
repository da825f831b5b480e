#pragma once
// The scene's marks; the scene keeps a weak reference to its key holder.
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class KeyHolderSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::KeyHolderSceneObject";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
