// The star sky's link lines: 40 lines of 300 px, each a row of 5 x 5 soft
// dots one pixel apart tinted by the line's translucent colour, drawn by the
// game's line renderable into a 1024 x 768 memory image every frame, against
// pixman compositing the same dots at the same places OVER the same
// destination through a solid mask of the colour's alpha.
// Goal: within 2 x of pixman (reported as our time over theirs).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_common.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace {

using halvo::orlen_vale::StarSkyStar;
using halvo::orlen_vale::StarSkyStarConnectionRenderable;

constexpr int kW = 1024, kH = 768;
constexpr int kLines = 40;
constexpr double kLength = 300.0;
constexpr int kDot = 5;
// The colour of lines not yet connected: a warm tint at alpha 200.
const Kovra::Color kColour(255, 220, 160, 200);

// A round soft dot: opaque core, translucent rim, transparent corners.
std::vector<uint32_t> DotPixels() { return bench_common::SoftBlobs(kDot, kDot, kDot, 2.6, 0.5, 5); }

// The centres of the line ends: 40 spokes of 300 px about points spread
// over the picture, every one wholly inside it.
struct Ends {
  int ax, ay, bx, by;
};
std::vector<Ends> LineEnds() {
  std::vector<Ends> ends;
  for (int n = 0; n < kLines; ++n) {
    const double angle = n * 2.399963;  // the golden angle: every slope met
    const int cx = 200 + (n % 8) * 80, cy = 200 + (n / 8) * 80;
    const int dx = static_cast<int>(std::lround(std::cos(angle) * kLength / 2));
    const int dy = static_cast<int>(std::lround(std::sin(angle) * kLength / 2));
    ends.push_back({cx - dx, cy - dy, cx + dx, cy + dy});
  }
  return ends;
}

// The scene's resource table over a temporary folder holding "dot".
class DotTable {
 public:
  DotTable() {
    // The table loads its pictures through the application.
    Kovra::gKovraApp = &app_;
    std::string folder = (std::filesystem::temp_directory_path() / "bench-star-sky-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    auto px = DotPixels();
    const auto image = ImageLib::Image::Borrow(px.data(), kDot, kDot);
    if (!ImageLib::WritePNGImage(folder_ + "/dot.png", *image)) std::abort();
    halvo::mobrin_game::ResourcesWalker walker(folder_);
    walker.walk("", "", "*");
    auto loader = std::make_shared<halvo::mobrin_game::ResourcesLoader>();
    loader->fill(walker);
    table = std::make_shared<halvo::orlen_vale::SceneResourcesObject>(loader, "bench");
    table->load_all();
    if (!table->resource("dot")) std::abort();
  }
  ~DotTable() {
    table.reset();
    Kovra::gKovraApp = nullptr;
    std::filesystem::remove_all(folder_);
  }

  std::shared_ptr<halvo::orlen_vale::SceneResourcesObject> table;

 private:
  Kovra::KovraAppBase app_;
  std::string folder_;
};

std::shared_ptr<StarSkyStar> StarAt(int x, int y) {
  auto star = std::make_shared<StarSkyStar>("s");
  star->set_position({x, y});
  star->set_dimensions({0, 0});
  return star;
}

// The game's side: the lines over the dot of a resource table, drawing
// into a memory image of the screen.
struct Ours {
  Ours() {
    screen.Create(kW, kH);
    for (const Ends& e : LineEnds()) {
      stars.push_back(StarAt(e.ax, e.ay));
      stars.push_back(StarAt(e.bx, e.by));
      auto line = std::make_shared<StarSkyStarConnectionRenderable>(
          dots.table, "dot", stars[stars.size() - 2], stars.back(), 0.0f);
      line->set_color(kColour);
      line->update(0.0f);  // fetches the dot
      if (!line->has_dot()) std::abort();
      lines.push_back(std::move(line));
    }
    Clear();
  }
  void Clear() {
    const auto background = bench_common::OpaquePixels(kW, kH, 3);
    std::copy(background.begin(), background.end(), screen.GetBits());
    screen.CommitBits();
  }
  void Draw() {
    Kovra::Graphics g(&screen);
    for (const auto& line : lines) line->draw_if_visible(g);
  }

