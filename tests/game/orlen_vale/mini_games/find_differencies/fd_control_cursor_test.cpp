// The second cursor of the find-the-differences control: the player's
// cursor mirrored onto the other board plus "second_cursor_offset" (10; -5
// is 10 right, 5 up), hidden outside both boards, while another control
// takes the moves, until a move tells where the cursor is, and absent
// without its picture; overlapping boards map as the first; the offset
// follows live edits; the cursor is drawn above the pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "fd_control_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace fd_control_cursor_test {

namespace {

using fd_control_test::Boards;
using fd_control_test::FdControlFixture;
using fd_control_test::kCursorColour;
using fd_control_test::kCursorSize;
using fd_control_test::same_colour;
using scene_objects_test::Picture;

constexpr uint32_t kRed = 0xFFFF0000u;

struct CursorCase {
  const char* what;
  const char* control_position;
  std::string boards;
  int x, y;      // the move, on the screen
  bool taken;    // another control had the move first
  bool shown;
  int cx, cy;    // where the second cursor then is, when shown
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.what; }

class FdCursorTest : public FdControlFixture, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(FdCursorTest, TheSecondCursorMirrorsTheCursorBetweenTheBoardsPlusTheOffset) {
  const CursorCase& c = GetParam();
  SCOPED_TRACE(c.what);
  WriteElement("dot", Picture(4, 4, kRed));
  WriteGameSet(std::string("position='") + c.control_position + "' second_cursor_offset='10; -5'",
            c.boards + "<objects><dot position='0; 0' diff='true'/></objects>");
  StartFd();
  ASSERT_TRUE(control->second_cursor());
  Move(c.x, c.y, c.taken);
  EXPECT_EQ(control->cursor_taken(), c.taken);
  Draw(8, 8);
  EXPECT_EQ(control->second_cursor()->is_visible(), c.shown);
  if (c.shown) {
    EXPECT_EQ(control->second_cursor()->position(), halvo::math::Point2<int>(c.cx, c.cy));
  }
}

// Boards 20 x 20 at (10, 10) and (50, 10) unless said otherwise.
const std::string kApart = Boards("10; 10", "50; 10", 20);

INSTANTIATE_TEST_SUITE_P(
    Moves, FdCursorTest,
    ::testing::Values(
        CursorCase{"on the first board", "0; 0", kApart, 15, 12, false, true, 65, 7},
        CursorCase{"on the second board", "0; 0", kApart, 55, 12, false, true, 25, 7},
        CursorCase{"the first board's top-left pixel", "0; 0", kApart, 10, 10, false, true, 60, 5},
        CursorCase{"the first board's bottom-right pixel", "0; 0", kApart, 29, 29, false, true,
                   79, 24},
        CursorCase{"just past the first board", "0; 0", kApart, 30, 12, false, false, 0, 0},
        CursorCase{"just above the second board", "0; 0", kApart, 55, 9, false, false, 0, 0},
        CursorCase{"taken by another control", "0; 0", kApart, 15, 12, true, false, 0, 0},
        CursorCase{"a moved control", "100; 50", kApart, 115, 62, false, true, 65, 7},
        CursorCase{"a moved control, the screen point outside", "100; 50", kApart, 15, 12, false,
                   false, 0, 0},
        CursorCase{"overlapping boards map as the first", "0; 0",
                   Boards("10; 10", "20; 10", 20), 25, 12, false, true, 45, 7},
        CursorCase{"no boards: hidden even at the origin", "0; 0", "", 0, 0, false, false, 0, 0},
        CursorCase{"no boards: hidden anywhere", "0; 0", "", 20, 20, false, false, 0, 0}),
    [](const ::testing::TestParamInfo<CursorCase>& info) {
      return "case" + std::to_string(info.index);
    });

class FdCursorDrawTest : public FdControlFixture {};

TEST_F(FdCursorDrawTest, TheCursorIsDrawnAboveThePicturesAndFollowsOffsetEdits) {
  WriteElement("dot", Picture(40, 20, kRed));
  WriteGameSet("second_cursor_offset='10; -5'",
            Boards("0; 0", "20; 0", 20) + "<objects><dot position='0; 0' diff='true'/></objects>");
  StartFd();
  Move(3, 8);
  auto canvas = Draw(40, 20);
  // The second cursor at (20 + 3 + 10, 8 - 5) over the red picture.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool cursor = x >= 33 && x < 33 + kCursorSize && y >= 3 && y < 3 + kCursorSize;
      ASSERT_TRUE(same_colour(canvas.at(x, y), cursor ? kCursorColour : kRed)) << x << ", " << y;
    }
  // A designer's edit of the offset moves it at the next draw.
  SetLevelValue(Path(), "second_cursor_offset", "-2; 4");
  EXPECT_EQ(control->second_cursor_offset(), halvo::math::Vector2<int>(-2, 4));
  canvas = Draw(40, 20);
  EXPECT_TRUE(same_colour(canvas.at(21, 12), kCursorColour));
  EXPECT_TRUE(same_colour(canvas.at(33, 3), kRed));
  // A taken move hides it from the canvas too.
  Move(3, 8, /*taken=*/true);
  canvas = Draw(40, 20);
  EXPECT_TRUE(same_colour(canvas.at(21, 12), kRed));
}

