// Reading scenes and games from arbitrary bytes, as a saved game holds them.
// The first input byte chooses how (Mode below); the rest is an object
// stream with its header holding a scene reference and then the game: a
// game reference, or the body of a game read into one that is attached to a
// session and already holds a counter and a scene with an input handler.
// The logic tests' four small classes are registered: a scene object, an
// input handler, a game object and a scene subclass holding one more shared
// reference (their hooks note nothing while no journal is set).
//
// A read may end in the core library's failure, nothing else (and with
// exceptions off, not even that); it never crashes, leaks or hangs. Whatever
// was read forms a sound tree: no null child, every child's owner is the one
// holding it, no child held twice, the scenes of an attached game active.
// What was read is written back; reading that and writing it again gives
// the same bytes. Every input handler announced is withdrawn again once the
// game is removed.
//
// The seed corpus is what the logic's seed test writes; that test checks the
// files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_gamelogic_test --gtest_filter='GameReadSeeds.*'

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/stream.h"
#include "tests/game_base/mobrin_game/logic/game_test_classes.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
using halvo::io::IStream;
using halvo::io::OStream;

constexpr const char* kTarget = "fuzz_game_read";

using game_test::Counter;
using game_test::Handler;

// The layer's own table (BaseScene, BaseGame) is linked in by naming it; the
// test classes register themselves.
[[maybe_unused]] const logic::FactoryEntry* const layer_factories = logic::logic_factories();

// How one input is read, from its first byte: the value modulo 3 picks the
// stream's exceptions (13, 5: skipped objects do not raise, 0: none); the
// bit of 4 reads the game's body into the attached game instead of reading a
// game reference. Higher bits are ignored.
struct Mode {
  int32_t exceptions = 13;
  bool into_attached = false;
};
Mode mode_of(uint8_t byte) {
  static constexpr int32_t masks[] = {13, 5, 0};
  return Mode{masks[byte % 3], (byte & 4) != 0};
}

// A session whose listeners count the input handlers announced and
// withdrawn.
struct Stage {
  Stage() {
    session.actions().subscribe(halvo::mobrin_game::action_names::attach_input_handler,
                                [this](const logic::BaseAction&) { ++attached_handlers; });
    session.actions().subscribe(halvo::mobrin_game::action_names::detach_input_handler,
                                [this](const logic::BaseAction&) { --attached_handlers; });
  }
  // The attached game, already holding a counter and a scene with a handler.
  void attach_game() {
    game = std::make_shared<logic::BaseGame>();
    game->add_object(std::make_shared<Counter>("held"));
    auto scene = std::make_shared<logic::BaseScene>("held");
    scene->add_object(std::make_shared<Handler>());
    game->add_object(scene);
    session.set_game(game);
  }

  logic::BaseGameSession session;
  int attached_handlers = 0;
  std::shared_ptr<logic::BaseScene> scene;
  std::shared_ptr<logic::BaseGame> game;
};

void check_scene(const logic::BaseScene& scene, bool active) {
  std::set<const logic::BaseSceneObject*> seen;
  for (size_t i = 0; i < scene.object_count(); ++i) {
    const auto& object = scene.object_at(i);
    fuzz_support::Check(object != nullptr, kTarget, "a scene holds a null object");
    fuzz_support::Check(object->scene() == &scene, kTarget, "a scene object's owner is wrong");
    fuzz_support::Check(seen.insert(object.get()).second, kTarget,
                        "a scene holds one object twice");
  }
  fuzz_support::Check(scene.is_active() == active, kTarget, "a scene's activity is wrong");
}

void check_game(const logic::BaseGame& game) {
  std::set<const logic::BaseGameObject*> seen;
  for (size_t i = 0; i < game.object_count(); ++i) {
    const auto& object = game.object_at(i);
    fuzz_support::Check(object != nullptr, kTarget, "a game holds a null object");
    fuzz_support::Check(object->game() == &game, kTarget, "a game object's owner is wrong");
    fuzz_support::Check(seen.insert(object.get()).second, kTarget, "a game holds one object twice");
    if (auto* scene = dynamic_cast<const logic::BaseScene*>(object.get()))
      check_scene(*scene, game.session() != nullptr);
  }
}

// Reads the scene and the game; false when the stream failed (with or
// without a throw).
bool read_stage(const std::string& bytes, Mode mode, Stage& stage) {
  if (mode.into_attached) stage.attach_game();
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  in.set_exceptions(mode.exceptions);
  try {
    in.read_header();
    if (!in.good()) return false;
    in >> stage.scene;
    if (!in.good()) return false;
    if (mode.into_attached) {
      stage.game->read(in);
    } else {
      in >> stage.game;
    }
  } catch (const halvo::Exception&) {
    fuzz_support::Check(mode.exceptions != 0, kTarget, "a failure was raised with exceptions off");
    return false;
  }
  return in.good();
}

// The scene reference, then the game as it was read.
std::string write_stage(const Stage& stage, Mode mode) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  OStream out(&buffer);
  out.write_header();
  out << stage.scene;
  if (mode.into_attached) {
    stage.game->write(out);
  } else {
    out << stage.game;
  }
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

// Whatever was read forms a sound tree, walks, and lets go of every handler
// it announced.
void check_and_close(Stage& stage) {
  if (stage.scene && !stage.scene->game()) check_scene(*stage.scene, false);
  if (stage.game) {
    check_game(*stage.game);
    stage.game->update(0.01f);
  }
  if (stage.scene) stage.scene->run_update(0.01f);
  stage.session.remove_game();
  fuzz_support::Check(stage.attached_handlers == 0, kTarget,
                      "an input handler announced was not withdrawn");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  if (size < 1) return 0;
  const Mode mode = mode_of(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  Stage stage;
  const bool good = read_stage(bytes, mode, stage);
  const std::string first = write_stage(stage, mode);
  check_and_close(stage);
  if (!good) return 0;

  Stage again;
  fuzz_support::Check(read_stage(first, mode, again), kTarget, "what was written does not read");
  fuzz_support::Check(write_stage(again, mode) == first, kTarget, "writing back is not stable");
  check_and_close(again);
  return 0;
}
