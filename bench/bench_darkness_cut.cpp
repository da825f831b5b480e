// The darkness cut of a 256 x 256 ray over a 1024 x 768 overlay (the old
// hole restored, the new one cut) against pixman compositing the same
// rectangle of the overlay with the ray's alpha as mask (OUT_REVERSE).
// Goal: within 2 x of pixman (reported as our time over theirs).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_common.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"

namespace {

constexpr int kW = 1024, kH = 768, kRay = 256;

// Every override is empty because the benchmark moves the cursor itself through
// set_cursor_position; the class exists only to be a concrete handler the renderable can hold.
class Pointer : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  void on_cursor_move() override {}
  void on_select_press() override {}
  void on_select_release() override {}
  void write(halvo::io::OStream&) const override {}
  void read(halvo::io::IStream&) override {}
};

std::vector<uint32_t> ray_pixels() {
  std::vector<uint32_t> px(static_cast<size_t>(kRay) * kRay);
  for (int y = 0; y < kRay; ++y)
    for (int x = 0; x < kRay; ++x) {
      // The centre is pixel 128, so column 0 lies at distance 128 and gets alpha 0, while column
      // 255 lies at 127 and still gets 4 on the middle row.
      const int dx = x - kRay / 2, dy = y - kRay / 2;
      const int d = dx * dx + dy * dy;
      // Alpha falls with the squared distance: 255 at the centre, and 64 pixels out d is 4096,
      // which gives 255 - 63 = 192. The test for d comes first because a corner's 32768 would give
      // 510 and wrap the unsigned subtraction.
      const uint32_t a = d >= 128 * 128 ? 0 : 255 - static_cast<uint32_t>(d * 255 / (128 * 128));
      px[static_cast<size_t>(y) * kRay + x] = a << 24 | 0xFFFFFFu;
    }
  return px;
}

void BM_DarknessCut(benchmark::State& state) {
  auto overlay = std::make_shared<Kovra::MemoryImage>();
  std::vector<uint32_t> dark(static_cast<size_t>(kW) * kH, 0xE0101020u);
  overlay->SetBits(dark.data(), kW, kH);
  auto ray = std::make_shared<Kovra::MemoryImage>();
  const auto rp = ray_pixels();
  ray->SetBits(rp.data(), kRay, kRay);
  auto pointer = std::make_shared<Pointer>();
  halvo::orlen_vale::DarknessSceneObjectRenderable r(overlay, 0);
  r.set_input_handler(pointer);
  r.set_ray_image(ray);
  r.set_lantern_on(true);
  int step = 0;
  for (auto _ : state) {
    // x alternates between 300 and 301, so no two successive updates see the cursor at the same
    // place.
    pointer->set_cursor_position({300 + (step & 1), 300});
    ++step;
    r.update(0.01f);
    benchmark::DoNotOptimize(r.working_image()->GetBits());
  }
}

void BM_DarknessCutPixman(benchmark::State& state) {
  std::vector<uint32_t> dark(static_cast<size_t>(kW) * kH, 0xE0101020u);
  auto rp = ray_pixels();
  // pixman works directly in the vector's memory, so dark and rp must outlive the images and keep
  // their size. The stride is in bytes, hence kW * 4.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dark.data(), kW * 4);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, kRay, kRay, rp.data(), kRay * 4);
  const pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&white);
  for (auto _ : state) {
    // OUT_REVERSE scales the destination by one minus the mask's alpha, as the source is opaque:
    // under 192 the overlay's alpha 224 drops to about 55. The corner 172 is 300 - 128, which
    // centres the ray on (300, 300).
    pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, solid, mask, dst, 0, 0, 0, 0, 172, 172, kRay,
                             kRay);
    benchmark::DoNotOptimize(dark.data());
  }
  // This frees pixman's image objects only; the pixels belong to the vectors.
  pixman_image_unref(solid);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
}

const bench_common::AddComparison kRow{{"BM_DarknessCut", "BM_DarknessCutPixman",
                                        "darkness cut 256 x 256 over 1024 x 768, ours over pixman",
                                        2.0}};

}  // namespace

BENCHMARK(BM_DarknessCutPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DarknessCut)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
