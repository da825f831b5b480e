// Software drawing into memory images against pixman doing the same work on
// the same inputs, and against memcpy of the same bytes:
//   - 200 alpha-blended 64 x 64 sprites onto a 1024 x 768 image;
//   - a full-screen opaque blit;
//   - a smooth 1024 x 768 -> 640 x 480 stretch;
//   - a 256 x 256 bilinear rotation by 30 degrees.
// Our pixels are straight (not premultiplied) ARGB; pixman takes
// premultiplied ones, so its inputs are converted once, outside the timing.
// Each case reports pixels per second; at the end a table gives the ratios
// of ours to pixman and to memcpy.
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
#include "framework/graphics/MemoryImage.h"

#include "bench_common.h"

namespace {

// Sizes shared by the variants of each case, so that they move the same number of pixels. The
// sprites come to 200 x 64 x 64 = 819200 pixels per pass, slightly more than the 786432 of the
// whole screen.
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kSprite = 64, kSprites = 200;
constexpr int kStretchW = 640, kStretchH = 480;
constexpr int kRot = 256;
// In radians, about 0.5236. Our rotation takes this value directly, while the pixman case takes
// its sine and cosine.
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

using bench_common::Premultiplied;

// Targets are made with seed 1 and opaque pictures with seed 3 throughout, so the variants of a
// case ask for the same kind of input.
std::vector<uint32_t> Opaque(int w, int h, uint32_t seed) {
  return bench_common::OpaquePixels(w, h, seed);
}

// A round sprite: opaque centre, a soft translucent rim, transparent corners.
std::vector<uint32_t> Sprite(int n, uint32_t seed) {
  // Dividing by 2.0 keeps the half: for n = 64 the value is 31.5, midway between the first and
  // last pixel.
  return bench_common::SoftBlobs(n, n, n, (n - 1) / 2.0, 0.7, seed);
}

struct Position {
  int x, y;
};
// Positions come from fixed strides, so all three sprite cases draw at the same places: sprite 3
// lands at (1191 % 960, 633 % 704) = (231, 633). The moduli keep x below 960 and y below 704, so
// each sprite lies wholly on the screen. The memcpy case depends on this because it does no
// clipping.
std::vector<Position> SpritePositions() {
  std::vector<Position> pos;
  for (int i = 0; i < kSprites; ++i)
    pos.push_back({(i * 397) % (kScreenW - kSprite), (i * 211) % (kScreenH - kSprite)});
  return pos;
}

// Callers pass temporaries such as Opaque(...), so px lives only until the end of the calling
// statement.
std::unique_ptr<Kovra::MemoryImage> MakeImage(const std::vector<uint32_t>& px, int w, int h) {
  auto img = std::make_unique<Kovra::MemoryImage>();
  img->Create(w, h);
  img->SetBits(px.data(), w, h, true);
  return img;
}

// pixman draws straight into the vector's memory and neither copies nor frees it. The vector must
// therefore outlive the image and must not be resized meanwhile. The stride is in bytes: 1024
// pixels give 4096.
pixman_image_t* PixmanImage(std::vector<uint32_t>& px, int w, int h, pixman_format_code_t fmt) {
  return pixman_image_create_bits(fmt, w, h, px.data(), w * 4);
}

// ------------------------------------------------------------ alpha sprites

void BM_AlphaSprites_Ours(benchmark::State& state) {
  // All images and positions are prepared before the loop, so only drawing is timed.
  auto screen = MakeImage(Opaque(kScreenW, kScreenH, 1), kScreenW, kScreenH);
  auto sprite = MakeImage(Sprite(kSprite, 2), kSprite, kSprite);
  const auto pos = SpritePositions();
  const Kovra::Rect src(0, 0, kSprite, kSprite);
  for (auto _ : state) {
    // The screen is not reset between passes; each pass blends over what the previous one left.
    for (const auto& p : pos) screen->Blit(sprite.get(), p.x, p.y, src, Kovra::Color::White, 0);
    // Makes the pixels count as used, so the compiler cannot drop the drawing.
    benchmark::DoNotOptimize(screen->bits.get());
  }
  // The first factor is widened so the product is 64-bit. Whole sprite squares are counted,
  // transparent corners included, as in the other two variants.
  state.SetItemsProcessed(state.iterations() * int64_t{kSprites} * kSprite * kSprite);
}

void BM_AlphaSprites_Pixman(benchmark::State& state) {
  // The screen needs no conversion: with alpha at 255, straight and premultiplied colours are
  // equal. Only the translucent sprite is converted.
  auto screenPx = Opaque(kScreenW, kScreenH, 1);
  auto spritePx = Premultiplied(Sprite(kSprite, 2));
  pixman_image_t* screen = PixmanImage(screenPx, kScreenW, kScreenH, PIXMAN_a8r8g8b8);
  pixman_image_t* sprite = PixmanImage(spritePx, kSprite, kSprite, PIXMAN_a8r8g8b8);
  const auto pos = SpritePositions();
  for (auto _ : state) {
    // OVER computes source + destination x (1 - source alpha), which is right only for
    // premultiplied sources. The null is the unused mask, and the zero offsets start reading at
    // the sprite's corner.
    for (const auto& p : pos)
      pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, screen, 0, 0, 0, 0, p.x, p.y,
                               kSprite, kSprite);
    benchmark::DoNotOptimize(screenPx.data());
  }
  // Dropping the last reference frees pixman's own structure. The pixels belong to the vectors,
  // which go when the function returns.
  pixman_image_unref(sprite);
  pixman_image_unref(screen);
  state.SetItemsProcessed(state.iterations() * int64_t{kSprites} * kSprite * kSprite);
}

