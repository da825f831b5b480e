// The seed corpus of the board's fuzz target: table files written by the
// table itself, with rows the board draws at the edges of the time text
// (hours growing past 10, negative and huge times, a full board) and sizes
// that pick no highlighted row, the first and the last. The corpus files
// are exactly what this generator writes; run with HALVO_WRITE_FUZZ_SEEDS=1
// to (re)write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvo/Log.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

using halvo::orlen_vale::HighScores;

// The file a table of these entries writes.
std::string table_file(const std::vector<HighScores::Record>& records) {
  test_support::TempDir dir;
  {
    HighScores scores;
    scores.load(dir.file("orlen_vale.hs"), dir.file("none.xml"));
    for (const HighScores::Record& record : records) scores.insert(record);
    scores.save();
  }
  return dir.read("orlen_vale.hs");
}

test_support::Seeds board_seeds() {
  std::vector<HighScores::Record> full;
  for (int i = 0; i < 10; ++i)
    full.push_back(
        {std::wstring(1 + i * 7, i % 2 ? L'\u0436' : L'A'), 545.0f * static_cast<float>(i * i)});
  const std::string edges = table_file({{L"AB", 3725.9f},
                                        {L"BA", 59.99f},
                                        {L"Neg", -60.0f},
                                        {L"Ten", 36000.0f},
                                        {L"Huge", 3.0e38f}});
  return {
      {"empty", table_file({})},
      {"one", table_file({{L"AB", 545.0f}})},
      {"edges", edges},
      {"full", table_file(full)},
      {"edges_cut", edges.substr(0, edges.size() - 5)},
  };
}

TEST(HighScoreBoardFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  halvo::set_log_limit(7, -2147483647);
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_HIGH_SCORE_BOARD_CORPUS,
                                                     board_seeds(), 8192);
}

}  // namespace
