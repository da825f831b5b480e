// The seed corpus of the .a3d fuzz target: the checks the target makes hold
// for every seed, and the corpus files are what the generator writes, beside
// a few inputs kept as the fuzzer found them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "halvo/Log.h"
#include "engine/mobrin/a3d/a3d_test_support.h"
#include "support/FuzzCorpus.h"

namespace {

// The corpus folder in the source tree, given by the build.
std::string corpus_folder() { return HALVO_FUZZ_A3D_CORPUS; }

TEST(A3dFuzzSeeds, SoundSeedsReadAndDamagedOnesFailCleanly) {
  halvo::set_log_limit(7, -2147483647);
  const std::set<std::string> sound = {
      "sample",        "sample_masked",       "sample_sequential", "sample_legacy",
      "empty",         "empty_legacy_masked", "triangle",          "count_marker",
      "old_track_tag", "untagged_controller", "shared_tag",        "alpha_in_morph",
      "nan_times"};
  for (const auto& [name, bytes] : a3d_test::a3d_seeds()) {
    SCOPED_TRACE(name);
    const a3d_test::SeedCheck check = a3d_test::check_seed(bytes);
    EXPECT_EQ(check.read, sound.count(name) == 1);
    EXPECT_TRUE(check.sound);
  }
}

// Inputs kept as the fuzzer found them: legacy streams whose mesh object has
// a version below 1 (0, and a negative one), which read and must write back
// the same bytes after a second reading.
const std::vector<std::string> kept = {"mesh_version_0_rewrite", "mesh_version_negative_rewrite"};

TEST(A3dFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(corpus_folder(), a3d_test::a3d_seeds(), 8192,
                                                     kept);
}

TEST(A3dFuzzSeeds, KeptSeedsReadAndWriteBackTheSame) {
  halvo::set_log_limit(7, -2147483647);
  for (const std::string& name : kept) {
    SCOPED_TRACE(name);
    const std::string bytes = test_support::ReadFileBytes(corpus_folder() + "/" + name);
    ASSERT_FALSE(bytes.empty());
    const a3d_test::SeedCheck check = a3d_test::check_seed(bytes);
    EXPECT_TRUE(check.read);
    EXPECT_TRUE(check.sound);
  }
}

}  // namespace
