// A 64 x 64 scene drawn with every fill, line and blit kind, in both draw
// modes, by the memory image and by the per-pixel model of
// reference_model.cpp; the two must agree on every pixel. The scene is a
// list of steps compared one at a time, so that a difference names the step
// that made it; after a differing step the image takes the model's pixels so
// that the later steps are still checked on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "reference_model.h"

namespace {

using refmodel::RColor;
using refmodel::RImage;
using refmodel::RRect;

// Rows are stored without padding, so pixel (x, y) is word y * 64 + x and the guard word sits at
// index 4096. The scene coordinates below are literals chosen for this size: a blit at x = 55 is
// cut only because the edge is at 64.
constexpr int kSize = 64;

// The model has plain types of its own. A step keeps its arguments in those types and converts
// them only for the image side, so both sides get the same numbers.
Kovra::Color ToColor(RColor c) { return Kovra::Color(c.r, c.g, c.b, c.a); }
Kovra::Rect ToRect(RRect r) { return Kovra::Rect(r.x, r.y, r.w, r.h); }

// A small deterministic generator for the source pictures.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same pictures on every platform.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped. What
    // remains has 24 bits, just enough for one colour.
    return state >> 8;
  }
};

// Pixels with runs of transparent, opaque and translucent alpha, colours
// reaching 0 and 255.
RImage MakeSprite(int w, int h, uint32_t seed) {
  RImage img(w, h);
  Lcg rng{seed};
  // Repeated entries act as weights: of ten, two are 0, three are 255 and five are translucent,
  // with 1 and 254 as the values next to the extremes.
  const uint32_t alphas[] = {0, 0, 255, 255, 255, 128, 40, 200, 1, 254};
  for (int y = 0; y < h; ++y) {
    // The run of equal alpha starts afresh in each row, as opaque, and does not carry over the
    // row's end.
    uint32_t a = 255;
    for (int x = 0; x < w; ++x) {
      // About one pixel in three picks a new alpha; the others carry on the run. The second number
      // is drawn only on a hit, so a pixel uses two or three numbers, and reordering the calls
      // changes the whole picture.
      if (rng.Next() % 3 == 0) a = alphas[rng.Next() % 10];
      const uint32_t c = rng.Next() & 0xFFFFFF;
      // Every fifth column has its low byte, blue, forced to 255: 0x123456 becomes 0x1234FF.
      // Pixels with alpha 0 keep their random colour, which shows up if either side lets it leak
      // into the result.
      img.at(x, y) = (a << 24) | ((x % 5 == 0) ? (c | 0xFF) : c);
    }
  }
  return img;
}

// Only transparent and opaque pixels; the transparent ones keep a colour.
RImage MakeTwoLevel(int w, int h, uint32_t seed) {
  RImage img(w, h);
  Lcg rng{seed};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // One pixel in four is transparent, along diagonals: columns 0, 4 and 8 in row 0, columns 3
      // and 7 in row 1.
      const uint32_t a = ((x + y) % 4 == 0) ? 0 : 255;
      img.at(x, y) = (a << 24) | (rng.Next() & 0xFFFFFF);
    }
  return img;
}

// A few colours only, so that it takes the palette form.
RImage MakeFewColours(int w, int h) {
  // Two of the eight entries have alpha 0 but different colours, so the palette has to carry more
  // than one transparent value.
  const uint32_t colours[] = {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF,
                              0xC0FFFFFF, 0x20102030, 0xFFFFFF00, 0x00FF00FF};
  RImage img(w, h);
  // Colours come in runs of two pixels, and each row starts three entries further on: (5, 1) takes
  // entry 2 + 3 = 5. A row of 12 shows six entries; the first two rows together show all eight.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.at(x, y) = colours[(x / 2 + y * 3) % 8];
  return img;
}

// The model's picture is made first and the image is filled from its words, so a source cannot
// differ between the two sides before drawing starts.
void Load(Kovra::MemoryImage& image, const RImage& from) {
  image.Create(from.w, from.h);
  image.SetBits(from.px.data(), from.w, from.h, true);
}

// One drawing operation, held back as two closures that must describe the same call. The name is
// what a failure report shows.
struct Step {
  std::string name;
  std::function<void()> real;
  std::function<void()> model;
};