// A yardstick with no blending: it moves the same bytes to the same places, so the straight alpha
// values do not matter here.
void BM_AlphaSprites_Memcpy(benchmark::State& state) {
  auto screenPx = Opaque(kScreenW, kScreenH, 1);
  auto spritePx = Sprite(kSprite, 2);
  const auto pos = SpritePositions();
  for (auto _ : state) {
    // The sprite's rows are not adjacent on the screen, so each 256-byte row is copied separately.
    // At (231, 633) the first row starts at index 633 * 1024 + 231 = 648423, and the next one 1024
    // further on.
    for (const auto& p : pos)
      for (int row = 0; row < kSprite; ++row)
        std::memcpy(&screenPx[size_t(p.y + row) * kScreenW + p.x], &spritePx[size_t(row) * kSprite],
                    kSprite * 4);
    benchmark::DoNotOptimize(screenPx.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSprites} * kSprite * kSprite);
}

// ------------------------------------------------------------ opaque blit

void BM_OpaqueBlit_Ours(benchmark::State& state) {
  auto screen = MakeImage(Opaque(kScreenW, kScreenH, 1), kScreenW, kScreenH);
  auto picture = MakeImage(Opaque(kScreenW, kScreenH, 3), kScreenW, kScreenH);
  const Kovra::Rect src(0, 0, kScreenW, kScreenH);
  for (auto _ : state) {
    // The source covers the whole screen at (0, 0), so each pass touches all 786432 pixels.
    screen->Blit(picture.get(), 0, 0, src, Kovra::Color::White, 0);
    benchmark::DoNotOptimize(screen->bits.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kScreenW} * kScreenH);
}

void BM_OpaqueBlit_Pixman(benchmark::State& state) {
  auto screenPx = Opaque(kScreenW, kScreenH, 1);
  auto picturePx = Opaque(kScreenW, kScreenH, 3);
  pixman_image_t* screen = PixmanImage(screenPx, kScreenW, kScreenH, PIXMAN_a8r8g8b8);
  pixman_image_t* picture = PixmanImage(picturePx, kScreenW, kScreenH, PIXMAN_a8r8g8b8);
  for (auto _ : state) {
    // OVER of an opaque picture; pixman reduces it to a copy as we do.
    pixman_image_composite32(PIXMAN_OP_OVER, picture, nullptr, screen, 0, 0, 0, 0, 0, 0, kScreenW,
                             kScreenH);
    benchmark::DoNotOptimize(screenPx.data());
  }
  pixman_image_unref(picture);
  pixman_image_unref(screen);
  state.SetItemsProcessed(state.iterations() * int64_t{kScreenW} * kScreenH);
}

void BM_OpaqueBlit_Memcpy(benchmark::State& state) {
  auto screenPx = Opaque(kScreenW, kScreenH, 1);
  auto picturePx = Opaque(kScreenW, kScreenH, 3);
  for (auto _ : state) {
    // Both buffers have the same size and no gaps between rows, so one call copies all 3145728
    // bytes.
    std::memcpy(screenPx.data(), picturePx.data(), screenPx.size() * 4);
    benchmark::DoNotOptimize(screenPx.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kScreenW} * kScreenH);
}

// ------------------------------------------------------------ smooth stretch

void BM_SmoothStretch_Ours(benchmark::State& state) {
  auto target = MakeImage(Opaque(kStretchW, kStretchH, 1), kStretchW, kStretchH);
  auto picture = MakeImage(Opaque(kScreenW, kScreenH, 3), kScreenW, kScreenH);
  const Kovra::Rect dest(0, 0, kStretchW, kStretchH), src(0, 0, kScreenW, kScreenH);
  for (auto _ : state) {
    target->BlitStretched(picture.get(), dest, src, dest, Kovra::Color::White, 0, false);
    benchmark::DoNotOptimize(target->bits.get());
  }
  // The rate counts destination pixels, 640 x 480 = 307200 per pass, not the 786432 source pixels
  // read. The pixman and memcpy variants count the same way.
  state.SetItemsProcessed(state.iterations() * int64_t{kStretchW} * kStretchH);
}

