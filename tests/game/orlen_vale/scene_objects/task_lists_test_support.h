#pragma once
// What the tests of both task lists (by name and by contour) share: what
// they read out of a list's save record, and the sounds a take plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/mobrin/sound_notes.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/stream.h"

namespace task_lists_test {

// The names of the takes in flight as the list's record lists them, each
// followed by a space ("<null>" for a reference to nothing). `before` receive
// the fields between the version and the flights.
template <class Item, class... Before>
std::string WrittenFlightNames(const halvo::mobrin_game::logic::BaseSceneObject& list,
                               Before&&... before) {
  const std::string bytes =
      game_test::written([&](halvo::io::OStream& out) { list.write(out); }, true);
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.read_header();
  int32_t version = 0;
  std::vector<std::pair<std::shared_ptr<Item>, bool>> flights;
  in >> version;
  ((in >> before), ...);
  in >> flights;
  EXPECT_TRUE(in.good());
  std::string names;
  for (const auto& [item, over] : flights) names += (item ? item->name() : "<null>") + " ";
  return names;
}

// The sounds a take plays, noted by the sound manager.
using SoundNotes = sound_test::SoundNotes;

}  // namespace task_lists_test
