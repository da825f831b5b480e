// The positions path (built by hand and traced from pictures in every form a
// memory image keeps its pixels) and the mover that walks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "core/log_test_support.h"
#include "halvo/mobrin/PositionsPath.h"

namespace {

using halvo::mobrin::PositionsPath;
using halvo::mobrin::PositionsPathMover;
using Point = halvo::math::Point2<int>;
using Points = std::vector<Point>;

// Checks a list of integer points and the object that walks along it. Small helpers turn point
// lists into paths, paths back into lists and pixel words into pictures, so that a test can
// compare whole results, order included. A path is filled by hand or traced from a picture, whose
// size it keeps for mirroring. The mover is given a path, then its speed and loop setting, then
// start(), and only then do updates move it; the tests keep the path alive for as long as its
// mover. Two tests run on a fixture that also switches logging on.
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Points positions_of(const PositionsPath& path) {
  Points out;
  for (int i = 0; i < path.count(); ++i) out.push_back(path.position(i));
  return out;
}

// A path built this way has no traced size, so mirroring it works with size 0.
PositionsPath path_of(const Points& points) {
  PositionsPath path;
  path.add_positions(points.data(), static_cast<int>(points.size()));
  return path;
}

// A picture of the given words, row after row; it belongs to no application.
std::unique_ptr<Kovra::MemoryImage> picture(int width, int height,
                                            const std::vector<uint32_t>& words) {
  auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
  image->SetBits(words.data(), width, height);
  return image;
}

// ---- building by hand ------------------------------------------------------------

TEST(PositionsPath, KeepsPointsInTheOrderTheyAreAdded) {
  PositionsPath path;
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(path.count(), 0);
  path.add_position({1, 2});
  path.add_point({3, 4});
  const Point more[] = {{5, 6}, {7, 8}};
  path.add_positions(more, 2);
  // A count of 0, a negative count and a null array each add nothing; the list below would show
  // any point they let in.
  path.add_positions(more, 0);
  path.add_positions(more, -3);
  path.add_positions(nullptr, 5);
  path.insert_first({-1, -2});
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(positions_of(path), (Points{{-1, -2}, {1, 2}, {3, 4}, {5, 6}, {7, 8}}));
}

TEST(PositionsPath, CopyIsIndependentAndKeepsTheTracedSize) {
  // The only non-zero word is the last of the 4 x 3 picture, so the path is the single point (3,
  // 2).
  auto image = picture(4, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
  PositionsPath traced(image.get());
  PositionsPath copy(traced);
  PositionsPath assigned;
  // Gives the target a point of its own, which the assignment has to replace and not extend.
  assigned.add_point({100, 100});
  assigned = copy;
  copy.add_point({0, 0});
  EXPECT_EQ(traced.count(), 1);
  // The picture's size travelled with the copy: (3, 2) mirrors to (0, 0).
  assigned.mirror_horizontal();
  assigned.mirror_vertical();
  EXPECT_EQ(positions_of(assigned), (Points{{0, 0}}));
}

class PositionsPathLog : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    // The base class goes first, as it prepares the log that the configuration is written for.
    ProcessLogTest::SetUp();
    write_config("[!] *\n[exception] *\n");
  }
};

TEST_F(PositionsPathLog, ReadingAMissingPositionReportsAndThrows) {
  const PositionsPath two = path_of({{1, 1}, {2, 2}});
  const PositionsPath none;
  struct Case {
    const PositionsPath* path;
    int index;
  };
  // One past the end, just below 0, both ends of the int range, and index 0 of an empty path,
  // which is also past its end.
  for (const Case& c :
       {Case{&two, 2}, Case{&two, -1}, Case{&two, kIntMin}, Case{&two, kIntMax}, Case{&none, 0}}) {
    SCOPED_TRACE(c.index);
    // Caught by hand rather than with EXPECT_THROW, because the message text is checked too.
    try {
      (void)c.path->position(c.index);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Attempt to take non-existent positions-path's position");
    }
  }
  const std::string log = log_text();
  EXPECT_NE(log.find("..\\src\\halvo\\mobrin\\PositionsPath(245) : "
                     "halvo::mobrin::PositionsPath::position"),
            std::string::npos)
      << log;
  // A failed read leaves the path as it was.
  EXPECT_EQ(two.position(1), (Point{2, 2}));
}

