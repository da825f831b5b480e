// Reading a game scene from arbitrary bytes, as a saved game holds it: its
// objects, material list, delayed actions, dialogs, show/hide fades, drops,
// sub-scene groups and hidden mini-games. The first input byte picks the
// stream's exceptions (13, 5: skipped objects do not raise, 0: none, by its
// value modulo 3); the rest is the scene's body.
//
// A read may end in the core library's failure, nothing else; it never
// crashes, leaks or hangs. What was read writes back, and reading that and
// writing it again gives the same bytes. The scene read then joins a game,
// runs a few steps and leaves it again.
//
// The seed corpus is what the scene's stream test writes; that test checks
// the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_scene_test --gtest_filter='SceneStreams.Fuzz*'

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/stream.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
using halvo::orlen_vale::OrlenValeScene;

constexpr const char* kTarget = "fuzz_scene_read";

// The game of the fuzz run: nothing of its own.
class Game : public logic::BaseGame {};

// Reads the body into the scene; false when the stream failed (with or
// without a throw).
bool read_scene(const std::string& bytes, int32_t exceptions, OrlenValeScene& scene) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(exceptions);
  try {
    scene.read(in);
  } catch (const halvo::Exception&) {
    fuzz_support::Check(exceptions != 0, kTarget, "a failure was raised with exceptions off");
    return false;
  }
  return in.good();
}

std::string write_scene(const OrlenValeScene& scene) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  scene.write(out);
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

// Some steps in a game, then out of it again.
void run(const std::shared_ptr<OrlenValeScene>& scene) {
  logic::BaseGameSession session;
  auto game = std::make_shared<Game>();
  session.set_game(game);
  game->add_object(scene);
  for (int step = 0; step < 3; ++step) scene->update(0.5f);
  game->remove_object(scene.get());
  session.remove_game();
  fuzz_support::Check(scene->subscriptions() == nullptr, kTarget, "subscriptions outlive the game");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  // A scene's resources table is built from the folders beside the program:
  // each input runs in a private folder of its own.
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  if (size < 1) return 0;
  static constexpr int32_t masks[] = {13, 5, 0};
  const int32_t exceptions = masks[data[0] % 3];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto scene = std::make_shared<OrlenValeScene>();
  const bool good = read_scene(bytes, exceptions, *scene);
  const std::string first = write_scene(*scene);
  if (good) {
    auto again = std::make_shared<OrlenValeScene>();
    fuzz_support::Check(read_scene(first, exceptions, *again), kTarget,
                        "what was written does not read");
    fuzz_support::Check(write_scene(*again) == first, kTarget, "writing back is not stable");
  }
  run(scene);
  return 0;
}
