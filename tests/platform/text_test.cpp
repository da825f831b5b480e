/*
 * Checks the conversions between Windows-1251 bytes, UTF-16 units held in wchar_t and UTF-8, and
 * the lower-casing of the code page. Converting a single unit reports failure through its result,
 * while whole strings put in a substitute and report through an optional flag. Before each call
 * that takes the flag, the tests set it to the opposite of what they expect, so a call that
 * forgets to write it is caught. Expected values come from fixed tables, from round trips and from
 * the C library's own converter.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
// end. The string includes the NUL byte, so the conversions must go by length.
std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Cp1251, KnownCodePoints) {
  struct Case {
    unsigned char byte;
    wchar_t unit;
  };
  // Byte 0x98 has no character in the code page; it maps to the unit of the same number so that it
  // survives a round trip.
  const Case cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x0402}, {0x88, 0x20AC},
      {0x98, 0x0098}, {0x99, 0x2122}, {0xA0, 0x00A0}, {0xA5, 0x0490}, {0xA8, 0x0401},
      {0xB4, 0x0491}, {0xB8, 0x0451}, {0xB9, 0x2116}, {0xBF, 0x0457}, {0xC0, 0x0410},
      {0xDF, 0x042F}, {0xE0, 0x0430}, {0xE9, 0x0439}, {0xFF, 0x044F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
    EXPECT_EQ(platform::cp1251_to_unit(c.byte), c.unit);
    unsigned char back = 0;
    // The way back is checked for the same pair, so both directions must agree.
    ASSERT_TRUE(platform::unit_to_cp1251(c.unit, back));
    EXPECT_EQ(back, c.byte);
  }
}

TEST(Cp1251, AllBytesRoundTripThroughUtf16AndUtf8) {
  const std::string bytes = all_bytes();
  const std::wstring wide = platform::cp1251_to_utf16(bytes);
  ASSERT_EQ(wide.size(), 256u);
  // The mapping is one to one.
  EXPECT_EQ(std::set<wchar_t>(wide.begin(), wide.end()).size(), 256u);

  bool ok = false;
  EXPECT_EQ(platform::utf16_to_cp1251(wide, &ok), bytes);
  EXPECT_TRUE(ok);

  const std::string utf8 = platform::cp1251_to_utf8(bytes);
  EXPECT_EQ(platform::utf8_to_utf16(utf8), wide);
  ok = false;
  EXPECT_EQ(platform::utf8_to_cp1251(utf8, &ok), bytes);
  EXPECT_TRUE(ok);
}

// The C library's own Windows-1251 table is an independent reference for
// every byte it defines (it leaves 0x98 undefined).
TEST(Cp1251, AgreesWithTheCLibraryTable) {
  // Naming the byte order keeps iconv from adding a byte order mark, so one input byte gives
  // exactly two output bytes.
  iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1251 converter installed";
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;
    char in[1] = {static_cast<char>(b)};
    unsigned char out[4] = {};
    // iconv moves the pointers and lowers the counts it is given, so they are set up afresh for
    // each byte.
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = 1, outleft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1)) << "byte " << b;
    ASSERT_EQ(sizeof out - outleft, 2u);
    // The low byte comes first: byte 0x80 yields 02 04, which makes 0x0402.
    const wchar_t expected = static_cast<wchar_t>(out[0] | (out[1] << 8));
    EXPECT_EQ(platform::cp1251_to_unit(static_cast<unsigned char>(b)), expected) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp1251, UnmappableUnitsBecomeQuestionMarks) {
  bool ok = true;
  EXPECT_EQ(platform::utf16_to_cp1251(std::wstring(L"a") + wchar_t(0x4E2D) + L"b", &ok), "a?b");
  EXPECT_FALSE(ok);

  unsigned char byte = 0;
  EXPECT_FALSE(platform::unit_to_cp1251(0x4E2D, byte));
  EXPECT_FALSE(platform::unit_to_cp1251(0x00C0, byte));   // Latin A grave: not in this code page
  EXPECT_FALSE(platform::unit_to_cp1251(0x10410, byte));  // not a UTF-16 unit

  // A surrogate pair is one character and gives one '?'; a lone surrogate too.
  ok = true;
  // The first two units form a pair and the last is a low surrogate on its own, so four units
  // become three characters.
  const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00), L'x', wchar_t(0xDC00)};
  EXPECT_EQ(platform::utf16_to_cp1251(pair, &ok), "?x?");
  EXPECT_FALSE(ok);

  ok = false;
  platform::utf16_to_cp1251(L"plain", &ok);
  EXPECT_TRUE(ok);
}

TEST(Utf8, RussianTextBothWays) {
  // The literal is split before the 5 because a hex escape takes every hex digit that follows:
  // "\xB95" would be read as one escape.
  const std::string cp1251 =
      "\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xEB\xEA\xE0 \xB9"
      "5";  // "Привет, ёлка №5"
  const std::string utf8 =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0 "
      "\xE2\x84\x96"
      "5";
  EXPECT_EQ(platform::cp1251_to_utf8(cp1251), utf8);
  EXPECT_EQ(platform::utf8_to_cp1251(utf8), cp1251);
}

TEST(Utf8, CharactersOutsideTheBasicPlaneUseSurrogatePairs) {
  // Taking 0x10000 from U+1F600 leaves 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower
  // ten, 0x200, give 0xDE00.
  const std::string utf8 = "a\xF0\x9F\x98\x80z";  // U+1F600
  const std::wstring wide = platform::utf8_to_utf16(utf8);
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[1], wchar_t(0xD83D));
  EXPECT_EQ(wide[2], wchar_t(0xDE00));
  EXPECT_EQ(platform::utf16_to_utf8(wide), utf8);

  // The edges of the range.
  EXPECT_EQ(platform::utf8_to_utf16("\xF4\x8F\xBF\xBF"),
            (std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}));
  EXPECT_EQ(platform::utf16_to_utf8(std::wstring{wchar_t(0xD800), wchar_t(0xDC00)}),
            "\xF0\x90\x80\x80");
  EXPECT_EQ(platform::utf16_to_utf8(std::wstring{wchar_t(0xFFFF)}), "\xEF\xBF\xBF");
  // The last unit that fits in two bytes and the first that needs three.
  EXPECT_EQ(platform::utf16_to_utf8(std::wstring{wchar_t(0x07FF), wchar_t(0x0800)}),
            "\xDF\xBF\xE0\xA0\x80");
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  const wchar_t R = 0xFFFD;
  struct Case {
    const char* name;
    std::string in;
    std::wstring out;
  };
  // A cut-off but so far valid sequence gives one replacement: E2 82 becomes a single U+FFFD.
  // Bytes that cannot belong to a valid sequence are replaced one by one: 80 may not follow E0, so
  // E0 80 80 gives three. Decoding resumes at the first byte that did not fit, which keeps the '('
  // after E2.
  const Case cases[] = {
      {"lone continuation", "a\x80z", {L'a', R, L'z'}},
      {"invalid lead byte", "a\xFFz", {L'a', R, L'z'}},
      {"overlong two bytes", "\xC0\x80", {R, R}},
      {"overlong three bytes", "\xE0\x80\x80", {R, R, R}},
      {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"truncated at the end", "\xE2\x82", {R}},
      {"truncated before ASCII",
       "\xF0\x9F\x98"
       "A",
       {R, L'A'}},
      {"broken then valid", "\xE2\x28\xE2\x82\xAC", {R, L'(', wchar_t(0x20AC)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::utf8_to_utf16(c.in), c.out);
  }
  bool ok = true;
  // The bad byte first becomes U+FFFD, which the code page lacks, so it ends as '?' and clears the
  // flag.
  EXPECT_EQ(platform::utf8_to_cp1251("\xFF", &ok), "?");
  EXPECT_FALSE(ok);
}

TEST(Utf8, UnpairedSurrogatesAreEncodedAsIs) {
  // This direction is not reversible: decoding ED A0 80 gives three replacement characters, as the
  // table above shows.
  EXPECT_EQ(platform::utf16_to_utf8(std::wstring{wchar_t(0xD800)}), "\xED\xA0\x80");
  EXPECT_EQ(platform::utf16_to_utf8(std::wstring{wchar_t(0xDC00), L'a'}),
            "\xED\xB0\x80"
            "a");
  // Not a UTF-16 unit at all.
  EXPECT_EQ(platform::utf16_to_utf8(std::wstring{wchar_t(0x110000)}), "\xEF\xBF\xBD");
}

}  // namespace

// Lower-casing follows the Cyrillic code page's own letters: each capital of
// the code page maps to its small letter (checked against the Unicode case
// pairs of the units), everything else stays, and wide text outside the code
// page is left alone whatever the process locale would say.
TEST(Cp1251, LowerCasingMapsEveryCapitalOfTheCodePage) {
  // The small letters lie at fixed distances: 0x0410 + 0x20 is 0x0430, 0x0401 + 0x50 is 0x0451,
  // and 0x0490 is followed directly by its own.
  auto unicode_lower = [](uint32_t u) -> uint32_t {
    if (u >= 'A' && u <= 'Z') return u + 0x20;
    if (u >= 0x0410 && u <= 0x042F) return u + 0x20;
    if (u >= 0x0400 && u <= 0x040F) return u + 0x50;
    if (u == 0x0490) return 0x0491;
    return u;
  };
  int capitals = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const uint32_t unit = static_cast<uint32_t>(platform::cp1251_to_unit(byte));
    const unsigned char lower = platform::cp1251_to_lower(byte);
    EXPECT_EQ(static_cast<uint32_t>(platform::cp1251_to_unit(lower)), unicode_lower(unit)) << b;
    if (lower != byte) ++capitals;
  }
  // 26 Latin letters, the 32 from U+0410 to U+042F, and 15 others: the 14 of U+0400 to U+040F that
  // the code page holds, plus U+0490.
  EXPECT_EQ(capitals, 26 + 32 + 15);

  EXPECT_EQ(platform::cp1251_to_lower(std::string_view("Set_Mark; NEXT_Scene \xC0\xDF\xA8\xB8")),
            "set_mark; next_scene \xE0\xFF\xB8\xB8");
  // U+00C0 and U+0100 are capitals too, but outside the code page, so they stay as they are.
  EXPECT_EQ(platform::cp1251_to_lower(std::wstring_view(L"Hall \u0401\u0416 \u00C0\u0100\u0490")),
            L"hall \u0451\u0436 \u00C0\u0100\u0491");
}
