// What the benchmark programs share: their input pictures, the conversion of
// straight ARGB into the premultiplied pixels pixman takes, the rates of the
// finished runs, and a main that runs them with a reporter which prints a
// table of ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench_common {

// ---- Pictures (straight ARGB, row after row) ------------------------------------

// Opaque pixels of random colours.
inline std::vector<uint32_t> OpaquePixels(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (auto& p : px) p = 0xFF000000u | (rng() & 0xFFFFFF);
  return px;
}

// Round blobs of random colours, one per tile x tile square: opaque within
// core x radius of the square's centre, a translucent rim out to radius,
// transparent beyond, as sprites on a screen are. Every alpha class is met.
inline std::vector<uint32_t> SoftBlobs(int w, int h, int tile, double radius, double core,
                                       uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  const double centre = (tile - 1) / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x % tile) - centre, dy = (y % tile) - centre;
      const double d = std::sqrt(dx * dx + dy * dy) / radius;
      const uint32_t a = d < core  ? 255
                         : d < 1.0 ? static_cast<uint32_t>((1.0 - d) / (1.0 - core) * 255)
                                   : 0;
      px[size_t(y) * size_t(w) + size_t(x)] = (a << 24) | (rng() & 0xFFFFFF);
    }
  }
  return px;
}

// The premultiplied form pixman composites, rounded to nearest.
inline std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& px) {
  std::vector<uint32_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    const uint32_t a = px[i] >> 24;
    auto ch = [&](int shift) { return ((((px[i] >> shift) & 0xFF) * a + 127) / 255) << shift; };
    out[i] = (a << 24) | ch(16) | ch(8) | ch(0);
  }
  return out;
}

// How far two frames of `count` pixels lie apart: the pixels whose largest
// channel difference exceeds 3, and the largest difference of all.
struct FrameDifference {
  int far = 0;
  int largest = 0;
};

inline FrameDifference CompareFrames(const uint32_t* a, const uint32_t* b, size_t count) {
  FrameDifference out;
  for (size_t i = 0; i < count; ++i) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int d =
          static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      largest = std::max(largest, std::abs(d));
    }
    out.far += largest > 3;
    out.largest = std::max(out.largest, largest);
  }
  return out;
}

// ---- Input files --------------------------------------------------------------------

// A file of the given bytes in a fresh private folder, removed with it.
class TempFile {
 public:
  TempFile(const std::string& folderPrefix, const std::string& fileName, const std::string& bytes) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (folderPrefix + "-XXXXXX")).string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder + "/" + fileName;
    size_ = bytes.size();
    std::ofstream(path_, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  size_t size() const { return size_; }

 private:
  std::string folder_;
  std::string path_;
  size_t size_ = 0;
};

// ---- Results ---------------------------------------------------------------------

// Rates (items per second) of the finished runs by name, filled by the
// reporter as each benchmark ends, so that a later run can read an earlier
// one's.
inline std::map<std::string, double>& Rates() {
  static std::map<std::string, double> rates;
  return rates;
}

// A finished run's rate; 0 when it did not run.
inline double Rate(const std::string& name) {
  const auto it = Rates().find(name);
  return it == Rates().end() ? 0.0 : it->second;
}

// Prints the runs as usual and keeps their rates; a program's own reporter
// prints its table of ratios in Finalize. With --benchmark_repetitions the
// median stands for the case (the mean and the spread are only printed).
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      Keep(run.run_name.str(), run);
    }
  }

 protected:
  // Called for each run that stands for its case.
  virtual void Keep(const std::string& name, const Run& run) {
    const auto it = run.counters.find("items_per_second");
    if (it != run.counters.end()) Rates()[name] = double(it->second);
  }
};

// ours / theirs, 0 when theirs did not run.
inline double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; }

// A row of the closing table: our time over theirs, with its goal.
struct Comparison {
  const char* ours;
  const char* theirs;
  const char* what;
  double goal;  // at most this many times their time
};

inline std::vector<Comparison>& Comparisons() {
  static std::vector<Comparison> comparisons;
  return comparisons;
}

// Adds a row at start-up: `const bench_common::AddComparison kRow{{...}};`.
struct AddComparison {
  explicit AddComparison(const Comparison& comparison) { Comparisons().push_back(comparison); }
};

// Prints every row whose two cases ran; a reporter calls it in Finalize.
inline void PrintComparisons() {
  for (const Comparison& row : Comparisons()) {
    const double ratio = Ratio(Rate(row.theirs), Rate(row.ours));
    if (ratio > 0)
      std::printf("\n%s: %.2f x the time (goal: at most %g)\n", row.what, ratio, row.goal);
  }
}

// The reporter of the programs that print only the table of ratios.
class ComparisonReporter : public RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    PrintComparisons();
  }
};

// The program's main: the library's flags, registerAll (when given) for
// benchmarks registered at run time, then every benchmark through reporter.
inline int Main(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                void (*registerAll)() = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (registerAll != nullptr) registerAll();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_common
