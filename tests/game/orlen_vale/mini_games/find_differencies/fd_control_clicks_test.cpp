// Clicks on the find-the-differences control: the topmost opaque pixel
// decides (a plain element above a difference absorbs the click, the later
// of two overlapping differences is found, a transparent pixel lets the
// click through); a click on the second board is tested on the first; a
// find plays "find_differencies" once; taken clicks and clicks on nothing
// do nothing; random clicks and moves with spots vanishing in between are
// safe.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fd_control_test_support.h"
#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin_game/logic/BaseScene.h"

namespace {

using fd_control_test::Boards;
using fd_control_test::FdControlFixture;
using scene_objects_test::Picture;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kClear = 0x00000000u;

// An element entry of the game's "objects" set.
std::string Element(const std::string& name, const std::string& position, int deep, bool diff) {
  return "<" + name + " position='" + position + "' deep_level='" + std::to_string(deep) +
         "' diff='" + (diff ? "true" : "false") + "'/>";
}

class FdClicksTest : public FdControlFixture {};

TEST_F(FdClicksTest, TheTopmostOpaquePixelDecides) {
  // "under": a difference, 8 x 8 opaque at (0, 0), level 1.
  // "cover": plain, 4 x 4 opaque at (0, 0), level 2: above "under".
  // "holey": a difference at (20, 0), level 3, 8 x 8 transparent but for its
  //          right half; below it "floor", plain, level 0, 8 x 8 opaque.
  // "low", "high": two differences overlapping at (40, 0), levels 1 and 2.
  WriteElement("under", Picture(8, 8, kRed));
  WriteElement("cover", Picture(4, 4, kGreen));
  Picture holey(8, 8, kClear);
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) holey.spots.emplace_back(x, y, kBlue);
  WriteElement("holey", holey);
  WriteElement("floor", Picture(8, 8, kGreen));
  WriteElement("low", Picture(8, 8, kRed));
  WriteElement("high", Picture(8, 8, kBlue));
  WriteGameSet("", "<objects>" + Element("under", "0; 0", 1, true) +
                    Element("cover", "0; 0", 2, false) + Element("holey", "20; 0", 3, true) +
                    Element("floor", "20; 0", 0, false) + Element("low", "40; 0", 1, true) +
                    Element("high", "40; 0", 2, true) + "</objects>");
  StartFd();
  ASSERT_EQ(fd->total_count(), 4u);

  struct Case {
    const char* what;
    int x, y;
    const char* found;  // the spot gone after the click, or "" for none
  };
  const Case cases[] = {
      {"the plain cover absorbs", 1, 1, ""},
      {"off every picture", 100, 100, ""},
      {"a transparent pixel of a difference falls to the plain floor", 21, 1, ""},
      {"just right of the cover the difference below is hit", 5, 5, "under"},
      {"the opaque half of the holey difference", 25, 1, "holey"},
      {"the floor alone is plain", 21, 1, ""},
      {"of two overlapping differences the higher", 41, 1, "high"},
      {"then the lower", 41, 1, "low"},
      {"where a found difference was, nothing", 41, 1, ""},
  };
  uint32_t found = 0;
  for (const Case& c : cases) {
    const auto before = SpotNames();
    Click(c.x, c.y);
    control->update_layers(0.0f);
    const std::string gone = c.found;
    if (!gone.empty()) ++found;
    EXPECT_EQ(fd->found_count(), found) << c.what;
    EXPECT_EQ(Played("find_differencies"), found) << c.what;
    EXPECT_EQ(SpotNames().size(), before.size() - (gone.empty() ? 0 : 1)) << c.what;
    EXPECT_TRUE(gone.empty() || !HasSpot(gone)) << c.what;
  }
}

