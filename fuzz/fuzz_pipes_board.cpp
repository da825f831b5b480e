// The pipes board's saved record from arbitrary bytes. Input layout: one
// mode byte (bit 0: read through a buffer that cannot seek; bit 1: the
// stream's exceptions off, else the default mask that throws the core
// library's failure), then the board record.
//
// Checked: a read either fails the stream and leaves the board empty, or
// gives a board of at most 20 x 20 whose every node holds the four
// directions 0 to 3 and at most 400 chains; that board writes the bytes it
// read (without the -2 markers) and reads back equal. On a read board the
// chain search and the neighbour lists run for every chain and cell, and
// every node turns back to itself after a quarter turn each way and after
// four turns.
//
// The seed corpus is what the model's seed test writes; that test checks the
// files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_1_tests
//   --gtest_filter='PipesBoardFuzzSeeds*'
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/stream.h"

namespace {

namespace pipes = halvo::mobrin_game::pipes;

constexpr const char* kTarget = "fuzz_pipes_board";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

// True when the board read; a failure of the stream is the only way out.
bool Read(pipes::Board& board, const std::string& bytes, bool sequential, bool quiet) {
  const auto buffer = fuzz_support::MemoryBuffer(sequential, bytes);
  halvo::io::IStream in(buffer.get());
  if (quiet) in.set_exceptions(0);
  try {
    board.read(in);
  } catch (const halvo::io::Failure&) {
    Check(!in.good(), "a failure thrown from a good stream");
  }
  return in.good();
}

std::string Written(const pipes::Board& board) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  board.write(out);
  Check(out.good(), "a board does not write");
  return buffer.str();
}

void Exercise(const pipes::Board& read) {
  Check(read.width() <= pipes::Board::max_side && read.height() <= pipes::Board::max_side,
        "a board beyond 20 x 20 read");
  Check(read.chain_count() <= pipes::Board::max_chains, "too many chains read");
  pipes::Board board = read;
  for (int32_t x = 0; x < board.width(); ++x) {
    for (int32_t y = 0; y < board.height(); ++y) {
      pipes::Node& node = board.node(x, y);
      Check(node.connectors().size() == 4 && node.connectors().rbegin()->first == 3,
            "a node without the four directions read");
      const pipes::Node before = node;
      pipes::rotate_node(node, 1);
      pipes::rotate_node(node, -1);
      Check(node == before, "a turn each way changed a node");
      pipes::rotate_node(node, 4);
      Check(node == before, "four turns changed a node");
      pipes::rotate_node(node, 3);
      pipes::Node back = before;
      pipes::rotate_node(back, -1);
      Check(node == back, "three turns differ from one turn back");
      for (const auto& next : board.connected_neighbours({x, y}))
        Check(board.are_connected(next, {x, y}), "a joined neighbour not joined back");
    }
  }
  bool all = true;
  for (int32_t i = 0; i < board.chain_count(); ++i) {
    const pipes::TargetChain& chain = board.chain(i);
    all = all && board.is_chain_connected(chain.start, chain.end);
    board.is_chain_end(chain.end);
  }
  Check(all == board.all_chains_connected(), "the chains and the whole board disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  if (size < 1) return 0;
  const bool sequential = (data[0] & 1) != 0, quiet = (data[0] & 2) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  pipes::Board board;
  board.resize(3, 3);
  board.add_chain({});
  if (!Read(board, bytes, sequential, quiet)) {
    Check(board == pipes::Board{}, "a refused board is not empty");
    return 0;
  }
  Exercise(board);

  const std::string written = Written(board);
  pipes::Board again;
  Check(Read(again, written, !sequential, quiet), "a written board does not read");
  Check(again == board, "a written board reads back different");
  Check(Written(again) == written, "a board reads back to other bytes");
  return 0;
}
