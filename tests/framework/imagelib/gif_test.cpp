// The GIF reader on files written by the test's own encoder: the expected
// pixels come from the indices and colours encoded, never from the decoder.
// Well-formed files of every shape, hand-made code streams that end or go
// wrong in each way, cut files, and headers the reader must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "gif_encoder.h"
#include "image_files_support.h"
#include "support/AllocationWatch.h"
#include "support/TempDir.h"

namespace {

namespace ge = gif_encoder;

// The modulo is taken on the raw engine output because the standard fixes the sequence of
// `std::mt19937` for a seed, while distributions may differ between libraries. The same seed
// therefore gives the same indices everywhere. `colors` must be 1 to 256 for the result to fit a
// byte.
std::vector<uint8_t> RandomIndices(int count, int colors, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(random() % colors));
  return out;
}

// The mask keeps 24 bits, so entries carry no alpha. `Expected` adds the opaque alpha itself.
std::vector<uint32_t> RandomColors(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(random() & 0xFFFFFF);
  return out;
}

// Four entries fill a table of size field 1 exactly, so no black padding follows them, and each
// index of a two-bit image has a colour of its own.
const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};

// One file to encode and the facts needed to predict its pixels. `transparent` steers only
// `Expected`. The file says nothing about it unless `beforeImage` holds a matching graphic
// control, so the two must be set together.
struct GifCase {
  const char* what;
  int width = 1;
  int height = 1;
  std::vector<uint8_t> indices;  // rows from the top
  std::vector<uint32_t> global;  // 0xRRGGBB
  std::vector<uint32_t> local;
  int transparent = -1;     // the index the file makes transparent
  std::string beforeImage;  // extensions and the like
  bool interlaced = false;
  ge::LzwOptions lzw;
  size_t blockSize = 255;
  std::string version = "89a";
  std::string afterImage = ";";
  int left = 0;
  int top = 0;
};

// What the file must decode to: the colour table padded to its power of two
// with black, indices beyond it opaque black, the transparent index clear.
std::vector<uint32_t> Expected(const GifCase& c) {
  // A local table replaces the global one as a whole. An index past its end does not fall back to
  // the global entry.
  const std::vector<uint32_t>& table = c.local.empty() ? c.global : c.local;
  std::vector<uint32_t> out;
  for (uint8_t index : c.indices) {
    // This test comes before the table lookup, so a transparent index past the table is clear and
    // not opaque black. The byte is promoted to int, so the default of -1 matches no index.
    if (index == c.transparent)
      out.push_back(0);
    else if (index < table.size())
      out.push_back(0xFF000000 | table[index]);
    else
      out.push_back(0xFF000000);  // padding or beyond the table
  }
  return out;
}

// Everything up to and including the code size byte, which is where the sub-blocks start. The
// cut-file test relies on this length to place its cuts.
std::string Prefix(const GifCase& c) {
  return ge::Header(c.version, c.width, c.height, c.global) + c.beforeImage +
         ge::Descriptor(c.left, c.top, c.width, c.height, c.local, c.interlaced) +
         ge::Byte(c.lzw.minCodeSize);
}

// Rows are put in file order before compression, so the pixel counts in the returned stream also
// follow file order, not top to bottom. The result depends on `c` alone, so a second call gives
// exactly the bytes that `FileBytes` packs.
ge::LzwStream Stream(const GifCase& c) {
  return ge::Compress(ge::InFileOrder(c.indices, c.width, c.height, c.interlaced), c.lzw);
}

std::string FileBytes(const GifCase& c) {
  return Prefix(c) + ge::SubBlocks(Stream(c).bytes, c.blockSize) + c.afterImage;
}

// `clearEvery` matters only with `ClearPolicy::kEvery`; the other policies ignore it.
ge::LzwOptions Lzw(int minCodeSize, ge::ClearPolicy clear = ge::ClearPolicy::kWhenFull,
                   int clearEvery = 0, bool leadingClear = true) {
  ge::LzwOptions o;
  o.minCodeSize = minCodeSize;
  o.clear = clear;
  o.clearEvery = clearEvery;
  o.leadingClear = leadingClear;
  return o;
}