TEST_F(FdClicksTest, OfTwoDifferencesOnOneLevelTheLaterInTheGameIsFound) {
  WriteElement("a", Picture(6, 6, kRed));
  WriteElement("b", Picture(6, 6, kBlue));
  WriteGameSet("", "<objects>" + Element("a", "0; 0", 1, true) + Element("b", "0; 0", 1, true) +
                    "</objects>");
  StartFd();
  ASSERT_EQ(fd->spot_count(), 2u);
  // The order of equal levels is the drawing order: whichever is last goes.
  const std::string last = fd->spot_at(1)->name();
  const std::string first = fd->spot_at(0)->name();
  Click(2, 2);
  EXPECT_EQ(SpotNames(), std::vector<std::string>{first});
  Click(2, 2);
  EXPECT_TRUE(SpotNames().empty());
  EXPECT_EQ(fd->found_count(), 2u);
}

// The difference lies on the first board at (2, 2), 4 x 4.
struct ShiftCase {
  const char* what;
  const char* control_position;
  std::string boards;
  int x, y;
  bool found;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.what; }

class FdClickShiftTest : public FdControlFixture,
                         public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(FdClickShiftTest, AClickOnTheSecondBoardIsTestedOnTheFirstFromWhereverTheControlLies) {
  const ShiftCase& c = GetParam();
  SCOPED_TRACE(c.what);
  WriteElement("dot", Picture(4, 4, kRed));
  WriteGameSet(std::string("position='") + c.control_position + "'",
            c.boards + "<objects>" + Element("dot", "2; 2", 1, true) + "</objects>");
  StartFd();
  Click(c.x, c.y);
  EXPECT_EQ(fd->found_count(), c.found ? 1u : 0u);
  EXPECT_EQ(HasSpot("dot"), !c.found);
}

const std::string kApart = Boards("0; 0", "40; 0", 20);
const std::string kOverlapping = Boards("0; 0", "10; 0", 30);

INSTANTIATE_TEST_SUITE_P(
    Boards, FdClickShiftTest,
    ::testing::Values(
        ShiftCase{"on the first board", "0; 0", kApart, 3, 3, true},
        ShiftCase{"the same place on the second board", "0; 0", kApart, 43, 3, true},
        ShiftCase{"between the boards, unshifted", "0; 0", kApart, 23, 3, false},
        ShiftCase{"past the second board's right edge", "0; 0",
                  Boards("0; 0", "40; 0", 2), 43, 3, false},
        ShiftCase{"overlapping boards: shifted as on the second", "0; 0", kOverlapping, 12, 2,
                  true},
        ShiftCase{"overlapping boards: left of the second, unshifted", "0; 0", kOverlapping, 3, 3,
                  true},
        ShiftCase{"overlapping boards: in both, shifted off the picture", "0; 0", kOverlapping,
                  25, 3, false},
        ShiftCase{"a moved control, second board", "100; 50", kApart, 143, 53, true},
        ShiftCase{"a moved control, the picture's screen point", "100; 50", kApart, 3, 3, false},
        ShiftCase{"no boards at all: nothing is shifted", "0; 0", "", 3, 3, true}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) {
      return "case" + std::to_string(info.index);
    });

TEST_F(FdClicksTest, ATakenClickAndOtherEventsFindNothingYetAreAllHandledAndAFindLeavesThePicture) {
  WriteElement("dot", Picture(4, 4, kRed));
  WriteGameSet("", "<objects>" + Element("dot", "0; 0", 1, true) + "</objects>");
  StartFd();
  Click(1, 1, /*taken=*/true);
  halvo::mobrin::Input input;
  input.set_position({1, 1});
  halvo::mobrin::SelectReleaseEvent release(input);
  EXPECT_TRUE(control->accepts_event(release));
  EXPECT_TRUE(control->handle_event(release));
  halvo::mobrin::ContextPressEvent context(input);
  EXPECT_TRUE(control->handle_event(context));
  EXPECT_EQ(fd->found_count(), 0u);
  EXPECT_EQ(Played("find_differencies"), 0u);
  EXPECT_TRUE(fd_control_test::same_colour(Draw(4, 4).at(1, 1), kRed));
  Click(1, 1);
  EXPECT_EQ(fd->found_count(), 1u);
  // The found picture leaves the drawing with the layers' next update.
  control->update_layers(0.0f);
  EXPECT_EQ(Draw(4, 4).at(1, 1), 0u);
}

