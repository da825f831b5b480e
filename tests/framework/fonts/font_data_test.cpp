// The font data: character pages, reference counting, loading a descriptor
// from disk with its error boxes, fonts made from a glyph strip and a widths
// file, and layer lookup.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/fonts/DescParser.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/font_test_host.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "support/TempDir.h"

namespace {

using Kovra::CharData;
using Kovra::Color;
using Kovra::FontData;
using Kovra::FontLayer;
using Kovra::Rect;

using font_test::TestHost;

// The record of c; a missing one fails the test without crashing it.
const CharData& Rec(FontLayer& layer, wchar_t c) {
  // Static, because the caller gets a reference that must outlive this call. A missing character
  // therefore reads as a default record, with width 0 and an empty rectangle.
  static const CharData kMissing;
  const CharData* record = layer.FindChar(c);
  if (record == nullptr) {
    // ADD_FAILURE marks the test as failed but lets it run on, so comparisons against the default
    // record may add further failures below this one.
    ADD_FAILURE() << "no record for character " << static_cast<int>(c);
    return kMissing;
  }
  return *record;
}

// Matches the stored key exactly. Descriptor layers are stored under their upper-cased name, so
// callers pass L"MAIN" even where the descriptor says Main. A miss gives nullptr, which a test has
// to rule out before it uses the layer.
FontLayer* LayerOf(FontData& font, const std::wstring& name) {
  const auto found = font.layerMap.find(name);
  return found == font.layerMap.end() ? nullptr : found->second;
}

// ---- pages and records --------------------------------------------------------

TEST(FontLayerPages, CharactersLiveInThePageOfTheirHighByte) {
  FontData font;
  FontLayer layer(&font);
  struct Case {
    wchar_t c;
    int page;
    int entry;
  };
  // The high byte picks the page and the low byte the entry: 0x0416 is page 4, entry 0x16. The
  // cases cover the first and last entry of a page and the first and last page of the table.
  const Case cases[] = {{L'\0', 0, 0},         {L'A', 0, 0x41},      {L'\xFF', 0, 0xFF},
                        {L'\x100', 1, 0},      {L'\u0416', 4, 0x16}, {L'\u04FF', 4, 0xFF},
                        {L'\xFFFF', 255, 0xFF}};
  // This needs its own loop ahead of the writes. Several cases share a page, so once '\0' has
  // allocated page 0, looking up 'A' would already find a record.
  for (const Case& c : cases)
    EXPECT_EQ(layer.FindChar(c.c), nullptr) << "no record before its page is written";
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    CharData* record = layer.GetOrAddChar(c.c);
    // An ASSERT, since the next line dereferences the page pointer.
    ASSERT_TRUE(layer.HasPage(c.page));
    EXPECT_EQ(record, &layer.pages[c.page]->at(c.entry));
    EXPECT_EQ(layer.FindChar(c.c), record);
    EXPECT_EQ(layer.GetOrAddChar(c.c), record) << "a page is allocated once";
  }
  // Neighbours on a written page share its allocation and have default records.
  EXPECT_EQ(layer.FindChar(L'\u0417'), layer.FindChar(L'\u0416') + 1);
  // U+0417 was never written. Its record exists only because writing U+0416 allocated the whole of
  // page 4.
  EXPECT_EQ(layer.FindChar(L'\u0417')->width, 0);
  EXPECT_EQ(layer.FindChar(L'\u0417')->imageRect, Rect());
  // HasPage adds 1 for each allocated page. The seven cases touch pages 0, 1, 4 and 255, hence 4.
  int pages = 0;
  for (int page = 0; page < FontLayer::kPageCount; ++page) pages += layer.HasPage(page);
  EXPECT_EQ(pages, 4);
  // Page numbers on either side of 0 to 255 are answered with false.
  EXPECT_FALSE(layer.HasPage(-1));
  EXPECT_FALSE(layer.HasPage(256));
  // Values beyond 16 bits never index past the page table.
  EXPECT_EQ(layer.FindChar(static_cast<wchar_t>(0x10041)), nullptr);
}

