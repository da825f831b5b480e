#pragma once
// The root of the game's logic objects: everything a game, a scene or a
// player's profile holds is an object-stream object, so whole games and
// scenes go into saved games. They hold one another by shared pointers in a
// tree (back links are plain or weak pointers), so a saved game whose object
// would own an object that holds it is refused as damaged: such a pair would
// never be freed.
#include "halvo/stream.h"

namespace halvo::mobrin_game::logic {

class BaseObject : public halvo::io::Object, public halvo::io::AcyclicObject {
 public:
  void write(halvo::io::OStream& stream) const override = 0;
  void read(halvo::io::IStream& stream) override = 0;
  ~BaseObject() override = default;
};

}  // namespace halvo::mobrin_game::logic
