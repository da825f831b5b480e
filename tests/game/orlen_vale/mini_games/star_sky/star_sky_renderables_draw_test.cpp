// The star sky's renderables: a link line is a row of dots one pixel apart
// from the first centre (10.0 px: 10 dots, 10.2 px: 11, same centres:
// none), grows over its grow time once its dot is there, moves between
// colours over its fade, and walks only the dots that can reach the clip,
// so that a star live-edited far off the sky costs no more than one on it.
// A star picture follows its "image_id" and "position" properties, and the
// updaters it leaves in the star's holder do not keep it alive.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "star_sky_control_test_support.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::math::Point2;
using star_sky_test::CountPixels;
using star_sky_test::kDt;
using star_sky_test::kWhite;
using star_sky_test::PixelAt;
using Line = ov::StarSkyStarConnectionRenderable;

constexpr uint32_t kBlack = 0xFF000000u;

// A star whose centre is the point: a box of no size there.
std::shared_ptr<ov::StarSkyStar> StarAt(int x, int y) {
  auto star = std::make_shared<ov::StarSkyStar>("s");
  star->set_position({x, y});
  star->set_dimensions({0, 0});
  return star;
}

std::unique_ptr<Kovra::MemoryImage> Black(int width, int height) {
  auto image = std::make_unique<Kovra::MemoryImage>();
  image->Create(width, height);
  std::fill(image->GetBits(), image->GetBits() + width * height, kBlack);
  image->CommitBits();
  return image;
}

class StarSkyRenderablesTest : public star_sky_test::StarSkyFixture {
 protected:
  void SetUp() override {
    WriteInterface();
    WritePicture("ui/dot5", scene_objects_test::Picture(5, 5, kWhite));
    WriteStars({{"a", 100, 100, 4, 4, "one"}, {"b", 200, 100, 40, 40, "one"}});
    WriteGame(Figures(Figure("one", "a; b")));
  }
  // A line of the scene's resources between the stars (kept alive here);
  // its first update fetches the dot.
  std::shared_ptr<Line> MakeLine(const std::shared_ptr<ov::StarSkyStar>& from,
                                 const std::shared_ptr<ov::StarSkyStar>& to, float grow = 0.0f,
                                 const std::string& dot = "ui/dot") {
    stars.push_back(from);
    stars.push_back(to);
    auto line = std::make_shared<Line>(resources, dot, from, to, grow);
    line->update(0.0f);
    EXPECT_TRUE(line->has_dot());
    return line;
  }
  // The white pixels of the line drawn alone into a black 64 x 64 picture.
  static int DotsOf(Line& line) {
    auto image = Black(64, 64);
    Kovra::Graphics g(image.get());
    line.draw_if_visible(g);
    return CountPixels(*image, kWhite);
  }

  std::vector<std::shared_ptr<ov::StarSkyStar>> stars;
};

TEST_F(StarSkyRenderablesTest, ALineHasOneDotPerPixelOfItsLengthBegunAtTheFirstCentre) {
  StartSky();
  struct Case {
    const char* what;
    int fx, fy, tx, ty;
    int dots;
  } cases[] = {
      {"10.0 across", 10, 10, 20, 10, 10},
      {"10.0 on a slant (6, 8)", 10, 10, 16, 18, 10},
      {"10.2 (10, 2)", 10, 10, 20, 12, 11},
      {"backwards", 20, 10, 10, 10, 10},
      {"same centres", 10, 10, 10, 10, 0},
  };
  for (const Case& c : cases) {
    auto line = MakeLine(StarAt(c.fx, c.fy), StarAt(c.tx, c.ty));
    EXPECT_EQ(DotsOf(*line), c.dots) << c.what;
  }
  // The first dot is centred on the first star's centre: (10, 10) lies in
  // a 5 x 5 dot's box from (8, 8).
  auto line = MakeLine(StarAt(10, 10), StarAt(40, 10), 0.0f, "ui/dot5");
  auto image = Black(64, 64);
  Kovra::Graphics g(image.get());
  line->draw_if_visible(g);
  EXPECT_EQ(PixelAt(*image, 8, 8), kWhite);
  EXPECT_EQ(PixelAt(*image, 7, 8), kBlack);
  EXPECT_EQ(PixelAt(*image, 8, 13), kBlack);
  // A star gone takes its lines' drawing with it.
  auto from = StarAt(10, 10);
  auto gone = MakeLine(from, StarAt(30, 10));
  EXPECT_EQ(DotsOf(*gone), 20);
  stars.clear();
  from.reset();
  EXPECT_EQ(DotsOf(*gone), 0);
}