// The builders only queue steps; nothing is drawn or compared until RunScene, so a test that
// leaves out that call checks nothing. Steps run in the order they were added, each on top of the
// pixels left by the one before.
class ReferenceScene : public ::testing::Test {
 protected:
  void SetUp() override {
    dst.Create(kSize, kSize);
    // A fatal failure in SetUp makes the test framework skip the test body.
    ASSERT_NE(dst.GetBits(), nullptr);
    // The drawing context test begins with a step that only sets a colour, and that step is
    // compared too, so a new image and a new model must already hold equal pixels.
    model = RImage(kSize, kSize);

    // The sizes given here are repeated as literal source rectangles in both tests; change them
    // together.
    mSprite = MakeSprite(16, 12, 7);
    mTwo = MakeTwoLevel(10, 10, 99);
    mFew = MakeFewColours(12, 12);
    mBig = MakeSprite(20, 16, 12345);
    Load(sprite, mSprite);
    Load(two, mTwo);
    Load(few, mFew);
    ASSERT_TRUE(few.Palletize());
    ASSERT_EQ(few.bits, nullptr) << "the palette source should draw from its palette form";
    Load(big, mBig);
  }

  // --- step builders: the same call on the image and on the model -------
  void Fill(RRect r, RColor c) {
    // The closures run long after this call has returned, so the arguments are captured by value.
    // The image and the model are reached through the fixture and are seen as they are when the
    // step runs.
    Add(
        "FillRect", [=, this] { dst.FillRect(ToRect(r), ToColor(c), 0); },
        [=, this] { refmodel::FillRect(model, r, c); });
  }
  void Clear(RRect r) {
    Add(
        "ClearRect", [=, this] { dst.ClearRect(ToRect(r)); },
        [=, this] { refmodel::ClearRect(model, r); });
  }
  void Line(double x1, double y1, double x2, double y2, RColor c, int mode) {
    std::ostringstream name;
    name << "DrawLine(" << x1 << "," << y1 << "," << x2 << "," << y2 << ") mode " << mode;
    Add(
        name.str(), [=, this] { dst.DrawLine(x1, y1, x2, y2, ToColor(c), mode); },
        [=, this] { refmodel::DrawLine(model, x1, y1, x2, y2, c, mode); });
  }
  void Smooth(double x1, double y1, double x2, double y2, RColor c, int mode) {
    std::ostringstream name;
    name << "DrawLineSmooth(" << x1 << "," << y1 << "," << x2 << "," << y2 << ") mode " << mode;
    Add(
        name.str(), [=, this] { dst.DrawLineSmooth(x1, y1, x2, y2, ToColor(c), mode); },
        [=, this] { refmodel::DrawLineSmooth(model, x1, y1, x2, y2, c, mode); });
  }
  // The two source pointers must name the same picture in its two forms, such as sprite and
  // mSprite. They are kept until RunScene, so they have to point at fixture members and not at
  // locals. The image has a separate method for mirroring, while the model takes a flag.
  void BlitStep(const char* what, Kovra::MemoryImage* src, const RImage* msrc, int x, int y,
                RRect s, RColor c, int mode, bool mirror) {
    std::ostringstream name;
    name << (mirror ? "BlitMirrored " : "Blit ") << what << " at (" << x << "," << y << ") mode "
         << mode;
    Add(
        name.str(),
        [=, this] {
          if (mirror)
            dst.BlitMirrored(src, x, y, ToRect(s), ToColor(c), mode);
          else
            dst.Blit(src, x, y, ToRect(s), ToColor(c), mode);
        },
        [=, this] { refmodel::Blit(model, *msrc, x, y, s, c, mode, mirror); });
  }
  // The parameters are the destination, the source part and the clip, in that order. The step name
  // leaves out the clip and the mode, so look these up in the scene when a step fails.
  void StretchStep(const char* what, Kovra::MemoryImage* src, const RImage* msrc, RRect d, RRect s,
                   RRect clip, RColor c, int mode, bool fast) {
    std::ostringstream name;
    name << "BlitStretched " << what << (fast ? " fast" : " smooth") << " to (" << d.x << "," << d.y
         << "," << d.w << "," << d.h << ")";
    Add(
        name.str(),
        [=, this] {
          dst.BlitStretched(src, ToRect(d), ToRect(s), ToRect(clip), ToColor(c), mode, fast);
        },
        [=, this] { refmodel::BlitStretched(model, *msrc, d, s, clip, c, mode, fast); });
  }
  // The angle is in radians, and the centre is given relative to the source rectangle: with x =
  // 20.3 and cx = 10 the turning point lies at 30.3 in the destination.
  void RotateStep(const char* what, Kovra::MemoryImage* src, const RImage* msrc, float x, float y,
                  RRect s, RRect clip, RColor c, int mode, double angle, float cx, float cy) {
    std::ostringstream name;
    name << "BlitRotated " << what << " angle " << angle << " at (" << x << "," << y << ") mode "
         << mode;
    Add(
        name.str(),
        [=, this] {
          dst.BlitRotated(src, x, y, ToRect(s), ToRect(clip), ToColor(c), mode, angle, cx, cy);
        },
        [=, this] { refmodel::BlitRotated(model, *msrc, x, y, s, clip, c, mode, angle, cx, cy); });
  }
  void SubpixelStep(const char* what, Kovra::MemoryImage* src, const RImage* msrc, float x, float y,
                    RRect s, RRect clip, RColor c, int mode) {
    std::ostringstream name;
    name << "BlitSubpixel " << what << " at (" << x << "," << y << ") mode " << mode;
    Add(
        name.str(),
        [=, this] { dst.BlitSubpixel(src, x, y, ToRect(s), ToRect(clip), ToColor(c), mode); },
        [=, this] {
          // A subpixel blit is held to the rule for a rotated one at angle 0, so the model needs
          // no second routine here.
          refmodel::BlitRotated(model, *msrc, x, y, s, clip, c, mode, 0.0, 0.0f, 0.0f);
        });
  }