// The defaults suit up to four colours. A caller asking for more must also raise the code size,
// since every index has to lie below the clear code: with size 2, an index of 4 would be written
// as a clear.
GifCase Basic(const char* what, int width, int height, int colors, unsigned seed) {
  GifCase c;
  c.what = what;
  c.width = width;
  c.height = height;
  c.indices = RandomIndices(width * height, colors, seed);
  c.global = kFour;
  c.lzw = Lzw(2);
  return c;
}

std::vector<GifCase> WellFormedCases() {
  std::vector<GifCase> cases;
  // `c` is taken by value and changed before it is stored, so a change in one case cannot leak
  // into the next.
  auto add = [&](GifCase c, auto change) {
    change(c);
    cases.push_back(c);
  };
  auto same = [](GifCase&) {};
  add(Basic("87a, global table", 5, 3, 4, 1), [](GifCase& c) { c.version = "87a"; });
  add(Basic("89a, global table", 5, 3, 4, 2), same);
  add(Basic("any sixth signature byte", 5, 3, 4, 2), [](GifCase& c) { c.version = "89b"; });
  add(Basic("transparent index", 6, 4, 4, 3), [](GifCase& c) {
    c.transparent = 2;
    c.beforeImage = ge::GraphicControl(2, true);
  });
  // The seed is that of the case before, so the indices are the same. `transparent` stays -1, and
  // index 2 must come out as opaque blue, 0xFF0000FF.
  add(Basic("graphic control without the transparent flag", 6, 4, 4, 3),
      [](GifCase& c) { c.beforeImage = ge::GraphicControl(2, false); });
  // Eight indices over a table of four: 6 must be clear, while 4, 5 and 7 are opaque black.
  add(Basic("transparent index past the table", 6, 4, 8, 4), [](GifCase& c) {
    c.lzw = Lzw(3);
    c.transparent = 6;
    c.beforeImage = ge::GraphicControl(6, true);
  });
  add(Basic("comment, application and plain-text blocks", 7, 5, 4, 5), [](GifCase& c) {
    // `Comment("")` writes two zero bytes: its empty block already ends the extension, and the
    // closing zero is left as a stray byte that the reader has to skip.
    c.beforeImage = ge::Comment("made by a test") + ge::Application() +
                    ge::Extension(0x01, {std::string(12, '\0'), "text"}) + ge::Comment("") +
                    ge::GraphicControl(1, true);
    c.transparent = 1;
  });
  // The explicit length of 2 is needed because the string starts with a zero byte and would
  // otherwise be empty.
  add(Basic("stray bytes between blocks", 4, 4, 4, 6),
      [](GifCase& c) { c.beforeImage = std::string("\0\x07", 2) + ge::Comment("x") + "zz"; });
  add(Basic("local table replaces the global one", 8, 3, 4, 7), [](GifCase& c) {
    c.local = {0xABCDEF, 0x123456};  // indices 2 and 3 lie beyond it
  });
  add(Basic("local table and no global one", 8, 3, 4, 8), [](GifCase& c) {
    c.global.clear();
    c.local = RandomColors(4, 8);
  });
  // With no table every index is past the end, so the image is opaque black except for index 3,
  // which is clear.
  add(Basic("no colour table at all", 5, 5, 4, 9), [](GifCase& c) {
    c.global.clear();
    c.transparent = 3;
    c.beforeImage = ge::GraphicControl(3, true);
  });
  add(Basic("indices past a two-colour table", 9, 7, 8, 10), [](GifCase& c) {
    c.global = {0x445566, 0xFFEEDD};
    c.lzw = Lzw(3);
  });
  add(Basic("256 colours", 40, 30, 256, 11), [](GifCase& c) {
    c.global = RandomColors(256, 11);
    c.lzw = Lzw(8);
  });
  add(Basic("position ignored, screen smaller than the image", 6, 5, 4, 12), [](GifCase& c) {
    c.left = 300;
    c.top = 7;
  });
  // Small heights leave some of the four passes empty. Height 1 has only row 0, height 4 has
  // nothing in the second pass, and height 9 is the first with two rows in the first pass: 0, 8,
  // 4, 2, 6, 1, 3, 5, 7.
  for (int height = 1; height <= 9; ++height) {
    add(Basic("interlaced", 3, height, 4, 20 + height), [](GifCase& c) { c.interlaced = true; });
  }
  add(Basic("interlaced, taller", 5, 37, 4, 30), [](GifCase& c) { c.interlaced = true; });
  // In a run of one index, each new code can name the entry just made: after code 1 the encoder
  // adds 6 for "1 1" and writes 6 next, before a decoder has that entry.
  add(Basic("one long run (KwKwK codes)", 64, 4, 4, 0),
      [](GifCase& c) { c.indices.assign(c.indices.size(), 1); });
  add(Basic("clear codes every few codes", 20, 10, 4, 31),
      [](GifCase& c) { c.lzw = Lzw(2, ge::ClearPolicy::kEvery, 5); });
  // The dictionary is emptied after each code, so no string code is ever written and the width
  // stays at three bits.
  add(Basic("clear codes every code", 6, 2, 4, 32),
      [](GifCase& c) { c.lzw = Lzw(2, ge::ClearPolicy::kEvery, 1); });
  add(Basic("no clear code at the start", 10, 6, 4, 33),
      [](GifCase& c) { c.lzw = Lzw(2, ge::ClearPolicy::kWhenFull, 0, false); });
  add(Basic("sub-blocks of one byte", 10, 6, 4, 34), [](GifCase& c) { c.blockSize = 1; });
  add(Basic("sub-blocks of seven bytes", 10, 6, 4, 35), [](GifCase& c) { c.blockSize = 7; });
  add(Basic("no trailer", 4, 3, 4, 36), [](GifCase& c) { c.afterImage.clear(); });
  // The second image is valid and holds one pixel of index 3, so a reader that went on to it could
  // change the result.
  add(Basic("a second image is not read", 4, 3, 4, 37), [](GifCase& c) {
    c.afterImage = ge::Descriptor(0, 0, 4, 3, {}, false) + ge::Byte(2) +
                   ge::SubBlocks(ge::PackCodes({{4, 3}, {3, 3}, {5, 3}})) + ";";
  });
  return cases;
}