TEST_F(StarSkyRenderablesTest, ALineGrowsOnlyAfterItsDotIsFetched) {
  StartSky();
  const auto from = StarAt(10, 10), to = StarAt(30, 10);
  auto line = std::make_shared<Line>(resources, "ui/dot", from, to, 0.5f);
  line->update(0.125f);  // fetches the dot; nothing grows in this update
  EXPECT_TRUE(line->is_growing());
  EXPECT_EQ(DotsOf(*line), 0);
  line->update(0.125f);
  line->update(0.125f);
  EXPECT_EQ(DotsOf(*line), 10) << "half of 20 px after 0.25 s";
  line->update(0.25f);
  EXPECT_FALSE(line->is_growing());
  EXPECT_EQ(DotsOf(*line), 20);

  // Without its dot a line neither grows nor fades.
  auto waiting = std::make_shared<Line>(std::weak_ptr<ov::SceneResourcesObject>(), "ui/dot",
                                        StarAt(10, 10), StarAt(30, 10), 0.5f);
  waiting->fade_to(Kovra::Color(0, 0, 0, 0), 1.0f);
  waiting->update(1.0f);
  EXPECT_TRUE(waiting->is_growing());
  EXPECT_TRUE(waiting->is_fading());
}

TEST_F(StarSkyRenderablesTest, FadesMoveEveryChannelLinearlyAndFadeToTheCurrentColourDoesNothing) {
  StartSky();
  auto line = MakeLine(StarAt(10, 10), StarAt(20, 10));
  line->set_color(Kovra::Color(255, 255, 255, 0));
  line->fade_to(Kovra::Color(255, 255, 255, 200), 2.0f);
  EXPECT_TRUE(line->is_fading());
  line->update(1.0f);
  EXPECT_EQ(line->current_color().alpha, 100) << "100 + 0.5, truncated";
  // Drawn with that alpha: white at 100 / 255 over black.
  auto image = Black(64, 64);
  {
    Kovra::Graphics g(image.get());
    line->draw_if_visible(g);
  }
  const int red = static_cast<int>((PixelAt(*image, 12, 10) >> 16) & 0xFF);
  EXPECT_NEAR(red, 100, 2);

  // The colour field is still the start: fading "to" it changes nothing,
  // the running fade goes on.
  line->fade_to(Kovra::Color(255, 255, 255, 0), 5.0f);
  EXPECT_EQ(line->target_color().alpha, 200);
  line->update(1.0f);
  EXPECT_FALSE(line->is_fading());
  EXPECT_EQ(line->color().alpha, 200);
  EXPECT_EQ(line->current_color().alpha, 200);

  // set_color during a fade moves both ends; the fade keeps running.
  line->fade_to(Kovra::Color(0, 0, 0, 0), 2.0f);
  line->update(0.5f);
  line->set_color(Kovra::Color(10, 20, 30, 40));
  EXPECT_TRUE(line->is_fading());
  EXPECT_EQ(line->current_color(), Kovra::Color(10, 20, 30, 40));
}

// The dots as every step from 0 while i < L would draw them, each clipped
// to the clip rectangle: what the narrowed walk must match.
void DrawEveryDot(Kovra::MemoryImage& dest, Kovra::Image& dot, double ax, double ay, double bx,
                  double by, int tx, int ty, const Kovra::Rect& clip, const Kovra::Color& colour) {
  const double vx = bx - ax, vy = by - ay;
  const auto length = static_cast<float>(std::sqrt(vx * vx + vy * vy));
  for (uint64_t i = 0; length > static_cast<float>(i); ++i) {
    const double t = static_cast<double>(i) / length;
    const int x = static_cast<int>(ax + vx * t + 0.5 - dot.GetWidth() / 2 + tx);
    const int y = static_cast<int>(ay + vy * t + 0.5 - dot.GetHeight() / 2 + ty);
    const Kovra::Rect box = Kovra::Rect(x, y, dot.GetWidth(), dot.GetHeight()).Intersection(clip);
    if (box.width <= 0 || box.height <= 0) continue;
    dest.Blit(&dot, box.x, box.y, Kovra::Rect(box.x - x, box.y - y, box.width, box.height),
              colour, 0);
  }
}

