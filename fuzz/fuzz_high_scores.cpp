// The high-score table file from arbitrary bytes, loaded as the session
// loads it (with a default list of two entries beside it), then a time
// entered and the table read back.
//
// Checked: the table holds at most ten finite times in ascending order; a
// file that read is left as it was, one that did not is kept byte for byte
// as "orlen_vale.hs.bad" and the two defaults replace it; what the table
// writes reads back as the same table.
//
// The seeds are written by the table itself (high_scores_fuzz_seeds_test.cpp);
// run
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

constexpr const char* kTarget = "fuzz_high_scores";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

std::string Read(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

void CheckOrdered(const HighScores& table) {
  Check(table.size() <= 10, "more than ten entries");
  for (size_t i = 0; i < table.size(); ++i) {
    Check(std::isfinite(table.at(i).time), "a time that is no finite number");
    if (i > 0) Check(table.at(i - 1).time <= table.at(i).time, "entries out of order");
  }
}

bool SameTable(const HighScores& a, const HighScores& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a.at(i).name != b.at(i).name || a.at(i).time != b.at(i).time) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string folder = fuzz_support::ScratchFolder(kTarget);
  const std::string table = folder + "profiles/orlen_vale.hs";
  const std::string bad = table + ".bad";
  const std::string defaults = folder + "default_scores_en.xml";
  static const bool ready = [&] {
    const std::string list =
        "<root><scores><orlen_vale><a name=\"Kate\" time=\"400\"/><b name=\"Bob\" "
        "time=\"90\"/></orlen_vale></scores></root>";
    fuzz_support::WriteFile(kTarget, defaults, list.data(), list.size());
    fs::create_directories(folder + "profiles");
    return true;
  }();
  (void)ready;
  std::error_code ec;
  fs::remove(bad, ec);
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteFile(kTarget, table, data, size);

  HighScores scores;
  scores.load(table, defaults);
  CheckOrdered(scores);
  if (fs::exists(bad)) {
    Check(Read(bad) == input, "the damaged table was not kept as it was");
    Check(scores.size() == 2 && scores.at(0).name == L"Bob", "the defaults did not replace it");
  } else {
    Check(Read(table) == input, "a table that read was changed by loading");
  }

  scores.insert({L"fuzz", 1.5f});
  CheckOrdered(scores);
  HighScores again;
  again.load(table, folder + "missing.xml");
  Check(SameTable(scores, again), "the table written does not read back the same");
  return 0;
}
