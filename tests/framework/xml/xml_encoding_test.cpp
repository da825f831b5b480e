// The three character readers: one document written in 8-bit, UTF-8 and
// UTF-16 (both byte orders, with marks) gives the same elements, and each
// reader's decoding errors and end-of-input rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/xml/XMLParser.h"
#include "support/TempDir.h"
#include "xml_encode.h"
#include "xml_test_support.h"

using namespace std::string_literals;
using test_support::TempDir;
using xml_test::Encode;
using xml_test::Encoding;
using xml_test::Render;

namespace {

class XmlEncodings : public ::testing::Test {
 protected:
  std::string Read(const std::string& bytes) {
    const std::string name = "doc" + std::to_string(count_++) + ".xml";
    dir_.write(name, bytes);
    return Render(xml_test::ParseFile(dir_.file(name)), true);
  }
  // The document in every encoding that can hold it, each read back.
  void ExpectSameInEveryEncoding(const std::wstring& doc, const std::string& expected) {
    for (Encoding encoding :
         {Encoding::kEightBit, Encoding::kUtf8, Encoding::kUtf16LE, Encoding::kUtf16BE}) {
      if (encoding == Encoding::kEightBit && !xml_test::FitsEightBit(doc)) continue;
      EXPECT_EQ(Read(Encode(doc, encoding)), expected)
          << xml_test::EncodingName(encoding) << " of " << xml_test::Show(doc);
    }
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(XmlEncodings, OneDocumentSameElementsInEveryEncoding) {
  // Latin-1 letters fit every encoding; byte E9 is the unit U+00E9.
  ExpectSameInEveryEncoding(
      L"<?xml version=\"1.0\"?>\n<caf\u00e9 na\u00efve=\"\u00fcber \u00df\">\n"
      L"  <!-- \u00e0 -->\n  <x a=\"1\"/> d\u00e9j\u00e0  vu &amp;\n</caf\u00e9>\n",
      "|<?xml| version=\"1.0\"?>\n"
      "|<caf\\x{00E9} na\\x{00EF}ve=\\x{00FC}ber \\x{00DF}>\n"
      "caf\\x{00E9}|<x a=1>\n"
      "caf\\x{00E9}/x|</x>\n"
      "caf\\x{00E9}|\"d\\x{00E9}j\\x{00E0} vu &\"\n"
      "caf\\x{00E9}|</caf\\x{00E9}>");
  // Beyond one byte: Cyrillic, an ideographic space (whitespace), and a
  // character beyond U+FFFF, which arrives as its surrogate pair from UTF-8
  // and from UTF-16 alike.
  ExpectSameInEveryEncoding(L"<\u0416 \u0431=\"\u0432\"\u3000c=d>\xD83D\xDE00 \u4E2D</\u0416>",
                            "|<\\x{0416} c=d \\x{0431}=\\x{0432}>\n"
                            "\\x{0416}|\"\\x{D83D}\\x{DE00} \\x{4E2D}\"\n"
                            "\\x{0416}|</\\x{0416}>");
  // Line numbers count the line feeds of every reader.
  ExpectSameInEveryEncoding(L"<a>\n\u00e9\n<b\n<", "|<a>\na|\"\\x{00E9}\"\n!Unexpected '<' @4");
}

TEST_F(XmlEncodings, UnmarkedUtf8IsReadByteForUnit) {
  EXPECT_EQ(Read("<a b=\"\xC3\xA9\"/>"), "|<a b=\\x{00C3}\\x{00A9}>\na|</a>");
}

TEST_F(XmlEncodings, Utf8Sequences) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* text;  // null: "Illegal Character" on line 2
  };
  const Case cases[] = {
      {"two bytes, lowest", "\xC2\x80", "\\x{0080}"},
      {"three bytes, lowest", "\xE0\xA0\x80", "\\x{0800}"},
      {"below the surrogates", "\xED\x9F\xBF", "\\x{D7FF}"},
      {"above the surrogates", "\xEE\x80\x80", "\\x{E000}"},
      {"replacement character", "\xEF\xBF\xBD", "\\x{FFFD}"},
      {"four bytes, lowest", "\xF0\x90\x80\x80", "\\x{D800}\\x{DC00}"},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", "\\x{DBFF}\\x{DFFF}"},
      {"a later mark is a character", "\xEF\xBB\xBF", "\\x{FEFF}"},
      {"lone continuation byte", "\x80", nullptr},
      {"continuation byte BF", "\xBF", nullptr},
      {"overlong 2 (C0)", "\xC0\x80", nullptr},
      {"overlong 2 (C1)", "\xC1\xBF", nullptr},
      {"overlong 3", "\xE0\x9F\xBF", nullptr},
      {"overlong 4", "\xF0\x8F\xBF\xBF", nullptr},
      {"overlong 5", "\xF8\x87\xBF\xBF\xBF", nullptr},
      {"five bytes", "\xF8\x88\x80\x80\x80", nullptr},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", nullptr},
      {"lead FC", "\xFC\x84\x80\x80\x80\x80", nullptr},
      {"lead FE", "\xFE", nullptr},
      {"lead FF", "\xFF", nullptr},
      {"high surrogate", "\xED\xA0\x80", nullptr},
      {"low surrogate", "\xED\xBF\xBF", nullptr},
      {"FFFE", "\xEF\xBF\xBE", nullptr},
      {"FFFF", "\xEF\xBF\xBF", nullptr},
      {"missing continuation", "\xC3<", nullptr},
      {"short sequence", "\xE2\x82x", nullptr},
  };
  for (const Case& c : cases) {
    const std::string expected =
        c.text ? "|<a>\na|\"x" + std::string(c.text) + "\"\na|</a>" : "|<a>\n!Illegal Character @2";
    EXPECT_EQ(Read("\xEF\xBB\xBF<a>\nx" + c.bytes + "</a>"), expected) << c.what;
  }
  // The input ending inside a sequence is a decoding error, not the end.
  EXPECT_EQ(Read("\xEF\xBB\xBF<a/>\xE2\x82"), "|<a>\na|</a>\n!Illegal Character @1");
}

std::string Utf16(const std::vector<uint16_t>& units, bool big_endian = false) {
  std::string out;
  for (uint16_t u : units) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
  }
  return out;
}

