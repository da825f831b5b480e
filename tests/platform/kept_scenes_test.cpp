// The SDL 3D device's kept scenes: the areas its calls reach, where a scene
// differs from the last, and which scenes are drawn where, skipped and
// shown, played against a back buffer of plain pixels that the test changes
// as a drawing would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/device3d.h"
#include "platform/sdl/kept_scenes.h"

namespace platform {
// Printed by failing expectations.
void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
}  // namespace platform

// Its own namespace: the program compiles its test files a few to a unit.
namespace kept_scenes_test {

namespace {

using namespace platform;
using namespace platform::sdl;

constexpr int kW = 64;
constexpr int kH = 48;
const Viewport kFull{0, 0, kW, kH, 0, 1};
const Rect kWhole{0, 0, kW, kH};

// Textures: their addresses are their identities.
int g_texture_a = 0;
int g_texture_b = 0;
int g_texture_c = 0;
KeptTexture texture_a(uint64_t contents = 1) { return KeptTexture{&g_texture_a, contents}; }
KeptTexture texture_b(uint64_t contents = 7) { return KeptTexture{&g_texture_b, contents}; }
KeptTexture texture_c() { return KeptTexture{&g_texture_c, 9}; }

ScreenVertex vertex(float x, float y, float u = 0, float v = 0) {
  ScreenVertex p;
  p.x = x;
  p.y = y;
  p.diffuse = 0xFFFFFFFFu;
  p.u = u;
  p.v = v;
  return p;
}

// A call as the device would keep it.
struct Call {
  bool clear = false;
  PrimitiveType type = PrimitiveType::TriangleStrip;
  std::vector<ScreenVertex> vertices;
  KeptTexture texture;
  Viewport viewport = kFull;
  uint32_t blend = 0;   // alpha blending on or off
  uint32_t colour = 0;  // a clear's
};

// A quad from (x, y) of w x h as a strip, over texture coordinates 0..u x 0..v.
Call quad(float x, float y, float w, float h, KeptTexture t = {}, float u = 1, float v = 1) {
  Call c;
  c.vertices = {vertex(x, y, 0, 0), vertex(x + w, y, u, 0), vertex(x, y + h, 0, v),
                vertex(x + w, y + h, u, v)};
  c.texture = t;
  return c;
}

Call lines(std::vector<ScreenVertex> points) {
  Call c;
  c.type = PrimitiveType::LineStrip;
  c.vertices = std::move(points);
  return c;
}

Call clear(uint32_t colour, Viewport viewport = kFull) {
  Call c;
  c.clear = true;
  c.colour = colour;
  c.viewport = viewport;
  return c;
}

Call in(Call c, Viewport viewport) {
  c.viewport = viewport;
  return c;
}

Call blended(Call c) {
  c.blend = 1;
  return c;
}

void record(KeptScenes& kept, const Call& c) {
  DeviceStates states;
  states.reset();
  states.set_render(RenderState::AlphaBlendEnable, c.blend);
  kept.states_changed();
  kept.record(c.clear, c.clear ? c.colour : static_cast<uint32_t>(c.type),
              static_cast<uint32_t>(c.vertices.size()), c.vertices.data(), sizeof(ScreenVertex),
              states, c.texture, c.viewport);
}

KeptScene scene_of(const std::vector<Call>& calls) {
  KeptScenes kept(true);
  kept.set_size(kW, kH);
  kept.begin_scene();
  for (const Call& c : calls) record(kept, c);
  return kept.scene();
}

// --- areas -------------------------------------------------------------------------

TEST(KeptSceneAreas, ACallReachesItsVerticesAndAPixelMoreInsideItsViewport) {
  const Viewport corner{40, 30, 24, 18, 0, 1};
  struct Case {
    const char* what;
    Call call;
    Rect reach;
  };
  const Case cases[] = {
      {"a quad on half pixels", quad(9.5f, 9.5f, 8, 8), {8, 8, 20, 20}},
      {"a quad on whole pixels", quad(10, 10, 8, 8), {9, 9, 20, 20}},
      {"a quad cut by its viewport", in(quad(30.5f, 20.5f, 20, 20), corner), {40, 30, 53, 43}},
      {"a quad outside its viewport", in(quad(2.5f, 2.5f, 4, 4), corner), {}},
      {"a line strip", lines({vertex(40.5f, 2.5f), vertex(60.5f, 7.5f), vertex(50.5f, 14.5f)}),
       {39, 1, 63, 17}},
      {"a clear", clear(0x102030, corner), {40, 30, 64, 48}},
      {"a vertex at infinity", quad(10, 10, INFINITY, 4), kWhole},
      {"far-off vertices", quad(-1e30f, -1e30f, 2e30f, 2e30f), kWhole},
  };
  for (const Case& c : cases) {
    const KeptScene scene = scene_of({c.call});
    EXPECT_EQ(call_area(scene, scene.calls[0]), c.reach) << c.what;
  }
}

TEST(KeptSceneAreas, TheChangedAreaCoversEachDifferingCallThenAndNow) {
  const Call still = quad(40.5f, 30.5f, 10, 10);
  const Viewport left_half{0, 0, 32, kH, 0, 1};
  struct Case {
    const char* what;
    std::vector<Call> last, now;
    Rect changed;
  };
  const Case cases[] = {
      {"the same calls", {quad(9.5f, 9.5f, 8, 8), still}, {quad(9.5f, 9.5f, 8, 8), still}, {}},
      {"a call moved", {quad(9.5f, 9.5f, 8, 8), still}, {quad(13.5f, 9.5f, 8, 8), still},
       {8, 8, 24, 20}},
      {"a texture's contents changed",
       {quad(9.5f, 9.5f, 8, 8, texture_a(1)), still},
       {quad(9.5f, 9.5f, 8, 8, texture_a(2)), still},
       {8, 8, 20, 20}},
      {"another texture", {still, quad(9.5f, 9.5f, 8, 8, texture_a())},
       {still, quad(9.5f, 9.5f, 8, 8, texture_b())}, {8, 8, 20, 20}},
      {"a state changed", {quad(9.5f, 9.5f, 8, 8), still}, {quad(9.5f, 9.5f, 8, 8), blended(still)},
       {39, 29, 53, 43}},
      {"a viewport changed", {quad(20.5f, 9.5f, 20, 8)}, {in(quad(20.5f, 9.5f, 20, 8), left_half)},
       {19, 8, 43, 20}},
      {"lines moved",
       {lines({vertex(40.5f, 2.5f), vertex(60.5f, 7.5f)}), still},
       {lines({vertex(40.5f, 4.5f), vertex(60.5f, 9.5f)}), still},
       {39, 1, 63, 12}},
      {"a clear of another colour", {clear(0x102030), still}, {clear(0x203040), still}, kWhole},
      {"a call more", {still}, {still, quad(9.5f, 9.5f, 8, 8)}, kWhole},
      {"a clear where a draw was", {quad(9.5f, 9.5f, 8, 8)}, {clear(0)}, kWhole},
      {"a draw of more vertices",
       {lines({vertex(1, 1), vertex(5, 5)})},
       {lines({vertex(1, 1), vertex(5, 5), vertex(9, 1)})},
       kWhole},
  };
  for (const Case& c : cases) {
    const KeptScene last = scene_of(c.last);
    const KeptScene now = scene_of(c.now);
    EXPECT_EQ(changed_area(now, last, kWhole), c.changed) << c.what;
    EXPECT_EQ(now.same_as(last), c.changed.empty()) << c.what;
  }
}

// --- scenes played -------------------------------------------------------------------

// What the end of a scene drew: nothing, all, or an area.
struct Drawn {
  bool skip = false;
  std::optional<Rect> area;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};
void PrintTo(const Drawn& d, std::ostream* out) {
  if (d.skip) {
    *out << "skipped";
  } else if (!d.area) {
    *out << "whole";
  } else {
    *out << "area ";
    PrintTo(*d.area, out);
  }
}
const Drawn kSkipped{true, std::nullopt};
const Drawn kDrawnWhole{false, std::nullopt};
Drawn drawn_in(Rect r) { return Drawn{false, r}; }

// Plays scenes through the kept scenes as the device does, over a back
// buffer of plain pixels: a drawing changes the pixels each scene says, as
// far as it is drawn.
class ScenePlayer {
 public:
  explicit ScenePlayer(bool by_area) : kept(by_area) {
    kept.set_size(kW, kH);
    kept.forget();
  }