// Changes one piece of each kind of state in the copy (a record, its kerning table, a new page,
// the tag list) and then checks that the source kept its own. A shallow copy of the page pointers
// would let the width of 1 show up in the source.
TEST(FontLayerPages, CopyIsDeep) {
  FontData font;
  FontLayer source(&font);
  source.requiredTags = {L"BOLD"};
  source.GetOrAddChar(L'A')->width = 9;
  source.GetOrAddChar(L'A')->kerningOffsets[L'V'] = -2;
  source.GetOrAddChar(L'\u0416')->order = 3;
  Kovra::MemoryImage image(nullptr);
  source.image = &image;

  FontLayer copy(source);
  copy.GetOrAddChar(L'A')->width = 1;
  copy.GetOrAddChar(L'A')->kerningOffsets[L'W'] = 4;
  copy.GetOrAddChar(L'\x100');
  copy.requiredTags.push_back(L"X");

  EXPECT_EQ(Rec(source, L'A').width, 9);
  EXPECT_EQ(Rec(source, L'A').kerningOffsets.size(), 1u);
  EXPECT_FALSE(source.HasPage(1));
  EXPECT_EQ(source.requiredTags.size(), 1u);
  // The record on page 4 shows that pages other than the first were copied, and the kerning of -2
  // that the nested table came along with its record.
  EXPECT_EQ(Rec(copy, L'\u0416').order, 3);
  EXPECT_EQ(Rec(copy, L'A').kerningOffsets.at(L'V'), -2);
  // Owner and image are the exceptions to the deep copy: both layers refer to the same font data
  // and the same image.
  EXPECT_EQ(copy.owner, &font);
  EXPECT_EQ(copy.image.GetMemoryImage(), &image);
}

TEST(FontDataBasics, StartsEmptyWithTheIdentityCharacterMap) {
  FontData font;
  // ASSERT stops at the first wrong entry instead of reporting up to 256 of them.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(font.charMap[i], i);
  EXPECT_FALSE(font.loaded);
  // The count starts at 0, not 1, so a holder has to call AddRef before its Release. Font data on
  // the stack, as in this test, is never reference counted.
  EXPECT_EQ(font.refCount, 0);
  EXPECT_EQ(font.app, nullptr);
  EXPECT_EQ(font.defaultPointSize, 0);
  EXPECT_TRUE(font.layers.empty());
}

TEST(FontDataBasics, ReleaseOfTheLastReferenceDeletesTheFontData) {
  Kovra::SharedImageEntry entry;
  entry.image = new Kovra::MemoryImage(nullptr);
  // Allocated with new because the last Release deletes the object.
  auto* font = new FontData();
  font->layers.emplace_back(font);
  font->layers.back().image = &entry;
  font->imageCache["x.png"] = Kovra::SharedImageHandle(&entry);
  font->defines[L"X"] = new Kovra::SingleDataElementW(L"1");
  // One reference comes from the layer's image and one from the cache entry.
  ASSERT_EQ(entry.refCount.load(), 2);

  // Traces the count from 0 to 2, down to 1 with everything still held, then to 0. After the last
  // Release the font pointer dangles, so the outcome is read from the image entry on the stack.
  font->AddRef();
  font->AddRef();
  font->Release();
  EXPECT_EQ(font->refCount, 1);
  EXPECT_EQ(entry.refCount.load(), 2);
  font->Release();  // deletes it: its layers and cache give back their references
  EXPECT_EQ(entry.refCount.load(), 0);
}

// ---- layer lookup -----------------------------------------------------------------

