// The saved board: its bytes, the -2 count markers, and the records a
// damaged save may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_test_support.h"
#include "halvo/stream.h"

namespace {

using namespace pipes_test;

// Reads the bytes into the board; exceptions 0 keeps a refusal quiet and
// leaves it in the stream's state.
bool ReadInto(Board& board, const std::string& bytes) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(0);
  board.read(in);
  return in.good();
}

// Two tiles joined left to right with one chain over them.
Board SmallBoard() { return MakeBoard({{Node{0, 1, 0, 0}, Node{0, 0, 0, 1}}}, {{1, {0, 0}, {1, 0}}}); }

TEST(PipesBoardStream, WritesTheSavedLayoutAndReadsItBack) {
  RecordBytes golden;
  golden.i32(0).i32(0);  // versions
  golden.i32(2);         // columns
  golden.i32(1).i32(0).i32(4).u8(0).i32(0).i32(0).u8(1).i32(0).i32(1).u8(2).i32(0).i32(0).u8(3).i32(0).i32(0);
  golden.i32(1).i32(0).i32(4).u8(0).i32(0).i32(0).u8(1).i32(0).i32(0).u8(2).i32(0).i32(0).u8(3).i32(0).i32(1);
  golden.i32(1);  // chains
  golden.i32(0).i32(1).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0);
  ASSERT_EQ(golden.bytes.size(), 2u * 4 + 4 + 2 * (4 + 4 + 4 + 4 * 9) + 4 + 8 * 4);

  const Board board = SmallBoard();
  EXPECT_EQ(Written(board), golden.bytes);
  Board read;
  ASSERT_TRUE(ReadInto(read, golden.bytes));
  EXPECT_EQ(read, board);
  EXPECT_TRUE(read.all_chains_connected());
}

// Each of the three lists (columns, every column's nodes, chains) may carry
// the -2 marker before its count; values other than 0 and 1 travel too.
TEST(PipesBoardStream, ReadsCountsBehindTheMarker) {
  const Board board = MakeBoard({{Node{5, -3, 0, 1}, Node{}, Node{0, 0, 2, 0}},
                                 {Node{}, Node{INT32_MIN, INT32_MAX, 1, 1}, Node{0, 1, 0, 1}}},
                                {{2, {0, 0}, {2, 1}}, {7, {-1, 4}, {1, 1}}});
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked);
    Board read;
    ASSERT_TRUE(ReadInto(read, BoardRecord(board, marked)));
    EXPECT_EQ(read, board);
    EXPECT_EQ(Written(read), BoardRecord(board));
  }
}

TEST(PipesBoardStream, EmptyAndLargestBoardsReadBack) {
  Board largest;
  largest.resize(20, 20);
  largest.node(19, 19) = Node{1, 1, 1, 1};
  for (const Board& board : {Board{}, largest}) {
    Board read = SmallBoard();  // emptied by the read
    ASSERT_TRUE(ReadInto(read, Written(board)));
    EXPECT_EQ(read, board);
  }
}

// A later entry for a direction replaces an earlier one; the order of the
// entries does not matter.
TEST(PipesBoardStream, RepeatedDirectionKeepsTheLastValue) {
  const std::string bytes =
      BoardRecord({{NodeRecord({{3, 4}, {0, 1}, {1, 2}, {2, 3}, {0, 9}})}}, {});
  Board read;
  ASSERT_TRUE(ReadInto(read, bytes));
  EXPECT_EQ(read.node(0, 0), (Node{9, 2, 3, 4}));
}

// Records a damaged save may hold: each fails the stream and leaves the
// board empty, whatever it held before.
TEST(PipesBoardStream, RefusedRecordsLeaveTheBoardEmpty) {
  const RecordBytes node = NodeRecord(Node{});
  const std::vector<RecordBytes> column(2, node);
  const std::string whole = BoardRecord({column, column}, {{0, {0, 0}, {1, 1}}});
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"21 columns", BoardRecord(std::vector<std::vector<RecordBytes>>(21), {})},
      {"21 nodes", BoardRecord({std::vector<RecordBytes>(21, node)}, {})},
      {"21 nodes behind the marker", BoardRecord({std::vector<RecordBytes>(21, node)}, {}, true)},
      {"ragged, shorter", BoardRecord({column, {node}}, {})},
      {"ragged, longer", BoardRecord({column, column, {node, node, node}}, {})},
      {"ragged, empty", BoardRecord({column, {}}, {})},
      {"three directions", BoardRecord({{NodeRecord({{0, 1}, {1, 1}, {2, 1}})}}, {})},
      {"repeated direction", BoardRecord({{NodeRecord({{0, 1}, {1, 1}, {2, 1}, {2, 1}})}}, {})},
      {"direction 4", BoardRecord({{NodeRecord({{0, 1}, {1, 1}, {2, 1}, {4, 1}})}}, {})},
      {"five directions", BoardRecord({{NodeRecord({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {255, 1}})}}, {})},
      {"no directions", BoardRecord({{NodeRecord({})}}, {})},
      {"negative entry count", RecordBytes{}.i32(0).i32(0).i32(1).i32(1).i32(0).i32(-1).bytes},
      {"huge entry count", RecordBytes{}.i32(0).i32(0).i32(1).i32(1).i32(0).i32(INT32_MAX).bytes},
      {"negative columns", RecordBytes{}.i32(0).i32(0).i32(-1).bytes},
      {"two markers", RecordBytes{}.i32(0).i32(0).i32(-2).i32(-2).i32(0).bytes},
      {"401 chains", BoardRecord({}, std::vector<TargetChain>(401))},
      {"huge chain count", RecordBytes{}.i32(0).i32(0).i32(0).i32(INT32_MAX).bytes},
      {"cut in a node", whole.substr(0, 4 * 4 + 20)},
      {"cut in the chains", whole.substr(0, whole.size() - 1)},
      {"cut before the chains", whole.substr(0, whole.size() - 36)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board = SmallBoard();
    EXPECT_FALSE(ReadInto(board, c.bytes));
    EXPECT_EQ(board.width(), 0);
    EXPECT_EQ(board.height(), 0);
    EXPECT_EQ(board.chain_count(), 0);
  }
  // The limits themselves are taken.
  Board board;
  EXPECT_TRUE(ReadInto(board, BoardRecord(std::vector<std::vector<RecordBytes>>(20), std::vector<TargetChain>(400))));
  EXPECT_EQ(board.width(), 20);
  EXPECT_EQ(board.chain_count(), 400);
  EXPECT_TRUE(ReadInto(board, whole));
}

// With the stream's default exceptions a refusal throws the core library's
// failure, and the board is still left empty.
TEST(PipesBoardStream, RefusalThrowsTheStreamFailureWhenMasked) {
  const std::string ragged =
      BoardRecord({{NodeRecord(Node{}), NodeRecord(Node{})}, {NodeRecord(Node{})}}, {});
  std::stringbuf buffer(ragged, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  Board board = SmallBoard();
  EXPECT_THROW(board.read(in), halvo::io::Failure);
  EXPECT_FALSE(in.good());
  EXPECT_EQ(board, Board{});
}

}  // namespace
