// The seed corpus of fuzz/fuzz_saved_game.cpp is what the real writer makes,
// and it holds every class of the game that a saved game may hold. Rewrite
// it with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_saves_test --gtest_filter='SavedGameSeeds.*'
// Beside them it keeps the sample game's own save from the middle of its
// mini-game scenes, which the content play-through writes under the same
// variable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "game/orlen_vale/session/saved_game_seeds.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"
#include "support/TempDir.h"

namespace {

// Every "class halvo::orlen_vale::<Name>" literal in the game's sources.
std::set<std::string> class_names_in_sources() {
  std::set<std::string> names;
  const std::regex literal("\"(class halvo::orlen_vale::[A-Za-z0-9_]+)\"");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(HALVO_GAME_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream file(entry.path());
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  return names;
}

TEST(SavedGameSeeds, FuzzCorpusIsWhatTheWriterWritesAndHoldsEveryClass) {
  // The scenes' resources tables are built from folders beside the program.
  const test_support::ScopedCurrentFolder beside;
  // The scenario the fuzz target writes beside it too: the sample game's.
  beside.dir().write("xml/scenario.xml",
                     "<root><orlen_vale><scenario><scenes><hall/><cellar/><observatory/><garden/>"
                     "</scenes></scenario>"
                     "</orlen_vale></root>");
  std::string unplaced;
  const test_support::Seeds seeds = saves_test::saved_game_seeds(unplaced);
  EXPECT_EQ(unplaced, "");
  const std::string kept_save = "playthrough_mid_run.sav";
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_SAVED_GAME_CORPUS, seeds, 65536,
                                                     {kept_save});
  {
    const std::string bytes = test_support::ReadFileBytes(
        std::string(HALVO_FUZZ_SAVED_GAME_CORPUS) + "/" + kept_save);
    EXPECT_LT(bytes.size(), 65536u);
    auto loaded = halvo::orlen_vale::OrlenValeGameSession::read_saved_game(bytes, kept_save);
    EXPECT_TRUE(loaded.game) << kept_save << ": " << loaded.error;
  }
  // The whole games read back (a NaN play time is kept as it is); the
  // damaged ones give no game.
  for (const auto& [file, bytes] : seeds) {
    const bool whole =
        file == "every_class.sav" || file == "bare_game.sav" || file == "nan_play_time.sav";
    auto loaded = halvo::orlen_vale::OrlenValeGameSession::read_saved_game(bytes, file);
    EXPECT_EQ(loaded.game != nullptr, whole) << file << ": " << loaded.error;
  }

  // Every class the game registers is in a seed, save the players' profile
  // objects, which live in player files. The sources name no class beyond
  // the class table, and the table is the session's list.
  const std::set<std::string> names = class_names_in_sources();
  const auto& table = halvo::orlen_vale::OrlenValeGameSession::saved_classes();
  EXPECT_EQ(names, std::set<std::string>(table.begin(), table.end()));
  // Registered, but no class of a saved game holds one yet.
  const std::set<std::string> held_by_nothing = {"class halvo::orlen_vale::ItemsByType"};
  for (const std::string& name : names) {
    if (held_by_nothing.count(name)) continue;
    halvo::AbstractFactory* factory = halvo::find_factory(name);
    ASSERT_TRUE(factory) << name << " is not linked: add it to registry/GameFactories";
    std::unique_ptr<halvo::io::Object> object(
        static_cast<halvo::io::Object*>(factory->create_obj()));
    if (dynamic_cast<halvo::mobrin_game::logic::BaseProfileObject*>(object.get())) continue;
    bool found = false;
    for (const auto& seed : seeds) found = found || seed.second.find(name) != std::string::npos;
    EXPECT_TRUE(found) << name << " is in no seed: place it in saves_test::game_of_every_class";
  }
}

}  // namespace
