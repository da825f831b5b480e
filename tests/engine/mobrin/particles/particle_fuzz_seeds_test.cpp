// The seed corpus of the .psi fuzz target: the seeds are sound records that
// between them use every field and flag, and the corpus files are exactly
// what particles_test::psi_seeds() makes. Run with HALVO_WRITE_FUZZ_SEEDS=1
// to (re)write the corpus files from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "halvo/mobrin/particles/ParticleDescription.h"
#include "particles_test_support.h"
#include "support/FuzzCorpus.h"

namespace {

using halvo::mobrin::ParticleDescription;
using halvo::mobrin::read_particle_description;

TEST(PsiFuzzSeeds, SeedsAreSoundAndUseEveryFieldAndFlag) {
  bool additive = false, normal = false, relative = false, endless = false, finite = false;
  // Which float fields are non-zero in some seed (by offset from the lifetime on).
  std::set<size_t> used;
  for (const auto& [name, bytes] : particles_test::psi_seeds()) {
    SCOPED_TRACE(name);
    ASSERT_EQ(bytes.size(), ParticleDescription::kRecordSize);
    const ParticleDescription d = read_particle_description(bytes.data(), bytes.size());
    EXPECT_GT(d.emission_rate, 0);
    (d.normal_blending() ? normal : additive) = true;
    relative |= d.relative != 0;
    (d.lifetime == -1.0f ? endless : finite) = true;
    for (size_t at = 8; at < ParticleDescription::kRecordSize; at += 4) {
      if (at == 28) continue;  // the relative flag and padding
      float value;
      std::memcpy(&value, bytes.data() + at, 4);
      if (value != 0.0f) used.insert(at);
    }
  }
  EXPECT_TRUE(additive && normal && relative && endless && finite);
  EXPECT_EQ(used.size(), (ParticleDescription::kRecordSize - 8) / 4 - 1);
}

TEST(PsiFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_PSI_CORPUS,
                                                     particles_test::psi_seeds(), 1024);
}

}  // namespace
