// The best-times board: rows and times where the layout puts them, the new
// row in its own colour, the out-of-board line with its label instead of the
// name, nothing but the background without a font, layout edits on the next
// frame, the time texts (damaged times included) and the three ways out.
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/mobrin/spots/spots_test_support.h"
#include "high_scores_screen_test_support.h"

namespace {

using halvo::orlen_vale::HighScores;
using halvo::orlen_vale::HighScoresScreen;
using high_scores_screen_test::BoardFixture;
using high_scores_screen_test::kBoardPath;
using spots_test::Canvas;

// The four colours are ARGB, so 0xC8 is the 200 of a property such as "0; 200; 0; 255". Read
// accepts a pixel within 2 in every channel and these differ by far more, so text in one colour
// reads as empty in the others.
constexpr uint32_t kGreen = 0xFF00C800u;   // the rows' colour the tests set
constexpr uint32_t kBlue = 0xFF0000C8u;    // the default highlight
constexpr uint32_t kRed = 0xFFFF0000u;     // the default out-of-board colour
constexpr uint32_t kYellow = 0xFFC8C800u;  // a colour set while the board shows

// The fixture leaves line_y_offset, result_x_offset, result_color and out_board_color unset, so
// its tests count on the screen's defaults of 20, 200, blue and red: row 2 stands at 300 + 2 * 20
// = 340, with its time at x 40 + 200 = 240.
class HighScoresScreenTest : public BoardFixture {
 protected:
  HighScoresScreenTest() {
    SetProperty(false, kBoardPath, "font", "board");
    SetProperty(false, kBoardPath, "color", "0; 200; 0; 255");
    SetProperty(false, kBoardPath, "left_top", "40; 300");
    SetProperty(false, kBoardPath, "out_board_position", "60; 600");
  }
  // The text drawn in the colour with its pen at (x, y).
  static std::wstring At(Canvas& canvas, int x, int y, uint32_t colour) {
    // The sampled pixel row lies 5 above the baseline y, halfway up a bar. An empty result means
    // that no bar of this colour starts at x, so text in another colour reads as empty too.
    return high_scores_screen_test::Read(canvas, x, y, colour);
  }
};

// Fractions are cut, not rounded: 3725.9 counts as 3725 seconds, which is 1 hour, 2 minutes and 5
// seconds. Hours are neither padded nor wrapped. NaN and negative times show as zero, and a time
// with more hours than an int holds stops at 2147483647:59:59.
TEST_F(HighScoresScreenTest, TimeTextsSplitTheSecondsAndHoldDamagedTimes) {
  HighScoresScreen screen(*system);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float seconds;
    const wchar_t* text;
  } cases[] = {
      {3725.9f, L"1:02:05"},
      {59.99f, L"0:00:59"},
      {545.f, L"0:09:05"},
      {600.f, L"0:10:00"},
      {36000.f, L"10:00:00"},
      {360000.f, L"100:00:00"},
      {0.f, L"0:00:00"},
      {std::nanf(""), L"0:00:00"},
      {-0.5f, L"0:00:00"},
      {-3725.f, L"0:00:00"},
      {-inf, L"0:00:00"},
      {inf, L"2147483647:59:59"},
      {3.0e38f, L"2147483647:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(screen.high_score_time_text(c.seconds), c.text);
  }
  // Every placeholder of the template is filled, wherever it stands.
  halvo::mobrin::skin().set_text("root/high_scores/@time", L"[%sec%s %min%m %hour%h %sec%]");
  // %sec% stands twice here and is filled both times; seconds and minutes keep two digits while
  // the hour stays a bare 1.
  EXPECT_EQ(screen.high_score_time_text(3725.9f), L"[05s 02m 1h 05]");
}

TEST_F(HighScoresScreenTest, RowsStandBelowEachOtherWithTheNewRowHighlighted) {
  // The times rise, so the record at index i becomes row i. The names use only A, B and C because
  // Read can decode only the characters of the board font.
  Fill({{L"AB", 545.f}, {L"BA", 3725.9f}, {L"CAB", 36000.f}});
  // With -1 no row equals result_row, so all three are expected in green.
  for (const int result_row : {-1, 0, 1, 2}) {
    SCOPED_TRACE(result_row);
    HighScoresScreen screen(*system);
    screen.set_result_row(result_row);
    Canvas canvas(1024, 768);
    screen.on_draw(canvas.g());
    const wchar_t* names[] = {L"AB", L"BA", L"CAB"};
    const wchar_t* times[] = {L"0:09:05", L"1:02:05", L"10:00:00"};
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      const uint32_t colour = row == result_row ? kBlue : kGreen;
      const uint32_t other = row == result_row ? kGreen : kBlue;
      const int y = 300 + row * 20;
      EXPECT_EQ(At(canvas, 40, y, colour), names[row]);
      EXPECT_EQ(At(canvas, 240, y, colour), times[row]);
      EXPECT_EQ(At(canvas, 40, y, other), L"");
      EXPECT_EQ(At(canvas, 240, y, other), L"");
    }
    // Nothing below the last row, and no out-of-board line.
    EXPECT_EQ(canvas.changed_in(Kovra::Rect(0, 360, 1024, 408)), Kovra::Rect());
  }
}

