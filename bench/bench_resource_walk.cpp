// A resource walk of a loose tree of 5,000 files in 50 folders, 1,000 of
// them alpha masks beside their images (each companion test answered from
// the folder's one listing), against std::filesystem's
// recursive_directory_iterator visiting the same tree. The package layer's
// disk search reads every entry's attributes (a stat each, as the find data
// carries them) where the iterator takes the type from the directory alone:
// that is most of the difference. Goal: within 10 times; companion tests that
// searched the folder again would cost some hundred times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench_common.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "platform/fs.h"

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kCompanionsPerFolder = 20;

// The game folder with its "data" tree, made once and made current.
class Tree {
 public:
  Tree() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "bench_resource_walk-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    for (int f = 0; f < kFolders; ++f) {
      const std::string dir = folder_ + "/data/gui" + std::to_string(f);
      std::filesystem::create_directories(dir);
      for (int i = 0; i < kFilesPerFolder - kCompanionsPerFolder; ++i) {
        const char* extension = i % 4 == 0 ? ".ogg" : i % 4 == 1 ? ".txt" : ".jpg";
        std::ofstream(dir + "/item" + std::to_string(i) + extension) << 'x';
      }
      for (int i = 0; i < kCompanionsPerFolder; ++i)
        std::ofstream(dir + "/item" + std::to_string(4 * i + 2) + "_.png") << 'x';
    }
    platform::fs::set_current_directory(folder_);
  }
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

void BM_ResourcesWalkerWalk(benchmark::State& state) {
  TheTree();
  halvo::mobrin_game::ResourcesWalker walker("data");
  for (auto _ : state) {
    walker.walk("", "", "*");
    if (walker.files().size() != kFolders * (kFilesPerFolder - kCompanionsPerFolder))
      state.SkipWithError("wrong number of entries");
    benchmark::DoNotOptimize(walker.files().data());
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_RecursiveDirectoryIterator(benchmark::State& state) {
  const std::string data = TheTree().folder() + "/data";
  for (auto _ : state) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
      benchmark::DoNotOptimize(entry.path().native().data());
      ++count;
    }
    if (count != kFolders * (kFilesPerFolder + 1)) state.SkipWithError("wrong number of files");
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

BENCHMARK(BM_ResourcesWalkerWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);

const bench_common::AddComparison kWalk{
    {"BM_ResourcesWalkerWalk", "BM_RecursiveDirectoryIterator",
     "Resource walk of 5,000 loose files (1,000 alpha companions) against "
     "recursive_directory_iterator",
     10.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
