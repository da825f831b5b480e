// The image base: animation cel maps and delays, the fall-backs of DrawRect
// and FillSpans, attribute copies, and link views with their references on
// the target.
#include <gtest/gtest.h>

#include <climits>

#include <memory>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"

namespace {

using Kovra::AnimInfo;
using Kovra::Color;
using Kovra::Rect;

// The fields up to frameMap are set on an AnimInfo, the next three are the arguments of Compute,
// and the want fields are what the AnimInfo must hold afterwards.
struct ComputeCase {
  const char* name;
  int type;
  int frameDelay;
  std::vector<int> perFrameDelay;
  std::vector<int> frameMap;
  int cels, beginDelay, endDelay;
  int wantNumCels;
  int wantFrameDelay;
  std::vector<int> wantPerFrameDelay;
  std::vector<int> wantFrameMap;
  int wantTotal;
};

// Compute settles the frame count, the delays and the total together. A ping-pong of n cels runs
// up and back without repeating either end, so 4 cels give 2 * 4 - 2 = 6 frames and 6 * 10 = 60. A
// begin delay replaces the delay of the first frame: 500 + 100 + 100 = 700. With no special delays
// the per-frame list stays empty and the total is frames times frame delay.
TEST(AnimInfoTest, Compute) {
  const ComputeCase cases[] = {
      {"ping-pong of 4",
       Kovra::AnimType_PingPong,
       10,
       {},
       {},
       4,
       0,
       0,
       6,
       10,
       {},
       {0, 1, 2, 3, 2, 1},
       60},
      {"ping-pong of 2", Kovra::AnimType_PingPong, 10, {}, {}, 2, 0, 0, 2, 10, {}, {0, 1}, 20},
      {"ping-pong of 1 makes no map",
       Kovra::AnimType_PingPong,
       10,
       {},
       {},
       1,
       0,
       0,
       1,
       10,
       {},
       {},
       10},
      {"ping-pong replaces a given map",
       Kovra::AnimType_PingPong,
       5,
       {},
       {7, 7},
       3,
       0,
       0,
       4,
       5,
       {},
       {0, 1, 2, 1},
       20},
      {"begin delay",
       Kovra::AnimType_Loop,
       100,
       {},
       {},
       3,
       500,
       0,
       3,
       100,
       {500, 100, 100},
       {},
       700},
      {"zero frame delay becomes 1", Kovra::AnimType_Once, 0, {}, {}, 3, 0, 0, 3, 1, {}, {}, 3},
      {"no cels counts as one", Kovra::AnimType_Loop, 4, {}, {}, 0, 0, 0, 1, 4, {}, {}, 4},
      {"long per-frame list is cut",
       Kovra::AnimType_Loop,
       10,
       {1, 2, 3, 4, 5},
       {},
       3,
       0,
       0,
       3,
       10,
       {1, 2, 3},
       {},
       6},
      {"entries below 1 take the frame delay",
       Kovra::AnimType_Loop,
       10,
       {0, -3, 7},
       {},
       3,
       0,
       0,
       3,
       10,
       {10, 10, 7},
       {},
       27},
      // The end delay goes to the last frame of the map, not to cel n - 1.
      {"end delay with a frame map",
       Kovra::AnimType_Loop,
       10,
       {},
       {0, 1, 2, 1, 0},
       3,
       0,
       50,
       5,
       10,
       {10, 10, 10, 10, 50},
       {0, 1, 2, 1, 0},
       90},
  };
  for (const ComputeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnimInfo info;
    info.animType = c.type;
    info.frameDelay = c.frameDelay;
    info.perFrameDelay = c.perFrameDelay;
    info.frameMap = c.frameMap;
    // Compute works on the fields in place, so type, delays and map must be set before the call;
    // the given values are overwritten by the settled ones.
    info.Compute(c.cels, c.beginDelay, c.endDelay);
    EXPECT_EQ(info.numCels, c.wantNumCels);
    EXPECT_EQ(info.frameDelay, c.wantFrameDelay);
    EXPECT_EQ(info.perFrameDelay, c.wantPerFrameDelay);
    EXPECT_EQ(info.frameMap, c.wantFrameMap);
    EXPECT_EQ(info.totalAnimTime, c.wantTotal);
  }
}

TEST(AnimInfoTest, HugeCountsAreCutAndTotalsSaturate) {
  struct HugeCase {
    const char* name;
    int type;
    int frameDelay;
    int cels;
    int endDelay;
    int wantNumCels;
    int wantTotal;
  };
  const int maxCels = AnimInfo::kMaxCels;
  // A frame delay of 1 makes the total equal the frame count, so the first two rows check the cut
  // twice. The third row multiplies INT_MAX by 3, and the last adds a first frame of 1 to a last
  // frame of INT_MAX; both stop at INT_MAX instead of wrapping to a negative time.
  const HugeCase cases[] = {
      {"cels cut", Kovra::AnimType_Loop, 1, INT_MAX, 0, maxCels, maxCels},
      {"ping-pong of the most cels", Kovra::AnimType_PingPong, 1, INT_MAX, 0, 2 * maxCels - 2,
       2 * maxCels - 2},
      {"delay times cels saturates", Kovra::AnimType_Loop, INT_MAX, 3, 0, 3, INT_MAX},
      {"summed delays saturate", Kovra::AnimType_Loop, 1, 2, INT_MAX, 2, INT_MAX},
  };
  for (const HugeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnimInfo info;
    info.animType = c.type;
    info.frameDelay = c.frameDelay;
    info.Compute(c.cels, 0, c.endDelay);
    EXPECT_EQ(info.numCels, c.wantNumCels);
    EXPECT_EQ(info.totalAnimTime, c.wantTotal);
  }

  // A frame index past every animation is no reason to grow the table.
  AnimInfo info;
  info.SetPerFrameDelay(INT_MAX - 1, 5);
  EXPECT_TRUE(info.perFrameDelay.empty());
}

// Setting frame 3 on an empty list makes four entries, and the gap is filled with zeros. Compute
// later reads an entry below 1 as "use the frame delay", so a zero means not set rather than no
// delay.
TEST(AnimInfoTest, SetPerFrameDelayGrowsWithZeros) {
  AnimInfo info;
  info.SetPerFrameDelay(3, 9);
  EXPECT_EQ(info.perFrameDelay, (std::vector<int>{0, 0, 0, 9}));
  info.SetPerFrameDelay(1, 4);
  EXPECT_EQ(info.perFrameDelay, (std::vector<int>{0, 4, 0, 9}));
  info.SetPerFrameDelay(-1, 4);  // no such frame
  EXPECT_EQ(info.perFrameDelay.size(), 4u);
}

// Records the FillRect calls the base fall-backs make.
class RecordingImage : public Kovra::Image {
 public:
  // Every rectangle is kept in call order, but only the last colour and mode, so a test on those
  // two says nothing about earlier calls.
  void FillRect(const Rect& rect, const Color& color, int drawMode) override {
    rects.push_back(rect);
    lastColor = color;
    lastMode = drawMode;
  }
  std::vector<Rect> rects;
  Color lastColor;
  // The tests pass modes 0 and 1, so a remaining -1 means that FillRect was not called.
  int lastMode = -1;
};

// The outline reaches one pixel past the rectangle's size: width 5 from x = 10 covers columns 10
// to 15, hence fills 6 wide. Top and bottom own the corners, so the sides start one row lower, at
// 21, and are 3 - 1 = 2 high. No pixel is filled twice, which would show with a translucent
// colour.
TEST(ImageBaseTest, DrawRectIsFourFills) {
  RecordingImage image;
  image.DrawRect(Rect(10, 20, 5, 3), Color(1, 2, 3, 4), 1);
  EXPECT_EQ(image.rects,
            (std::vector<Rect>{{10, 20, 6, 1}, {10, 23, 6, 1}, {10, 21, 1, 2}, {15, 21, 1, 2}}));
  EXPECT_EQ(image.lastColor, Color(1, 2, 3, 4));
  EXPECT_EQ(image.lastMode, 1);

  RecordingImage empty;
  // An empty rectangle still gives four fills. The sides come out with height 0 - 1 = -1, so a
  // FillRect override has to cope with negative sizes.
  empty.DrawRect(Rect(10, 10, 0, 0), Color::White, 0);
  EXPECT_EQ(empty.rects,
            (std::vector<Rect>{{10, 10, 1, 1}, {10, 10, 1, 1}, {10, 11, 1, -1}, {10, 11, 1, -1}}));
}

// A span lists y, x and width, while a Rect takes x first: {5, 1, 3} becomes the one-pixel-high
// fill {1, 5, 3, 1}.
TEST(ImageBaseTest, FillSpansIsOneFillPerSpan) {
  RecordingImage image;
  const Kovra::Span spans[] = {{5, 1, 3}, {6, 0, 4}};
  image.FillSpans(spans, 2, Color::White, 0);
  EXPECT_EQ(image.rects, (std::vector<Rect>{{1, 5, 3, 1}, {0, 6, 4, 1}}));
  // A null span array draws nothing even with a count of 3, so the two earlier fills remain the
  // only ones.
  image.FillSpans(nullptr, 3, Color::White, 0);
  EXPECT_EQ(image.rects.size(), 2u);
}

// The base has no pixels to work on. It answers with a zero colour, false or null pixels, so a
// caller must test the pixels of a locked region before using them.
TEST(ImageBaseTest, BaseOperationsDrawNothing) {
  RecordingImage image;
  EXPECT_EQ(image.GetPixelColor(0, 0), Color(0, 0, 0, 0));
  const int points[] = {0, 0, 4, 0, 0, 4};
  EXPECT_FALSE(image.FillPolygon(points, 3, Rect(0, 0, 8, 8), Color::White, 0, 0, 0));
  EXPECT_EQ(image.LockRegion(Rect(0, 0, 1, 1), 0).pixels, nullptr);
  EXPECT_TRUE(image.rects.empty());
}

// An image owns its animInfo through a raw pointer, so the copy needs an object of its own;
// sharing one would free it twice.
TEST(ImageBaseTest, CopyAttributesDeepCopiesAnimation) {
  RecordingImage source;
  source.numRows = 2;
  source.numCols = 5;
  source.animInfo = new AnimInfo();
  source.animInfo->frameMap = {1, 0};
  RecordingImage copy;
  copy.animInfo = new AnimInfo();  // replaced, freed first
  copy.CopyAttributes(&source);
  EXPECT_EQ(copy.numRows, 2);
  EXPECT_EQ(copy.numCols, 5);
  ASSERT_NE(copy.animInfo, nullptr);
  EXPECT_NE(copy.animInfo, source.animInfo);
  EXPECT_EQ(copy.animInfo->frameMap, (std::vector<int>{1, 0}));

  // A source without animation clears the destination's animInfo instead of leaving the old one in
  // place.
  RecordingImage still;
  copy.CopyAttributes(&still);
  EXPECT_EQ(copy.animInfo, nullptr);
}

// Link views: the view reads its target moved by the link rectangle and
// holds one reference on it; the target goes with the last reference.
class LinkTest : public ::testing::Test {
 protected:
  // Counts its own destruction, so a double release shows.
  class Target : public Kovra::MemoryImage {
   public:
    explicit Target(int* deaths) : deaths_(deaths) {}
    ~Target() override { ++*deaths_; }

