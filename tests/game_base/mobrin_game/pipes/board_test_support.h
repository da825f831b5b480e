#pragma once
// Boards built from rows of tiles, and saved board records spelled out by
// hand in the layout the board writes.
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/stream.h"
#include "support/RecordBytes.h"

namespace pipes_test {

using halvo::mobrin_game::pipes::Board;
using halvo::mobrin_game::pipes::Node;
using halvo::mobrin_game::pipes::NodePosition;
using halvo::mobrin_game::pipes::TargetChain;
using test_support::RecordBytes;

// rows[y][x], read as the screen shows them; every row equally long.
inline Board MakeBoard(const std::vector<std::vector<Node>>& rows,
                       const std::vector<TargetChain>& chains = {}) {
  Board board;
  board.resize(rows.empty() ? 0 : static_cast<int32_t>(rows.front().size()),
               static_cast<int32_t>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      board.node(static_cast<int32_t>(x), static_cast<int32_t>(y)) = rows[y][x];
  for (const auto& chain : chains) board.add_chain(chain);
  return board;
}

inline std::string Written(const Board& board) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  board.write(out);
  return buffer.str();
}

// A node's record with the given (direction, value) entries in that order.
inline RecordBytes NodeRecord(std::initializer_list<std::pair<uint8_t, int32_t>> entries) {
  RecordBytes bytes;
  bytes.i32(0).i32(static_cast<int32_t>(entries.size()));
  for (const auto& [direction, value] : entries) bytes.u8(direction).i32(0).i32(value);
  return bytes;
}
inline RecordBytes NodeRecord(const Node& node) {
  return NodeRecord({{0, node.value(0)}, {1, node.value(1)}, {2, node.value(2)}, {3, node.value(3)}});
}

inline RecordBytes ChainRecord(const TargetChain& chain) {
  return RecordBytes{}
      .i32(0)
      .i32(chain.type)
      .i32(0)
      .i32(chain.start.x)
      .i32(chain.start.y)
      .i32(0)
      .i32(chain.end.x)
      .i32(chain.end.y);
}

// A list count, behind the -2 marker when asked.
inline RecordBytes Count(int32_t count, bool marked) {
  RecordBytes bytes;
  if (marked) bytes.i32(-2);
  return bytes.i32(count);
}

// A whole record: the two versions, columns[x] of node records, the chains.
inline std::string BoardRecord(const std::vector<std::vector<RecordBytes>>& columns,
                               const std::vector<TargetChain>& chains, bool marked = false) {
  RecordBytes bytes;
  bytes.i32(0).i32(0).add(Count(static_cast<int32_t>(columns.size()), marked));
  for (const auto& column : columns) {
    bytes.add(Count(static_cast<int32_t>(column.size()), marked));
    for (const auto& node : column) bytes.add(node);
  }
  bytes.add(Count(static_cast<int32_t>(chains.size()), marked));
  for (const auto& chain : chains) bytes.add(ChainRecord(chain));
  return bytes.bytes;
}

// The record of a board, spelled out by hand (markers when asked).
inline std::string BoardRecord(const Board& board, bool marked = false) {
  std::vector<std::vector<RecordBytes>> columns(static_cast<size_t>(board.width()));
  for (int32_t x = 0; x < board.width(); ++x)
    for (int32_t y = 0; y < board.height(); ++y) columns[static_cast<size_t>(x)].push_back(NodeRecord(board.node(x, y)));
  std::vector<TargetChain> chains;
  for (int32_t i = 0; i < board.chain_count(); ++i) chains.push_back(board.chain(i));
  return BoardRecord(columns, chains, marked);
}

}  // namespace pipes_test
