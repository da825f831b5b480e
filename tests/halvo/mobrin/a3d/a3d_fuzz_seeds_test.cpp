// The seed corpus of the .a3d fuzz target: the checks the target makes hold
// for every seed, and the corpus files are what the generator writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "halvo/Log.h"
#include "halvo/mobrin/a3d/a3d_test_support.h"

namespace {

// The corpus folder in the source tree, given by the build.
std::string corpus_folder() { return HALVO_FUZZ_A3D_CORPUS; }

TEST(A3dFuzzSeeds, SoundSeedsReadAndDamagedOnesFailCleanly) {
  halvo::set_log_limit(7, -2147483647);
  // A seed that reads must be named here, and one that fails must not be: the comparison below is
  // exact both ways, so a new readable seed fails the test until it is added.
  const std::set<std::string> sound = {
      "sample",        "sample_masked",       "sample_sequential", "sample_legacy",
      "empty",         "empty_legacy_masked", "triangle",          "count_marker",
      "old_track_tag", "untagged_controller", "shared_tag",        "alpha_in_morph",
      "nan_times"};
  for (const auto& [name, bytes] : a3d_test::a3d_seeds()) {
    SCOPED_TRACE(name);
    const a3d_test::SeedCheck check = a3d_test::check_seed(bytes);
    EXPECT_EQ(check.read, sound.count(name) == 1);
    // Required of the seeds that fail to read as well.
    EXPECT_TRUE(check.sound);
  }
}

TEST(A3dFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  namespace fs = std::filesystem;
  const std::string folder_name = corpus_folder();
  const fs::path folder = folder_name;
  const auto seeds = a3d_test::a3d_seeds();
  const char* rewrite = std::getenv("HALVO_WRITE_FUZZ_SEEDS");
  // Only the exact value "1" rewrites; the null test comes first because a std::string cannot be
  // built from null.
  if (rewrite && std::string(rewrite) == "1") {
    fs::create_directories(folder);
    // Clears files of renamed or dropped seeds, which would otherwise break the comparison of
    // names at the end.
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    // Each temporary stream closes at the end of its statement, so the bytes are on file before
    // they are read back below.
    for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::set<std::string> expected;
  for (const auto& [name, bytes] : seeds) {
    expected.insert(name);
    // A file that cannot be opened yields an empty string, which differs from any seed that has
    // bytes.
    std::ifstream file(folder / name, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name << ": regenerate the corpus (see a3d_test_support.h)";
    EXPECT_LT(bytes.size(), 8192u) << name;
  }
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(folder))
    present.insert(entry.path().filename().string());
  // Catches a leftover file that no seed makes, which the loop over the seeds cannot see.
  EXPECT_EQ(present, expected);
}

}  // namespace
