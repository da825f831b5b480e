/*
 * Checks a folder of seed files against the bytes their generator gives, rewriting the folder
 * first when the environment asks for it. A rewriting run goes on to the same comparison, so what
 * it wrote is read back and checked too.
 */
#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace test_support {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void ExpectCorpusIsWhatTheGeneratorWrites(const std::string& folder_name, const Seeds& seeds,
                                          size_t max_size, const std::vector<std::string>& kept) {
  namespace fs = std::filesystem;
  const fs::path folder = folder_name;
  // Never write seeds anywhere but beside the other corpora.
  ASSERT_TRUE(fs::is_directory(folder.parent_path())) << folder;
  const char* rewrite = std::getenv("HALVO_WRITE_FUZZ_SEEDS");
  if (rewrite != nullptr && std::string(rewrite) == "1") {
    fs::create_directories(folder);
    const std::set<std::string> keep(kept.begin(), kept.end());
    for (const auto& entry : fs::directory_iterator(folder))
      if (keep.count(entry.path().filename().string()) == 0) fs::remove(entry.path());
    // The temporary stream closes at the end of the statement, so the file is complete when it is
    // read back below.
    for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::set<std::string> expected(kept.begin(), kept.end());
  for (const auto& [name, bytes] : seeds) {
    expected.insert(name);
    EXPECT_EQ(ReadFileBytes((folder / name).string()), bytes)
        << name << ": regenerate the corpus with HALVO_WRITE_FUZZ_SEEDS=1";
    EXPECT_LT(bytes.size(), max_size) << name;
  }
  std::set<std::string> present;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder))
      present.insert(entry.path().filename().string());
  }
  // Comparing the sets of names catches a stray file as well as a kept one that is absent; the
  // bytes of kept files are not compared here.
  EXPECT_EQ(present, expected);
}

}  // namespace test_support