  DotTable dots;
  std::vector<std::shared_ptr<StarSkyStar>> stars;
  std::vector<std::shared_ptr<StarSkyStarConnectionRenderable>> lines;
  Kovra::MemoryImage screen;
};

// The dots' top-left corners as the line renderable places them.
std::vector<std::pair<int, int>> DotPlaces() {
  std::vector<std::pair<int, int>> places;
  for (const Ends& e : LineEnds()) {
    const double vx = e.bx - e.ax, vy = e.by - e.ay;
    const auto length = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    for (uint64_t i = 0; length > static_cast<float>(i); ++i) {
      const double t = static_cast<double>(i) / length;
      places.emplace_back(static_cast<int>(e.ax + vx * t + 0.5 - kDot / 2),
                          static_cast<int>(e.ay + vy * t + 0.5 - kDot / 2));
    }
  }
  return places;
}

// pixman's side: the tint folded into the premultiplied dot, as pixman
// takes it; the alpha goes through a solid mask.
struct Theirs {
  Theirs() : dot(TintedDot()), screenPx(bench_common::OpaquePixels(kW, kH, 3)) {
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, screenPx.data(), kW * 4);
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDot, kDot, dot.data(), kDot * 4);
    const auto a = static_cast<uint16_t>(kColour.alpha * 0x101);
    const pixman_color_t colour = {a, a, a, a};
    mask = pixman_image_create_solid_fill(&colour);
  }
  ~Theirs() {
    pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
  static std::vector<uint32_t> TintedDot() {
    auto px = DotPixels();
    for (auto& p : px) {
      const uint32_t r = ((p >> 16) & 0xFF) * kColour.red / 255;
      const uint32_t gr = ((p >> 8) & 0xFF) * kColour.green / 255;
      const uint32_t b = (p & 0xFF) * kColour.blue / 255;
      p = (p & 0xFF000000u) | (r << 16) | (gr << 8) | b;
    }
    return bench_common::Premultiplied(px);
  }
  void Draw() {
    for (const auto& [x, y] : places)
      pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, x, y, kDot, kDot);
  }

  std::vector<uint32_t> dot;
  std::vector<uint32_t> screenPx;
  std::vector<std::pair<int, int>> places = DotPlaces();
  pixman_image_t* dst = nullptr;
  pixman_image_t* src = nullptr;
  pixman_image_t* mask = nullptr;
};

void BM_StarSkyLines(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) {
    ours.Draw();
    benchmark::DoNotOptimize(ours.screen.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kLines * static_cast<int64_t>(kLength));
}

void BM_StarSkyLinesPixman(benchmark::State& state) {
  Theirs theirs;
  for (auto _ : state) {
    theirs.Draw();
    benchmark::DoNotOptimize(theirs.screenPx.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines * static_cast<int64_t>(kLength));
}

const bench_common::AddComparison kRow{
    {"BM_StarSkyLines", "BM_StarSkyLinesPixman",
     "star sky lines (40 x 300 px of 5 x 5 tinted dots into 1024 x 768), ours over pixman", 2.0}};

// Both sides draw one frame over the same screen; the blends round
// differently and every pixel of a line is met by about five dots.
class Reporter : public bench_common::ComparisonReporter {
 public:
  void Finalize() override {
    ComparisonReporter::Finalize();
    Ours ours;
    Theirs theirs;
    ours.Draw();
    theirs.Draw();
    const bench_common::FrameDifference d = bench_common::CompareFrames(
        ours.screen.GetBits(), theirs.screenPx.data(), theirs.screenPx.size());
    std::printf("the two frames: %d of %d pixels more than 3 apart, at most %d\n", d.far, kW * kH,
                d.largest);
  }
};

}  // namespace

BENCHMARK(BM_StarSkyLinesPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StarSkyLines)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  Reporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
