// The language's default high-score list from arbitrary bytes, read as on a
// first run (no table file yet).
//
// Checked: the table holds at most ten finite times in ascending order; it
// is written exactly when it holds an entry, and the file reads back as the
// same table.
//
// The seeds are made by high_scores_fuzz_seeds_test.cpp; run
//   HALVO_WRITE_FUZZ_SEEDS=1 orlen_vale_startup_test --gtest_filter='HighScoresFuzzSeeds.*'
// to rewrite them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"

namespace {

namespace fs = std::filesystem;
using halvo::orlen_vale::HighScores;

constexpr const char* kTarget = "fuzz_default_scores";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string folder = fuzz_support::ScratchFolder(kTarget);
  const std::string table = folder + "profiles/orlen_vale.hs";
  const std::string defaults = folder + "xml_en/default_scores_en.xml";
  std::error_code ec;
  fs::remove(table, ec);
  fs::create_directories(folder + "xml_en", ec);
  fuzz_support::WriteFile(kTarget, defaults, data, size);

  HighScores scores;
  scores.load(table, defaults);
  Check(scores.size() <= 10, "more than ten entries");
  for (size_t i = 0; i < scores.size(); ++i) {
    Check(std::isfinite(scores.at(i).time), "a time that is no finite number");
    if (i > 0) Check(scores.at(i - 1).time <= scores.at(i).time, "entries out of order");
  }
  Check(fs::exists(table) == (scores.size() > 0), "the table file does not follow the list");

  HighScores again;
  again.load(table, folder + "missing.xml");
  Check(again.size() == scores.size(), "the table written does not read back the same");
  for (size_t i = 0; i < scores.size(); ++i)
    Check(again.at(i).name == scores.at(i).name && again.at(i).time == scores.at(i).time,
          "the table written does not read back the same");
  return 0;
}