TEST_F(StarSkyRenderablesTest, OnlyTheDotsThatReachTheClipAreWalkedAndNoneOfThemIsLost) {
  StartSky();
  auto dot = resources->resource("ui/dot5");
  ASSERT_TRUE(dot);
  struct Case {
    const char* what;
    int fx, fy, tx, ty;
  } cases[] = {
      {"crossing the clip", -100, 20, 200, 45},
      {"starting inside, leaving", 30, 30, 500, -400},
      {"steep", 31, -300, 33, 300},
      {"along the clip's edge", -50, 12, 300, 12},
      {"wholly outside", -300, -300, -10, -200},
  };
  // Faint dots: each one missing or doubled shows where they overlap.
  const Kovra::Color faint(255, 255, 255, 60);
  for (const Case& c : cases) {
    auto line = MakeLine(StarAt(c.fx, c.fy), StarAt(c.tx, c.ty), 0.0f, "ui/dot5");
    line->set_color(faint);
    auto ours = Black(64, 64);
    {
      Kovra::Graphics g(ours.get());
      g.Translate(3, -2);
      g.SetClipRect(0, 14, 50, 40);
      line->draw_if_visible(g);
    }
    auto every = Black(64, 64);
    DrawEveryDot(*every, *dot, c.fx, c.fy, c.tx, c.ty, 3, -2, Kovra::Rect(3, 12, 50, 40), faint);
    int differing = 0;
    for (size_t i = 0; i < size_t{64} * 64; ++i)
      differing += ours->GetBits()[i] != every->GetBits()[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << c.what;
    EXPECT_EQ(CountPixels(*ours, kBlack) == 64 * 64, c.fx < -10 && c.fy < -10) << c.what;
  }
}

TEST_F(StarSkyRenderablesTest, AStarEditedFarOffTheSkyDrawsItsVisiblePartAtOnce) {
  StartSky();
  // Two centres four thousand million pixels apart, the line crossing the
  // picture's diagonal: the frame draws only the few dots inside.
  auto line = MakeLine(StarAt(-2000000000, -2000000000), StarAt(2000000000, 2000000000), 0.0f,
                       "ui/dot5");
  auto image = Black(64, 64);
  const auto start = std::chrono::steady_clock::now();
  {
    Kovra::Graphics g(image.get());
    line->draw_if_visible(g);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(PixelAt(*image, 32, 32), kWhite);
  EXPECT_EQ(PixelAt(*image, 5, 58), kBlack);
  EXPECT_GT(CountPixels(*image, kWhite), 64);
}

TEST_F(StarSkyRenderablesTest, AStarPictureFollowsLiveEditsOfItsIdAndPosition) {
  StartSky();
  Advance(kDt);
  const auto picture = control->star_renderable("a");
  ASSERT_TRUE(picture);
  ASSERT_TRUE(picture->image());
  EXPECT_EQ(picture->image(), resources->resource("sky/a"));
  EXPECT_EQ(picture->position(), Point2<int>(100, 100));
  EXPECT_EQ(picture->image_id(), "sky/a");

  SetLevelValue(Path("/stars/a"), "image_id", "sky/b");
  EXPECT_FALSE(picture->image()) << "dropped at once";
  Advance(kDt);
  EXPECT_EQ(picture->image(), resources->resource("sky/b"));

  // Linked a-b, then a moved level with b's centre (220, 120): the picture
  // moves at once, the line starts from a's new centre at the next draw
  // (green: the figure is complete).
  Click(102, 102);
  Click(205, 110);
  Advance(1.1f);
  auto before = Drawn();
  EXPECT_EQ(PixelAt(*before, 160, 120), kBlack);
  SetLevelValue(Path("/stars/a"), "position", "150; 118");
  EXPECT_EQ(picture->position(), Point2<int>(150, 118));
  auto after = Drawn();
  const uint32_t dot = PixelAt(*after, 160, 120);
  EXPECT_EQ(dot & 0xFFFF00FFu, 0xFF000000u);
  EXPECT_GE((dot >> 8) & 0xFF, 250u) << "the green of the connected colour";
  EXPECT_EQ(PixelAt(*after, 151, 119), PixelAt(*after, 152, 120)) << "a's picture on top";
}

TEST_F(StarSkyRenderablesTest, TheUpdatersLeftInTheStarsHolderHoldThePictureWeakly) {
  StartSky();
  halvo::mobrin::Control owner;
  halvo::mobrin::BasicSpot spot;
  const std::string path = Path("/stars/loose");
  auto holder = std::make_shared<halvo::mobrin::PropertySpotHolder>(&spot, &owner, path,
                                                                    std::string(kScene), false);
  auto picture = ov::StarSkyStarImageRenderable::create(*holder, resources, 0);
  EXPECT_EQ(picture.use_count(), 1) << "the holder's updaters own no share of it";
  SetLevelValue(path, "image_id", "sky/b");
  SetLevelValue(path, "position", "7; 9");
  EXPECT_EQ(picture->image_id(), "sky/b");
  EXPECT_EQ(picture->position(), Point2<int>(7, 9));
  const std::weak_ptr<ov::StarSkyStarImageRenderable> weak = picture;
  picture.reset();
  EXPECT_TRUE(weak.expired());
  // The holder outlives the picture: later edits reach nothing.
  SetLevelValue(path, "image_id", "sky/a");
  SetLevelValue(path, "position", "1; 2");
  EXPECT_EQ(holder->position(), Point2<int>(1, 2));
}

}  // namespace