  // One scene of `calls`, whose drawing changes the pixels of `changes`;
  // then its present. Gives what was drawn.
  Drawn play(const std::vector<Call>& calls, Rect changes = {}) {
    kept.begin_scene();
    for (const Call& c : calls) record(kept, c);
    const KeptScenes::Drawing d = kept.end_scene();
    if (!d.skip) {
      const Rect area = d.area.value_or(kWhole);
      kept.drew(area);
      paint(changes.intersected(area));
    }
    present();
    return Drawn{d.skip, d.area};
  }

  void paint(const Rect& r) {
    ++painted;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) buffer[static_cast<size_t>(y * kW + x)] = painted;
  }

  // The present as the device makes it; what it shows is kept in shown.
  void present() {
    switch (kept.present()) {
      case KeptScenes::Present::Repeat:
        shown = kept.repeated() ? std::optional<Rect>(kWhole) : std::optional<Rect>(Rect{});
        return;
      case KeptScenes::Present::ReadDrawn: {
        const Rect area = kept.area_to_read();
        std::vector<uint32_t> part;
        for (int y = area.top; y < area.bottom; ++y)
          for (int x = area.left; x < area.right; ++x)
            part.push_back(buffer[static_cast<size_t>(y * kW + x)]);
        shown = kept.took_area(part).value_or(kWhole);
        EXPECT_EQ(kept.presented(), buffer) << "the presented frame";
        return;
      }
      case KeptScenes::Present::Compare:
        kept.compare_buffer() = buffer;
        kept.compared(true);
        break;
      case KeptScenes::Present::Show:
        break;
    }
    kept.shown_whole();
    shown = kWhole;
  }

