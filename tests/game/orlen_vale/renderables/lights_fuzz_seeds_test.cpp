// The seeds of fuzz_light_renderables: sizes (0 included), positions near
// and far, pointer paths through both lights. The replay of the folder runs
// as the fuzz target's corpus test.
#include <gtest/gtest.h>

#include <string>

#include "support/FuzzCorpus.h"

namespace {

std::string word(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
          static_cast<char>(u)};
}
std::string near(int8_t v) { return std::string{'\0', static_cast<char>(v)}; }
std::string far(int32_t v) { return "\1" + word(v); }
std::string move(const std::string& x, const std::string& y) { return "\0" + x + y; }
std::string lights(bool dark, bool uv) { return std::string{'\2', char(dark), char(uv)}; }

// Overlay w x h, ray rw x rh, colour seed, the two pictures' positions.
std::string head(int w, int h, int rw, int rh) {
  return std::string{char(w), char(h), char(rw), char(rh)} + word(0x5eed) + near(2) + near(3) +
         near(-4) + near(5);
}

test_support::Seeds seeds() {
  return {
      {"cut_and_move", head(16, 12, 6, 6) + lights(true, true) + move(near(5), near(5)) +
                           move(near(9), near(7)) + move(near(9), near(7))},
      {"zero_sizes", head(0, 12, 0, 6) + lights(true, true) + move(near(1), near(1))},
      {"far_outside", head(8, 8, 8, 8) + lights(true, true) + move(far(INT32_MAX), far(INT32_MIN)) +
                          move(far(-2147483000), far(2147483000))},
      {"off_on_hidden", head(10, 10, 4, 4) + lights(true, true) + move(near(4), near(4)) +
                            lights(false, false) + std::string{'\3', '\0'} + lights(true, true) +
                            move(near(6), near(6)) + std::string{'\3', '\1'}},
      {"picture_moves", head(10, 10, 4, 4) + lights(true, true) + move(near(4), near(4)) +
                            std::string{'\4'} + near(-8) + near(-8) + move(near(1), near(1))},
  };
}

TEST(LightFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_LIGHT_RENDERABLES_CORPUS, seeds(),
                                                     4096);
}

}  // namespace