// ---- transforms ---------------------------------------------------------------------

TEST(PositionsPath, TransformsRoundByAddingAHalfAndTruncating) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*apply)(PositionsPath&);
    Point from;
    Point to;
  };
  const Case cases[] = {
      {"quarter turn",
       [](PositionsPath& p) {
         // The cosine of the float value is not exactly 0 and the product with the sine may fall
         // just short of 10; adding a half before truncating gives the exact points all the same.
         p.rotate(std::numbers::pi_v<float> / 2, {0, 0});
       },
       {10, 0},
       {0, 10}},
      {"half turn about a centre",
       [](PositionsPath& p) {
         p.rotate(std::numbers::pi_v<float>, {5, 5});
       },
       {10, 5},
       {0, 5}},
      {"-2.7 becomes -2",
       [](PositionsPath& p) {
         // 27 * -0.1 = -2.7, plus 0.5 is -2.2, and cutting the fraction gives -2. Rounding down
         // with floor would give -3.
         p.scale(-0.1f, 1.0f, {0, 0});
       },
       {27, 4},
       {-2, 4}},
      {"2.5 becomes 3",
       [](PositionsPath& p) {
         // Halves go upwards on both sides of 0: 2.5 + 0.5 = 3, and -2.5 + 0.5 = -2.
         p.scale(0.5f, 0.5f, {0, 0});
       },
       {5, -5},
       {3, -2}},
      {"scale about a centre",
       [](PositionsPath& p) {
         // The distance from the centre is scaled, not the coordinate: 10 + 2 * 2 = 14 and 10 - 1
         // * 3 = 7.
         p.scale(2.0f, 3.0f, {10, 10});
       },
       {12, 9},
       {14, 7}},
      {"beyond the int range",
       [](PositionsPath& p) {
         // The results are near 1e33 and -1e33. Converting such a float to int is undefined in
         // C++, so the value has to be limited before the conversion.
         p.scale(1e30f, -1e30f, {0, 0});
       },
       {1000, 1000},
       {kIntMax, kIntMin}},
      {"no number",
       [](PositionsPath& p) {
         // NaN has no int value either and no order to limit it by, so it needs a case of its own,
         // which gives 0.
         p.rotate(kNaN, {0, 0});
       },
       {7, 7},
       {0, 0}},
      {"translate",
       [](PositionsPath& p) {
         p.translate({-3, 4});
       },
       {1, 1},
       {-2, 5}},
      {"translate held at the int range",
       [](PositionsPath& p) {
         // Signed overflow is undefined, so the sums stop at the ends: 5 below the maximum plus 10
         // gives the maximum, and the other coordinate does the same at the minimum. The untraced
         // mirror further down meets the same limit, because negating the smallest int does not
         // fit, although -x - 1 does.
         p.translate({10, -10});
       },
       {kIntMax - 5, kIntMin + 5},
       {kIntMax, kIntMin}},
      // Untraced: the size is 0, so x becomes -x - 1.
      {"mirror untraced", [](PositionsPath& p) { p.mirror_horizontal(); }, {5, 7}, {-6, 7}},
      {"mirror untraced vertically",
       [](PositionsPath& p) { p.mirror_vertical(); },
       {5, 7},
       {5, -8}},
      {"mirror held at the int range",
       [](PositionsPath& p) { p.mirror_horizontal(); },
       {kIntMin, 0},
       {kIntMax, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PositionsPath path = path_of({c.from});
    c.apply(path);
    EXPECT_EQ(path.position(0), c.to);
  }
}

TEST(PositionsPath, MirrorsAcrossTheTracedPicture) {
  // 5 x 3 with the path (0, 0) -> (3, 1).
  auto image = picture(5, 3, {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
  PositionsPath path(image.get());
  path.mirror_horizontal();
  // x becomes 5 - 1 - x, so 0 goes to 4 and 3 to 1. The order of the points is kept.
  EXPECT_EQ(positions_of(path), (Points{{4, 0}, {1, 1}}));
  path.mirror_vertical();
  // y becomes 3 - 1 - y: the top row goes to the bottom, and row 1 is the middle one and stays.
  EXPECT_EQ(positions_of(path), (Points{{4, 2}, {1, 1}}));
}

TEST(PositionsPath, IsInsideIncludesBothEnds) {
  const PositionsPath path = path_of({{10, 20}, {30, 40}});
  struct Case {
    Point origin;
    halvo::math::Dimensions2<int> size;
    bool inside;
  };
  // The points span 10 to 30 and 20 to 40. From (10, 20) a size of 20 x 20 reaches exactly (30,
  // 40), which counts as inside; 19 in either direction falls one short. In the last case 10 +
  // kIntMax does not fit an int, so the far edge cannot be worked out as a plain int sum.
  const Case cases[] = {
      {{10, 20}, {20, 20}, true},           {{0, 0}, {100, 100}, true},
      {{11, 20}, {20, 20}, false},          {{10, 21}, {20, 20}, false},
      {{10, 20}, {19, 20}, false},          {{10, 20}, {20, 19}, false},
      {{10, 20}, {kIntMax, kIntMax}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.origin.x << "," << c.origin.y << " " << c.size.width << "x" << c.size.height);
    EXPECT_EQ(path.is_inside(c.origin, c.size), c.inside);
  }
  // With no point to lie outside, an empty path is inside even a box of size 0.
  EXPECT_TRUE(PositionsPath().is_inside({5, 5}, {0, 0}));
}

// ---- tracing ----------------------------------------------------------------------------

TEST(PositionsPathTrace, OneValueKeepsReadingOrder) {
  const uint32_t v = 0xFF00FF00u;
  auto image = picture(3, 3, {0, v, v, v, 0, 0, 0, v, 0});
  const PositionsPath path(image.get());
  EXPECT_EQ(positions_of(path), (Points{{1, 0}, {2, 0}, {0, 1}, {1, 2}}));
}

TEST(PositionsPathTrace, OrdersByValueAndKeepsEqualValuesInReadingOrder) {
  auto painted = picture(3, 1, {3, 1, 2});
  EXPECT_EQ(positions_of(PositionsPath(painted.get())), (Points{{1, 0}, {2, 0}, {0, 0}}));

  // Both 1s come before both 2s, and within a pair the upper row comes first, so the sort has to
  // be stable.
  auto ties = picture(2, 2, {2, 1, 2, 1});
  EXPECT_EQ(positions_of(PositionsPath(ties.get())), (Points{{1, 0}, {1, 1}, {0, 0}, {0, 1}}));

  // A comparison passed in replaces the rising order. It has to be strict, as for any standard
  // sort: with >= equal values would break the ordering rules.
  const PositionsPath descending(
      painted.get(), [](const PositionsPath::PixelPoint& a, const PositionsPath::PixelPoint& b) {
        return a.value > b.value;
      });
  EXPECT_EQ(positions_of(descending), (Points{{0, 0}, {2, 0}, {1, 0}}));
}

TEST(PositionsPathTrace, TakesPixelValuesAsStoredWithoutBlending) {
  // Value 0 is never a position. A transparent pixel with colour bits set
  // is one, and translucent values keep their order: blended onto the zero
  // canvas the first would vanish and the others would change.
  auto image = picture(5, 1, {0xFF000000u, 0x00000000u, 0x80000001u, 0x00FF0000u, 0x01000000u});
  const PositionsPath path(image.get());
  EXPECT_EQ(positions_of(path), (Points{{3, 0}, {4, 0}, {2, 0}, {0, 0}}));
}

TEST(PositionsPathTrace, EveryFormOfPictureTracesAlike) {
  // 4 x 3, with values 5, 1, 0x00000002 (transparent), 7 and two 3s.
  const std::vector<uint32_t> words = {0, 5, 0, 0, 3, 0, 1, 0, 0, 2, 3, 7};
  // Ordered by the values 1, 2, 3, 3, 5, 7; the two 3s keep reading order, (0, 1) before (2, 2).
  const Points expected = {{2, 1}, {1, 2}, {0, 1}, {2, 2}, {1, 0}, {3, 2}};

  struct Form {
    const char* name;
    // Returns the picture to trace; `keep` holds what it needs alive.
    Kovra::MemoryImage* (*make)(const std::vector<uint32_t>& words,
                                std::vector<std::unique_ptr<Kovra::MemoryImage>>& keep);
  };
  const Form forms[] = {
      {"plain words",
       [](const std::vector<uint32_t>& w, std::vector<std::unique_ptr<Kovra::MemoryImage>>& keep) {
         keep.push_back(picture(4, 3, w));
         return keep.back().get();
       }},
      {"palette form",
       [](const std::vector<uint32_t>& w, std::vector<std::unique_ptr<Kovra::MemoryImage>>& keep) {
         keep.push_back(picture(4, 3, w));
         EXPECT_TRUE(keep.back()->Palletize());
         // Without this the trace could read the plain words and the palette form would go
         // untested.
         keep.back()->bits.reset();  // only the palette form is left
         return keep.back().get();
       }},
      {"view of a larger image",
       [](const std::vector<uint32_t>& w, std::vector<std::unique_ptr<Kovra::MemoryImage>>& keep) {
         // The words at (2, 1) of a 7 x 5 image full of other values.
         std::vector<uint32_t> big(35, 0xFFFFFFFFu);
         // Row y of the picture lands in row y + 1 of the large image, from column 2 on: word 0
         // goes to index 1 * 7 + 2 = 9.
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 4; ++x) big[(y + 1) * 7 + x + 2] = w[y * 4 + x];
         keep.push_back(picture(7, 5, big));
         keep.push_back(std::make_unique<Kovra::MemoryImage>(nullptr));
         keep.back()->SetLink(keep[0].get(), Kovra::Rect(2, 1, 4, 3));
         return keep.back().get();
       }},
      {"view of a view",
       [](const std::vector<uint32_t>& w, std::vector<std::unique_ptr<Kovra::MemoryImage>>& keep) {
         std::vector<uint32_t> big(36, 0xFFFFFFFFu);
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 4; ++x) big[(y + 2) * 6 + x + 1] = w[y * 4 + x];
         // The outer view begins at (0, 1) and the inner one at (1, 1) within it. The offsets add
         // up to (1, 2), which is where the loop put the words.
         keep.push_back(picture(6, 6, big));
         keep.push_back(std::make_unique<Kovra::MemoryImage>(nullptr));
         keep.back()->SetLink(keep[0].get(), Kovra::Rect(0, 1, 6, 5));
         keep.push_back(std::make_unique<Kovra::MemoryImage>(nullptr));
         // keep may grow without harm to these links: the vector moves its smart pointers, while
         // the images they own stay at their addresses.
         keep.back()->SetLink(keep[1].get(), Kovra::Rect(1, 1, 4, 3));
         return keep.back().get();
       }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    std::vector<std::unique_ptr<Kovra::MemoryImage>> keep;
    Kovra::MemoryImage* image = form.make(words, keep);
    PositionsPath path(image);
    EXPECT_EQ(positions_of(path), expected);
    // 4 - 1 - 2 = 1. A view must report its own width: with the 7 of the large image behind it,
    // the point would land at x = 4.
    path.mirror_horizontal();
    EXPECT_EQ(path.position(0), (Point{1, 1})) << "traced width 4";
  }
}

TEST(PositionsPathTrace, AViewReachingPastItsImageReadsOnlyWhatExists) {
  // A 3 x 3 image; the view starts at (1, 1) and is 4 x 4, so only its top
  // left 2 x 2 exists. It still traces as a 4 x 4 picture.
  auto target = picture(3, 3, {9, 9, 9, 9, 1, 2, 9, 3, 4});
  Kovra::MemoryImage view(nullptr);
  view.SetLink(target.get(), Kovra::Rect(1, 1, 4, 4));
  PositionsPath path(&view);
  EXPECT_EQ(positions_of(path), (Points{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  path.mirror_vertical();
  // 4 - 1 - 0 = 3: the size kept is the view's 4 rows, not the 2 that could be read.
  EXPECT_EQ(path.position(0), (Point{0, 3}));
}

TEST(PositionsPathTrace, AViewOfASizeNoImageMayTakeTracesNothing) {
  auto target = picture(2, 2, {1, 2, 3, 4});
  // The first rectangle asks for 2^30 pixels, the others have a negative side. The size has to be
  // refused before memory is taken or pixels are read.
  for (const Kovra::Rect& rect :
       {Kovra::Rect(0, 0, 1 << 15, 1 << 15), Kovra::Rect(0, 0, -2, 2), Kovra::Rect(0, 0, 2, -2)}) {
    SCOPED_TRACE(::testing::Message() << rect.width << "x" << rect.height);
    Kovra::MemoryImage view(nullptr);
    view.SetLink(target.get(), rect);
    // Starts with a point, so that a refused trace is seen to empty the path rather than leave it
    // alone.
    PositionsPath path = path_of({{7, 7}});
    path.trace(&view);
    EXPECT_TRUE(path.empty());
  }
}

TEST(PositionsPathTrace, ReplacesEarlierPositionsAndANullPictureEmpties) {
  auto image = picture(2, 1, {0, 1});
  PositionsPath path = path_of({{50, 50}, {60, 60}});
  path.trace(image.get());
  EXPECT_EQ(positions_of(path), (Points{{1, 0}}));

  path.trace(nullptr);
  EXPECT_TRUE(path.empty());
  // The size went with it: mirroring uses 0 again.
  path.add_point({1, 0});
  path.mirror_horizontal();
  // With size 0 the result is 0 - 1 - 1 = -2; with the old width of 2 it would be 0.
  EXPECT_EQ(path.position(0), (Point{-2, 0}));

  const PositionsPath from_null(nullptr);
  EXPECT_TRUE(from_null.empty());
  auto blank = picture(3, 2, std::vector<uint32_t>(6, 0));
  // A picture of zeros has a size but no positions.
  EXPECT_TRUE(PositionsPath(blank.get()).empty());
}

// ---- the mover ------------------------------------------------------------------------

void expect_at(const PositionsPathMover& mover, float x, float y) {
  // The position is built up from float steps and square roots, so it is compared with a small
  // tolerance.
  EXPECT_NEAR(mover.position().x, x, 1e-3f);
  EXPECT_NEAR(mover.position().y, y, 1e-3f);
}

TEST(PositionsPathMover, FinishedUntilStarted) {
  const PositionsPath path = path_of({{0, 0}, {100, 0}});
  PositionsPathMover mover(path);
  EXPECT_TRUE(mover.is_finished());
  EXPECT_TRUE(mover.finished());
  EXPECT_FALSE(mover.is_reverse());
  EXPECT_EQ(mover.speed(), 1.0f);
  // Time that passes before start() is not saved up: the walk below still begins at the first
  // point with progress 0.
  mover.update(10.0f);
  expect_at(mover, 0, 0);

  mover.set_speed(50.0f);
  EXPECT_EQ(mover.speed(), 50.0f);
  mover.start(false);
  EXPECT_FALSE(mover.is_finished());
  expect_at(mover, 0, 0);
  EXPECT_EQ(mover.progress(), 0.0f);
}

// One walk: start, then updates of the given seconds, then where it stands.
struct Walk {
  const char* name;
  Points points;
  bool reverse;
  bool loop;
  // Pixels per second: at 50 the 100 px line is half done after one second.
  float speed;
  // Seconds for each update, in order. An empty list checks where start() alone puts the mover.
  std::vector<float> steps;
  float x, y;
  bool finished;
  // The walked share of the path's length, so 15 px of a 20 px path give 0.75 in either direction.
  float progress;  // NaN: not checked (nor x when it is NaN)
};

class PositionsPathWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(PositionsPathWalk, EndsWhereExpected) {
  const Walk& w = GetParam();
  const PositionsPath path = path_of(w.points);
  PositionsPathMover mover(path);
  // The settings come before start() here, as in the other walks of this file.
  mover.set_speed(w.speed);
  mover.set_loop(w.loop);
  mover.start(w.reverse);
  EXPECT_EQ(mover.is_reverse(), w.reverse);
  for (float dt : w.steps) mover.update(dt);
  // Used for the largest possible frame, where rounding leaves no exact place to expect: the walk
  // only has to come back with a point on the line.
  if (std::isnan(w.x)) {
    // Somewhere on the line, not checked further.
    EXPECT_GE(mover.position().x, 0.0f);
    EXPECT_LE(mover.position().x, 100.0f);
    EXPECT_EQ(mover.position().y, w.y);
  } else {
    expect_at(mover, w.x, w.y);
  }
  EXPECT_EQ(mover.is_finished(), w.finished);
  if (!std::isnan(w.progress)) {
    EXPECT_NEAR(mover.progress(), w.progress, 1e-5f);
  }
}

// 100 px long; a loop adds the way back.
const Points kLine = {{0, 0}, {100, 0}};
// 20 px from A to C. The closing segment back to A adds 10 * sqrt 2, about 14.14 px, for a lap of
// about 34.14 px.
const Points kCorner = {{0, 0}, {10, 0}, {10, 10}};  // A, B, C
// Open it is 30 px long, since the side from the last point to the first is walked only in a loop.
const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Reaching the last point exactly does not finish a walk; a further update above 0 does. The large
// frame goes 10 + 10 + 5 px and stops at (5, 10). The loop on the line takes 209715248 px, which
// is 1048576 laps of 200 px and 48 px more, so it stands at x = 48; the number is exact as a
// float. Of the 12 px over doubled points, 10 lead to (10, 0) and 2 go down. A path of length 0
// finishes in its first update unless it loops, when it stays unfinished with progress 0.
INSTANTIATE_TEST_SUITE_P(
    Walks, PositionsPathWalk,
    ::testing::Values(
        Walk{"halfway_after_1s", kLine, false, false, 50, {1}, 50, 0, false, 0.5f},
        Walk{
            "at_the_end_unfinished_after_2s", kLine, false, false, 50, {1, 1}, 100, 0, false, 1.0f},
        Walk{"finished_by_the_next_update",
             kLine,
             false,
             false,
             50,
             {1, 1, 0.01f},
             100,
             0,
             true,
             1.0f},
        Walk{"two_seconds_at_once", kLine, false, false, 50, {2}, 100, 0, false, 1.0f},
        Walk{"update_0_at_the_end_does_not_finish",
             kLine,
             false,
             false,
             50,
             {2, 0},
             100,
             0,
             false,
             1.0f},
        // 25 px of 30: two whole segments passed in one update.
        Walk{"large_frame_passes_segments",
             kSquare,
             false,
             false,
             10,
             {2.5f},
             5,
             10,
             false,
             25.0f / 30.0f},
        Walk{"huge_frame_finishes_on_the_last_point",
             kSquare,
             false,
             false,
             10,
             {1e30f},
             0,
             10,
             true,
             1.0f},
        Walk{"reverse_starts_at_the_last", kCorner, true, false, 10, {}, 10, 10, false, 0.0f},
        Walk{"reverse_walks_backwards", kCorner, true, false, 10, {1.5f}, 5, 0, false, 0.75f},
        Walk{"reverse_finishes_at_the_first",
             kCorner,
             true,
             false,
             10,
             {1.5f, 0.5f, 1},
             0,
             0,
             true,
             1.0f},
        // From C back to A along the closing segment (length 10 * sqrt 2).
        Walk{"loop_walks_the_closing_segment",
             kCorner,
             false,
             true,
             10,
             {2, std::sqrt(2.0f) / 2},
             5,
             5,
             false,
             kNaN},
        Walk{"loop_comes_round_again",
             kCorner,
             false,
             true,
             10,
             {2, std::sqrt(2.0f), 0.5f},
             5,
             0,
             false,
             kNaN},
        Walk{"reverse_loop_goes_from_the_first_to_the_last",
             kCorner,
             true,
             true,
             10,
             {2, std::sqrt(2.0f) / 2},
             5,
             5,
             false,
             kNaN},
        // A lap of the line is 200 px (out and back).
        Walk{"loop_huge_frame_is_taken_modulo_the_lap",
             kLine,
             false,
             true,
             1,
             {209715248.0f},
             48,
             0,
             false,
             kNaN},
        Walk{"loop_largest_frame_returns",
             kLine,
             false,
             true,
             1e-3f,
             {std::numeric_limits<float>::max()},
             kNaN,
             0,
             false,
             kNaN},
        // Zero-length segments pass no time.
        Walk{"zero_length_segments_pass_at_once",
             {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 5}},
             false,
             false,
             10,
             {1.2f},
             10,
             2,
             false,
             12.0f / 15.0f},
        // Paths of length 0: a single point or equal points.
        Walk{"single_point_finishes", {{3, 4}}, false, false, 10, {0.1f}, 3, 4, true, 1.0f},
        Walk{"equal_points_finish",
             {{3, 4}, {3, 4}, {3, 4}},
             true,
             false,
             10,
             {0.1f},
             3,
             4,
             true,
             1.0f},
        Walk{"zero_length_path_not_started_progress_0",
             {{3, 4}, {3, 4}},
             false,
             false,
             10,
             {},
             3,
             4,
             false,
             0.0f},
        Walk{
            "looping_single_point_stays", {{3, 4}}, false, true, 10, {1, 1e30f}, 3, 4, false, 0.0f},
        Walk{"looping_equal_points_stay", {{3, 4}, {3, 4}}, true, true, 10, {1}, 3, 4, false, 0.0f},
        // Speed 0 or below, or no finite speed: nothing moves.
        Walk{"speed_0", kLine, false, false, 0, {1, 100}, 0, 0, false, 0.0f},
        Walk{"speed_negative", kLine, false, false, -50, {1, 100}, 0, 0, false, 0.0f},
        Walk{"speed_nan", kLine, false, true, kNaN, {1}, 0, 0, false, 0.0f},
        Walk{"speed_infinite", kLine, false, true, kInf, {1}, 0, 0, false, 0.0f},
        // Times below 0 or not finite change nothing.
        Walk{"time_negative", kLine, false, false, 50, {1, -1}, 50, 0, false, 0.5f},
        Walk{"time_nan", kLine, false, true, 50, {1, kNaN}, 50, 0, false, 0.5f},
        Walk{"time_infinite", kLine, false, true, 50, {1, kInf}, 50, 0, false, 0.5f}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

TEST(PositionsPathMover, LoopNeverFinishes) {
  const PositionsPath path = path_of(kCorner);
  PositionsPathMover mover(path);
  mover.set_speed(7.0f);
  mover.set_loop(true);
  mover.start(false);
  float lowest_x = 100;
  for (int i = 0; i < 1000; ++i) {
    mover.update(0.05f);
    ASSERT_FALSE(mover.is_finished()) << i;
    const auto p = mover.position();
    lowest_x = std::min(lowest_x, p.x);
    // Rounding may put a point a little outside the triangle's box, so its edges get the same
    // small margin.
    ASSERT_GE(p.x, -1e-3f);
    ASSERT_LE(p.x, 10 + 1e-3f);
    ASSERT_GE(p.y, -1e-3f);
    ASSERT_LE(p.y, 10 + 1e-3f);
  }
  // The walk came back round past A many times.
  EXPECT_LT(lowest_x, 1.0f);
  // 1000 updates of 0.05 s at speed 7 make 350 px, a little over 10 laps. Progress goes on growing
  // in a loop instead of wrapping at 1.
  EXPECT_GT(mover.progress(), 10.0f);
}

TEST(PositionsPathMover, LoopSwitchedOffOnTheClosingSegmentFinishesAtTheEnd) {
  const PositionsPath path = path_of(kCorner);
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    PositionsPathMover mover(path);
    mover.set_speed(10);
    mover.set_loop(true);
    mover.start(reverse);
    // 20 px, the whole open path, so the next update moves on the closing segment alone.
    mover.update(2);
    mover.update(std::sqrt(2.0f) / 2);
    expect_at(mover, 5, 5);  // halfway between C and A
    mover.set_loop(false);
    // On past the closing segment's end, round the path once more, to its end.
    mover.update(100);
    EXPECT_TRUE(mover.is_finished());
    // Progress counts the last round only, although the mover has gone round before.
    EXPECT_EQ(mover.progress(), 1.0f);
    // The end depends on the direction: a reversed walk finishes on the first point, A, and a
    // forward one on C.
    if (reverse) {
      expect_at(mover, 0, 0);
    } else {
      expect_at(mover, 10, 10);
    }
  }
}

TEST(PositionsPathMover, StartAgainWalksAfresh) {
  const PositionsPath path = path_of(kLine);
  PositionsPathMover mover(path);
  mover.set_speed(100);
  mover.start(false);
  // 500 px on a line of 100 px, so the walk is over before the restart.
  mover.update(5);
  ASSERT_TRUE(mover.is_finished());
  mover.start(true);
  EXPECT_FALSE(mover.is_finished());
  EXPECT_TRUE(mover.is_reverse());
  expect_at(mover, 100, 0);
  mover.update(0.25f);
  // The speed of 100 outlives the restart while the walked distance does not: 25 px back from x =
  // 100.
  expect_at(mover, 75, 0);
  EXPECT_NEAR(mover.progress(), 0.25f, 1e-6f);
}

TEST_F(PositionsPathLog, StartOnAnEmptyPathThrows) {
  const PositionsPath path;
  // Making a mover for an empty path is allowed; only start() needs a first point to stand on.
  PositionsPathMover mover(path);
  EXPECT_THROW(mover.start(false), std::runtime_error);
  EXPECT_THROW(mover.start(true), std::runtime_error);
  // A start that threw leaves the mover finished, not half started.
  EXPECT_TRUE(mover.is_finished());
}

TEST(PositionsPathMover, TracedPathIsWalkedInValueOrder) {
  // Values 3, 1, 2 in reading order: walked from the 1 to the 2 to the 3.
  std::vector<uint32_t> words(10 * 10, 0);
  // Words are addressed as row * 10 + column, so these lie at (0, 0), (9, 0) and (9, 9).
  words[0 * 10 + 0] = 3;
  words[0 * 10 + 9] = 1;
  words[9 * 10 + 9] = 2;
  auto image = picture(10, 10, words);
  const PositionsPath path(image.get());
  PositionsPathMover mover(path);
  mover.set_speed(9);
  mover.start(false);
  expect_at(mover, 9, 0);
  // 9 px, exactly the right-hand side, from the 1 down to the 2.
  mover.update(1);
  expect_at(mover, 9, 9);
  // The diagonal back to (0, 0) is 9 * sqrt 2 px long and takes sqrt 2 seconds at speed 9; half of
  // that time ends in its middle.
  mover.update(std::sqrt(2.0f) / 2);
  expect_at(mover, 4.5f, 4.5f);
}

}  // namespace