TEST_F(FdCursorDrawTest, UntilAMoveTellsWhereTheCursorIsTheSecondCursorIsNotDrawn) {
  // The first board at the control's origin: the place the control knows
  // before any move lies on it.
  WriteElement("dot", Picture(40, 20, kRed));
  WriteGameSet(
      "", Boards("0; 0", "20; 0", 20) + "<objects><dot position='0; 0' diff='true'/></objects>");
  StartFd();
  auto canvas = Draw(40, 20);
  EXPECT_FALSE(control->second_cursor()->is_visible());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_TRUE(same_colour(canvas.at(x, y), kRed)) << x << ", " << y;
  // The first move shows it, mirrored.
  Move(0, 0);
  canvas = Draw(40, 20);
  EXPECT_TRUE(same_colour(canvas.at(20, 0), kCursorColour));
}

TEST_F(FdCursorDrawTest, WithoutItsPictureThereIsNoSecondCursorAndClicksStillFind) {
  WriteElement("dot", Picture(4, 4, kRed));
  WriteGameSet("", Boards("0; 0", "20; 0", 20) + "<objects><dot position='0; 0' diff='true'/></objects>");
  StartFd(/*with_cursor=*/false);
  EXPECT_FALSE(control->second_cursor());
  Move(3, 3);
  const auto canvas = Draw(24, 8);
  EXPECT_TRUE(same_colour(canvas.at(1, 1), kRed));
  EXPECT_EQ(canvas.at(21, 1), 0u);
  Click(21, 1);
  EXPECT_EQ(fd->found_count(), 1u);
  EXPECT_EQ(Played("find_differencies"), 1u);
}

TEST_F(FdCursorDrawTest, TheBoardsAndTheControlFollowTheirProperties) {
  WriteElement("dot", Picture(4, 4, kRed));
  WriteGameSet("position='7; 8' dimensions='300; 200'",
            Boards("1; 2", "40; 2", 20) + "<objects><dot position='0; 0' diff='true'/></objects>");
  StartFd();
  EXPECT_EQ(control->position(), halvo::math::Point2<int>(7, 8));
  EXPECT_EQ(control->dimensions(), halvo::math::Dimensions2<int>(300, 200));
  EXPECT_EQ(control->second_board().position(), halvo::math::Point2<int>(40, 2));
  SetLevelValue(Path("/second_board"), "position", "60; 3");
  EXPECT_EQ(control->second_board().position(), halvo::math::Point2<int>(60, 3));
  EXPECT_EQ(control->first_board().dimensions(), halvo::math::Dimensions2<int>(20, 20));
  // Untouched defaults: the offset is 0; 0.
  EXPECT_EQ(control->second_cursor_offset(), halvo::math::Vector2<int>(0, 0));
}

}  // namespace

namespace {

TEST_F(FdCursorDrawTest, FarPositionsAndOffsetsAreHeldToTheIntRange) {
  WriteElement("dot", Picture(4, 4, kRed));
  WriteGameSet("second_cursor_offset='2000000000; -2000000000'",
            "<first_board position='0; 0' dimensions='2147483647; 2147483647'/>"
            "<second_board position='2000000000; -2000000000' dimensions='10; 10'/>"
            "<objects><dot position='0; 0' diff='true'/></objects>");
  StartFd();
  Move(2000000000, 5);
  Draw(4, 4);
  ASSERT_TRUE(control->second_cursor()->is_visible());
  EXPECT_EQ(control->second_cursor()->position(),
            halvo::math::Point2<int>(std::numeric_limits<int>::max(),
                                     std::numeric_limits<int>::min()));
  // Clicks that far test no picture; the dot is still found where it lies.
  Click(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
  Click(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  EXPECT_EQ(fd->found_count(), 0u);
  Click(1, 1);
  EXPECT_EQ(fd->found_count(), 1u);
}

}  // namespace

}  // namespace fd_control_cursor_test
