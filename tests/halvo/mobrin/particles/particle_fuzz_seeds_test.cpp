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
  namespace fs = std::filesystem;
  const fs::path folder = HALVO_FUZZ_PSI_CORPUS;
  const auto seeds = particles_test::psi_seeds();
  if (std::getenv("HALVO_WRITE_FUZZ_SEEDS") != nullptr) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : seeds)
      std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  std::set<std::string> expected;
  for (const auto& [name, bytes] : seeds) {
    expected.insert(name);
    std::ifstream in(folder / name, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name;
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
