#pragma once
// The pipes puzzle: a rectangular board of tiles with up to four connectors
// each, and target chains (pairs of cells) that the player joins by turning
// tiles a quarter turn at a time. Pure model: no drawing, configuration or
// input. Directions are numbered clockwise from up: 0 up, 1 right, 2 down,
// 3 left (x grows to the right, y downward).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::mobrin_game::pipes {

using Direction = uint8_t;

// One tile: the connector value on each side, 0 meaning no connector. Two
// touching tiles are joined where the facing values are equal and not 0.
class Node {
 public:
  using Connectors = std::map<Direction, int32_t>;

  // All four directions, 0 in each.
  Node();
  Node(int32_t up, int32_t right, int32_t down, int32_t left);

  // The value on that side (0 for a direction the node does not hold).
  int32_t value(Direction direction) const;
  void set_value(Direction direction, int32_t value);
  const Connectors& connectors() const { return connectors_; }

  bool operator==(const Node& other) const = default;

 private:
  friend class Board;
  Connectors connectors_;
};

// The order of nodes as keys of a sorted table: the values at directions 0,
// 1, 2 and 3 compared in turn; the first that differs decides.
bool operator<(const Node& a, const Node& b);

// One quarter turn clockwise per positive step, counter-clockwise per
// negative step (steps taken modulo 4).
void rotate_node(Node& node, int32_t quarter_turns);

struct NodePosition {
  int32_t x = 0;  // column, 0 at the left
  int32_t y = 0;  // row, 0 at the top
  bool operator==(const NodePosition& other) const = default;
};

struct TargetChain {
  int32_t type = 0;  // carried into saved games; the connection test ignores it
  NodePosition start;
  NodePosition end;
  bool operator==(const TargetChain& other) const = default;
};

class Board {
 public:
  // What read accepts: the scene keeps boards of at most 20 x 20 and a few
  // chains; anything beyond these is a damaged record.
  static constexpr int32_t max_side = 20;
  static constexpr int32_t max_chains = 400;

  // width columns of height nodes; nodes inside both the old and the new
  // size keep their connectors, the others are new. Negative sizes count as 0.
  void resize(int32_t width, int32_t height);
  int32_t width() const { return static_cast<int32_t>(columns_.size()); }
  // The node count of the first column, 0 without columns.
  int32_t height() const;

  // The node at (x, y); the caller checks the bounds.
  Node& node(int32_t x, int32_t y) {
    return columns_[static_cast<size_t>(x)][static_cast<size_t>(y)];
  }
  const Node& node(int32_t x, int32_t y) const {
    return columns_[static_cast<size_t>(x)][static_cast<size_t>(y)];
  }

  void clear_chains() { chains_.clear(); }
  void add_chain(const TargetChain& chain) { chains_.push_back(chain); }
  int32_t chain_count() const { return static_cast<int32_t>(chains_.size()); }
  const TargetChain& chain(int32_t index) const { return chains_[static_cast<size_t>(index)]; }

  // True when the position names a node of the board.
  bool inside(const NodePosition& position) const;
  // True when the position is the start or the end of any chain.
  bool is_chain_end(const NodePosition& position) const;
  // True when a and b are neighbours inside the board whose facing
  // connectors are equal and not 0.
  bool are_connected(const NodePosition& a, const NodePosition& b) const;
  // The neighbours joined to the position, in the order left, right, up, down.
  std::vector<NodePosition> connected_neighbours(const NodePosition& position) const;
  // Whether end can be reached from start over joined neighbours; start = end
  // counts only when that cell has a joined neighbour.
  bool is_chain_connected(const NodePosition& start, const NodePosition& end) const;
  // Every chain connected (true without chains): the puzzle is solved.
  bool all_chains_connected() const;

  void write(io::OStream& stream) const;
  // Reads what write wrote. A record that fails or is refused (more than
  // max_side columns or nodes per column, columns of unequal height, a node
  // without exactly the directions 0 to 3, more than max_chains chains)
  // fails the stream and leaves the board empty.
  void read(io::IStream& stream);

  bool operator==(const Board& other) const = default;

 private:
  std::vector<std::vector<Node>> columns_;
  std::vector<TargetChain> chains_;
};

}  // namespace halvo::mobrin_game::pipes