void BM_SmoothStretch_Pixman(benchmark::State& state) {
  auto targetPx = Opaque(kStretchW, kStretchH, 1);
  auto picturePx = Opaque(kScreenW, kScreenH, 3);
  pixman_image_t* target = PixmanImage(targetPx, kStretchW, kStretchH, PIXMAN_a8r8g8b8);
  pixman_image_t* picture = PixmanImage(picturePx, kScreenW, kScreenH, PIXMAN_a8r8g8b8);
  // Box filtering: each destination pixel averages the source area it
  // covers, as our smooth resampler does when shrinking.
  const pixman_fixed_t sx = pixman_double_to_fixed(double(kScreenW) / kStretchW);
  // Both scales are 1.6 (1024 / 640 and 768 / 480). They exceed 1 although the picture shrinks,
  // because pixman's transform leads from destination to source: column 100 of the target reads
  // around column 160 of the picture.
  const pixman_fixed_t sy = pixman_double_to_fixed(double(kScreenH) / kStretchH);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, sx, sy);
  pixman_image_set_transform(picture, &t);
  int nParams = 0;
  // nParams receives the length of the parameter array, which set_filter needs below. The four
  // kernels are reconstruction and sampling for x and y. The final ones are subsample bits: 1 bit
  // gives two filter phases per axis.
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &nParams, sx, sy, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
      1, 1);
  // pixman keeps its own copy of the parameters, so the array can be released straight afterwards,
  // before any drawing.
  pixman_image_set_filter(picture, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, nParams);
  free(params);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, picture, nullptr, target, 0, 0, 0, 0, 0, 0, kStretchW,
                             kStretchH);
    benchmark::DoNotOptimize(targetPx.data());
  }
  pixman_image_unref(picture);
  pixman_image_unref(target);
  state.SetItemsProcessed(state.iterations() * int64_t{kStretchW} * kStretchH);
}

void BM_SmoothStretch_Memcpy(benchmark::State& state) {
  auto targetPx = Opaque(kStretchW, kStretchH, 1);
  // The picture is made at the target's size, not the screen's, so the copy moves exactly the
  // bytes a stretch writes: 307200 x 4 = 1228800.
  auto picturePx = Opaque(kStretchW, kStretchH, 3);
  for (auto _ : state) {
    std::memcpy(targetPx.data(), picturePx.data(), targetPx.size() * 4);
    benchmark::DoNotOptimize(targetPx.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kStretchW} * kStretchH);
}

// ------------------------------------------------------------ rotation

constexpr int kRotDest = 400;  // holds the 256 x 256 picture turned by 30 degrees
// Margin of the turned picture's bounding square (about 350 x 350) in it.
constexpr int kRotBox = 25;

// A 256-pixel square turned by 30 degrees spans 256 x (cos 30 + sin 30), about 349.7 pixels. It
// therefore fits the 400-pixel target, and also the 350 pixels left after a margin of 25 on each
// side.
void BM_Rotate30_Ours(benchmark::State& state) {
  auto target = MakeImage(Opaque(kRotDest, kRotDest, 1), kRotDest, kRotDest);
  auto picture = MakeImage(Sprite(kRot, 4), kRot, kRot);
  const Kovra::Rect src(0, 0, kRot, kRot), clip(0, 0, kRotDest, kRotDest);
  // The offset is (400 - 256) / 2 = 72. With the pivot at 128 inside the picture, the turn is
  // centred on 72 + 128 = 200, the middle of the target.
  const float at = (kRotDest - kRot) / 2.0f;
  for (auto _ : state) {
    target->BlitRotated(picture.get(), at, at, src, clip, Kovra::Color::White, 0, kAngle,
                        kRot / 2.0f, kRot / 2.0f);
    benchmark::DoNotOptimize(target->bits.get());
  }
  // Counts the picture's own 65536 pixels, not the larger area its turned bounds cover. All three
  // rotation variants use this count, so their rates compare.
  state.SetItemsProcessed(state.iterations() * int64_t{kRot} * kRot);
}

