// Full-screen (1024 x 768) software blits into display surfaces of the two
// usual formats, X8R8G8B8 and R5G6B5, against memcpy of the surface's bytes
// and against pixman compositing the same picture OVER a destination of the
// same format:
//   - Copy: an opaque picture (our plain copy of native words);
//   - Alpha: a picture of opaque, translucent and transparent areas (our
//     run-length alpha path);
//   - Rotated: the opaque picture turned by 30 degrees about its centre with
//     bilinear filtering (our surface rotation; pixman with a transform).
// pixman takes premultiplied pixels, converted once outside the timing. Each
// case reports pixels per second; a table at the end gives the ratios of
// ours to pixman and to memcpy (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Color.h"
#include "framework/DDImage.h"
#include "framework/DDInterface.h"
#include "framework/MemoryImage.h"
#include "framework/Rect.h"
#include "platform/surface.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

std::vector<uint32_t> Opaque(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t{kW} * kH);
  for (auto& p : px) p = 0xFF000000u | (rng() & 0xFFFFFF);
  return px;
}

// Soft round blobs of 64 pixels on a transparent ground: opaque centres,
// translucent rims, transparent between them, as sprites on a screen are.
std::vector<uint32_t> Blobs(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t{kW} * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double dx = (x % 64) - 31.5, dy = (y % 64) - 31.5;
      const double d = std::sqrt(dx * dx + dy * dy) / 31.5;
      const uint32_t a = d < 0.7 ? 255 : d < 1.0 ? static_cast<uint32_t>((1.0 - d) / 0.3 * 255) : 0;
      px[size_t(y) * kW + x] = (a << 24) | (rng() & 0xFFFFFF);
    }
  }
  return px;
}

std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& px) {
  std::vector<uint32_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    const uint32_t a = px[i] >> 24;
    auto ch = [&](int shift) { return ((((px[i] >> shift) & 0xFF) * a + 127) / 255) << shift; };
    out[i] = (a << 24) | ch(16) | ch(8) | ch(0);
  }
  return out;
}

class Source : public Kovra::MemoryImage {
 public:
  explicit Source(const std::vector<uint32_t>& px) : MemoryImage(nullptr) {
    SetBits(px.data(), kW, kH, true);
  }
};

platform::PixelFormat FormatOf(int bits) {
  return bits == 16 ? platform::PixelFormat::r5g6b5() : platform::PixelFormat::x8r8g8b8();
}

// A display without a window and a full-screen display image on it with its
// surface built from an opaque picture.
struct Screen {
  explicit Screen(int bits) : display(nullptr) {
    display.InitOffscreen(FormatOf(bits));
    image = std::make_unique<Kovra::DDImage>(&display);
    const std::vector<uint32_t> ground = Opaque(99);
    image->SetBits(ground.data(), kW, kH, true);
    image->GetSurface();
  }
  Kovra::DDInterface display;
  std::unique_ptr<Kovra::DDImage> image;
};

// ---- ours ---------------------------------------------------------------------

void BM_Ours_Copy(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  Source picture(Opaque(1));
  for (auto _ : state) {
    screen.image->NormalBlit(&picture, 0, 0, Kovra::Rect(0, 0, kW, kH), Kovra::Color::White);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Ours_Alpha(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  Source picture(Blobs(2));
  for (auto _ : state) {
    screen.image->NormalBlit(&picture, 0, 0, Kovra::Rect(0, 0, kW, kH), Kovra::Color::White);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Ours_Rotated(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  Source picture(Opaque(3));
  const Kovra::Rect all(0, 0, kW, kH);
  for (auto _ : state) {
    screen.image->BlitRotated(&picture, 0, 0, all, all, Kovra::Color::White, 0, kAngle, kW / 2.0f,
                              kH / 2.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

// ---- pixman -------------------------------------------------------------------

struct PixmanTarget {
  explicit PixmanTarget(int bits) : bytes(size_t{kW} * kH * 4) {
    const pixman_format_code_t format = bits == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
    const int stride = kW * (bits / 8);
    image =
        pixman_image_create_bits(format, kW, kH, reinterpret_cast<uint32_t*>(bytes.data()), stride);
  }
  ~PixmanTarget() { pixman_image_unref(image); }
  std::vector<uint8_t> bytes;
  pixman_image_t* image;
};

pixman_image_t* PixmanPicture(std::vector<uint32_t>& px) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, px.data(), kW * 4);
}

void PixmanOver(benchmark::State& state, std::vector<uint32_t> px) {
  PixmanTarget target(static_cast<int>(state.range(0)));
  std::vector<uint32_t> pre = Premultiplied(px);
  pixman_image_t* picture = PixmanPicture(pre);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, picture, nullptr, target.image, 0, 0, 0, 0, 0, 0, kW,
                             kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(picture);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Pixman_Copy(benchmark::State& state) { PixmanOver(state, Opaque(1)); }
void BM_Pixman_Alpha(benchmark::State& state) { PixmanOver(state, Blobs(2)); }

void BM_Pixman_Rotated(benchmark::State& state) {
  PixmanTarget target(static_cast<int>(state.range(0)));
  std::vector<uint32_t> pre = Premultiplied(Opaque(3));
  pixman_image_t* picture = PixmanPicture(pre);
  // Destination -> source: centre to the origin, turn back, centre again.
  pixman_transform_t t;
  pixman_transform_init_translate(&t, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(kAngle)),
                          pixman_double_to_fixed(-std::sin(kAngle)));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
  pixman_image_set_transform(picture, &t);
  pixman_image_set_filter(picture, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(picture, PIXMAN_REPEAT_NONE);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, picture, nullptr, target.image, 0, 0, 0, 0, 0, 0, kW,
                             kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(picture);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

// ---- memcpy of the surface's bytes ------------------------------------------------

void BM_Memcpy_Copy(benchmark::State& state) {
  const size_t bytes = size_t{kW} * kH * static_cast<size_t>(state.range(0) / 8);
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

BENCHMARK(BM_Ours_Copy)->Arg(32)->Arg(16);
BENCHMARK(BM_Pixman_Copy)->Arg(32)->Arg(16);
BENCHMARK(BM_Memcpy_Copy)->Arg(32)->Arg(16);
BENCHMARK(BM_Ours_Alpha)->Arg(32)->Arg(16);
BENCHMARK(BM_Pixman_Alpha)->Arg(32)->Arg(16);
BENCHMARK(BM_Ours_Rotated)->Arg(32)->Arg(16);
BENCHMARK(BM_Pixman_Rotated)->Arg(32)->Arg(16);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = double(it->second);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %14s %14s %14s %10s %10s\n", "case", "ours px/s", "pixman px/s",
                "memcpy px/s", "/pixman", "/memcpy");
    for (const char* name : {"Copy", "Alpha", "Rotated"}) {
      for (const char* bits : {"32", "16"}) {
        const std::string suffix = std::string("_") + name + "/" + bits;
        const double ours = Rate("BM_Ours" + suffix);
        const double pix = Rate("BM_Pixman" + suffix);
        const double mem = Rate("BM_Memcpy_Copy/" + std::string(bits));
        if (ours <= 0) continue;
        const std::string label = std::string(name) + (bits[0] == '3' ? " 8888" : " 565");
        std::printf("%-12s %14.4g %14.4g %14.4g %10.3f %10.3f\n", label.c_str(), ours, pix, mem,
                    pix > 0 ? ours / pix : 0.0, mem > 0 ? ours / mem : 0.0);
      }
    }
  }

 private:
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
