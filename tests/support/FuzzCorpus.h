#pragma once
// The seed corpora of the fuzz targets are made by generators in the tests.
// A corpus check compares the folder with its generator; run the test with
// HALVO_WRITE_FUZZ_SEEDS=1 to (re)write the folder from the generator first.
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file name, bytes

// Every seed file holds exactly its generator's bytes and is smaller than
// max_size; the folder holds the seeds and the kept files (made by hand or
// found by a fuzzer, checked by the caller), nothing else. Failures are
// reported as GoogleTest failures.
void ExpectCorpusIsWhatTheGeneratorWrites(const std::string& folder, const Seeds& seeds,
                                          size_t max_size,
                                          const std::vector<std::string>& kept = {});

// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace test_support