TEST_F(FdClicksTest, RandomClicksAndMovesWithSpotsVanishingBetweenThemAreSafe) {
  // Eight overlapping elements, half of them differences.
  std::string objects;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "e" + std::to_string(i);
    Picture picture(10, 10, i % 3 == 0 ? kClear : kRed);
    picture.spots.emplace_back(i, i, kBlue);
    WriteElement(name, picture);
    objects += Element(name, std::to_string(i * 3) + "; " + std::to_string(i * 2), i % 4,
                       i % 2 == 0);
  }
  WriteGameSet("", Boards("0; 0", "30; 0", 30) + "<objects>" + objects + "</objects>");
  StartFd();
  Kovra::MersenneTwister rand(1234u);
  auto below = [&](uint32_t n) { return static_cast<int>(rand.Next() % n); };
  for (int step = 0; step < 400 && fd->control(); ++step) {
    switch (below(6)) {
      case 0:
        Move(below(80) - 10, below(50) - 10, below(4) == 0);
        break;
      case 1:
        Click(below(80) - 10, below(50) - 10);
        break;
      case 2: {
        // A spot leaves the scene behind the game's back.
        if (fd->spot_count() == 0) break;
        auto spot = fd->spot_at(static_cast<size_t>(below(static_cast<uint32_t>(fd->spot_count()))));
        if (spot && spot->scene()) spot->scene()->remove_object(spot.get());
        break;
      }
      case 3:
        // The game finds a difference the player did not click.
        if (fd->spot_count() == 0) break;
        if (auto spot =
                fd->spot_at(static_cast<size_t>(below(static_cast<uint32_t>(fd->spot_count())))))
          if (spot->is_difference()) fd->difference_found(spot->name());
        break;
      case 4:
        control->update_layers(0.01f);
        break;
      default:
        Draw(64, 48);
        break;
    }
    ASSERT_LE(fd->found_count(), fd->total_count());
  }
}

}  // namespace

namespace {

TEST_F(FdClicksTest, LayerFilePlacesLevelsAndShadowsThatDrawingAndClicksFollow) {
  constexpr uint32_t kShade = 0xFF008000u;
  WriteElement("low", Picture(4, 4, kRed));
  WriteElement("high", Picture(4, 4, kBlue));
  WriteShadowPicture("high", Picture(4, 4, kShade));
  // Layer keys are the lower-cased names; the shadow's record gives the offset.
  WriteLayers(
      "<low position=\"10; 5\" deep_level=\"2\"/><high position=\"10; 5\" deep_level=\"7\"/>"
      "<high_shadow position=\"13; 7\"/>");
  WriteGameSet("", "<objects><low diff='true'/><high diff='true'/></objects>");
  StartFd();
  ASSERT_EQ(SpotNames(), (std::vector<std::string>{"low", "high"}));
  auto canvas = Draw(20, 14);
  struct Expect {
    int x, y;
    uint32_t colour;
  };
  for (const Expect& e : {Expect{11, 6, kBlue}, Expect{13, 7, kBlue}, Expect{15, 9, kShade},
                          Expect{14, 6, 0u}, Expect{12, 9, 0u}, Expect{9, 5, 0u}})
    EXPECT_TRUE(fd_control_test::same_colour(canvas.at(e.x, e.y), e.colour))
        << e.x << ", " << e.y << ": " << std::hex << canvas.at(e.x, e.y);
  // The higher level is found first; its shadow goes with it.
  Click(11, 6);
  EXPECT_EQ(SpotNames(), std::vector<std::string>{"low"});
  control->update_layers(0.0f);
  canvas = Draw(20, 14);
  EXPECT_TRUE(fd_control_test::same_colour(canvas.at(11, 6), kRed));
  EXPECT_EQ(canvas.at(15, 9), 0u);
  Click(11, 6);
  EXPECT_TRUE(SpotNames().empty());
}

}  // namespace