  // The last parameter is not called model because that name would hide the member image.
  void Add(std::string name, std::function<void()> real, std::function<void()> mdl) {
    steps.push_back(Step{std::move(name), std::move(real), std::move(mdl)});
  }

  // Runs every step on both sides, comparing after each one.
  void RunScene() {
    int failedSteps = 0;
    for (const Step& step : steps) {
      // The flags the blits read are those of a fresh scan on both sides.
      dst.CommitBits();
      step.real();
      step.model();
      // Fetched anew after each drawing call and not kept across steps, since the drawing and
      // SetBits both act on the image in between.
      const uint32_t* bits = dst.GetBits();
      ASSERT_NE(bits, nullptr) << step.name;
      int differing = 0;
      std::ostringstream detail;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          const uint32_t got = bits[y * kSize + x], want = model.at(x, y);
          if (got == want) continue;
          // All differing pixels are counted but only the first four are listed. The stream must
          // go back to decimal after the two words, or the next x of 20 would print as 14.
          if (differing++ < 4)
            detail << " (" << x << "," << y << ") image 0x" << std::hex << got << " model 0x"
                   << want << std::dec;
        }
      // This is the word just behind the last pixel, index 4096. A write running off the end of
      // the buffer changes it even when every pixel agrees, so it is checked in each step.
      EXPECT_EQ(bits[kSize * kSize], Kovra::MemoryImage::kGuardWord) << step.name;
      if (differing != 0) {
        ++failedSteps;
        ADD_FAILURE() << step.name << ": " << differing << " pixels differ;" << detail.str();
        dst.SetBits(model.px.data(), kSize, kSize, true);
      }
    }
    EXPECT_EQ(failedSteps, 0);
  }

  Kovra::MemoryImage dst;
  RImage model;
  // The view took no reference on its target, so it gives up the pointer before the members are
  // destroyed. TearDown also runs after a fatal assertion, which covers a scene that was broken
  // off.
  void TearDown() override { view.linkTarget = nullptr; }

  // The view has no picture on the model side: there its steps draw from mBig with a shifted
  // source rectangle.
  Kovra::MemoryImage sprite, two, few, big, view;
  RImage mSprite, mTwo, mFew, mBig;
  // The closures hold the fixture's address, and in the drawing context test also references to
  // locals of the test body, so they may run only while that body is active.
  std::vector<Step> steps;
};

const RColor kWhite{255, 255, 255, 255};
const RRect kWhole{0, 0, kSize, kSize};

