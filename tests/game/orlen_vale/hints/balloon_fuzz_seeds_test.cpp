// The seed corpus of fuzz/fuzz_baloon_hint.cpp: every balloon property (and
// the frame's "frame_image") written with pool texts (empty, extreme and
// malformed numbers, missing names) and raw bytes while a balloon shows,
// hides and shows again. Rewrite it with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_hints_test
//   --gtest_filter='BalloonFuzzSeeds*'
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/FuzzCorpus.h"

namespace {

// The target's ops.
enum Op : char { set = 0, update = 1, show = 2, hide = 3, remake = 4 };
// The target's property numbers, in its order.
const char* const kProperties[] = {
    "time_to_hint_remove", "tooltip_base", "font", "text_key", "color", "width", "position",
    "frame_image"};
// Pool numbers of the target for each property: sensible, then wild.
const std::initializer_list<char> kPoolPicks[] = {
    {10, 7, 8, 12, 13, 14, 15, 23},  // time_to_hint_remove: 0.5, 0, -1, ±1e30, nan, inf, abc
    {1, 0, 2, 25, 24},               // tooltip_base: the frame, empty, missing, itself, ;;;
    {3, 4, 0, 24},                   // font
    {5, 0, 4, 25},                   // text_key
    {19, 20, 0, 23, 21},             // color
    {22, 9, 7, 8, 16, 17, 18},       // width: 1024, 1, 0, -1, int limits, beyond
    {20, 21, 0, 24},                 // position
    {6, 0, 4},                       // frame_image
};

std::string Set(int property, char pick) { return {set, static_cast<char>(property), pick}; }
std::string SetRaw(int property, const std::string& bytes) {
  return std::string{set, static_cast<char>(property), static_cast<char>(200),
                     static_cast<char>(bytes.size())} +
         bytes;
}
std::string Update(int quarters) { return {update, static_cast<char>(quarters * 8)}; }
// Shown, faded in, then hidden and gone.
std::string ShowAndHide() {
  return std::string{show} + Update(1) + Update(2) + std::string{hide} + Update(2) + Update(1);
}

test_support::Seeds seeds() {
  test_support::Seeds out;
  for (int p = 0; p < 8; ++p) {
    std::string picks = std::string{show} + Update(1);
    for (char pick : kPoolPicks[p]) picks += Set(p, pick) + Update(1) + ShowAndHide();
    out.push_back({std::string("pool_") + kProperties[p] + ".bin", picks});
    const std::string raw = std::string{show} + Update(1) + SetRaw(p, "9; \xff\x01 -") +
                            ShowAndHide() + SetRaw(p, std::string(31, '7')) + ShowAndHide();
    out.push_back({std::string("raw_") + kProperties[p] + ".bin", raw});
  }
  out.push_back({"lifecycle.bin", std::string{show} + Update(1) + std::string{show} + Update(4) +
                                      std::string{hide} + Update(1) + Update(4) + Update(4) +
                                      std::string{remake} + ShowAndHide()});
  out.push_back({"long_life.bin", Set(0, 11) + std::string{show} + std::string(80, update)});
  out.push_back(
      {"remade_while_shown.bin", std::string{show} + Update(1) + std::string{remake} + Update(1)});
  return out;
}

TEST(BalloonFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_BALOON_HINT_CORPUS, seeds(), 4096);
}

}  // namespace
