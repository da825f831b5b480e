#include "halvo/mobrin_game/pipes/Board.h"

#include <algorithm>

#include "halvo/stream.h"

namespace halvo::mobrin_game::pipes {

namespace {

constexpr Direction up = 0, right = 1, down = 2, left = 3;
constexpr int32_t direction_count = 4;

// A node carries exactly four directions; a damaged record may repeat one
// (the later entry wins), but more entries than this are no node.
constexpr int32_t max_node_entries = 16;

// The fewest bytes each listed element takes: a node is its version, its
// entry count and four entries of 9 bytes; a chain is seven int32 values.
constexpr int64_t min_node_bytes = 4 + 4 + direction_count * (1 + 4 + 4);
constexpr int64_t min_column_bytes = 4;
constexpr int64_t min_chain_bytes = 7 * 4;

// One quarter turn: clockwise every value moves to the next direction (up
// to right), counter-clockwise to the one before.
void turn(Node& node, bool clockwise) {
  const Node before = node;
  for (Direction d = 0; d < direction_count; ++d)
    node.set_value(static_cast<Direction>((d + (clockwise ? 1 : direction_count - 1)) % direction_count),
                   before.value(d));
}

void write_position(io::OStream& stream, const NodePosition& position) {
  stream << int32_t{0} << position.x << position.y;
}

void read_position(io::IStream& stream, NodePosition& position) {
  int32_t version = 0;
  stream >> version >> position.x >> position.y;
}

// A node's record; false (the stream failed) when it is not one.
bool read_node(io::IStream& stream, Node::Connectors& connectors) {
  int32_t version = 0, count = 0;
  stream >> version >> count;
  if (!stream.good()) return false;
  if (count < 0 || count > max_node_entries) {
    stream.format_error("Pipes board node with a bad connector count refused.");
    return false;
  }
  connectors.clear();
  for (int32_t i = 0; i < count; ++i) {
    Direction direction = 0;
    int32_t value_version = 0, value = 0;
    stream >> direction >> value_version >> value;
    if (!stream.good()) return false;
    connectors[direction] = value;
  }
  if (connectors.size() != direction_count || connectors.rbegin()->first >= direction_count) {
    stream.format_error("Pipes board node without exactly the four directions refused.");
    return false;
  }
  return true;
}

// A list count (after a -2 marker) no larger than limit; -1 when the stream
// failed or the count was refused.
int32_t read_count(io::IStream& stream, int64_t min_bytes, int32_t limit, const char* refusal) {
  const int32_t count = io::detail::read_sequence_count(stream, min_bytes);
  if (count < 0) return -1;
  if (count > limit) {
    stream.format_error(refusal);
    return -1;
  }
  return count;
}

}  // namespace

Node::Node() : Node(0, 0, 0, 0) {}

Node::Node(int32_t up_value, int32_t right_value, int32_t down_value, int32_t left_value)
    : connectors_{{up, up_value}, {right, right_value}, {down, down_value}, {left, left_value}} {}

int32_t Node::value(Direction direction) const {
  const auto found = connectors_.find(direction);
  return found == connectors_.end() ? 0 : found->second;
}

void Node::set_value(Direction direction, int32_t value) { connectors_[direction] = value; }

bool operator<(const Node& a, const Node& b) {
  for (Direction d = 0; d < direction_count; ++d) {
    const int32_t va = a.value(d), vb = b.value(d);
    if (va != vb) return va < vb;
  }
  return false;
}

void rotate_node(Node& node, int32_t quarter_turns) {
  // Widened first: the magnitude of the lowest int32 does not fit an int32.
  const int64_t turns = quarter_turns;
  const int64_t steps = (turns < 0 ? -turns : turns) % direction_count;
  for (int64_t i = 0; i < steps; ++i) turn(node, turns > 0);
}

void Board::resize(int32_t width, int32_t height) {
  columns_.resize(static_cast<size_t>(std::max(width, int32_t{0})));
  for (auto& column : columns_) column.resize(static_cast<size_t>(std::max(height, int32_t{0})));
}

int32_t Board::height() const {
  return columns_.empty() ? 0 : static_cast<int32_t>(columns_.front().size());
}

bool Board::inside(const NodePosition& position) const {
  // Taken as unsigned, a negative coordinate lies beyond every size.
  return static_cast<uint32_t>(position.x) < static_cast<uint32_t>(width()) &&
         static_cast<uint32_t>(position.y) < static_cast<uint32_t>(height());
}

bool Board::is_chain_end(const NodePosition& position) const {
  return std::any_of(chains_.begin(), chains_.end(), [&](const TargetChain& chain) {
    return chain.start == position || chain.end == position;
  });
}

bool Board::are_connected(const NodePosition& a, const NodePosition& b) const {
  if (!inside(a) || !inside(b)) return false;
  // Both inside a board of at most int32 columns: the differences fit.
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
  Direction from_a = 0;
  if (dy == 0 && dx == 1)
    from_a = left;
  else if (dy == 0 && dx == -1)
    from_a = right;
  else if (dx == 0 && dy == 1)
    from_a = up;
  else if (dx == 0 && dy == -1)
    from_a = down;
  else
    return false;
  const Direction from_b = static_cast<Direction>((from_a + 2) % direction_count);
  const int32_t value = node(a.x, a.y).value(from_a);
  return value != 0 && value == node(b.x, b.y).value(from_b);
}

std::vector<NodePosition> Board::connected_neighbours(const NodePosition& position) const {
  std::vector<NodePosition> joined;
  if (!inside(position)) return joined;
  // Inside the board, so none of these overflows.
  const NodePosition candidates[] = {{position.x - 1, position.y},
                                     {position.x + 1, position.y},
                                     {position.x, position.y - 1},
                                     {position.x, position.y + 1}};
  for (const auto& candidate : candidates)
    if (are_connected(position, candidate)) joined.push_back(candidate);
  return joined;
}

bool Board::is_chain_connected(const NodePosition& start, const NodePosition& end) const {
  if (!inside(start)) return false;
  const int32_t h = height();
  std::vector<bool> visited(static_cast<size_t>(width()) * static_cast<size_t>(h), false);
  auto mark = [&](const NodePosition& p) {
    visited[static_cast<size_t>(p.x) * static_cast<size_t>(h) + static_cast<size_t>(p.y)] = true;
  };
  auto seen = [&](const NodePosition& p) {
    return visited[static_cast<size_t>(p.x) * static_cast<size_t>(h) + static_cast<size_t>(p.y)];
  };
  // Depth first with an explicit stack of pending neighbour lists, in the
  // order a recursive search would take them.
  struct Frame {
    std::vector<NodePosition> neighbours;
    size_t next = 0;
  };
  mark(start);
  std::vector<Frame> stack;
  stack.push_back({connected_neighbours(start)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == 0 &&
        std::find(frame.neighbours.begin(), frame.neighbours.end(), end) != frame.neighbours.end())
      return true;
    if (frame.next == frame.neighbours.size()) {
      stack.pop_back();
      continue;
    }
    const NodePosition next = frame.neighbours[frame.next++];
    if (seen(next)) continue;
    mark(next);
    stack.push_back({connected_neighbours(next)});
  }
  return false;
}

bool Board::all_chains_connected() const {
  return std::all_of(chains_.begin(), chains_.end(), [&](const TargetChain& chain) {
    return is_chain_connected(chain.start, chain.end);
  });
}

void Board::write(io::OStream& stream) const {
  stream << int32_t{0} << int32_t{0} << static_cast<int32_t>(columns_.size());
  for (const auto& column : columns_) {
    if (!stream.good()) return;
    stream << static_cast<int32_t>(column.size());
    for (const auto& node : column) {
      if (!stream.good()) return;
      stream << int32_t{0} << static_cast<int32_t>(node.connectors_.size());
      for (const auto& [direction, value] : node.connectors_) stream << direction << int32_t{0} << value;
    }
  }
  if (!stream.good()) return;
  stream << static_cast<int32_t>(chains_.size());
  for (const auto& chain : chains_) {
    if (!stream.good()) return;
    stream << int32_t{0} << chain.type;
    write_position(stream, chain.start);
    write_position(stream, chain.end);
  }
}

void Board::read(io::IStream& stream) {
  // Emptied first and filled only once the whole record was read, so a
  // refusal (which may throw) never leaves a ragged board behind.
  columns_.clear();
  chains_.clear();
  int32_t version = 0, second_version = 0;
  stream >> version >> second_version;
  if (!stream.good()) return;

  const int32_t width = read_count(stream, min_column_bytes, max_side,
                                   "Pipes board with more than 20 columns refused.");
  if (width < 0) return;
  std::vector<std::vector<Node>> columns(static_cast<size_t>(width));
  for (auto& column : columns) {
    const int32_t height = read_count(stream, min_node_bytes, max_side,
                                      "Pipes board column with more than 20 nodes refused.");
    if (height < 0) return;
    if (&column != &columns.front() && static_cast<size_t>(height) != columns.front().size()) {
      stream.format_error("Pipes board with columns of unequal height refused.");
      return;
    }
    column.resize(static_cast<size_t>(height));
    for (auto& node : column)
      if (!read_node(stream, node.connectors_)) return;
  }

  const int32_t count = read_count(stream, min_chain_bytes, max_chains,
                                   "Pipes board with too many chains refused.");
  if (count < 0) return;
  std::vector<TargetChain> chains(static_cast<size_t>(count));
  for (auto& chain : chains) {
    int32_t chain_version = 0;
    stream >> chain_version >> chain.type;
    read_position(stream, chain.start);
    read_position(stream, chain.end);
    if (!stream.good()) return;
  }
  columns_ = std::move(columns);
  chains_ = std::move(chains);
}

}  // namespace halvo::mobrin_game::pipes
