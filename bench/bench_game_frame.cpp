// A whole frame of the busiest generated scene, the hall of the sample
// content, at 1024 x 768 in 32 bits: its background, every object (door,
// clock, vase) with the vase's shadow, a star trail of 24 fading particles,
// the interface (bar and two buttons) and the open inventory panel with
// three items in its slots. The pictures are generated at the content's
// sizes and places, every alpha class met.
//
// Drawn three ways in one run:
//   - in software: the engine's drawing context over a memory image, the
//     particles as faded pictures (colourised blits), and once more through
//     the rotating blit the particle emitter uses in software;
//   - pixman compositing the same pictures at the same places (background
//     copied, the rest OVER, the particles through a solid mask);
//   - through the 3D device (SDL's software renderer under the dummy video
//     driver), the present included.
// Goal: software at least as fast as pixman (reported as pixman's time over
// ours); the software frame's share of the game's 10 ms step is printed, the
// 3D device's frame time beside it. At the end the software and pixman
// frames are compared.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_app.h"
#include "bench_common.h"
#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kParticles = 24;
constexpr double kStepMs = 10.0;

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;  // straight ARGB
};

struct Placed {
  int picture;
  int x, y;
  int alpha;  // 255: drawn as it is
};

// Every pixel's alpha scaled, colours kept.
std::vector<uint32_t> WithAlpha(std::vector<uint32_t> px, uint32_t alpha) {
  for (auto& p : px) p = (p & 0xFFFFFFu) | (((p >> 24) * alpha / 255) << 24);
  return px;
}

// Black where the picture is inked, at alpha 90 (the content's shadows).
std::vector<uint32_t> ShadowOf(const std::vector<uint32_t>& px) {
  std::vector<uint32_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) out[i] = (px[i] >> 24) != 0 ? (90u << 24) : 0u;
  return out;
}

struct Frame {
  std::vector<Picture> pictures;
  std::vector<Placed> placed;  // in drawing order

  int Add(int w, int h, std::vector<uint32_t> px) {
    pictures.push_back({w, h, std::move(px)});
    return static_cast<int>(pictures.size()) - 1;
  }

  Frame() {
    using bench_common::OpaquePixels;
    using bench_common::SoftBlobs;
    const int background = Add(kW, kH, OpaquePixels(kW, kH, 1));
    placed.push_back({background, 0, 0, 255});
    // The scene's objects by depth: the door and the clock are opaque
    // pictures, the vase a soft one with its shadow 8, 6 off.
    placed.push_back({Add(160, 300, OpaquePixels(160, 300, 2)), 700, 260, 255});
    placed.push_back({Add(80, 160, SoftBlobs(80, 160, 80, 40, 0.8, 3)), 200, 400, 255});
    const std::vector<uint32_t> vase = SoftBlobs(60, 90, 60, 30, 0.8, 4);
    placed.push_back({Add(60, 90, ShadowOf(vase)), 438, 576, 255});
    placed.push_back({Add(60, 90, vase), 430, 570, 255});
    // The star trail: 44 x 44 stars along an arc, fading towards its tail.
    const int star = Add(44, 44, SoftBlobs(44, 44, 44, 21, 0.4, 5));
    for (int i = 0; i < kParticles; ++i)
      placed.push_back({star, 300 + i * 18, 300 - (i * i) / 3, 255 - i * 9});
    // The interface: the bar along the top with its two buttons, the open
    // panel hanging below it (translucent wood) and three items in slots.
    placed.push_back({Add(kW, 36, OpaquePixels(kW, 36, 6)), 0, 0, 255});
    placed.push_back({Add(72, 28, SoftBlobs(72, 28, 72, 36, 0.9, 7)), 940, 4, 255});
    placed.push_back({Add(72, 32, SoftBlobs(72, 32, 72, 36, 0.9, 8)), 860, 2, 255});
    placed.push_back({Add(80, 440, WithAlpha(OpaquePixels(80, 440, 9), 235)), 940, 36, 255});
    for (int slot = 1; slot <= 3; ++slot)
      placed.push_back(
          {Add(64, 64, SoftBlobs(64, 64, 64, 31, 0.7, 9 + slot)), 948, 36 + 440 - slot * 72, 255});
  }
};