void BM_Rotate30_Pixman(benchmark::State& state) {
  auto targetPx = Opaque(kRotDest, kRotDest, 1);
  // Premultiplying matters for the bilinear filter too, since it mixes neighbouring pixels of
  // differing alpha.
  auto picturePx = Premultiplied(Sprite(kRot, 4));
  pixman_image_t* target = PixmanImage(targetPx, kRotDest, kRotDest, PIXMAN_a8r8g8b8);
  pixman_image_t* picture = PixmanImage(picturePx, kRot, kRot, PIXMAN_a8r8g8b8);
  // Destination -> source: move the destination centre to the origin, turn
  // back by the angle, move to the picture's centre.
  pixman_transform_t t;
  // Each later call adds a step after the ones already in t, so their order matters. The target's
  // centre (200, 200) goes to (0, 0), stays there through the turn, and ends at the picture's
  // centre (128, 128).
  pixman_transform_init_translate(&t, pixman_int_to_fixed(-kRotDest / 2),
                                  pixman_int_to_fixed(-kRotDest / 2));
  // The sine is negated because the transform leads from the target back to the picture, the
  // reverse of the visible turn. The null skips the inverse matrix, which is not needed.
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(kAngle)),
                          pixman_double_to_fixed(-std::sin(kAngle)));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kRot / 2),
                             pixman_int_to_fixed(kRot / 2));
  pixman_image_set_transform(picture, &t);
  pixman_image_set_filter(picture, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Samples outside the picture are read as transparent, so OVER leaves the target unchanged
  // around the turned square.
  pixman_image_set_repeat(picture, PIXMAN_REPEAT_NONE);
  // The source origin must equal the destination origin (kRotBox, kRotBox): the transform is
  // applied to source coordinates and expects them to match target coordinates. With (0, 0) as
  // source origin the picture would be drawn shifted.
  for (auto _ : state) {
    // Only the square the turned picture can reach, as our bounds do.
    pixman_image_composite32(PIXMAN_OP_OVER, picture, nullptr, target, kRotBox, kRotBox, 0, 0,
                             kRotBox, kRotBox, kRotDest - 2 * kRotBox, kRotDest - 2 * kRotBox);
    benchmark::DoNotOptimize(targetPx.data());
  }
  pixman_image_unref(picture);
  pixman_image_unref(target);
  state.SetItemsProcessed(state.iterations() * int64_t{kRot} * kRot);
}

void BM_Rotate30_Memcpy(benchmark::State& state) {
  // Both buffers are 256 x 256, without the 400-pixel target, so the copy is 262144 bytes for the
  // same 65536 counted pixels.
  auto targetPx = Opaque(kRot, kRot, 1);
  auto picturePx = Opaque(kRot, kRot, 3);
  for (auto _ : state) {
    std::memcpy(targetPx.data(), picturePx.data(), targetPx.size() * 4);
    benchmark::DoNotOptimize(targetPx.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kRot} * kRot);
}

// RatioReporter finds the results by these names, so the pattern BM_, case, then _Ours, _Pixman or
// _Memcpy has to be kept.
BENCHMARK(BM_AlphaSprites_Ours);
BENCHMARK(BM_AlphaSprites_Pixman);
BENCHMARK(BM_AlphaSprites_Memcpy);
BENCHMARK(BM_OpaqueBlit_Ours);
BENCHMARK(BM_OpaqueBlit_Pixman);
BENCHMARK(BM_OpaqueBlit_Memcpy);
BENCHMARK(BM_SmoothStretch_Ours);
BENCHMARK(BM_SmoothStretch_Pixman);
BENCHMARK(BM_SmoothStretch_Memcpy);
BENCHMARK(BM_Rotate30_Ours);
BENCHMARK(BM_Rotate30_Pixman);
BENCHMARK(BM_Rotate30_Memcpy);

// Prints the runs as usual, then each case's speed as a ratio to pixman's
// and to memcpy's (above 1: ours is faster).
class RatioReporter : public bench_common::RateReporter {
 public:
  // The base class finishes its own output first, so the table comes after the ordinary results.
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-16s %14s %14s %14s %10s %10s\n", "case", "ours px/s", "pixman px/s",
                "memcpy px/s", "/pixman", "/memcpy");
    // A new case needs an entry here as well as its three registrations above, or it is missing
    // from the table.
    for (const char* name : {"AlphaSprites", "OpaqueBlit", "SmoothStretch", "Rotate30"}) {
      const double ours = bench_common::Rate(std::string("BM_") + name + "_Ours");
      const double pix = bench_common::Rate(std::string("BM_") + name + "_Pixman");
      const double mem = bench_common::Rate(std::string("BM_") + name + "_Memcpy");
      // A case without a positive rate of ours is left out of the table.
      if (ours <= 0) continue;
      std::printf("%-16s %14.4g %14.4g %14.4g %10.3f %10.3f\n", name, ours, pix, mem,
                  bench_common::Ratio(ours, pix), bench_common::Ratio(ours, mem));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
