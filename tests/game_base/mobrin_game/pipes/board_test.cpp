// The pipes puzzle model: joined neighbours, rotation, resizing, the chain
// search and the order of tiles as table keys.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "board_test_support.h"

namespace {

using namespace pipes_test;
using halvo::mobrin_game::pipes::rotate_node;

// Tiles by their (up, right, down, left) values.
const Node kEmpty{0, 0, 0, 0};
const Node kRight{0, 1, 0, 0};
const Node kLeft{0, 0, 0, 1};
const Node kLeftRight{0, 1, 0, 1};
const Node kAll{1, 1, 1, 1};

TEST(PipesNode, NewNodeHoldsZeroInAllFourDirections) {
  const Node node;
  ASSERT_EQ(node.connectors().size(), 4u);
  for (const auto& [direction, value] : node.connectors()) {
    EXPECT_LT(direction, 4);
    EXPECT_EQ(value, 0);
  }
}

TEST(PipesNode, RotationTable) {
  struct Case {
    Node node;
    int32_t turns;
    Node expected;
  } cases[] = {
      {{1, 0, 0, 0}, 1, {0, 1, 0, 0}},  // up turns to right
      {{1, 2, 3, 4}, 1, {4, 1, 2, 3}},
      {{1, 2, 3, 4}, 2, {3, 4, 1, 2}},
      {{1, 2, 3, 4}, 3, {2, 3, 4, 1}},
      {{1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, -4, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 0, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, -1, {2, 3, 4, 1}},  // the same as 3
      {{0, 1, 0, 0}, -1, {1, 0, 0, 0}},
      {{1, 2, 3, 4}, 5, {4, 1, 2, 3}},
      {{1, 2, 3, 4}, INT32_MIN, {1, 2, 3, 4}},  // a multiple of 4
      {{1, 2, 3, 4}, INT32_MAX, {2, 3, 4, 1}},  // 3 modulo 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    Node node = c.node;
    rotate_node(node, c.turns);
    EXPECT_EQ(node, c.expected);
  }
}

// Two tiles side by side (or one above the other): whether the facing
// values join.
TEST(PipesBoard, FacingValuesJoinWhenEqualAndNotZero) {
  struct Case {
    int32_t a, b;
    bool joined;
  } cases[] = {{1, 1, true}, {2, 2, true}, {1, 2, false}, {0, 0, false}, {-7, -7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
    const Board across = MakeBoard({{Node{0, c.a, 0, 0}, Node{0, 0, 0, c.b}}});
    EXPECT_EQ(across.are_connected({0, 0}, {1, 0}), c.joined);
    EXPECT_EQ(across.are_connected({1, 0}, {0, 0}), c.joined);
    const Board down = MakeBoard({{Node{0, 0, c.a, 0}}, {Node{c.b, 0, 0, 0}}});
    EXPECT_EQ(down.are_connected({0, 0}, {0, 1}), c.joined);
    EXPECT_EQ(down.are_connected({0, 1}, {0, 0}), c.joined);
  }
}

// Only the two facing connectors count: a tile joined on every side next to
// tiles whose facing sides are empty, diagonals, itself and cells off the
// board are never joined.
TEST(PipesBoard, OnlyFacingNeighboursInsideTheBoardJoin) {
  const Board board = MakeBoard({{kAll, kAll}, {kAll, kAll}});
  EXPECT_TRUE(board.are_connected({0, 0}, {1, 0}));
  EXPECT_FALSE(board.are_connected({0, 0}, {1, 1}));
  EXPECT_FALSE(board.are_connected({0, 0}, {0, 0}));
  EXPECT_FALSE(board.are_connected({0, 0}, {-1, 0}));
  EXPECT_FALSE(board.are_connected({0, 0}, {0, -1}));
  EXPECT_FALSE(board.are_connected({1, 1}, {2, 1}));
  EXPECT_FALSE(board.are_connected({1, 1}, {1, 2}));
  const Board sides = MakeBoard({{kRight, kRight}});  // the second faces away
  EXPECT_FALSE(sides.are_connected({0, 0}, {1, 0}));
}

TEST(PipesBoard, ConnectedNeighboursComeLeftRightUpDown) {
  Board board = MakeBoard({{kEmpty, kAll, kEmpty}, {kAll, kAll, kAll}, {kEmpty, kAll, kEmpty}});
  const std::vector<NodePosition> all = {{0, 1}, {2, 1}, {1, 0}, {1, 2}};
  EXPECT_EQ(board.connected_neighbours({1, 1}), all);
  board.node(0, 1) = kEmpty;
  board.node(1, 0) = kEmpty;
  const std::vector<NodePosition> two = {{2, 1}, {1, 2}};
  EXPECT_EQ(board.connected_neighbours({1, 1}), two);
  EXPECT_TRUE(board.connected_neighbours({-1, 1}).empty());
}

TEST(PipesBoard, ResizeKeepsTheNodesInsideBothSizes) {
  Board board;
  board.resize(3, 2);
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t y = 0; y < 2; ++y) board.node(x, y) = Node{x + 1, y + 1, 7, 7};
  board.resize(2, 3);
  ASSERT_EQ(board.width(), 2);
  ASSERT_EQ(board.height(), 3);
  for (int32_t x = 0; x < 2; ++x) {
    for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(board.node(x, y), (Node{x + 1, y + 1, 7, 7}));
    EXPECT_EQ(board.node(x, 2), Node{});
  }
  board.resize(-1, 5);
  EXPECT_EQ(board.width(), 0);
  EXPECT_EQ(board.height(), 0);
}

// A row of three tiles joined by value-1 pipes; the middle one can be
// broken.
class PipesChainTest : public testing::Test {
 protected:
  Board row = MakeBoard({{kRight, kLeftRight, kLeft}});
};

TEST_F(PipesChainTest, TheChainTypePlaysNoPart) {
  row.add_chain({2, {0, 0}, {2, 0}});
  EXPECT_TRUE(row.is_chain_connected({0, 0}, {2, 0}));
  EXPECT_TRUE(row.all_chains_connected());
  rotate_node(row.node(1, 0), 1);
  EXPECT_FALSE(row.is_chain_connected({0, 0}, {2, 0}));
  EXPECT_FALSE(row.all_chains_connected());
}

TEST_F(PipesChainTest, EndsOutsideTheBoardAreNeverConnected) {
  const NodePosition outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 1}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (const auto& p : outside) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_FALSE(row.is_chain_connected(p, {2, 0}));
    EXPECT_FALSE(row.is_chain_connected({0, 0}, p));
  }
}