// The order of the groups matters. The ground is opaque at first, and holes are cleared only
// later, so moving a Clear forward changes which kind of destination the following blits meet.
TEST_F(ReferenceScene, EveryDrawingKindInBothModesMatchesThePerPixelModel) {
  const RRect spriteAll{0, 0, 16, 12}, twoAll{0, 0, 10, 10}, fewAll{0, 0, 12, 12},
      bigAll{0, 0, 20, 16};

  // An opaque ground: the white blits take the run-length path.
  Fill(kWhole, {32, 48, 64, 255});
  Fill({4, 4, 30, 20}, {200, 100, 50, 128});
  Fill({40, 0, 10, 10}, {255, 255, 255, 0});
  BlitStep("sprite", &sprite, &mSprite, 3, 30, spriteAll, kWhite, 0, false);
  // Twelve columns starting at x = -5 leave seven inside the image, columns 0 to 6.
  BlitStep("sprite part", &sprite, &mSprite, -5, 2, {2, 1, 12, 10}, kWhite, 0, true);
  // Columns 55 to 70 and rows 56 to 67 are cut to 9 by 8 pixels at the bottom right corner; the
  // blit at (-3, -4) below does the same at the top left.
  BlitStep("sprite", &sprite, &mSprite, 55, 56, spriteAll, kWhite, 0, false);
  BlitStep("sprite", &sprite, &mSprite, 58, 40, spriteAll, kWhite, 0, true);
  BlitStep("sprite", &sprite, &mSprite, -3, -4, spriteAll, kWhite, 0, false);
  // A mode that is neither 0 nor 1. What is checked is that the image and the model treat it
  // alike; the line drawn in mode 3 below does this for lines.
  BlitStep("sprite", &sprite, &mSprite, 10, 10, spriteAll, kWhite, 2, false);
  BlitStep("sprite", &sprite, &mSprite, 10, 10, spriteAll, kWhite, 2, true);

  // Lines, normal and additive, axis-parallel ones being fills.
  Line(1.0, 1.0, 60.0, 20.0, {250, 20, 128, 255}, 0);
  // Together the five normal lines cover both slopes and all four directions: this one runs left
  // and down, the next is steep and goes up, the fourth runs left and up.
  Line(60.5, 2.5, 10.25, 50.75, {10, 200, 90, 100}, 0);
  Line(5.5, 60.5, 12.25, 3.75, {255, 255, 255, 255}, 0);
  Line(50.0, 60.0, 2.0, 45.0, {0, 0, 255, 255}, 0);
  Line(33.3, 10.9, 40.1, 62.2, {90, 60, 30, 180}, 0);
  // Equal y values make this line horizontal, and equal x values make the next one vertical, so
  // these two are the fills among the lines.
  Line(2.7, 33.0, 40.2, 33.0, {128, 0, 255, 255}, 1);
  Line(20.0, 5.5, 20.0, 40.9, {0, 255, 0, 77}, 1);
  Line(0.5, 0.5, 63.5, 40.5, {255, 0, 0, 255}, 1);
  Line(10.0, 63.0, 50.0, 10.0, {40, 200, 90, 160}, 1);
  Line(62.0, 1.0, 44.5, 30.5, {200, 200, 200, 255}, 1);
  Line(3.0, 3.0, 30.0, 17.0, {255, 255, 255, 255}, 3);

  // Smooth lines over an opaque ground.
  Smooth(2.3, 10.6, 60.8, 30.2, {255, 200, 0, 255}, 0);
  Smooth(61.2, 5.4, 3.7, 25.9, {0, 100, 255, 150}, 0);
  Smooth(30.5, 1.2, 40.7, 62.3, {255, 255, 255, 255}, 0);
  Smooth(50.2, 2.5, 33.1, 61.7, {20, 240, 60, 200}, 0);
  Smooth(5.5, 50.5, 40.5, 20.5, {255, 0, 255, 255}, 0);
  Smooth(6.5, 7.5, 40.5, 29.5, {255, 0, 255, 255}, 1);

  // Additive blits: with and without the source's partial-alpha flag.
  BlitStep("sprite", &sprite, &mSprite, 20, 10, spriteAll, kWhite, 1, false);
  // This source holds alpha 0 and 255 only, so it is the one without partial alpha; the sprite is
  // the other case.
  BlitStep("two-level", &two, &mTwo, 40, 30, twoAll, kWhite, 1, false);
  BlitStep("sprite tinted", &sprite, &mSprite, 10, 44, spriteAll, {200, 100, 50, 180}, 1, true);
  BlitStep("two-level tinted", &two, &mTwo, -4, -3, twoAll, {60, 250, 128, 255}, 1, false);
  BlitStep("sprite tinted", &sprite, &mSprite, 57, 20, spriteAll, {90, 90, 90, 0}, 1, true);

  // Transparent and translucent destination pixels: per-pixel blending.
  Clear({8, 8, 12, 6});
  // The cleared area spans columns 8 to 19 and rows 8 to 13. This fill reaches columns 10 to 24
  // and rows 5 to 12, so columns 8 and 9 and row 13 stay cleared, the overlap becomes translucent
  // and the rest remains opaque. The sprite drawn at (6, 4) then crosses all three kinds.
  Fill({10, 5, 15, 8}, {0, 128, 255, 90});
  Fill({14, 9, 3, 3}, {0, 128, 255, 0});
  BlitStep("sprite", &sprite, &mSprite, 6, 4, spriteAll, kWhite, 0, false);
  // Equal channels make a grey tint, a separate case from the tints below whose channels differ.
  BlitStep("sprite grey", &sprite, &mSprite, 30, 6, spriteAll, {128, 128, 128, 200}, 0, false);
  BlitStep("sprite tinted", &sprite, &mSprite, 44, 20, spriteAll, {255, 80, 20, 255}, 0, true);
  BlitStep("sprite tinted", &sprite, &mSprite, 52, -2, spriteAll, {30, 160, 250, 140}, 0, false);
  BlitStep("palette", &few, &mFew, 2, 40, fewAll, kWhite, 0, false);
  BlitStep("palette tinted", &few, &mFew, 50, 2, {1, 2, 10, 9}, {255, 80, 20, 255}, 0, true);
  BlitStep("palette additive", &few, &mFew, 28, 50, fewAll, {255, 80, 20, 200}, 1, false);
  BlitStep("sprite alpha 0", &sprite, &mSprite, 20, 20, spriteAll, {255, 80, 20, 0}, 0, false);
  // Makes a transparent strip in rows 58 to 63 that holds the whole of the next smooth line and of
  // the plain line after it.
  Clear({0, 58, 20, 6});
  Smooth(1.5, 58.5, 18.5, 62.5, {255, 255, 255, 255}, 0);
  Smooth(10.2, 9.1, 14.8, 13.9, {200, 50, 50, 128}, 0);
  Line(1.5, 63.0, 19.5, 59.0, {255, 255, 255, 128}, 0);

  // Stretched blits, both resamplers, clipped.
  StretchStep("sprite", &sprite, &mSprite, {0, 0, 40, 30}, spriteAll, {5, 3, 50, 50}, kWhite, 0,
              true);
  StretchStep("big", &big, &mBig, {10, 20, 13, 9}, bigAll, kWhole, kWhite, 1, true);
  StretchStep("big tinted", &big, &mBig, {10, 20, 30, 30}, bigAll, kWhole, {1, 2, 3, 4}, 0, true);
  StretchStep("big", &big, &mBig, {30, 30, 31, 23}, bigAll, {32, 28, 25, 30}, kWhite, 0, false);
  // Shrinks by 20 / 9, so each destination pixel draws on more than two source columns. The clip
  // takes off two columns and one row, and itself reaches past the image, to 68.
  StretchStep("big", &big, &mBig, {2, 40, 9, 7}, bigAll, {4, 41, 64, 64}, kWhite, 0, false);
  // Source and destination have the same size, so the smooth resampler runs at a scale of exactly
  // 1.
  StretchStep("palette", &few, &mFew, {45, 45, 12, 12}, fewAll, kWhole, kWhite, 0, false);
  StretchStep("big part", &big, &mBig, {20, 50, 15, 8}, {3, 2, 10, 9}, kWhole, kWhite, 1, false);
  // Shrinks across, 12 to 7, while enlarging down, 6 to 20. The clip keeps rows 12 to 26 of 10 to
  // 29, cutting both top and bottom.
  StretchStep("big part", &big, &mBig, {0, 10, 7, 20}, {5, 1, 12, 6}, {0, 12, 64, 15}, kWhite, 0,
              false);
  // The whole 20 by 16 source goes into a single pixel.
  StretchStep("big", &big, &mBig, {40, 0, 1, 1}, bigAll, kWhole, kWhite, 0, false);

  // Rotated and subpixel blits over transparent, translucent and opaque pixels.
  Clear({36, 36, 20, 20});
  Fill({40, 40, 10, 10}, {100, 0, 0, 60});
  RotateStep("big", &big, &mBig, 20.3f, 15.7f, bigAll, kWhole, kWhite, 0, 0.5, 10.0f, 8.0f);
  RotateStep("big tinted", &big, &mBig, 40.0f, 40.0f, bigAll, {30, 30, 30, 30},
             {200, 255, 120, 200}, 0, -1.1, 5.0f, 5.0f);
  RotateStep("big", &big, &mBig, 30.0f, 35.0f, bigAll, kWhole, kWhite, 1, 2.0, 10.0f, 8.0f);
  RotateStep("big tinted", &big, &mBig, 5.0f, 5.0f, {2, 3, 12, 10}, {0, 0, 40, 60},
             {90, 180, 255, 220}, 2, 3.5, 3.0f, 4.0f);
  RotateStep("palette", &few, &mFew, 44.0f, 3.0f, fewAll, kWhole, kWhite, 0, 0.8, 6.0f, 6.0f);
  // Alpha 254 is one short of white, so this must be drawn as a tinted blit and not as a plain
  // one.
  RotateStep("palette tinted", &few, &mFew, 38.0f, 38.0f, fewAll, kWhole, {255, 255, 255, 254}, 0,
             0.25, 0.0f, 0.0f);
  // A quarter turn. The cosine of this double is tiny but not zero, so the steps through the
  // source are not exactly axis-parallel.
  RotateStep("sprite", &sprite, &mSprite, 48.0f, 30.0f, spriteAll, kWhole, kWhite, 0,
             1.5707963267948966, 0.0f, 0.0f);
  // Unturned and at a whole position. The rotated blit leaves out the first and last column and
  // the last row, so the 16 by 12 sprite fills columns 11 to 24 and rows 10 to 20.
  RotateStep("sprite", &sprite, &mSprite, 10.0f, 10.0f, spriteAll, kWhole, kWhite, 0, 0.0, 0.0f,
             0.0f);
  SubpixelStep("sprite", &sprite, &mSprite, 33.5f, 20.25f, spriteAll, kWhole, kWhite, 0);
  SubpixelStep("big", &big, &mBig, 40.75f, 41.5f, bigAll, {36, 36, 20, 20}, kWhite, 0);
  SubpixelStep("sprite tinted", &sprite, &mSprite, -3.5f, 50.5f, spriteAll, kWhole,
               {255, 40, 40, 200}, 1);

  // A link view: drawn from its target, the source rectangle moved by the
  // view's place in it.
  view.SetLink(&big, Kovra::Rect(4, 3, 12, 10));
  // The same area in two coordinate systems: pixel (0, 0) of the view is pixel (4, 3) of big. The
  // builders above pass one source rectangle to both sides, so the view's steps call Add directly.
  const Kovra::Rect viewAll(0, 0, 12, 10);
  const RRect inTarget{4, 3, 12, 10};
  Add(
      "Blit link view", [=, this] { dst.Blit(&view, 40, 12, viewAll, ToColor(kWhite), 0); },
      [=, this] { refmodel::Blit(model, mBig, 40, 12, inTarget, kWhite, 0, false); });
  Add(
      "BlitMirrored link view additive",
      [=, this] {
        dst.BlitMirrored(&view, 3, 22, viewAll, ToColor({250, 120, 0, 255}), 1);
      },
      [=, this] {
        refmodel::Blit(model, mBig, 3, 22, inTarget, {250, 120, 0, 255}, 1, true);
      });
  Add(
      "BlitStretched link view smooth",
      [=, this] {
        dst.BlitStretched(&view, Kovra::Rect(20, 40, 9, 7), viewAll, ToRect(kWhole),
                          ToColor(kWhite), 0, false);
      },
      [=, this] {
        refmodel::BlitStretched(model, mBig, {20, 40, 9, 7}, inTarget, kWhole, kWhite, 0, false);
      });
  Add(
      "BlitRotated link view",
      [=, this] {
        dst.BlitRotated(&view, 12.5f, 30.0f, viewAll, ToRect(kWhole), ToColor(kWhite), 0, -0.6,
                        6.0f, 5.0f);
      },
      [=, this] {
        refmodel::BlitRotated(model, mBig, 12.5f, 30.0f, inTarget, kWhole, kWhite, 0, -0.6, 6.0f,
                              5.0f);
      });

  // A last translucent wash over everything.
  Fill({0, 0, 64, 8}, {10, 20, 30, 60});
  Fill({0, 56, 64, 8}, {250, 240, 230, 200});

  RunScene();
}