TEST_F(XmlEncodings, Utf16EdgeCases) {
  const std::string le_ab = Utf16({0xFEFF, '<', 'a', '/', '>'});
  EXPECT_EQ(Read(le_ab + "x"), "|<a>\na|</a>") << "a final odd byte is the end of input";
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a'}) + "x"), "!Unexpected End of File @1");
  EXPECT_EQ(Read("\xFF\xFE"), "");
  EXPECT_EQ(Read("\xFE\xFF"), "");
  EXPECT_EQ(Read("\xFF\xFE"
                 "x"),
            "");
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a', 0x00E9, '/', '>'}, true)),
            "|<a\\x{00E9}>\na\\x{00E9}|</a\\x{00E9}>");
  // Broken surrogate pairs are decoding errors, not a silent end.
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a', '>', '\n', 0xD800, 'x', '<', '/', 'a', '>'})),
            "|<a>\n!Illegal Character @2");
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a', '>', 0xDC00, '<', '/', 'a', '>'})),
            "|<a>\n!Illegal Character @1");
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a', '/', '>', 0xD83D})),
            "|<a>\na|</a>\n!Illegal Character @1");
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a', '>', 0xD83D, 0xDE00, '<', '/', 'a', '>'}, true)),
            "|<a>\na|\"\\x{D83D}\\x{DE00}\"\na|</a>");
  // Only the first unit may be a mark; later ones are characters.
  EXPECT_EQ(Read(Utf16({0xFEFF, '<', 'a', '>', 0xFEFF, '<', '/', 'a', '>'})),
            "|<a>\na|\"\\x{FEFF}\"\na|</a>");
}

TEST_F(XmlEncodings, ShortFilesAndPartialMarks) {
  EXPECT_EQ(Read("\xEF\xBB\xBF"), "");
  EXPECT_EQ(Read("\xEF\xBB"), "!Unexpected End of File @1");
  EXPECT_EQ(Read("\xEF\xBB<a/>"), "|\"\\x{00EF}\\x{00BB}\"\n|<a>\na|</a>");
  EXPECT_EQ(Read("\xFF"), "!Unexpected End of File @1");
  EXPECT_EQ(Read("<"), "!Unexpected End of File @1");
  EXPECT_EQ(Read("\n"), "");
}

}  // namespace