TEST_F(PipesChainTest, StartEqualToEndNeedsAJoinedNeighbour) {
  EXPECT_TRUE(row.is_chain_connected({0, 0}, {0, 0}));
  EXPECT_TRUE(row.is_chain_connected({1, 0}, {1, 0}));
  row.node(1, 0) = kEmpty;
  EXPECT_FALSE(row.is_chain_connected({0, 0}, {0, 0}));
  EXPECT_FALSE(MakeBoard({{kAll}}).is_chain_connected({0, 0}, {0, 0}));
}

TEST(PipesBoard, NoChainsMeansSolved) {
  EXPECT_TRUE(Board{}.all_chains_connected());
  EXPECT_TRUE(MakeBoard({{kEmpty, kEmpty}}).all_chains_connected());
}

// A cross: the horizontal run joins through the middle, the vertical one
// only when the middle tile joins up and down too.
TEST(PipesBoard, ChainsSharingCellsAreTestedApart) {
  Board cross = MakeBoard({{kEmpty, Node{0, 0, 1, 0}, kEmpty},
                           {kRight, kLeftRight, kLeft},
                           {kEmpty, Node{1, 0, 0, 0}, kEmpty}});
  const TargetChain across{1, {0, 1}, {2, 1}}, down{1, {1, 0}, {1, 2}};
  for (const auto& order : {std::vector{across, down}, std::vector{down, across}}) {
    cross.clear_chains();
    for (const auto& chain : order) cross.add_chain(chain);
    cross.node(1, 1) = kLeftRight;
    EXPECT_TRUE(cross.is_chain_connected(across.start, across.end));
    EXPECT_FALSE(cross.is_chain_connected(down.start, down.end));
    EXPECT_FALSE(cross.all_chains_connected());
    cross.node(1, 1) = kAll;
    EXPECT_TRUE(cross.all_chains_connected());
  }
}

// Loops of joined tiles end the search; an end beyond them is not reached.
TEST(PipesBoard, SearchThroughLoopsEnds) {
  Board board;
  board.resize(20, 20);
  for (int32_t x = 0; x < 19; ++x)
    for (int32_t y = 0; y < 20; ++y) board.node(x, y) = kAll;
  EXPECT_FALSE(board.is_chain_connected({0, 0}, {19, 19}));
  EXPECT_TRUE(board.is_chain_connected({0, 0}, {18, 19}));
  board.node(19, 19) = kLeft;
  EXPECT_TRUE(board.is_chain_connected({0, 0}, {19, 19}));
}

TEST(PipesBoard, ChainEndsAreStartsAndEnds) {
  Board board;
  board.resize(4, 4);
  EXPECT_FALSE(board.is_chain_end({0, 0}));
  board.add_chain({0, {0, 0}, {1, 1}});
  board.add_chain({0, {2, 2}, {3, 3}});
  ASSERT_EQ(board.chain_count(), 2);
  EXPECT_EQ(board.chain(1), (TargetChain{0, {2, 2}, {3, 3}}));
  for (const NodePosition p : {NodePosition{0, 0}, {1, 1}, {2, 2}, {3, 3}}) EXPECT_TRUE(board.is_chain_end(p));
  for (const NodePosition p : {NodePosition{1, 0}, {0, 1}, {3, 2}}) EXPECT_FALSE(board.is_chain_end(p));
  board.clear_chains();
  EXPECT_FALSE(board.is_chain_end({0, 0}));
}

TEST(PipesNode, OrderComparesUpRightDownLeftInTurn) {
  struct Case {
    Node a, b;
    bool less;
  } cases[] = {
      {{0, 9, 9, 9}, {1, 0, 0, 0}, true},   {{1, 0, 0, 0}, {0, 9, 9, 9}, false},
      {{1, 0, 5, 5}, {1, 1, 0, 0}, true},   {{1, 1, 0, 5}, {1, 1, 1, 0}, true},
      {{1, 1, 1, 0}, {1, 1, 1, 1}, true},   {{1, 1, 1, 1}, {1, 1, 1, 1}, false},
      {{-1, 0, 0, 0}, {0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a < c.b, c.less);
  }
  // As keys: equal tiles are one key, and the table walks in that order.
  std::map<Node, int> table;
  table[{1, 0, 1, 0}] = 1;
  table[{0, 1, 0, 1}] = 2;
  table[{1, 0, 1, 0}] = 3;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.begin()->second, 2);
  EXPECT_EQ(table.rbegin()->second, 3);
}

}  // namespace
