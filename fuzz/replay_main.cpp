// Replays every file of a corpus (files or folders given as arguments)
// through the fuzz entry point once, so seed corpora run as ordinary tests.
// An input that fails to read or moves the working folder fails the replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    return 0;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // libFuzzer reads the corpus and writes its findings by paths relative to
  // the folder it was started in, between inputs: each input must keep it.
  std::error_code ec;
  const std::filesystem::path before = std::filesystem::current_path(ec);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  const std::filesystem::path after = std::filesystem::current_path(ec);
  if (after != before) {
    std::fprintf(stderr, "%s: the input moved the working folder from %s to %s\n", file.c_str(),
                 before.c_str(), after.c_str());
    std::filesystem::current_path(before, ec);
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  int count = 0;
  bool failed = false;
  for (int i = 1; i < argc; ++i) {
    // As given, relative or not, as libFuzzer takes its corpus folders.
    const std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> files;
      for (auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (auto& f : files) {
        const int done = replay(f);
        count += done;
        failed = failed || done == 0;
      }
    } else {
      const int done = replay(p);
      count += done;
      failed = failed || done == 0;
    }
  }
  std::printf("replayed %d inputs\n", count);
  return count > 0 && !failed ? 0 : 1;
}
