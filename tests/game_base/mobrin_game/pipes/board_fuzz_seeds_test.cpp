// The seed corpus of fuzz_pipes_board: saved boards that between them use
// every feature of the record (chains, -2 markers, values other than 0 and
// 1, an empty board, the largest board), behind the target's mode byte. Run
// with HALVO_WRITE_FUZZ_SEEDS=1 to (re)write the corpus files.
#include <gtest/gtest.h>

#include <string>

#include "board_test_support.h"
#include "support/FuzzCorpus.h"

namespace {

using namespace pipes_test;

// Mode byte of the target: bit 0 a sequential buffer, bit 1 exceptions off.
test_support::Seeds PipesBoardSeeds() {
  Board largest;
  largest.resize(20, 20);
  for (int32_t x = 0; x < 20; ++x)
    for (int32_t y = 0; y < 20; ++y) largest.node(x, y) = Node{(x + y) % 2, x % 2, 1, y % 3 == 0};
  for (int32_t i = 0; i < 5; ++i) largest.add_chain({i, {i, 0}, {19 - i, 19}});

  const Board solved = MakeBoard({{Node{0, 1, 0, 0}, Node{0, 1, 0, 1}, Node{0, 0, 0, 1}}},
                                 {{2, {0, 0}, {2, 0}}, {1, {1, 0}, {1, 0}}});
  const Board odd = MakeBoard({{Node{5, -3, 0, 1}, Node{}}, {Node{INT32_MIN, INT32_MAX, 2, 2}, Node{2, 0, 0, 0}}},
                              {{9, {-1, 0}, {1, 1}}, {0, {1, 0}, {1, 1}}});
  return {
      {"empty", std::string(1, '\0') + Written(Board{})},
      {"solved_row", std::string(1, '\0') + Written(solved)},
      {"solved_row_marked", std::string(1, '\1') + BoardRecord(solved, true)},
      {"odd_values", std::string(1, '\2') + Written(odd)},
      {"odd_values_marked", std::string(1, '\3') + BoardRecord(odd, true)},
      {"largest", std::string(1, '\0') + Written(largest)},
  };
}

TEST(PipesBoardFuzzSeeds, SeedsReadBackAsWritten) {
  for (const auto& [name, bytes] : PipesBoardSeeds()) {
    SCOPED_TRACE(name);
    std::stringbuf buffer(bytes.substr(1), std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    Board board;
    board.read(in);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(buffer.in_avail(), 0);
    EXPECT_EQ(BoardRecord(board), Written(board));
  }
}

TEST(PipesBoardFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_PIPES_BOARD_CORPUS, PipesBoardSeeds(),
                                                     32 * 1024);
}

}  // namespace