TEST_F(HighScoresScreenTest, TheOutOfBoardLineShowsTheLabelAndTimeButNoName) {
  halvo::mobrin::skin().set_text("root/high_scores/@out_of_board", L"XX");
  // The pass without rows must come first: Fill changes the session's table, and nothing empties
  // it again between the passes.
  for (const bool with_rows : {false, true}) {
    SCOPED_TRACE(with_rows);
    if (with_rows) Fill({{L"AB", 60.f}});
    HighScoresScreen screen(*system);
    screen.set_out_of_board_result(
        std::make_shared<HighScores::Record>(HighScores::Record{L"CCCCC", 3725.9f}));
    Canvas canvas(1024, 768);
    screen.on_draw(canvas.g());
    EXPECT_EQ(At(canvas, 60, 600, kRed), L"XX");
    EXPECT_EQ(At(canvas, 260, 600, kRed), L"1:02:05");
    // The rows keep their own colour and place; the line is all there is
    // around its place.
    EXPECT_EQ(At(canvas, 40, 300, kGreen), with_rows ? L"AB" : L"");
    EXPECT_EQ(canvas.changed_in(Kovra::Rect(0, 320, 1024, 260)), Kovra::Rect());
    const Kovra::Rect line = canvas.changed_in(Kovra::Rect(0, 580, 1024, 40));
    EXPECT_EQ(line.x, 60);
    // The seven characters of 1:02:05 advance 24 pixels each from x 260, so the line may reach 428
    // at most; anything drawn after the time fails here.
    EXPECT_LE(line.x + line.width, 260 + 7 * high_scores_screen_test::kAdvance);
  }
}

TEST_F(HighScoresScreenTest, WithoutAFontOnlyTheBackgroundIsDrawn) {
  Fill({{L"AB", 60.f}});
  WritePng("data/gui/high_scores/background.png", 300, 200);
  // The catalogue learns of files when it scans, so the picture just written is found only after
  // another Reload.
  Reload();
  for (const char* font : {"", "nosuchfont"}) {
    SCOPED_TRACE(font);
    SetProperty(false, kBoardPath, "font", font);
    HighScoresScreen screen(*system);
    screen.set_result_row(0);
    screen.set_out_of_board_result(
        std::make_shared<HighScores::Record>(HighScores::Record{L"AB", 1.f}));
    ASSERT_NE(screen.background(), nullptr);
    EXPECT_EQ(screen.font(), nullptr);
    EXPECT_EQ(screen.control().dimensions(), (halvo::math::Dimensions2<int>(300, 200)));
    Canvas canvas(1024, 768);
    screen.on_draw(canvas.g());
    // The row's baseline at 300 and the line's at 600 both lie below the 200 pixel high
    // background, so any text drawn would stretch the changed area beyond it.
    EXPECT_EQ(canvas.changed(), Kovra::Rect(0, 0, 300, 200));
    EXPECT_EQ(canvas.at(150, 100), 0xFFFFFFFFu);
  }
}

TEST_F(HighScoresScreenTest, LayoutEditsShowOnTheNextFrame) {
  Fill({{L"AB", 60.f}, {L"BA", 120.f}});
  // The defaults are stored for the designers.
  SetProperty(false, kBoardPath, "font", "");
  // Building the screen is enough to write the four properties read below, which the fixture does
  // not set; no frame has been drawn yet.
  HighScoresScreen screen(*system);
  EXPECT_EQ(Value(false, kBoardPath, "line_y_offset"), "20");
  EXPECT_EQ(Value(false, kBoardPath, "result_x_offset"), "200");
  EXPECT_EQ(Value(false, kBoardPath, "result_color"), "0; 0; 200; 255");
  EXPECT_EQ(Value(false, kBoardPath, "out_board_color"), "255; 0; 0; 255");
  {
    Canvas canvas(1024, 768);
    screen.on_draw(canvas.g());
    EXPECT_EQ(canvas.changed(), Kovra::Rect());
  }
  // The edits go to the screen that is already built. The second row is then expected at y 50 + 33
  // = 83 and the times at x 10 + 150 = 160.
  SetProperty(false, kBoardPath, "font", "board");
  SetProperty(false, kBoardPath, "line_y_offset", "33");
  SetProperty(false, kBoardPath, "result_x_offset", "150");
  SetProperty(false, kBoardPath, "color", "200; 200; 0; 255");
  SetProperty(false, kBoardPath, "left_top", "10; 50");
  Canvas canvas(1024, 768);
  screen.on_draw(canvas.g());
  EXPECT_EQ(At(canvas, 10, 50, kYellow), L"AB");
  EXPECT_EQ(At(canvas, 160, 50, kYellow), L"0:01:00");
  EXPECT_EQ(At(canvas, 10, 83, kYellow), L"BA");
  EXPECT_EQ(At(canvas, 160, 83, kYellow), L"0:02:00");
  EXPECT_EQ(At(canvas, 40, 300, kGreen), L"");
}

// A second screen lies under the board, so a close that took both away, or the wrong one, would
// show in the top screen afterwards.
TEST_F(HighScoresScreenTest, EscapeEnterAndOkEachCloseTheBoardOnly) {
  const struct {
    const char* name;
    std::function<void(HighScoresScreen&)> close;
  } cases[] = {
      {"Escape", [this](HighScoresScreen&) { Key(static_cast<int>(platform::win::VK_ESCAPE)); }},
      {"Enter", [this](HighScoresScreen&) { Key(static_cast<int>(platform::win::VK_RETURN)); }},
      {"ok", [this](HighScoresScreen& s) { Press(s.ok_button()); }},
  };
  PlaceButton(std::string(kBoardPath) + "/ok", 400, 600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HighScoresScreen below(*system);
    Open(below);
    HighScoresScreen screen(*system);
    Open(screen);
    ASSERT_EQ(system->top_screen(), &screen);
    c.close(screen);
    Step();
    EXPECT_FALSE(system->contains(&screen));
    EXPECT_EQ(system->top_screen(), &below);
    // The lower screen is a local object that the system knows by its address, so it has to leave
    // the stack before this pass ends.
    system->pop_screen();
    Settle();
  }
}

}  // namespace