// The large cases show each way of handling a full table; the fixture checks
// that the encoder really did fill it.
std::vector<GifCase> FullTableCases() {
  std::vector<GifCase> cases;
  GifCase wide = Basic("256 colours, cleared when full", 120, 100, 256, 40);
  wide.global = RandomColors(256, 40);
  wide.lzw = Lzw(8, ge::ClearPolicy::kWhenFull);
  cases.push_back(wide);
  // `push_back` stored a copy, so the same pixels and colours can be reused here and the two cases
  // differ only in how the full table is handled.
  wide.what = "256 colours, clear deferred: table frozen";
  wide.lzw = Lzw(8, ge::ClearPolicy::kDeferred);
  cases.push_back(wide);
  GifCase narrow = Basic("4 colours, clear deferred: table frozen", 200, 100, 4, 41);
  narrow.lzw = Lzw(2, ge::ClearPolicy::kDeferred);
  cases.push_back(narrow);
  narrow.what = "4 colours, interlaced, clear deferred";
  narrow.interlaced = true;
  cases.push_back(narrow);
  return cases;
}

// Each test gets a fresh directory and a pak that counts open handles. Tests go through `Load`, so
// the handle check also covers files that are refused.
class GifReader : public testing::Test {
 protected:
  GifReader() : published_(&pak_) {}

  // Returns null when the reader refuses the file. The handle check is an EXPECT, so a leak is
  // reported and the caller still gets the image to examine.
  std::unique_ptr<ImageLib::Image> Load(const std::string& bytes) {
    dir_.write("image.gif", bytes);
    std::unique_ptr<ImageLib::Image> image = ImageLib::GetGIFImage(dir_.file("image.gif"));
    EXPECT_EQ(pak_.openHandles, 0) << "the file is closed on every way out";
    return image;
  }

  // File and expected pixels are both derived from `c`, separately. `Expected` works from the top
  // row down even for interlaced cases, so the reader has to put the rows back in order.
  void ExpectDecoded(const GifCase& c) {
    SCOPED_TRACE(testing::Message() << c.what << " (" << c.width << "x" << c.height << ")");
    std::unique_ptr<ImageLib::Image> image = Load(FileBytes(c));
    image_files::ExpectImage(image.get(), c.width, c.height, Expected(c));
  }

