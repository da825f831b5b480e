// The seed corpora of the two high-score fuzz targets: table files written
// by the table itself (0, 3 and 10 entries, long and non-ASCII names) with a
// few damaged variants, and default lists using every feature of the list.
// The corpus files are exactly what this generator writes; run with
// HALVO_WRITE_FUZZ_SEEDS=1 to (re)write them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "halvo/Log.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

using halvo::orlen_vale::HighScores;

std::string i32(int32_t value) {
  std::string bytes(4, '\0');
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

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

test_support::Seeds table_seeds() {
  const std::string empty = table_file({});
  const std::string three =
      table_file({{L"\u0410\u043d\u043d\u0430", 125.5f}, {L"Bob", 90}, {L"Kate \U0001F600", 400}});
  std::vector<HighScores::Record> ten;
  for (int i = 0; i < 10; ++i)
    ten.push_back({std::wstring(40 + i * 12, static_cast<wchar_t>(i % 2 ? L'\u0436' : L'w')),
                   30.0f * static_cast<float>(10 - i)});
  const std::string full = table_file(ten);
  // The header is 21 bytes, the count follows.
  std::string marker = three;
  marker.insert(21, i32(-2));
  return {
      {"empty", empty},
      {"three", three},
      {"ten_long_names", full},
      {"count_marker", marker},
      {"three_cut", three.substr(0, three.size() - 3)},
      {"no_header", three.substr(21)},
  };
}

test_support::Seeds default_list_seeds() {
  return {
      {"list",
       "<root>\n<scores>\n<orlen_vale>\n<a name=\"Kate\" time=\"400\"/>\n"
       "<entry name=\"Ann\" time=\" +120.5\"/>\n<b name=\"NoTime\"/>\n<c time=\"5\"/>\n"
       "<d name=\"Eve\" time=\"abc\"/>\n<e name=\"Inf\" time=\"inf\"/>\n"
       "<f name=\"Big\" time=\"1e999\"/>\n<g name=\"Neg\" time=\"-3\"/>\n"
       "<h name=\"Exp\" time=\"2.5e2\"/>\n<i name=\"Bob\" time=\"90\"/>\n"
       "<j name=\"Dan\" time=\"300\"/>\n<k name=\"Fox\" time=\"250\"/>\n"
       "<l name=\"Gil\" time=\"200\"/>\n<m name=\"Hal\" time=\"150\"/>\n"
       "<n name=\"Tie\" time=\"90\"/>\n</orlen_vale>\n</scores>\n</root>\n"},
      {"utf8_names",
       "\xEF\xBB\xBF<root><scores><orlen_vale><p name=\"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0\" "
       "time=\"77\"/><p name=\"&lt;&amp;&gt;\" time=\"12\"/></orlen_vale></scores></root>"},
      {"cp1251_names",
       "<root><scores><orlen_vale><p name=\"\xC0\xED\xED\xE0\" time=\"64\"/>"
       "</orlen_vale></scores></root>"},
      {"no_list",
       "<root><scores><other_game><p name=\"A\" time=\"1\"/></other_game></scores></root>"},
      {"syntax_error", "<root><scores><orlen_vale><p name=\"A\" time=\"1\"></orlen_vale>"},
  };
}

TEST(HighScoresFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  halvo::set_log_limit(7, -2147483647);
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_HIGH_SCORES_CORPUS, table_seeds(),
                                                     8192);
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_DEFAULT_SCORES_CORPUS,
                                                     default_list_seeds(), 4096);
}

}  // namespace
