// The TGA reader on files written with every header field chosen: the ID
// field and colour map passed over, both row orders, and every kind it does
// not read refused without reading past the file or allocating by a damaged
// header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "image_files_support.h"
#include "support/AllocationWatch.h"
#include "support/TempDir.h"

namespace {

using image_files::SimpleTga;
using image_files::Tga;
using image_files::TgaBytes;

// When loads is true, tga is also the expected result: its width, height and pixels are compared
// with the image read back.
struct TgaCase {
  const char* what;
  Tga tga;
  bool loads;
};

// Takes the image by value, so the base image in Cases stays unchanged from one case to the next.
Tga With(Tga t, void (*change)(Tga&)) {
  change(t);
  return t;
}

std::vector<TgaCase> Cases() {
  Tga colors;
  colors.width = 3;
  colors.height = 2;
  // Every byte different, so a swapped channel or row shows.
  colors.pixels = {0x01020304, 0x11121314, 0x21222324, 0xF1F2F3F4, 0x00FF0080, 0xFF000000};
  return {
      {"bottom-up, the default", colors, true},
      {"top-down origin bit", With(colors, [](Tga& t) { t.topDown = true; }), true},
      {"one pixel", SimpleTga(1, 1), true},
      {"one column", SimpleTga(1, 5), true},
      {"ID field of 255 bytes", With(colors, [](Tga& t) { t.id = std::string(255, 'i'); }), true},
      {"colour map of 24-bit entries",
       With(colors,
            [](Tga& t) {
              // The reader has to pass over 3 entries of 3 bytes, 9 in all, before the pixels.
              t.colorMapType = 1;
              t.colorMapLength = 3;
              t.colorMapEntryBits = 24;
            }),
       true},
      // 15-bit entries take two bytes each.
      {"colour map of 15-bit entries with an ID, top-down",
       With(colors,
            [](Tga& t) {
              // Two ID bytes and 7 entries of two bytes follow the 18-byte header, so the pixels
              // start at offset 34. Rounding 15 bits down to one byte would start them too early.
              t.id = "id";
              t.colorMapType = 1;
              t.colorMapLength = 7;
              t.colorMapEntryBits = 15;
              t.topDown = true;
            }),
       true},
      {"map fields of an image without a map",
       With(colors,
            [](Tga& t) {
              // Type 0 means that no map is stored. Skipping the 9 bytes these fields describe
              // would shift every pixel.
              t.colorMapType = 0;
              t.colorMapLength = 3;
              t.colorMapEntryBits = 24;
            }),
       true},
      {"origin fields are not used",
       With(colors,
            [](Tga& t) {
              t.xOrigin = 500;
              t.yOrigin = 9;
            }),
       true},
      {"trailing bytes after the pixels", With(colors, [](Tga& t) { t.cutBytes = -7; }), true},

      {"depth 24", With(colors, [](Tga& t) { t.depth = 24; }), false},
      {"depth 16", With(colors, [](Tga& t) { t.depth = 16; }), false},
      {"colour-mapped image", With(colors, [](Tga& t) { t.imageType = 1; }), false},
      {"run-length true colour", With(colors, [](Tga& t) { t.imageType = 10; }), false},
      {"grey", With(colors, [](Tga& t) { t.imageType = 3; }), false},
      {"unknown colour-map type", With(colors, [](Tga& t) { t.colorMapType = 2; }), false},
      {"one pixel byte short", With(colors, [](Tga& t) { t.cutBytes = 1; }), false},
      {"colour map running past the end",
       With(colors,
            [](Tga& t) {
              // The cut equals the size of the map, 9 bytes. What remains is 42 bytes, exactly the
              // header and the 24 pixel bytes, so a size check that left the map out would accept
              // the file.
              t.colorMapType = 1;
              t.colorMapLength = 3;
              t.colorMapEntryBits = 24;
              t.cutBytes = 9;
            }),
       false},
      {"width 0", SimpleTga(0, 3), false},
      {"height 0", SimpleTga(3, 0), false},
  };
}

TEST(TgaReader, ReadsTrueColorFilesAndRefusesTheRest) {
  test_support::TempDir dir;
  // The pak counts open handles, so a file left open by a refused case is noticed too. It is
  // declared before published so that it outlives its publication.
  image_files::RecordingPak pak;
  image_files::Published published(&pak);
  for (const TgaCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    dir.write("image.tga", TgaBytes(c.tga));
    std::unique_ptr<ImageLib::Image> image = ImageLib::GetTGAImage(dir.file("image.tga"));
    if (c.loads)
      image_files::ExpectImage(image.get(), c.tga.width, c.tga.height, c.tga.pixels);
    else
      EXPECT_EQ(image, nullptr);
    EXPECT_EQ(pak.openHandles, 0) << "the file is closed on every way out";
  }
}

TEST(TgaReader, ShortHeadersAndMissingFilesGiveNothing) {
  test_support::TempDir dir;
  image_files::RecordingPak pak;
  image_files::Published published(&pak);
  // The header is a valid one for a single pixel, so at length 18 only the missing pixel data can
  // be the reason for refusal. Lengths 0, 1 and 17 end inside the header.
  const std::string header = TgaBytes(SimpleTga(1, 1)).substr(0, 18);
  for (size_t length : {size_t{0}, size_t{1}, size_t{17}, size_t{18}}) {
    SCOPED_TRACE(length);
    dir.write("short.tga", header.substr(0, length));
    EXPECT_EQ(ImageLib::GetTGAImage(dir.file("short.tga")), nullptr);
    EXPECT_EQ(pak.openHandles, 0);
  }
  EXPECT_EQ(ImageLib::GetTGAImage(dir.file("absent.tga")), nullptr);
}

// A header asks for far more pixels than the file holds: refused before any
// pixel block is allocated, whether or not the size passes the side limits.
TEST(TgaReader, SizesBeyondTheFileAllocateNothing) {
  test_support::TempDir dir;
  struct SizeCase {
    int width;
    int height;
  };
  // 65535x65535 at four bytes a pixel is 17179344900 bytes, which does not fit in 32 bits. 16384x1
  // needs 65536 bytes, exactly the allocation limit below, so even that small block would fail the
  // test.
  for (SizeCase s :
       {SizeCase{65535, 65535}, SizeCase{4096, 4096}, SizeCase{16384, 1}, SizeCase{1, 16384}}) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    Tga t = SimpleTga(2, 2);
    std::string bytes = TgaBytes(t);
    // Only the width and height change; the file keeps the 16 pixel bytes of a 2x2 image.
    bytes.replace(12, 4, image_files::Le16(s.width) + image_files::Le16(s.height));
    dir.write("huge.tga", bytes);
    // Created after the file has been written, so that building the test data is not part of what
    // is watched.
    test_support::AllocationWatch allocations;
    EXPECT_EQ(ImageLib::GetTGAImage(dir.file("huge.tga")), nullptr);
    EXPECT_LT(allocations.peak(), size_t{64} * 1024);
  }
}

}  // namespace
