// The seed corpus of the level-key fuzz target: a stored text, a zero byte,
// the edited text; well-formed and edge values of each kind the scene
// objects read (pairs, ints, floats, flags, names and lists). The corpus
// files are exactly what this generator writes; run with
// HALVO_WRITE_FUZZ_SEEDS=1 to (re)write them.
#include <gtest/gtest.h>

#include <string>

#include "support/FuzzCorpus.h"

namespace {

std::string seed(const std::string& stored, const std::string& edited) {
  return stored + std::string(1, '\0') + edited;
}

test_support::Seeds level_keys_seeds() {
  return {
      {"pair", seed("412; 374", "200;20")},
      {"pair_limits", seed("-2147483648; 2147483647", "2147483648; -2147483649")},
      {"pair_three_then_one", seed("1; 2; 3", "7")},
      {"pair_spaces_and_signs", seed("  +5 ,-6", "5 6")},
      {"pair_huge_digits", seed("99999999999999999999999; 1", "1; 99999999999999999999999")},
      {"int", seed("3", "4")},
      {"int_limits", seed("2147483647", "-2147483648")},
      {"int_overflow", seed("-99999999999999", "1e9")},
      {"float", seed("0.5", "1.4")},
      {"float_edges", seed("-0.2", "1e999")},
      {"float_not_numbers", seed("nan", "-inf")},
      {"float_hex", seed("0x1p-149", "3.4028236e38")},
      {"draw_modes", seed("additive", "Additive")},
      {"flags", seed("true", "TRUE")},
      {"names", seed("states/open", "../../x")},
      {"action_list", seed("set_mark; show_object;; x", "")},
      {"empty", seed("", "normal")},
      {"same_text", seed("12; 34", "12; 34")},
      {"no_second_text", "1; 2"},
      {"control_bytes", seed(std::string("\x01\xff\n;\t", 5), std::string("\x80", 1))},
  };
}

TEST(LevelKeysFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_LEVEL_KEYS_CORPUS,
                                                     level_keys_seeds(), 4096);
}

}  // namespace
