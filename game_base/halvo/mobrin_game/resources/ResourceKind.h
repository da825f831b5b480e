#pragma once
// What a game resource is, by which the game resources load it.
#include <cstdint>

namespace halvo::mobrin_game {

enum class ResourceKind : int32_t {
  other = 0,
  image = 1,
  animation = 2,
  font = 3,
  sound = 4,
  music = 5,
};

}  // namespace halvo::mobrin_game