   private:
    int* deaths_;
  };

  // Each pixel holds its own index under full alpha, so a colour read from the target tells where
  // it came from: (x, y) reads as y * 64 + x. The fixture does not delete the target; each test
  // has to drop its last reference or delete it.
  void SetUp() override {
    app = std::make_unique<Kovra::KovraAppBase>();
    target = new Target(&deaths);
    std::vector<uint32_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    target->SetBits(pixels.data(), 64, 64);
  }

  // A view as the link loader makes it: a reference first, then the link.
  std::unique_ptr<Kovra::MemoryImage> MakeView(const Rect& rect) {
    auto view = std::make_unique<Kovra::MemoryImage>();
    // Destroying a view gives back one reference. Without this call the view would release a
    // reference that was never taken.
    app->RetainLinkedTexture(target);
    view->SetLink(target, rect);
    return view;
  }

  // Declared before app, so it is built first and destroyed after it.
  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
  int deaths = 0;
  Target* target = nullptr;
};

TEST_F(LinkTest, ViewReadsTargetAtItsOffset) {
  auto view = MakeView(Rect(16, 32, 8, 4));
  EXPECT_EQ(view->GetWidth(), 8);
  EXPECT_EQ(view->GetHeight(), 4);
  // The view adds its rectangle's origin: (3, 2) becomes (16 + 3, 32 + 2) = (19, 34), which is
  // pixel 34 * 64 + 19 = 2195 of the target.
  EXPECT_EQ(view->GetLinkedPixelColor(3, 2), target->GetPixelColor(19, 34));
  EXPECT_EQ(view->GetLinkedPixelColor(3, 2).ToInt(), 0xFF000000u | (34 * 64 + 19));
  view.reset();
  EXPECT_EQ(deaths, 1);  // the last reference freed the target
}

TEST_F(LinkTest, CopyOfViewHoldsItsOwnReference) {
  auto view = MakeView(Rect(16, 32, 8, 4));
  // The copy constructor takes a second reference by itself; no RetainLinkedTexture call is made
  // for the copy here.
  auto copy = std::make_unique<Kovra::MemoryImage>(*view);
  EXPECT_EQ(copy->linkTarget, target);
  EXPECT_EQ(copy->linkRect, Rect(16, 32, 8, 4));
  EXPECT_EQ(copy->GetLinkedPixelColor(0, 0), target->GetPixelColor(16, 32));

  view.reset();
  EXPECT_EQ(deaths, 0);  // the copy still reads the target
  EXPECT_EQ(copy->GetLinkedPixelColor(1, 1), target->GetPixelColor(17, 33));
  copy.reset();
  EXPECT_EQ(deaths, 1);  // released once, freed once
}

TEST_F(LinkTest, ReleaseWithoutReferenceFreesNothing) {
  // No view was made, so no reference is held and the release must leave the target alone. The
  // delete below relies on that, since it would otherwise free the target a second time.
  app->ReleaseLinkedTexture(target);
  EXPECT_EQ(deaths, 0);
  delete target;
  EXPECT_EQ(deaths, 1);
}

}  // namespace