TEST(FontDataBasics, GetLayerByRawUpperCasedName) {
  TestHost host;
  FontData font;
  font.app = &host;
  font.layers.emplace_back(&font);
  // The map key is upper case while the parameters are mixed, so finding "main" shows that
  // GetLayer upper-cases the name before it looks.
  font.layerMap[L"MAIN"] = &font.layers.back();
  // Stored under the upper-cased name, so a miss for "Alias" can only mean that defines are not
  // consulted, not that the case differed.
  font.defines[L"ALIAS"] = new Kovra::SingleDataElementW(L"Main");

  struct Case {
    Kovra::DataElement* parameter;
    bool found;
    bool reported;
  };
  Kovra::ListDataElement list;
  list.elements.push_back(new Kovra::SingleDataElementW(L"Main"));
  Kovra::SingleDataElementW lower(L"main"), quoted(L"'Main'"), alias(L"Alias"), missing(L"Nope");
  const Case cases[] = {
      {&lower, true, false},   {&quoted, false, true},  // no unquoting
      {&alias, false, true},                            // no define lookup
      {&missing, false, true}, {&list, false, false},   // a list fails quietly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Kovra::DescParserW::DataElementToString(c.parameter).size());
    // The host is shared by all cases and collects boxes, so each case starts from an empty list.
    host.boxes.clear();
    // The pointer is never dereferenced. Starting from a value that is not null proves that a
    // failed lookup writes nullptr instead of leaving the output alone.
    FontLayer* out = reinterpret_cast<FontLayer*>(&font);  // must be overwritten
    EXPECT_EQ(font.GetLayer(c.parameter, &out), c.found);
    EXPECT_EQ(out, c.found ? &font.layers.back() : nullptr);
    // The box holds the bare message because this font data has no error header and no current
    // command.
    EXPECT_EQ(host.boxes, c.reported ? std::vector<std::string>{"Undefined Layer"}
                                     : std::vector<std::string>{});
  }
}

// ---- error boxes ------------------------------------------------------------------