const Frame& TheFrame() {
  static const Frame frame;
  return frame;
}

// In software: the engine's context over a memory image.
struct Software {
  std::vector<std::unique_ptr<Kovra::MemoryImage>> images;
  Kovra::MemoryImage screen{nullptr};
  // The particles through the rotating blit, as the particle emitter draws
  // them in software whatever their spin; else as a faded picture is drawn.
  bool rotated_particles = false;

  explicit Software(bool rotated) : rotated_particles(rotated) {
    for (const Picture& p : TheFrame().pictures) {
      auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
      image->Create(p.w, p.h);
      image->SetBits(p.pixels.data(), p.w, p.h);
      images.push_back(std::move(image));
    }
    // The display's screen is opaque, and says so: blits onto it take the
    // opaque-destination path.
    const std::vector<uint32_t> black(size_t{kW} * kH, 0xFF000000u);
    screen.SetBits(black.data(), kW, kH);
    screen.SetAlphaFlags(false, false);
  }
  void Draw() {
    Kovra::Graphics g(&screen);
    for (const Placed& o : TheFrame().placed) {
      Kovra::MemoryImage* image = images[static_cast<size_t>(o.picture)].get();
      if (o.alpha >= 255) {
        g.DrawImage(image, o.x, o.y);
        continue;
      }
      g.SetColorizeImages(true);
      g.SetColor(Kovra::Color(255, 255, 255, o.alpha));
      if (rotated_particles)
        g.DrawImageRotated(image, o.x, o.y, 0.0, image->GetWidth() / 2, image->GetHeight() / 2);
      else
        g.DrawImage(image, o.x, o.y);
      g.SetColorizeImages(false);
    }
  }
};

// pixman with the same pictures, premultiplied once.
struct Pixman {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> images;
  std::vector<pixman_image_t*> masks;  // per placement, null when drawn as it is
  std::vector<uint32_t> screenPx = std::vector<uint32_t>(size_t{kW} * kH);
  pixman_image_t* screen = nullptr;

  Pixman() {
    for (const Picture& p : TheFrame().pictures) {
      pixels.push_back(bench_common::Premultiplied(p.pixels));
      images.push_back(
          pixman_image_create_bits(PIXMAN_a8r8g8b8, p.w, p.h, pixels.back().data(), p.w * 4));
    }
    for (const Placed& o : TheFrame().placed) {
      if (o.alpha >= 255) {
        masks.push_back(nullptr);
        continue;
      }
      const auto a = static_cast<uint16_t>(o.alpha * 257);
      const pixman_color_t color = {a, a, a, a};
      masks.push_back(pixman_image_create_solid_fill(&color));
    }
    screen = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, screenPx.data(), kW * 4);
  }
  ~Pixman() {
    for (auto* image : images) pixman_image_unref(image);
    for (auto* mask : masks)
      if (mask) pixman_image_unref(mask);
    pixman_image_unref(screen);
  }
  Pixman(const Pixman&) = delete;
  Pixman& operator=(const Pixman&) = delete;

  void Draw() {
    const Frame& frame = TheFrame();
    for (size_t i = 0; i < frame.placed.size(); ++i) {
      const Placed& o = frame.placed[i];
      const auto p = static_cast<size_t>(o.picture);
      // The background covers the screen: copied, as a blit of an opaque
      // picture is.
      const pixman_op_t op = i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
      pixman_image_composite32(op, images[p], masks[i], screen, 0, 0, 0, 0, o.x, o.y,
                               frame.pictures[p].w, frame.pictures[p].h);
    }
  }
};

// The 3D device over SDL's software renderer.
struct Device {
  std::unique_ptr<Kovra::KovraAppBase> app;
  std::vector<std::unique_ptr<Kovra::DDImage>> images;
  bool ok = false;