  test_support::TempDir dir_;
  image_files::RecordingPak pak_;
  // Must stay declared after `pak_`, whose address it is given: members are built in this order
  // and destroyed in reverse.
  image_files::Published published_;
};

TEST_F(GifReader, DecodesWellFormedFiles) {
  for (const GifCase& c : WellFormedCases()) ExpectDecoded(c);
}

TEST_F(GifReader, FixtureStreamsHaveTheFeaturesTheyAreNamedFor) {
  const std::vector<GifCase> cases = WellFormedCases();
  for (const GifCase& c : cases) {
    // Cases are picked by words in their names. Renaming a case in `WellFormedCases` can drop its
    // check here without any failure.
    const std::string what = c.what;
    const ge::LzwStream stream = Stream(c);
    if (what.find("KwKwK") != std::string::npos) {
      EXPECT_GT(stream.kwkwkCodes, 0) << what;
    }
    if (what.find("clear codes every") != std::string::npos) {
      // More than two means the leading clear and at least two that the policy added.
      EXPECT_GT(stream.clearCodes, 2) << what;
    }
    if (what.find("no clear") != std::string::npos) {
      EXPECT_EQ(stream.clearCodes, 0) << what;
    }
  }
  for (const GifCase& c : FullTableCases()) {
    const ge::LzwStream stream = Stream(c);
    EXPECT_TRUE(stream.tableFilled) << c.what;
    if (c.lzw.clear == ge::ClearPolicy::kDeferred) {
      EXPECT_EQ(stream.clearCodes, 1) << c.what << ": only the leading clear";
    } else {
      EXPECT_GT(stream.clearCodes, 1) << c.what;
    }
  }
}

// A full table without a clear code is what encoders that defer the clear
// write: the rest of the image is decoded with the table as it stands.
TEST_F(GifReader, KeepsDecodingWithAFullTable) {
  for (const GifCase& c : FullTableCases()) ExpectDecoded(c);
}

// Streams no encoder writes, with a two-bit code size: clear 4, end 5, the
// first free code 6, codes of three bits until the free code reaches 8.
TEST_F(GifReader, StopsWhereTheCodeStreamEndsOrGoesWrong) {
  // Widths are written by hand because `PackCodes` does not work them out; each must match what a
  // decoder expects at that point.
  struct StreamCase {
    const char* what;
    std::vector<std::pair<int, int>> codes;  // code, width
    std::vector<uint8_t> decoded;            // the indices before the stop
  };
  // In "strings of strings", codes 2 and 3 make entry 6 = "2 3". Reading 6 gives 2 3 and makes
  // entry 7 = "3 2", which moves the free code to 8, so 7 is written in four bits and gives 3 2.
  const std::vector<StreamCase> cases = {
      {"end code", {{4, 3}, {1, 3}, {5, 3}, {2, 3}}, {1}},
      // Sixteen bits: no padding bits that could read as one more code.
      {"zero block without an end code", {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}}, {1, 2, 3, 0}},
      {"code above the free code", {{4, 3}, {1, 3}, {7, 3}, {2, 3}}, {1}},
      {"a string code right after a clear", {{4, 3}, {6, 3}, {1, 3}}, {}},
      {"a string code after a clear mid-stream", {{4, 3}, {1, 3}, {4, 3}, {6, 3}, {2, 3}}, {1}},
      {"end code first", {{5, 3}, {1, 3}}, {}},
      {"the free code: previous string and its first index",
       {{4, 3}, {1, 3}, {6, 3}, {5, 3}},
       {1, 1, 1}},
      {"strings of strings", {{4, 3}, {2, 3}, {3, 3}, {6, 3}, {7, 4}, {5, 4}}, {2, 3, 2, 3, 3, 2}},
      {"no clear code at the start", {{2, 3}, {3, 3}, {5, 3}}, {2, 3}},
      // Entries 6 and 7 make the free code 8: codes widen to four bits, and
      // a clear code narrows them again.
      {"widening, and the clear narrowing again",
       {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {4, 4}, {1, 3}, {2, 3}, {5, 3}},
       {0, 1, 2, 3, 1, 2}},
      {"more pixels than the image holds",
       {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 4}, {5, 4}},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const StreamCase& s : cases) {
    SCOPED_TRACE(s.what);
    GifCase c;
    c.width = 4;
    c.height = 3;
    c.global = kFour;
    const std::string file = ge::Header("89a", 4, 3, kFour) +
                             ge::Descriptor(0, 0, 4, 3, {}, false) + ge::Byte(2) +
                             ge::SubBlocks(ge::PackCodes(s.codes)) + ";";
    // Decoded pixels from the top left, the rest never written.
    std::vector<uint32_t> expected(12, 0);
    // The last case encodes 1 + 2 + 3 + 4 + 5 + 6 = 21 pixels for an image of 12, so its list
    // stops at twelve and the surplus must be dropped.
    for (size_t i = 0; i < s.decoded.size() && i < expected.size(); ++i)
      expected[i] = 0xFF000000 | kFour[s.decoded[i]];
    // A broken code stream still yields an image of full size, even if no pixel was decoded. Only
    // damage before the code data makes the reader return null.
    std::unique_ptr<ImageLib::Image> image = Load(file);
    image_files::ExpectImage(image.get(), 4, 3, expected);
  }
}

