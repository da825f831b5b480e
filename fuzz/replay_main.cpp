// Replays every file of a corpus (files or folders given as arguments)
// through the fuzz entry point once, so seed corpora run as ordinary tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  int count = 0;
  bool failed = false;
  for (int i = 1; i < argc; ++i) {
    // Absolute, because targets that run the game change the current folder.
    const std::filesystem::path p = std::filesystem::absolute(argv[i]);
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