TEST(FontDataErrors, BoxText) {
  const std::string header = "Font Descriptor Error in fonts\\main.txt\r\n";
  struct Case {
    const char* what;
    std::wstring message;
    std::wstring command;
    int line;
    std::string text;
  };
  // 254 letters plus a surrogate pair make 256 units, one too many. Cutting at 255 would leave
  // half of the pair, so the text ends after 254.
  const std::wstring surrogates = std::wstring(254, L'x') + L"\xD83D\xDE00";
  // Wide text becomes one byte per character: U+0416 turns into 0xC6, and U+2603, which has no
  // place in the code page, into a question mark. The limit of 255 applies to message and command
  // separately and does not count the header.
  const Case cases[] = {
      {"outside a command", L"Unknown Command", L"", 7, header + "Unknown Command"},
      {"inside a command", L"Undefined Layer", L"LayerSetAscent Nowhere 5", 12,
       header + "Undefined Layer on Line 12:\r\n\r\nLayerSetAscent Nowhere 5"},
      {"a command over several lines keeps its line feeds", L"Unknown Command", L"Cmd a\nb", 3,
       header + "Unknown Command on Line 3:\r\n\r\nCmd a\nb"},
      {"text in the 8-bit code page", L"\u0421\u043B\u043E\u0439", L"\u0416 \x2603", 1,
       header + "\xD1\xEB\xEE\xE9 on Line 1:\r\n\r\n\xC6 ?"},
      {"a message of 255 bytes fits", std::wstring(255, L'm'), L"", 0,
       header + std::string(255, 'm')},
      {"a longer message is cut to 255 bytes", std::wstring(300, L'm'), L"", 0,
       header + std::string(255, 'm')},
      {"a longer command is cut to 255 bytes", L"Bad", std::wstring(256, L'c'), 2,
       header + "Bad on Line 2:\r\n\r\n" + std::string(255, 'c')},
      {"the cut never splits a surrogate pair", surrogates, L"", 0, header + std::string(254, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    FontData font;
    // The fields that Load would otherwise fill are set by hand, so the text can be tested without
    // a file.
    font.app = &host;
    font.errorHeader = header;
    font.currentCommand = c.command;
    font.currentLine = c.line;
    // Error returns false even when the box was shown; the result reports the failure and not the
    // display.
    EXPECT_FALSE(font.Error(c.message));
    EXPECT_EQ(host.boxes, std::vector<std::string>{c.text});
  }
}

TEST(FontDataErrors, NothingIsShownWithoutAnApplication) {
  FontData font;
  font.currentCommand = L"X";
  EXPECT_FALSE(font.Error(L"Unknown Command"));
  // The stored text is the bare message, without the header or the command.
  EXPECT_EQ(font.errorText, L"Unknown Command");
}

// ---- loading descriptors ---------------------------------------------------------

class LoadTest : public ::testing::Test {
 protected:
  // Returns the full path, since that is what Load takes and what sourceFile and the error header
  // repeat.
  std::string Write(const std::string& name, const std::string& text) {
    dir.write(name, text);
    return dir.file(name);
  }

  // Members are destroyed in reverse order. The font data comes last so that it goes first, while
  // the host it points to still exists.
  test_support::TempDir dir;
  TestHost host;
  FontData font;
};

TEST_F(LoadTest, DescriptorBuildsTheFont) {
  // The image must be known to the host before the load, under the path that '../art/glyphs.png'
  // resolves to from the fonts folder.
  host.AddImage(dir.file("art/glyphs.png"), 64, 32);
  const std::string file = Write("fonts/main.txt",
                                 "# A font with a shadow\n"
                                 "Define Chars ('a' 'b' 'c');\n"
                                 "SetDefaultPointSize 14;\n"
                                 "CreateLayer Main;\n"
                                 "LayerSetImage Main '../art/glyphs.png';\n"
                                 "CreateHorzSpanRectList Rects (0 0 0 10) (4 5 6);\n"
                                 "LayerSetImageMap Main Chars Rects;\n"
                                 "LayerSetCharWidths Main Chars (4 5 6);\n"
                                 "LayerSetKerningPairs Main ('ab') (-1);\n"
                                 "CreateLayerFrom Shadow Main;\n"
                                 "LayerSetColorMult Shadow (0 0 0 0.5);\n"
                                 "LayerSetOffset Shadow (1, 1);\n"
                                 "LayerSetBaseOrder Shadow -1;\n"
                                 "CreateLayer Big; LayerSetImage Big './../art/glyphs.png';\n"
                                 "SetCharMap ('A' 'B') ('a' 'b');\n");
  EXPECT_TRUE(font.Load(&host, file));
  EXPECT_TRUE(font.loaded);
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(host.boxes.empty()) << host.boxes.front();
  EXPECT_EQ(font.sourceFile, file);
  EXPECT_EQ(font.errorHeader, "Font Descriptor Error in " + file + "\r\n");
  EXPECT_EQ(font.defaultPointSize, 14);
  EXPECT_EQ(font.charMap['A'], 'a');

  FontLayer* main = LayerOf(font, L"MAIN");
  FontLayer* shadow = LayerOf(font, L"SHADOW");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(shadow, nullptr);
  // The span list starts at x 0 with height 10 and lays the widths 4, 5 and 6 side by side. The
  // rectangles begin at 0, 4 and 9, so 'c' gets x 9 and width 6.
  EXPECT_EQ(Rec(*main, L'c').imageRect, Rect(9, 0, 6, 10));
  EXPECT_EQ(Rec(*main, L'b').width, 5);
  // This is the height of the mapped rectangles, not the image height of 32.
  EXPECT_EQ(main->defaultHeight, 10);
  EXPECT_EQ(Rec(*main, L'a').kerningOffsets.at(L'b'), -1);
  // The shadow was copied after Main had received its image map, so it has the same rectangles
  // without a map command of its own.
  EXPECT_EQ(Rec(*shadow, L'c').imageRect, Rect(9, 0, 6, 10));
  // Half of 255 is 127.5, which is cut to 127.
  EXPECT_EQ(shadow->colorMult, Color(0, 0, 0, 127));
  EXPECT_EQ(shadow->offsetX, 1);
  EXPECT_EQ(shadow->baseOrder, -1);
  // The image was asked for once, by its path from the descriptor's folder;
  // the third layer named it another way and still shares it.
  EXPECT_EQ(host.requests, std::vector<std::string>{dir.file("art/glyphs.png") + "|"});
  ASSERT_NE(LayerOf(font, L"BIG"), nullptr);
  // Comparing the shared entries shows that both spellings of the path led to one cached image,
  // not to two equal ones.
  EXPECT_EQ(LayerOf(font, L"BIG")->image.GetEntry(), main->image.GetEntry());
  EXPECT_EQ(shadow->image.GetEntry(), main->image.GetEntry());
  // The position is cleared after a load, so a later error is not blamed on the last command.
  EXPECT_EQ(font.currentLine, 0);
  EXPECT_TRUE(font.currentCommand.empty());
}

TEST_F(LoadTest, AFailingCommandStopsTheLoadAndShowsWhereItStood) {
  // The second line fails because names are compared without regard to case, yet it only shows a
  // box and the third line still runs. The unknown layer is what ends the load: first the lookup
  // reports it, then the command reports its parameter. A command over two lines is reported at
  // its first line, with the indentation dropped and the line break kept.
  const std::string file = Write("main.txt",
                                 "CreateLayer Main;\n"
                                 "CreateLayer main;\n"
                                 "LayerSetAscent Main 3;\n"
                                 "LayerSetSpacing\n"
                                 "  Nowhere 5;\n"
                                 "LayerSetSpacing Main 9;\n");
  EXPECT_TRUE(font.Load(&host, file)) << "the result does not tell whether it loaded";
  EXPECT_FALSE(font.loaded);
  const std::string header = "Font Descriptor Error in " + file + "\r\n";
  EXPECT_EQ(host.boxes,
            (std::vector<std::string>{
                header + "Layer Already Exists on Line 2:\r\n\r\nCreateLayer main",
                header + "Undefined Layer on Line 4:\r\n\r\nLayerSetSpacing\nNowhere 5",
                header + "Invalid Paramater Type on Line 4:\r\n\r\nLayerSetSpacing\nNowhere 5",
            }));
  // What came before the failure stays; nothing after it ran.
  ASSERT_NE(LayerOf(font, L"MAIN"), nullptr);
  EXPECT_EQ(LayerOf(font, L"MAIN")->ascent, 3);
  EXPECT_EQ(LayerOf(font, L"MAIN")->spacing, 0);
  // The refused duplicate still leaves a layer in the list, so the list can be longer than the set
  // of names.
  EXPECT_EQ(font.layers.size(), 2u);
  EXPECT_EQ(font.currentLine, 0);
}

TEST_F(LoadTest, ASecondLoadIsRefused) {
  const std::string first = Write("a.txt", "CreateLayer A;");
  const std::string second = Write("b.txt", "CreateLayer B;");
  ASSERT_TRUE(font.Load(&host, first));
  ASSERT_TRUE(font.loaded);
  // False means that the load was refused outright. Compare the failing descriptor above, where
  // Load returns true and only the loaded flag tells.
  EXPECT_FALSE(font.Load(&host, second));
  EXPECT_EQ(font.sourceFile, first);
  EXPECT_EQ(font.layers.size(), 1u);
}

TEST_F(LoadTest, AMissingDescriptorShowsNothing) {
  // A file that cannot be read also gives true, so callers have to look at the loaded flag.
  EXPECT_TRUE(font.Load(&host, dir.file("missing.txt")));
  EXPECT_FALSE(font.loaded);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(LoadTest, WithoutAnApplicationErrorsAreNotShown) {
  const std::string file = Write("main.txt", "Bogus 1;");
  EXPECT_TRUE(font.Load(nullptr, file));
  EXPECT_FALSE(font.loaded);
  EXPECT_EQ(font.errorText, L"Unknown Command");
}

// Short descriptors that copy full layers over and over, or write one
// character of every page into layer after layer, stop at the page
// allowance instead of taking gigabytes.
TEST_F(LoadTest, CharacterPagesAreBounded) {
  // One character of every page, as 16-bit text.
  std::wstring everyPage = L"(";
  std::wstring widths = L"(";
  for (int page = 0; page < 256; ++page) {
    everyPage += L" '";
    // The page number goes into the high byte. The fixed low byte 0x41 makes page 0 contribute a
    // plain 'A' and not a quote, a space or a semicolon that would upset the parser.
    everyPage += static_cast<wchar_t>((page << 8) | 0x41);
    everyPage += L"'";
    widths += L" 1";
  }
  everyPage += L")";
  widths += L")";
  const std::wstring fillMain =
      L"CreateLayer Main; LayerSetCharWidths Main " + everyPage + L" " + widths + L";\n";

  struct Case {
    const char* what;
    std::wstring text;
    const char* failure;
    size_t layers;
  };
  std::wstring copies = fillMain;
  for (int copy = 0; copy < 8; ++copy)
    copies += L"CreateLayerFrom C" + std::to_wstring(copy) + L" Main;\n";
  std::wstring writes = fillMain;
  for (int layer = 0; layer < 8; ++layer) {
    const std::wstring name = L"W" + std::to_wstring(layer);
    writes +=
        L"CreateLayer " + name + L"; LayerSetCharOffsets " + name + L" " + everyPage + L" L;\n";
  }
  writes = L"Define L (" +
           [] {
             std::wstring pairs;
             for (int i = 0; i < 256; ++i) pairs += L" (1 1)";
             return pairs;
           }() +
           L");\n" + writes;
  const Case cases[] = {
      {"copies of a full layer", copies, "Too Many Character Pages on Line 5:", 4},
      {"writes into new layers", writes, "Too Many Character Pages on Line 6:", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The byte order mark of little-endian UTF-16. The loop then writes the low byte of each unit
    // first, so 0x0416 becomes 16 04.
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : c.text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    // These hide the fixture's host and font data on purpose: the page count and the boxes must
    // start fresh for each case.
    TestHost host;
    FontData font;
    EXPECT_TRUE(font.Load(&host, Write("big.txt", bytes)));
    EXPECT_FALSE(font.loaded);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].find(c.failure), std::string::npos) << host.boxes[0].substr(0, 120);
    EXPECT_EQ(font.layers.size(), c.layers);
    // The count stops exactly at the limit in both cases, whether pages come from copying or from
    // writing.
    EXPECT_EQ(font.commandPages, FontData::kMaxCommandPages);
  }
}

// Defines that copy a large value over and over draw on the parser's
// allowance for copies, like every other use of a define.
TEST_F(LoadTest, DefinesCopiedFromDefinesAreCharged) {
  // A list of 1000 numbers. Copied 2000 times it would come to two million elements from a short
  // file.
  std::string text = "Define Big (";
  for (int i = 0; i < 1000; ++i) text += " 1234567890";
  text += ");\n";
  for (int i = 0; i < 2000; ++i) text += "Define Copy Big;\n";
  const std::string file = Write("copies.txt", text);
  EXPECT_TRUE(font.Load(&host, file));
  EXPECT_FALSE(font.loaded);
  ASSERT_EQ(host.boxes.size(), 1u);
  // The line number is left open, so the test does not depend on which copy exhausts the
  // allowance.
  EXPECT_NE(host.boxes[0].find("Define Expansion Too Large on Line "), std::string::npos)
      << host.boxes[0];
  // No value of Copy is left after the refused define, not even one from an earlier line.
  EXPECT_EQ(font.GetDefine(L"Copy"), nullptr);
}

// ---- glyph strips with widths files -----------------------------------------------

struct WidthsCase {
  const char* what;
  // The file holds the blank width, the ascent, and then pairs of a character and its width,
  // separated by white space.
  std::string content;
  int blankWidth;
  int ascent;  // -1: the image height
  // Characters with records: character, rectangle, width.
  std::vector<std::tuple<unsigned char, Rect, int>> glyphs;
  // Character map entries that are not the identity.
  std::map<char, char> mapped;
};

TEST(WidthsFile, Table) {
  // Differs from every ascent in the table, so an ascent taken from the file cannot be confused
  // with the fallback to the image height.
  constexpr int h = 20;  // image height
  // In the first row 'A' starts at x 0 and 'B' at 9, the sum of the widths before it. A letter
  // whose other case has no width is used for both, so 'a' maps to 'A'. Bad input ends the list
  // but keeps the glyphs read so far. In the overflow row 'A' fits, but adding the 1 of 'B' to
  // 2147483647 would exceed an int. The row with a zero byte passes its length of 16, because a
  // plain literal would end at that byte.
  const WidthsCase cases[] = {
      {"blank, ascent and two glyphs side by side",
       "6 14 A 9 B 8",
       6,
       14,
       {{'A', Rect(0, 0, 9, h), 9}, {'B', Rect(9, 0, 8, h), 8}},
       {{'a', 'A'}, {'b', 'B'}}},
      {"three glyphs over several lines",
       "6\n14\nA 9\nB 8\r\nC 9\n",
       6,
       14,
       {{'A', Rect(0, 0, 9, h), 9}, {'B', Rect(9, 0, 8, h), 8}, {'C', Rect(17, 0, 9, h), 9}},
       {{'a', 'A'}, {'b', 'B'}, {'c', 'C'}}},
      {"only the two numbers", "6 14", 6, 14, {}, {}},
      {"an empty file", "", 0, -1, {}, {}},
      {"only white space", " \n\t\r\n", 0, -1, {}, {}},
      {"digits and bytes above 127 are characters too",
       "3 10 1 5 \xC6 7 \xFF 2",
       3,
       10,
       {{'1', Rect(0, 0, 5, h), 5}, {0xC6, Rect(5, 0, 7, h), 7}, {0xFF, Rect(12, 0, 2, h), 2}},
       {}},
      {"a lower-case letter stands in for its missing capital",
       "6 14 a 5",
       6,
       14,
       {{'a', Rect(0, 0, 5, h), 5}},
       {{'A', 'a'}}},
      {"both cases present: no fallback",
       "6 14 a 5 A 7",
       6,
       14,
       {{'a', Rect(0, 0, 5, h), 5}, {'A', Rect(5, 0, 7, h), 7}},
       {}},
      {"a width of 0 counts as missing",
       "6 14 A 9 a 0",
       6,
       14,
       {{'A', Rect(0, 0, 9, h), 9}, {'a', Rect(9, 0, 0, h), 0}},
       {{'a', 'A'}}},
      {"a negative width ends the list",
       "6 14 A 9 B -3 C 5",
       6,
       14,
       {{'A', Rect(0, 0, 9, h), 9}},
       {{'a', 'A'}}},
      {"garbage ends the list",
       "6 14 A 9 B x C 5",
       6,
       14,
       {{'A', Rect(0, 0, 9, h), 9}},
       {{'a', 'A'}}},
      {"a character without its width", "6 14 A", 6, 14, {}, {}},
      {"a number too large for an int ends the list", "6 14 A 99999999999 B 1", 6, 14, {}, {}},
      {"a strip that would run past the int range ends the list",
       "6 14 A 2147483647 B 1",
       6,
       14,
       {{'A', Rect(0, 0, 2147483647, h), 2147483647}},
       {{'a', 'A'}}},
      {"a zero byte ends the list",
       std::string("6 14 A 9 \0 5 B 3", 16),
       6,
       14,
       {{'A', Rect(0, 0, 9, h), 9}},
       {{'a', 'A'}}},
      {"a negative blank width ends the file", "-6 14 A 9", 0, -1, {}, {}},
      {"an ascent that is no number ends the file", "6 x A 9", 6, -1, {}, {}},
  };
  for (const WidthsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Folder, image and font data are new for each row, since font data that is already loaded
    // refuses another file.
    test_support::TempDir dir;
    dir.write("widths.txt", c.content);
    Kovra::MemoryImage image(nullptr);
    image.Create(64, h);
    FontData font;
    // True for every row, even the empty and the malformed ones: the contents decide what is in
    // the layer, not whether the load succeeds.
    ASSERT_TRUE(font.LoadFromWidthsFile(&image, dir.file("widths.txt")));
    EXPECT_TRUE(font.loaded);
    EXPECT_EQ(font.sourceFile, dir.file("widths.txt"));
    ASSERT_EQ(font.layers.size(), 1u);
    // A font made this way has a single layer, stored under the empty name.
    FontLayer* layer = LayerOf(font, L"");
    ASSERT_EQ(layer, &font.layers.front());
    EXPECT_EQ(layer->image.GetMemoryImage(), &image);
    EXPECT_EQ(layer->defaultHeight, h);
    EXPECT_EQ(layer->ascent, c.ascent < 0 ? h : c.ascent);

    // Only page 0 exists, whatever the file holds.
    for (int page = 0; page < FontLayer::kPageCount; ++page)
      EXPECT_EQ(layer->HasPage(page), page == 0) << page;
    // The space takes its width from the first number and has an empty rectangle, so it uses no
    // room in the strip.
    const CharData& blank = layer->pages[0]->at(' ');
    EXPECT_EQ(blank.width, c.blankWidth);
    EXPECT_EQ(blank.imageRect, Rect());

    // Keyed by int, so that bytes such as 0xC6 keep their value of 198 and match the loop index.
    std::map<int, std::pair<Rect, int>> expected;
    for (const auto& [ch, rect, width] : c.glyphs) expected[ch] = {rect, width};
    // Walks the whole page so that a record written for a character not in the file would show up
    // as well.
    for (int ch = 0; ch < 256; ++ch) {
      if (ch == ' ') continue;
      const CharData& record = layer->pages[0]->at(ch);
      const auto found = expected.find(ch);
      const std::pair<Rect, int> want =
          found != expected.end() ? found->second : std::pair<Rect, int>{Rect(), 0};
      EXPECT_EQ(record.imageRect, want.first) << "character " << ch;
      EXPECT_EQ(record.width, want.second) << "character " << ch;
    }
    for (int ch = 0; ch < 256; ++ch) {
      // The key is a plain char, which may be signed, so the index is cast to find entries above
      // 127. The mapped value goes through unsigned char to keep it from turning negative.
      const auto found = c.mapped.find(static_cast<char>(ch));
      const int want = found != c.mapped.end() ? static_cast<unsigned char>(found->second) : ch;
      EXPECT_EQ(font.charMap[ch], want) << "map entry " << ch;
    }
  }
}

TEST(WidthsFile, Refusals) {
  test_support::TempDir dir;
  dir.write("widths.txt", "6 14 A 9");
  Kovra::MemoryImage image(nullptr);
  image.Create(32, 10);

  {
    SCOPED_TRACE("a widths file that cannot be opened");
    FontData font;
    // The layer is created before the file is opened, which is why a failure here still leaves one
    // behind.
    EXPECT_FALSE(font.LoadFromWidthsFile(&image, dir.file("missing.txt")));
    EXPECT_FALSE(font.loaded);
    EXPECT_EQ(font.layers.size(), 1u);  // the layer stays
    EXPECT_TRUE(font.sourceFile.empty());
    // Its empty name is taken, so a second try is refused too.
    EXPECT_FALSE(font.LoadFromWidthsFile(&image, dir.file("widths.txt")));
    EXPECT_FALSE(font.loaded);
  }
  {
    SCOPED_TRACE("a loaded font data");
    FontData font;
    ASSERT_TRUE(font.LoadFromWidthsFile(&image, dir.file("widths.txt")));
    EXPECT_FALSE(font.LoadFromWidthsFile(&image, dir.file("widths.txt")));
    // An already loaded font data is refused before a layer is added, so the count stays at 1.
    EXPECT_EQ(font.layers.size(), 1u);
  }
  {
    SCOPED_TRACE("no image");
    FontData font;
    // The widths file itself is valid here, so the missing image alone causes the refusal.
    EXPECT_FALSE(font.LoadFromWidthsFile(nullptr, dir.file("widths.txt")));
    EXPECT_FALSE(font.loaded);
  }
}

}  // namespace