// A file cut inside the image data: the pixels of every code complete
// within the bytes left are there, the rest stay zero, and nothing is read
// past the end.
TEST_F(GifReader, CutFilesKeepWhatWasDecoded) {
  struct CutCase {
    bool interlaced;
    size_t blockSize;
    std::vector<double> keptFractions;
  };
  for (const CutCase& cut :
       {CutCase{false, 255, {0, 0.01, 0.3, 0.5, 0.99}}, CutCase{false, 8, {0.1, 0.25, 0.5, 0.75}},
        CutCase{true, 255, {0.05, 0.4, 0.8}}}) {
    GifCase c = Basic("cut", 16, 16, 16, 50);
    c.global = RandomColors(16, 50);
    c.lzw = Lzw(4);
    c.interlaced = cut.interlaced;
    c.blockSize = cut.blockSize;
    const ge::LzwStream stream = Stream(c);
    const std::string prefix = Prefix(c);
    const std::string whole = FileBytes(c);
    const std::vector<uint32_t> colors = Expected(c);
    const std::vector<int> rows = ge::FileRowOrder(c.height, c.interlaced);
    for (double fraction : cut.keptFractions) {
      // Fractions are of the compressed bytes, not of the file, and the cast rounds down. The
      // extra 1 in `kept` is the length byte of the block being cut: 20 data bytes in blocks of 8
      // need 20 / 8 + 1 = 3 length bytes.
      const size_t dataBytes = static_cast<size_t>(fraction * stream.bytes.size());
      // Up to that data byte, with the length bytes of its blocks.
      const size_t kept = prefix.size() + dataBytes + dataBytes / cut.blockSize + 1;
      SCOPED_TRACE(testing::Message() << "interlaced " << cut.interlaced << ", block size "
                                      << cut.blockSize << ", data bytes " << dataBytes);
      std::vector<uint32_t> expected(colors.size(), 0);
      // Only codes that lie wholly within the kept bytes count. Codes start at five bits here, so
      // one byte holds just the leading clear; the first index ends at bit 10 and needs the second
      // byte.
      const size_t pixels = stream.PixelsWithin(dataBytes);
      for (size_t k = 0; k < pixels; ++k) {
        // `k` counts pixels in file order. Interlaced, k = 37 is column 5 of the third stored row,
        // which is row 4, so it lands at 4 * 16 + 5 = 69.
        const size_t at = static_cast<size_t>(rows[k / c.width]) * c.width + k % c.width;
        expected[at] = colors[at];
      }
      std::unique_ptr<ImageLib::Image> image = Load(whole.substr(0, kept));
      image_files::ExpectImage(image.get(), c.width, c.height, expected);
    }
    // Cut right after the code size: an image of zeros.
    std::unique_ptr<ImageLib::Image> image = Load(prefix);
    image_files::ExpectImage(image.get(), c.width, c.height,
                             std::vector<uint32_t>(colors.size(), 0));
  }
}

