#pragma once
// What the board's tests and its fuzz seeds share: the player screens'
// headless application with a board font in the catalogue whose glyphs tell
// themselves apart by width, so that a text drawn on a canvas reads back
// (Read), and the session's table filled from records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/spots/spots_test_support.h"
#include "game/orlen_vale/player_screens/player_screens_test_support.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"

namespace high_scores_screen_test {

inline constexpr const char* kBoardPath = "root/gui/high_scores";

// The board font's characters: the glyph of the i-th is a bar i + 1 pixels
// wide and kGlyphHeight high standing on the baseline, every advance is
// kAdvance.
inline constexpr const wchar_t* kAlphabet = L"0123456789:ABCX";
inline constexpr int kAdvance = 24;
inline constexpr int kGlyphHeight = 10;

// The font's descriptor over an atlas of the bars side by side.
inline std::string BoardFontDescriptor() {
  std::string chars, rects, widths;
  int x = 0;
  for (int i = 0; kAlphabet[i] != 0; ++i) {
    const char c = static_cast<char>(kAlphabet[i]);
    const int width = i + 1;
    chars += std::string(" '") + c + "'";
    rects += " (" + std::to_string(x) + " 0 " + std::to_string(width) + " " +
             std::to_string(kGlyphHeight) + ")";
    widths += " " + std::to_string(kAdvance);
    x += width;
  }
  return "SetDefaultPointSize 10;\n"
         "CreateLayer Main;\n"
         "LayerSetImage Main '_board.tga';\n"
         "LayerSetPointSize Main 10;\n"
         "LayerSetAscent Main " +
         std::to_string(kGlyphHeight) +
         ";\n"
         "LayerSetImageMap Main (" +
         chars + ") (" + rects +
         ");\n"
         "LayerSetCharWidths Main (" +
         chars + ") (" + widths + ");\n";
}

inline int AtlasWidth() {
  int width = 0;
  for (int i = 0; kAlphabet[i] != 0; ++i) width += i + 1;
  return width;
}

// A pixel within 2 of the colour in every channel.
inline bool Near(uint32_t pixel, uint32_t colour) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((colour >> shift) & 0xFF);
    if (std::abs(a - b) > 2) return false;
  }
  return true;
}

// The text drawn in the colour with its pen at (x, baseline): each pen
// position's bar read by its width, up to the first empty position (the
// space's bar is its widest).
inline std::wstring Read(spots_test::Canvas& canvas, int x, int baseline, uint32_t colour) {
  std::wstring text;
  const int y = baseline - kGlyphHeight / 2;
  if (y < 0 || y >= canvas.height()) return text;
  for (int pen = x; pen >= 0 && pen < canvas.width(); pen += kAdvance) {
    int width = 0;
    while (pen + width < canvas.width() && Near(canvas.at(pen + width, y), colour)) ++width;
    if (width == 0 || width > static_cast<int>(std::wcslen(kAlphabet))) break;
    text += kAlphabet[width - 1];
  }
  return text;
}

class BoardFixture : public player_screens_test::PlayerScreensFixture {
 protected:
  BoardFixture() {
    WriteTga("data/fonts/_board.tga", AtlasWidth(), kGlyphHeight);
    Write("data/fonts/board.txt", BoardFontDescriptor());
    halvo::mobrin::skin().set_text("root/high_scores/@time", L"%hour%:%min%:%sec%");
    halvo::mobrin::skin().set_text("root/high_scores/@out_of_board", L"X");
    halvo::mobrin::skin().set_text("root/screens/highscores/@title", L"");
    Reload();
    Fill({});
  }
  // A new catalogue from the files now written.
  void Reload() {
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    system->session()->set_game_resources(resources);
  }
  // The session's table holds exactly these records, in time order.
  void Fill(const std::vector<halvo::orlen_vale::HighScores::Record>& records) {
    halvo::orlen_vale::HighScores& table = Session().high_scores();
    table.load(env.root() + "/table.hs", env.root() + "/no_defaults.xml");
    ASSERT_EQ(table.size(), 0u);
    for (const auto& record : records) table.insert(record);
    ASSERT_EQ(table.size(), records.size());
  }
};

}  // namespace high_scores_screen_test
