// The seed corpus of fuzz/fuzz_task_lists.cpp: operation pairs (operation
// modulo 10, argument) that walk the by-name list's paths. Rewrite it with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_tasks_test --gtest_filter='TaskListsFuzzSeeds*'
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FuzzCorpus.h"

namespace {

// The operations of the target.
enum Op : unsigned char {
  // These numbers are written into the corpus as bytes and have to match the operations of the
  // target. Changing one changes what the stored files mean, so the corpus must then be written
  // again.
  click = 0,
  push = 1,
  size = 2,  // argument % 8 - 2
  clear = 3,
  context = 4,  // "", "a", "b"
  mode = 5,     // odd: the panel shown
  take = 6,     // 0x10: instantly
  update = 7,
  save_and_load = 8,
  fly = 9,
};

// Turns each pair into two bytes, operation first, in list order. For example {size, 3} becomes
// the bytes 2 and 3, and the target reads the argument as 3 % 8 - 2 = 1.
std::string ops(std::initializer_list<std::pair<Op, unsigned char>> list) {
  std::string bytes;
  for (const auto& [op, arg] : list) {
    bytes.push_back(static_cast<char>(op));
    // Arguments above 0x7F, such as 0x81, may turn negative as a char, but the stored byte keeps
    // its bits.
    bytes.push_back(static_cast<char>(arg));
  }
  return bytes;
}

// Pairs each corpus file name with its bytes. The order inside a list matters: a save or an
// instant take placed between a click and the following fly is what reaches the paths in
// mid-flight.
test_support::Seeds seeds() {
  // The size arguments cover the edges: 0 gives -2, 1 gives -1, 2 gives 0, 3 gives 1 and 7 gives
  // 5, the largest possible.
  return {
      {"fill_click_fly_refill.bin",
       ops({{update, 0}, {click, 0}, {click, 1}, {click, 2}, {fly, 0}, {update, 0}, {update, 0}})},
      {"push_twice_while_full.bin",
       ops({{size, 3}, {push, 0x81}, {push, 2}, {update, 0}, {clear, 0}, {update, 0}})},
      {"instant_take_during_flight.bin", ops({{click, 0},
                                              {click, 3},
                                              {take, 0x10},
                                              {take, 0x13},
                                              {update, 0},
                                              {fly, 0},
                                              {update, 0}})},
      {"save_during_flight.bin", ops({{click, 0},
                                      {click, 2},
                                      {save_and_load, 0},
                                      {update, 0},
                                      {update, 0},
                                      {update, 0},
                                      {fly, 0}})},
      {"contexts_and_back.bin", ops({{context, 1},
                                     {update, 0},
                                     {push, 6},
                                     {take, 0x17},
                                     {context, 0},
                                     {update, 0},
                                     {save_and_load, 0},
                                     {context, 1},
                                     {update, 0}})},
      {"interface_modes.bin",
       ops({{mode, 0}, {update, 0}, {save_and_load, 0}, {mode, 1}, {mode, 1}, {update, 0}})},
      {"sizes_and_clears.bin", ops({{size, 0},
                                    {update, 0},
                                    {size, 7},
                                    {update, 0},
                                    {clear, 0},
                                    {size, 1},
                                    {update, 0},
                                    {size, 2},
                                    {update, 0}})},
      {"takes_everything.bin", ops({{take, 0x10},
                                    {take, 0x11},
                                    {take, 0x12},
                                    {take, 0x13},
                                    {take, 4},
                                    {take, 5},
                                    {take, 6},
                                    {take, 7},
                                    {update, 0},
                                    {update, 0},
                                    {click, 5},
                                    {fly, 0},
                                    {update, 0}})},
  };
}

// Ties the stored corpus to the lists above, so an edited sequence or operation number needs the
// corpus rewritten with the command at the top. The corpus location comes from a macro that the
// build has to define.
TEST(TaskListsFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_TASK_LISTS_CORPUS, seeds(), 4096);
}

}  // namespace