TEST_F(GifReader, RefusesFilesWithoutAReadableImage) {
  const std::string header = ge::Header("89a", 4, 3, kFour);
  // A complete image, so that in the cases using it the damage ahead of it is the only reason to
  // refuse.
  const std::string image = ge::Descriptor(0, 0, 4, 3, {}, false) + ge::Byte(2) +
                            ge::SubBlocks(ge::PackCodes({{4, 3}, {1, 3}, {5, 3}})) + ";";
  // Flags are written as given, so they can promise a table that is missing or short: 0x81
  // announces four entries, 12 bytes, and the case using it supplies 5.
  auto withDescriptor = [&](int width, int height, int flags, const std::string& rest) {
    return header + "," + ge::Word(0) + ge::Word(0) + ge::Word(width) + ge::Word(height) +
           ge::Byte(flags) + rest;
  };
  const std::string data = ge::SubBlocks(ge::PackCodes({{4, 3}, {1, 3}, {5, 3}})) + ";";
  struct RefusedCase {
    const char* what;
    std::string bytes;
  };
  // `header` is 13 bytes plus a 12-byte table. `substr(6)` drops only the signature, and the first
  // 10 bytes end just before the flags. In the trailer case a good image follows the ";", so a
  // reader that ran past it would wrongly succeed.
  const std::vector<RefusedCase> cases = {
      {"GIF88a", ge::Header("88a", 4, 3, kFour) + image},
      {"lower-case signature", "gif89a" + header.substr(6) + image},
      {"other format", "\x89PNG\r\n" + header.substr(6) + image},
      {"empty file", ""},
      {"signature only, cut", "GIF8"},
      {"screen descriptor cut", header.substr(0, 10)},
      {"global table cut", header.substr(0, header.size() - 1)},
      {"trailer before any image", header + ge::Comment("c") + ";" + image},
      {"end of file before any image", header + ge::Comment("c")},
      {"extension without its label", header + "!"},
      {"extension sub-block cut", header + "!" + ge::Byte(0xFE) + ge::Byte(10) + "abc"},
      {"extension without its zero block", header + "!" + ge::Byte(0xFE) + ge::Byte(1) + "a"},
      {"descriptor cut", header + "," + ge::Word(0) + ge::Word(0) + ge::Word(4)},
      {"width 0", withDescriptor(0, 3, 0, ge::Byte(2) + data)},
      {"height 0", withDescriptor(4, 0, 0, ge::Byte(2) + data)},
      {"local table cut", withDescriptor(4, 3, 0x81, std::string(5, '\x10'))},
      {"no code size", withDescriptor(4, 3, 0, "")},
      {"code size 0", withDescriptor(4, 3, 0, ge::Byte(0) + data)},
      {"code size 1", withDescriptor(4, 3, 0, ge::Byte(1) + data)},
      {"code size 9", withDescriptor(4, 3, 0, ge::Byte(9) + data)},
      {"code size 12", withDescriptor(4, 3, 0, ge::Byte(12) + data)},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.bytes), nullptr);
  }
  // Calls the reader directly, since `Load` would create the file first.
  EXPECT_EQ(ImageLib::GetGIFImage(dir_.file("absent.gif")), nullptr);
}

TEST_F(GifReader, SizesBeyondTheLimitAllocateNothing) {
  // Valid data for a small image, which leaves the size in the descriptor as the only thing to
  // refuse.
  const std::string data = ge::Byte(2) + ge::SubBlocks(ge::PackCodes({{4, 3}, {1, 3}, {5, 3}}));
  struct SizeCase {
    int width;
    int height;
  };
  // The last size has shorter sides than the two before it but 2^26 pixels, so the area has to be
  // limited as well as each side.
  for (SizeCase s :
       {SizeCase{65535, 65535}, SizeCase{16385, 1}, SizeCase{1, 16385}, SizeCase{8192, 8192}}) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    const std::string file = ge::Header("89a", 1, 1, kFour) +
                             ge::Descriptor(0, 0, s.width, s.height, {}, false) + data + ";";
    // Created after `file`, so building the input is not part of what is watched.
    test_support::AllocationWatch allocations;
    EXPECT_EQ(Load(file), nullptr);
    // Even the smallest case would break this bound if its pixels were allocated: 16385 pixels of
    // four bytes are 65540 bytes, against 65536.
    EXPECT_LT(allocations.peak(), size_t{64} * 1024);
  }
}

}  // namespace
