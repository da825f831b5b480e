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
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/surface.h"

#include "bench_common.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

std::vector<uint32_t> Opaque(uint32_t seed) { return bench_common::OpaquePixels(kW, kH, seed); }

// Soft round blobs of 64 pixels on a transparent ground: opaque centres,
// translucent rims, transparent between them, as sprites on a screen are.
std::vector<uint32_t> Blobs(uint32_t seed) {
  return bench_common::SoftBlobs(kW, kH, 64, 31.5, 0.7, seed);
}

using bench_common::Premultiplied;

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

void OursBlit(benchmark::State& state, const std::vector<uint32_t>& px) {
  Screen screen(static_cast<int>(state.range(0)));
  Source picture(px);
  for (auto _ : state) {
    screen.image->NormalBlit(&picture, 0, 0, Kovra::Rect(0, 0, kW, kH), Kovra::Color::White);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Ours_Copy(benchmark::State& state) { OursBlit(state, Opaque(1)); }
void BM_Ours_Alpha(benchmark::State& state) { OursBlit(state, Blobs(2)); }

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

// The timed loop: the whole picture OVER the target; lets go of the picture.
void CompositeOver(benchmark::State& state, pixman_image_t* picture, const PixmanTarget& target) {
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, picture, nullptr, target.image, 0, 0, 0, 0, 0, 0, kW,
                             kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(picture);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void PixmanOver(benchmark::State& state, std::vector<uint32_t> px) {
  PixmanTarget target(static_cast<int>(state.range(0)));
  std::vector<uint32_t> pre = Premultiplied(px);
  CompositeOver(state, PixmanPicture(pre), target);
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
  CompositeOver(state, picture, target);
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

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-12s %14s %14s %14s %10s %10s\n", "case", "ours px/s", "pixman px/s",
                "memcpy px/s", "/pixman", "/memcpy");
    for (const char* name : {"Copy", "Alpha", "Rotated"}) {
      for (const char* bits : {"32", "16"}) {
        const std::string suffix = std::string("_") + name + "/" + bits;
        const double ours = bench_common::Rate("BM_Ours" + suffix);
        const double pix = bench_common::Rate("BM_Pixman" + suffix);
        const double mem = bench_common::Rate("BM_Memcpy_Copy/" + std::string(bits));
        if (ours <= 0) continue;
        const std::string label = std::string(name) + (bits[0] == '3' ? " 8888" : " 565");
        std::printf("%-12s %14.4g %14.4g %14.4g %10.3f %10.3f\n", label.c_str(), ours, pix, mem,
                    bench_common::Ratio(ours, pix), bench_common::Ratio(ours, mem));
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