  Device() {
    app = bench_app::MakeScreenApp(kW, kH, true);
    if (!app->Is3DActive() || app->ddInterface->GetScreenImage() == nullptr) return;
    for (const Picture& p : TheFrame().pictures) {
      auto image = std::make_unique<Kovra::DDImage>(app->ddInterface);
      image->SetBits(p.pixels.data(), p.w, p.h, true);
      images.push_back(std::move(image));
    }
    ok = true;
  }
  ~Device() {
    images.clear();
    app.reset();
    platform::set_display_depth(0);
  }
  void Draw() {
    Kovra::Graphics g(app->ddInterface->GetScreenImage());
    for (const Placed& o : TheFrame().placed) {
      Kovra::DDImage* image = images[static_cast<size_t>(o.picture)].get();
      if (o.alpha >= 255) {
        g.DrawImage(image, o.x, o.y);
        continue;
      }
      g.SetColorizeImages(true);
      g.SetColor(Kovra::Color(255, 255, 255, o.alpha));
      g.DrawImage(image, o.x, o.y);
      g.SetColorizeImages(false);
    }
    app->ddInterface->Redraw();
  }
};

bench_common::FrameDifference Compare() {
  Software ours(false);
  Pixman theirs;
  ours.Draw();
  theirs.Draw();
  return bench_common::CompareFrames(ours.screen.GetBits(), theirs.screenPx.data(),
                                     theirs.screenPx.size());
}

void BM_FramePixman(benchmark::State& state) {
  Pixman theirs;
  for (auto _ : state) {
    theirs.Draw();
    benchmark::DoNotOptimize(theirs.screenPx.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameSoftware(benchmark::State& state) {
  Software ours(state.range(0) != 0);
  for (auto _ : state) {
    ours.Draw();
    benchmark::DoNotOptimize(ours.screen.GetBits());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Frame3D(benchmark::State& state) {
  Device device;
  if (!device.ok) {
    state.SkipWithError("no 3D device");
    return;
  }
  device.Draw();  // textures are made outside the timing
  for (auto _ : state) device.Draw();
  state.SetItemsProcessed(state.iterations());
}

const bench_common::AddComparison kRow{{"BM_FrameSoftware/rotated:0", "BM_FramePixman",
                                        "the hall's whole frame, software over pixman", 1.0}};

class Reporter : public bench_common::ComparisonReporter {
 public:
  void Finalize() override {
    ComparisonReporter::Finalize();
    const auto ms = [](const char* name) {
      const double rate = bench_common::Rate(name);
      return rate > 0 ? 1000.0 / rate : 0.0;
    };
    const double software = ms("BM_FrameSoftware/rotated:0");
    const double rotated = ms("BM_FrameSoftware/rotated:1");
    const double pixman = ms("BM_FramePixman");
    const double device = ms("BM_Frame3D");
    std::printf("\n%-44s %10s %12s\n", "one frame, 1024 x 768 x 32", "ms", "of 10 ms");
    std::printf("%-44s %10.3f %11.1f%%\n", "software (memory image)", software,
                100.0 * software / kStepMs);
    std::printf("%-44s %10.3f %11.1f%%\n", "software, particles through the rotating blit", rotated,
                100.0 * rotated / kStepMs);
    std::printf("%-44s %10.3f %11.1f%%\n", "pixman", pixman, 100.0 * pixman / kStepMs);
    std::printf("%-44s %10.3f %11.1f%%\n", "3D device (SDL software renderer)", device,
                100.0 * device / kStepMs);
    const bench_common::FrameDifference d = Compare();
    std::printf("software and pixman frames: %d of %d pixels more than 3 apart, at most %d\n",
                d.far, kW * kH, d.largest);
  }
};

}  // namespace

BENCHMARK(BM_FramePixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSoftware)->ArgName("rotated")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame3D)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  Reporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
