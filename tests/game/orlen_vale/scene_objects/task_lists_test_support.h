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

#include "framework/app/KovraAppBase.h"
#include "framework/sound/recording_sounds.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/stream.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"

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

// While it lives, the sounds the application plays (on the silent mixer)
// are noted in `sounds->asked`; the application owns the manager.
struct SoundNotes {
  SoundNotes(Kovra::KovraAppBase& app, const std::string& cache_folder) {
    platform::set_manual_output(true);
    sounds = new sound_test::RecordingSounds(&window, false);
    sounds->SetCacheFolder(cache_folder);
    app.soundManager = sounds;
  }
  ~SoundNotes() { halvo::mobrin::detail::release_all_sounds_for_tests(); }
  platform::FakeWindow window{platform::WindowConfig{}};
  sound_test::RecordingSounds* sounds = nullptr;
};

}  // namespace task_lists_test
