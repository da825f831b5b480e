// A saved game read from arbitrary bytes as the session reads game.sav:
// the stream header, then the game as a counted reference, every class a
// saved game may hold made through its factory, each scene's level
// registered and its resources table built.
//
// A load may give no game with a reason, nothing else; it never crashes,
// leaks or hangs. A game that was read writes again, and what it writes
// reads again. It then joins a session, runs a few steps and leaves.
//
// The seed corpus is what the saved-game seeds test writes; that test checks
// the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_saves_test --gtest_filter='SavedGameSeeds.*'

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/stream.h"

namespace {

constexpr const char* kTarget = "fuzz_saved_game";

using halvo::orlen_vale::OrlenValeGameSession;

std::string write_game(const OrlenValeGameSession::GamePtr& game) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << game;
  fuzz_support::Check(out.good(), kTarget, "writing a game read to memory failed");
  return buffer.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  // Levels and resources tables are looked up beside the program: each input
  // runs in a private folder of its own.
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  // Every class a saved game may hold, kept in the program.
  static const size_t classes = OrlenValeGameSession::saved_classes().size();
  // The scenario of the seeds (the sample game's): a stored scene index is
  // checked against it.
  static const bool scenario = [] {
    const std::string text =
        "<root><orlen_vale><scenario><scenes><hall/><cellar/><observatory/><garden/>"
        "</scenes></scenario>"
        "</orlen_vale></root>";
    const std::string folder = fuzz_support::ScratchFolder(kTarget) + "xml";
    std::filesystem::create_directories(folder);
    fuzz_support::WriteFile(kTarget, folder + "/scenario.xml", text.data(), text.size());
    return true;
  }();
  (void)classes;
  (void)scenario;

  halvo::mobrin::PropertyManagerRegistry registry;
  halvo::mobrin::set_property_manager_registry(&registry);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto loaded = OrlenValeGameSession::read_saved_game(bytes, "game.sav");
  fuzz_support::Check(loaded.game != nullptr || !loaded.error.empty(), kTarget,
                      "no game and no reason");
  if (loaded.game) {
    const std::string first = write_game(loaded.game);
    auto again = OrlenValeGameSession::read_saved_game(first, "game.sav");
    fuzz_support::Check(again.game != nullptr, kTarget, "what was written does not read");

    halvo::mobrin_game::logic::BaseGameSession session;
    session.set_game(loaded.game);
    for (int step = 0; step < 3; ++step) session.update(0.5f);
    session.remove_game();
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