  KeptScenes kept;
  std::vector<uint32_t> buffer = std::vector<uint32_t>(kW * kH, 0);
  uint32_t painted = 0;
  std::optional<Rect> shown;  // what the last present showed
};

// Each step: a scene, what its drawing changes, and what it must draw.
struct Step {
  std::vector<Call> calls;
  Rect changes;
  Drawn drawn;
};

// Plays the steps over a new back buffer.
void play_steps(bool by_area, const char* what, const std::vector<Step>& steps) {
  ScenePlayer p(by_area);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(p.play(steps[i].calls, steps[i].changes), steps[i].drawn) << what << ", scene " << i;
  }
}

TEST(KeptScenesByArea, ScenesAreDrawnWhereTheyOrTheLastDrawingChangedAndSkippedWhenSettled) {
  const Call background = quad(-0.5f, -0.5f, kW, kH, texture_c());
  const Call sprite = quad(9.5f, 9.5f, 8, 8);                // reach {8,8,20,20}
  const Call moved = quad(13.5f, 9.5f, 8, 8);                // reach {12,8,24,20}
  const Call line = lines({vertex(40.5f, 2.5f), vertex(60.5f, 7.5f)});
  const Call line_down = lines({vertex(40.5f, 4.5f), vertex(60.5f, 9.5f)});
  const Viewport left_half{0, 0, 32, kH, 0, 1};
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The first two scenes over a new back buffer are drawn whole: the first
  // finds nothing to compare with, the second whatever the first changed.
  const std::vector<Step> settle = {{{sprite, line}, kWhole, kDrawnWhole},
                                    {{sprite, line}, {}, kDrawnWhole},
                                    {{sprite, line}, {}, kSkipped}};
  auto after_settling = [&](std::vector<Step> more) {
    std::vector<Step> all = settle;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Case cases[] = {
      {"a still scene", after_settling({{{sprite, line}, {}, kSkipped}})},
      {"a call moved",
       after_settling({{{moved, line}, {10, 10, 22, 18}, drawn_in({8, 8, 24, 20})},
                       // Drawn again where the last drawing changed pixels
                       // and where its calls differed from the scene before.
                       {{moved, line}, {}, drawn_in({8, 8, 24, 20})},
                       {{moved, line}, {}, kSkipped}})},
      {"a drawing that keeps changing pixels",
       after_settling({{{blended(sprite), line}, {10, 10, 18, 18}, drawn_in({8, 8, 20, 20})},
                       {{blended(sprite), line}, {10, 10, 18, 18}, drawn_in({8, 8, 20, 20})},
                       {{blended(sprite), line}, {10, 10, 18, 18}, drawn_in({10, 10, 18, 18})},
                       {{blended(sprite), line}, {}, drawn_in({10, 10, 18, 18})},
                       {{blended(sprite), line}, {}, kSkipped}})},
      {"lines moved",
       after_settling({{{sprite, line_down}, {41, 3, 60, 10}, drawn_in({39, 1, 63, 12})},
                       {{sprite, line_down}, {}, drawn_in({39, 1, 63, 12})},
                       {{sprite, line_down}, {}, kSkipped}})},
      {"a viewport change",
       after_settling({{{in(sprite, left_half), line}, {}, drawn_in({8, 8, 20, 20})},
                       {{in(sprite, left_half), line}, {}, drawn_in({8, 8, 20, 20})},
                       {{in(sprite, left_half), line}, {}, kSkipped}})},
      {"a clear of another colour",
       {{{clear(1), sprite}, kWhole, kDrawnWhole},
        {{clear(1), sprite}, {}, kDrawnWhole},
        {{clear(1), sprite}, {}, kSkipped},
        {{clear(2), sprite}, kWhole, kDrawnWhole},
        {{clear(2), sprite}, {}, kDrawnWhole},
        {{clear(2), sprite}, {}, kSkipped}}},
      {"a background under a small change",
       {{{background, sprite}, kWhole, kDrawnWhole},
        {{background, sprite}, {}, kDrawnWhole},
        {{background, moved}, {10, 10, 22, 18}, drawn_in({8, 8, 24, 20})}}},
  };
  for (const Case& c : cases) play_steps(true, c.what, c.steps);
}

TEST(KeptScenesByArea, ScenesNotComparableWithTheLastAreDrawnWhole) {
  ScenePlayer p(true);
  const Call sprite = quad(9.5f, 9.5f, 8, 8, texture_a());
  const Call other = quad(29.5f, 9.5f, 8, 8);
  auto settle = [&] {
    p.play({sprite, other}, kWhole);
    p.play({sprite, other});
    ASSERT_EQ(p.play({sprite, other}), kSkipped);
  };

  // A texture changed in the middle of a scene: the calls before the change
  // were drawn then, and the scene as a whole cannot be compared.
  settle();
  p.kept.begin_scene();
  record(p.kept, sprite);
  ASSERT_TRUE(p.kept.scene().uses(&g_texture_a));
  EXPECT_FALSE(p.kept.scene().uses(&g_texture_b));
  p.kept.drew(kWhole);
  p.kept.drawn_early();
  EXPECT_TRUE(p.kept.scene().calls.empty());
  record(p.kept, other);
  EXPECT_EQ((Drawn{false, p.kept.end_scene().area}), kDrawnWhole);
  p.kept.drew(kWhole);
  p.present();
  EXPECT_EQ(p.shown, kWhole);
  // Nor can the next: its last scene was drawn in two parts.
  EXPECT_EQ(p.play({sprite, other}), kDrawnWhole);

  // Something drawn outside a scene.
  settle();
  p.kept.drew(kWhole);
  p.kept.back_buffer_changed();
  p.paint({0, 0, 4, 4});
  EXPECT_EQ(p.play({sprite, other}), kDrawnWhole);

  // A second scene before a present.
  settle();
  p.play({sprite, quad(30.5f, 9.5f, 8, 8)}, {29, 8, 40, 20});
  p.kept.begin_scene();
  record(p.kept, sprite);
  record(p.kept, other);
  const KeptScenes::Drawing first = p.kept.end_scene();
  ASSERT_FALSE(first.skip);
  p.kept.drew(first.area.value_or(kWhole));
  EXPECT_EQ(p.play({sprite, other}), kDrawnWhole);

  // The scenes forgotten (a new back buffer).
  settle();
  p.kept.forget();
  EXPECT_EQ(p.play({sprite, other}), kDrawnWhole);
}

TEST(KeptScenesByArea, APresentShowsWhatWasReadOrAllOfItAfterTheWindowWasDamaged) {
  ScenePlayer p(true);
  const Call sprite = quad(9.5f, 9.5f, 8, 8);
  p.play({sprite}, kWhole);
  EXPECT_EQ(p.shown, kWhole) << "the first frame";
  p.play({sprite});
  p.play({sprite});
  EXPECT_EQ(p.shown, Rect{}) << "a skipped scene shows nothing new";
  p.play({quad(11.5f, 9.5f, 8, 8)}, {10, 10, 20, 18});
  EXPECT_EQ(p.shown, (Rect{8, 8, 22, 20})) << "the area drawn";
  p.kept.window_exposed();
  p.play({quad(11.5f, 9.5f, 8, 8)});
  EXPECT_EQ(p.shown, kWhole) << "after the window was damaged";
  p.play({quad(11.5f, 9.5f, 8, 8)});
  p.kept.window_exposed();
  EXPECT_EQ(p.play({quad(11.5f, 9.5f, 8, 8)}), kSkipped);
  EXPECT_EQ(p.shown, kWhole) << "a skipped scene after the window was damaged";

  // A back buffer that cannot be read: the next present reads it whole.
  p.play({sprite}, {8, 8, 20, 20});
  p.kept.begin_scene();
  record(p.kept, sprite);
  ASSERT_FALSE(p.kept.end_scene().skip);
  ASSERT_EQ(p.kept.present(), KeptScenes::Present::ReadDrawn);
  p.kept.read_failed();
  p.kept.shown_whole();
  EXPECT_EQ(p.kept.area_to_read(), kWhole);
  EXPECT_EQ(p.play({sprite}), kDrawnWhole);
  EXPECT_EQ(p.shown, kWhole);
}

// Renderers that do not read back cheaply: a repeated scene is drawn whole
// until its drawing leaves the back buffer as it was, then skipped.
TEST(KeptScenesRepeated, ARepeatedSceneIsSkippedOnlyOnceItsDrawingChangesNothing) {
  const Call sprite = blended(quad(9.5f, 9.5f, 8, 8));
  const Call moved = blended(quad(11.5f, 9.5f, 8, 8));
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a still scene",
       {{{sprite}, kWhole, kDrawnWhole},
        {{sprite}, {}, kDrawnWhole},
        {{sprite}, {}, kDrawnWhole},
        {{sprite}, {}, kSkipped},
        {{sprite}, {}, kSkipped}}},
      {"pixels that keep changing",
       {{{sprite}, kWhole, kDrawnWhole},
        {{sprite}, {10, 10, 18, 18}, kDrawnWhole},
        {{sprite}, {10, 10, 18, 18}, kDrawnWhole},
        {{sprite}, {10, 10, 18, 18}, kDrawnWhole},
        {{sprite}, {}, kDrawnWhole},
        {{sprite}, {}, kSkipped}}},
      {"a call moved",
       {{{sprite}, kWhole, kDrawnWhole},
        {{sprite}, {}, kDrawnWhole},
        {{sprite}, {}, kDrawnWhole},
        {{moved}, {10, 10, 20, 18}, kDrawnWhole},
        {{moved}, {}, kDrawnWhole},
        {{moved}, {}, kDrawnWhole},
        {{moved}, {}, kSkipped}}},
  };
  for (const Case& c : cases) play_steps(false, c.what, c.steps);

  // Something drawn outside a scene between settled repeats.
  ScenePlayer p(false);
  for (int i = 0; i < 4; ++i) p.play({sprite});
  ASSERT_EQ(p.play({sprite}), kSkipped);
  p.kept.back_buffer_changed();
  EXPECT_EQ(p.play({sprite}), kDrawnWhole);
  EXPECT_EQ(p.play({sprite}), kDrawnWhole);
  EXPECT_EQ(p.play({sprite}), kSkipped);
}

}  // namespace

}  // namespace kept_scenes_test
