// Reading a 50 MB package entry through PakFRead against memcpy of the same
// bytes: every read copies straight from the mapped package, descrambling
// on the way, so the cost over a plain copy is the scramble pass.
//
// The package is generated at start in a private temporary folder and
// removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/pak/PakFile.h"
#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "platform/fs.h"

namespace {

// Builds a package holding one entry of pseudo-random bytes, registers it, and times three ways of
// filling a buffer with them: one whole read, a run of smaller reads and a plain memcpy. The
// benchmarks share one lazily built fixture and ask for it before their timed loops, so building
// it is not measured. They report bytes per second over the same entry size, so their figures
// compare directly.
constexpr size_t kEntrySize = 50u * 1024 * 1024;

struct Fixture {
  std::string folder;
  std::vector<char> plain;
  PakInterface* pak = nullptr;

  Fixture() {
    std::string base = platform::fs::private_temp_folder();
    if (base.empty()) base = std::filesystem::temp_directory_path().string() + "/";
    // mkdtemp overwrites the six X's in place, so they must end a writable string.
    folder = base + "bench_pak-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();

    plain.resize(kEntrySize);
    // Xorshift from a fixed seed gives the same bytes in each run; the state must start non-zero,
    // since zero would stay zero.
    uint32_t x = 2463534242u;
    for (char& c : plain) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    Kovra::pak::DirectoryEntry entry;
    // Stored with a backslash but opened below with a forward slash, so the lookup has to treat
    // both alike.
    entry.name = "data\\big.bin";
    entry.size = static_cast<uint32_t>(kEntrySize);
    std::string directory, error;
    if (!Kovra::pak::EncodeDirectory({entry}, directory, error)) std::abort();
    // Only this copy is scrambled; plain keeps the original for the compare and as memcpy's
    // source.
    std::vector<char> data = plain;
    Kovra::pak::Scramble(data.data(), data.size());
    std::ofstream out(folder + "/bench.pak", std::ios::binary);
    out.write(directory.data(), static_cast<std::streamsize>(directory.size()));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();

    pak = gPakInterface;
    if (!pak || !pak->AddPakFile(folder + "/bench.pak")) std::abort();
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PakFRead(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<char> out(kEntrySize);
  for (auto _ : state) {
    PakFileHandle* h = PakFOpen("data/big.bin", "rb");
    if (PakFRead(out.data(), 1, kEntrySize, h) != kEntrySize) state.SkipWithError("short read");
    PakFClose(h);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Checked once, outside the timing, on what the last iteration read.
  if (std::memcmp(out.data(), f.plain.data(), kEntrySize) != 0) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_PakFRead)->Unit(benchmark::kMillisecond);

// The way loaders read: blocks of 64 KiB.
void BM_PakFReadChunks(benchmark::State& state) {
  // Called only to have the package registered, which matters when this benchmark runs alone.
  fixture();
  std::vector<char> out(kEntrySize);
  constexpr size_t kChunk = 64 * 1024;
  for (auto _ : state) {
    PakFileHandle* h = PakFOpen("data/big.bin", "rb");
    // 52,428,800 / 65,536 is exactly 800 reads, so the last block ends at the end of the buffer; a
    // size that left a remainder would run past it.
    for (size_t done = 0; done < kEntrySize; done += kChunk)
      PakFRead(out.data() + done, 1, kChunk, h);
    PakFClose(h);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_PakFReadChunks)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<char> out(kEntrySize);
  for (auto _ : state) {
    std::memcpy(out.data(), f.plain.data(), kEntrySize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