// The same comparison through the drawing context: translation, a clip
// rectangle that cuts fills, outlines, lines and images, colouring of
// images, both draw modes and both stretch resamplers.
TEST_F(ReferenceScene, DrawingContextMatchesThePerPixelModel) {
  // Both contexts keep their state from step to step, and each draws on its own canvas.
  Kovra::Graphics g(&dst);
  refmodel::RGraphics m(&model);
  // Both sides take the same state change.
  auto state = [&](const char* name, const std::function<void(Kovra::Graphics&)>& real,
                   const std::function<void(refmodel::RGraphics&)>& mdl) {
    // State changes are queued like drawing. Applied at once, they would all take effect before
    // the first step ran, and every step would see the last colour and mode. The function objects
    // are captured by copy because the parameters refer to temporaries that are gone once the call
    // returns.
    Add(
        name, [&g, real] { real(g); }, [&m, mdl] { mdl(m); });
  };
  auto colour = [&](RColor c) {
    state(
        "SetColor", [c](Kovra::Graphics& gr) { gr.SetColor(ToColor(c)); },
        [c](refmodel::RGraphics& mr) { mr.color = c; });
  };
  auto drawMode = [&](int mode) {
    state(
        "SetDrawMode", [mode](Kovra::Graphics& gr) { gr.SetDrawMode(mode); },
        [mode](refmodel::RGraphics& mr) { mr.mode = mode; });
  };
  auto colorize = [&](bool on) {
    state(
        "SetColorizeImages", [on](Kovra::Graphics& gr) { gr.SetColorizeImages(on); },
        [on](refmodel::RGraphics& mr) { mr.colorize = on; });
  };

  colour({40, 60, 80, 255});
  // Queued ahead of the translation and the clip, which would otherwise keep it from covering the
  // whole canvas.
  Add(
      "FillRect whole", [&g] { g.FillRect(0, 0, kSize, kSize); },
      [&m] { m.FillRect(0, 0, kSize, kSize); });
  state(
      "Translate", [](Kovra::Graphics& gr) { gr.Translate(3, 2); },
      [](refmodel::RGraphics& mr) { mr.Translate(3, 2); });
  state(
      "SetClipRect", [](Kovra::Graphics& gr) { gr.SetClipRect(2, 1, 50, 52); },
      [](refmodel::RGraphics& mr) { mr.SetClipRect(2, 1, 50, 52); });

  // Static storage lets the closures below use these rectangles without capturing them.
  static constexpr RRect spriteAll{0, 0, 16, 12}, bigAll{0, 0, 20, 16};
  for (int mode : {0, 1}) {
    // Moves the second round's figures five pixels so that they do not fall exactly on the first
    // round's. It changes per round and is therefore captured by value.
    const int shift = mode * 5;
    drawMode(mode);
    colour({230, 30, 90, 140});
    // With the translation by (3, 2) the first round covers columns -1 to 18 and rows 42 to 71,
    // past the left and bottom edges.
    Add(
        "FillRect cut", [&g, shift] { g.FillRect(-4 + shift, 40, 20, 30); },
        [&m, shift] { m.FillRect(-4 + shift, 40, 20, 30); });
    colour({250, 250, 10, 180});
    Add(
        "DrawRect inside", [&g, shift] { g.DrawRect(6 + shift, 6, 9, 9); },
        [&m, shift] { m.DrawRect(6 + shift, 6, 9, 9); });
    Add(
        "DrawRect cut", [&g, shift] { g.DrawRect(40 + shift, -5, 20, 12); },
        [&m, shift] { m.DrawRect(40 + shift, -5, 20, 12); });
    colour({0, 0, 0, 0});
    Add(
        "FillRect transparent", [&g] { g.FillRect(0, 0, 30, 30); },
        [&m] { m.FillRect(0, 0, 30, 30); });
    colour({20, 250, 200, 200});
    Add(
        "DrawLine cut both ends", [&g, shift] { g.DrawLine(-10, 3 + shift, 70, 40 + shift); },
        [&m, shift] { m.DrawLine(-10, 3 + shift, 70, 40 + shift); });
    Add(
        "DrawLine steep", [&g, shift] { g.DrawLine(30 + shift, -8, 12 + shift, 70); },
        [&m, shift] { m.DrawLine(30 + shift, -8, 12 + shift, 70); });
    Add(
        "DrawLine flat", [&g, shift] { g.DrawLine(60, 20 + shift, -3, 20 + shift); },
        [&m, shift] { m.DrawLine(60, 20 + shift, -3, 20 + shift); });
    // Every x is negative and still at most -2 after the translation, so the line lies wholly left
    // of the canvas.
    Add(
        "DrawLine outside", [&g] { g.DrawLine(-20, -20, -5, 30); },
        [&m] { m.DrawLine(-20, -20, -5, 30); });

    // The colour is set in both rounds, so the round without colouring shows whether the two sides
    // agree on leaving it out of images.
    for (bool tint : {false, true}) {
      colorize(tint);
      colour({255, 140, 60, 210});
      // Gives offsets 0 and 7 in mode 0, then 5 and 12 in mode 1, so the four rounds draw in
      // different places.
      const int at = (tint ? 7 : 0) + shift;
      Add(
          "DrawImage whole", [this, &g, at] { g.DrawImage(&sprite, -6 + at, 45); },
          [this, &m, at] { m.DrawImage(mSprite, -6 + at, 45); });
      Add(
          "DrawImage part",
          [this, &g, at] { g.DrawImage(&sprite, 45 + at, 10, Kovra::Rect(2, 1, 13, 10)); },
          [this, &m, at] {
            m.DrawImage(mSprite, 45 + at, 10, RRect{2, 1, 13, 10});
          });
      // The source rectangle asks for columns 10 to 19 of a picture 16 wide, so only six of its
      // ten columns exist.
      Add(
          "DrawImage past the right edge",
          [this, &g] { g.DrawImage(&sprite, 20, 20, Kovra::Rect(10, 0, 10, 5)); },
          [this, &m] {
            m.DrawImage(mSprite, 20, 20, RRect{10, 0, 10, 5});
          });
      Add(
          "DrawImageMirror",
          [this, &g, at] {
            g.DrawImageMirror(&sprite, -5 + at, 25, Kovra::Rect(0, 0, 16, 12), true);
          },
          [this, &m, at] { m.DrawImageMirror(mSprite, -5 + at, 25, spriteAll); });
      Add(
          "DrawImage stretched",
          [this, &g, at] {
            g.DrawImage(&big, Kovra::Rect(30 + at, 30, 26, 31), Kovra::Rect(0, 0, 20, 16));
          },
          [this, &m, at] {
            m.DrawImage(mBig, RRect{30 + at, 30, 26, 31}, bigAll);
          });
      Add(
          "DrawImageF",
          [this, &g, at] { g.DrawImageF(&big, 10.5f + at, 28.75f, Kovra::Rect(0, 0, 20, 16)); },
          [this, &m, at] { m.DrawImageF(mBig, 10.5f + at, 28.75f, bigAll); });
      Add(
          "DrawImageRotatedF",
          [this, &g, at] {
            // The call takes the rectangle by address, so it is created inside the closure and
            // exists while the step runs.
            const Kovra::Rect s(0, 0, 20, 16);
            g.DrawImageRotatedF(&big, 40.0f + at, 40.0f, 0.9, 10.0f, 8.0f, &s);
          },
          [this, &m, at] {
            m.DrawImageRotatedF(mBig, 40.0f + at, 40.0f, 0.9, 10.0f, 8.0f, bigAll);
          });
    }
    state(
        "SetFastStretch", [](Kovra::Graphics& gr) { gr.SetFastStretch(true); },
        [](refmodel::RGraphics& mr) { mr.fast = true; });
    // The inner loop ends with colouring on, so it is switched off for the fast stretch.
    colorize(false);
    Add(
        "DrawImage stretched fast",
        [this, &g, shift] {
          g.DrawImage(&sprite, Kovra::Rect(-3 + shift, 2, 40, 21), Kovra::Rect(1, 1, 14, 10));
        },
        [this, &m, shift] {
          m.DrawImage(mSprite, RRect{-3 + shift, 2, 40, 21}, RRect{1, 1, 14, 10});
        });
    // Switched back so that the stretched image in the second round uses the smooth resampler
    // again.
    state(
        "SetFastStretch", [](Kovra::Graphics& gr) { gr.SetFastStretch(false); },
        [](refmodel::RGraphics& mr) { mr.fast = false; });
  }

  // Must stay inside this body, because the queued closures refer to g and m.
  RunScene();
}

}  // namespace
