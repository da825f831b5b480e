#pragma once
// The hint battery: a game object whose charge runs from 0 (empty) to 1
// (full); it is full when made.
#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::orlen_vale {

class HintGameObject : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::HintGameObject";

  // int32 0, the level.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  float level() const { return level_; }
  // Clamped into 0..1.
  void set_level(float level);

 private:
  float level_ = 1.0f;
};

}  // namespace halvo::orlen_vale
