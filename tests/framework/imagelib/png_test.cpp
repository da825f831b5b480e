// The PNG reader and writer. The reader is given files of every layout
// libpng writes (palettes with transparency, grey at every depth, grey with
// alpha, colour with and without alpha, 16-bit samples, interlaced, many
// chunks), made from known samples: its pixels must equal the ones computed
// from those samples and the ones libpng's own reader gives. The writer's
// files are read back by libpng. Damaged and hostile files are refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec_test_support.h"
#include "framework/imagelib/ImageLib.h"
#include "support/AllocationWatch.h"
#include "support/TempDir.h"

namespace {

using codec_test::Picture;
using codec_test::PngHeader;
using codec_test::PngLayout;

// Pixels that differ, with where the first few do.
// ---- The reader on files of every layout ---------------------------------

struct LayoutCase {
  const char* what;
  int colorType;
  int bitDepth;
  bool interlaced;
  int width, height;
  int paletteSize = 0;   // palette images
  int paletteAlpha = 0;  // tRNS entries of a palette image
  bool keyed = false;    // tRNS colour of a grey or RGB image
  bool manyChunks = false;
};

// Failures name the case, not its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

std::vector<LayoutCase> LayoutCases() {
  return {
      {"palette 8-bit with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, 37, 23, 200, 130},
      {"palette 4-bit with transparency", PNG_COLOR_TYPE_PALETTE, 4, false, 33, 9, 16, 5},
      {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false, 13, 7, 4},
      {"palette 1-bit, interlaced", PNG_COLOR_TYPE_PALETTE, 1, true, 19, 17, 2, 1},
      {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false, 21, 5},
      {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, false, 11, 6},
      {"grey 4-bit with a transparent grey", PNG_COLOR_TYPE_GRAY, 4, false, 15, 8, 0, 0, true},
      {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false, 40, 30},
      {"grey 8-bit with a transparent grey", PNG_COLOR_TYPE_GRAY, 8, false, 20, 20, 0, 0, true},
      {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false, 25, 14},
      {"grey 16-bit with a transparent grey, interlaced", PNG_COLOR_TYPE_GRAY, 16, true, 18, 11, 0,
       0, true},
      {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 31, 12},
      {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 9, 13},
      {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false, 41, 27},
      {"RGB 8-bit with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, 16, 16, 0, 0, true},
      {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, 22, 19},
      {"RGB 16-bit with a transparent colour, interlaced", PNG_COLOR_TYPE_RGB, 16, true, 14, 9, 0,
       0, true},
      {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 43, 29},
      {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 17, 21},
      {"RGBA 8-bit, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 35, 26},
      // Adam7 passes that hold no pixel at all.
      {"RGBA interlaced, one pixel", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 1, 1},
      {"RGB interlaced, 3 x 2", PNG_COLOR_TYPE_RGB, 8, true, 3, 2},
      {"grey interlaced, one column", PNG_COLOR_TYPE_GRAY, 8, true, 1, 9},
      {"RGBA with text, gamma and chromaticity chunks and many IDAT chunks",
       PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 60, 40, 0, 0, false, true},
      {"palette interlaced with many chunks", PNG_COLOR_TYPE_PALETTE, 8, true, 30, 30, 256, 256,
       false, true},
  };
}

int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// A sample of `depth` bits as 8 bits: low depths by replication (exact
// multiples), 16 bits rounded to nearest.
uint32_t To8(uint32_t v, int depth) {
  if (depth == 16) return (v * 255 + 32767) / 65535;
  return v * 255 / ((1u << depth) - 1);
}

// A file of the case's layout from random samples, and the picture those
// samples show.
struct MadeFile {
  PngLayout layout;
  Picture expected;
};

MadeFile MakePngFile(const LayoutCase& c, const std::string& path, uint32_t seed) {
  std::mt19937 rng(seed);
  MadeFile made;
  PngLayout& layout = made.layout;
  layout.colorType = c.colorType;
  layout.bitDepth = c.bitDepth;
  layout.interlaced = c.interlaced;
  layout.manyChunks = c.manyChunks;
  for (int i = 0; i < c.paletteSize; ++i)
    layout.palette.push_back({png_byte(rng()), png_byte(rng()), png_byte(rng())});
  for (int i = 0; i < c.paletteAlpha; ++i) layout.paletteAlpha.push_back(png_byte(rng()));

  const int channels = Channels(c.colorType);
  const uint32_t limit =
      c.colorType == PNG_COLOR_TYPE_PALETTE ? uint32_t(c.paletteSize) : (1u << c.bitDepth);
  std::vector<uint32_t> samples(size_t(c.width) * c.height * channels);
  for (uint32_t& s : samples) s = rng() % limit;
  if (c.keyed) {
    // The key is the colour of a pixel, and a few more pixels share it.
    layout.keyed = true;
    const uint32_t* k = &samples[size_t(rng() % (c.width * c.height)) * channels];
    layout.key.gray = png_uint_16(k[0]);
    layout.key.red = png_uint_16(k[0]);
    if (channels == 3) {
      layout.key.green = png_uint_16(k[1]);
      layout.key.blue = png_uint_16(k[2]);
    }
    const std::vector<uint32_t> key(k, k + channels);
    for (int i = 0; i < 5; ++i) {
      uint32_t* p = &samples[size_t(rng() % (c.width * c.height)) * channels];
      std::copy(key.begin(), key.end(), p);
    }
  }

  // Rows packed as the format stores them: most significant bits first,
  // 16-bit samples big-endian.
  std::vector<std::vector<png_byte>> rows(size_t(c.height));
  for (int y = 0; y < c.height; ++y) {
    auto& row = rows[size_t(y)];
    row.assign((size_t(c.width) * channels * c.bitDepth + 7) / 8, 0);
    for (int i = 0; i < c.width * channels; ++i) {
      const uint32_t s = samples[size_t(y) * c.width * channels + i];
      if (c.bitDepth == 16) {
        row[size_t(i) * 2] = png_byte(s >> 8);
        row[size_t(i) * 2 + 1] = png_byte(s);
      } else if (c.bitDepth == 8) {
        row[size_t(i)] = png_byte(s);
      } else {
        const int bit = i * c.bitDepth;
        row[size_t(bit / 8)] |= png_byte(s << (8 - c.bitDepth - bit % 8));
      }
    }
  }
  EXPECT_TRUE(codec_test::WritePngFile(path, layout, c.width, c.height, rows));

  Picture& p = made.expected;
  p.width = c.width;
  p.height = c.height;
  for (int i = 0; i < c.width * c.height; ++i) {
    const uint32_t* s = &samples[size_t(i) * channels];
    uint32_t r, g, b, a = 255;
    bool isKey = layout.keyed;
    switch (c.colorType) {
      case PNG_COLOR_TYPE_PALETTE:
        r = layout.palette[s[0]].red;
        g = layout.palette[s[0]].green;
        b = layout.palette[s[0]].blue;
        if (s[0] < layout.paletteAlpha.size()) a = layout.paletteAlpha[s[0]];
        break;
      case PNG_COLOR_TYPE_GRAY:
        r = g = b = To8(s[0], c.bitDepth);
        isKey = isKey && s[0] == layout.key.gray;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = To8(s[0], c.bitDepth);
        a = To8(s[1], c.bitDepth);
        break;
      case PNG_COLOR_TYPE_RGB:
        r = To8(s[0], c.bitDepth);
        g = To8(s[1], c.bitDepth);
        b = To8(s[2], c.bitDepth);
        isKey =
            isKey && s[0] == layout.key.red && s[1] == layout.key.green && s[2] == layout.key.blue;
        break;
      default:
        r = To8(s[0], c.bitDepth);
        g = To8(s[1], c.bitDepth);
        b = To8(s[2], c.bitDepth);
        a = To8(s[3], c.bitDepth);
        break;
    }
    if (isKey && (c.colorType == PNG_COLOR_TYPE_GRAY || c.colorType == PNG_COLOR_TYPE_RGB)) a = 0;
    p.argb.push_back(a << 24 | r << 16 | g << 8 | b);
  }
  return made;
}

class PngLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayouts, ReadAsTheSamplesAndLibpngSay) {
  const LayoutCase& c = GetParam();
  test_support::TempDir dir;
  const std::string path = dir.file("image.png");
  const MadeFile made = MakePngFile(c, path, 1234);

  PngHeader header;
  Picture reference;
  ASSERT_TRUE(codec_test::ReadPngReference(path, &reference, &header));
  ASSERT_EQ(header.colorType, c.colorType);
  ASSERT_EQ(header.bitDepth, c.bitDepth);
  ASSERT_EQ(header.interlace != PNG_INTERLACE_NONE, c.interlaced);
  // The expectation and libpng agree, so neither is wrong by itself.
  ASSERT_EQ(reference.argb, made.expected.argb);

  const auto image = ImageLib::GetPNGImage(path);
  EXPECT_TRUE(SamePixels(made.expected, image.get()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return codec_test::Slug(info.param.what); });

// Readers run on the resource-loading threads at once: nothing is shared.
TEST(PngReader, ThreadsReadAtOnce) {
  test_support::TempDir dir;
  const std::vector<LayoutCase> cases = LayoutCases();
  std::vector<MadeFile> made;
  for (size_t i = 0; i < cases.size(); ++i)
    made.push_back(MakePngFile(cases[i], dir.file(std::to_string(i) + ".png"), uint32_t(i)));
  std::vector<int> good(cases.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 10; ++round) {
        const auto image = ImageLib::GetPNGImage(dir.file(std::to_string(i) + ".png"));
        good[i] += image != nullptr && SamePixels(made[i].expected, image.get());
      }
    });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(good[i], 10) << cases[i].what;
}

// ---- Damaged and hostile files -------------------------------------------

uint32_t BigEndian(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void PutBigEndian(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (24 - 8 * i));
}

// Gives the chunk at `at` (its length field) a correct CRC again.
void FixCrc(std::string& bytes, size_t at) {
  const uint32_t length = BigEndian(bytes, at);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&bytes[at + 4]), length + 4);
  PutBigEndian(bytes, at + 8 + length, uint32_t(crc));
}

// The IHDR chunk follows the 8-byte signature; its width and height come
// first.
constexpr size_t kIhdr = 8;

std::string WithSize(std::string bytes, uint32_t width, uint32_t height) {
  PutBigEndian(bytes, kIhdr + 8, width);
  PutBigEndian(bytes, kIhdr + 12, height);
  FixCrc(bytes, kIhdr);
  return bytes;
}

// The header, then a text chunk that claims 1.4 GB in a short file.
std::string WithLongTextChunk(const std::string& bytes) {
  return bytes.substr(0, kIhdr + 25) + std::string("\x58\0\0\0zTXt", 8) + "Comment" +
         std::string(40, '\0');
}

TEST(PngReader, DamagedAndHostileFilesGiveNull) {
  test_support::TempDir dir;
  const std::string good = dir.file("good.png");
  MakePngFile({"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 64, 48}, good, 7);
  const std::string bytes = codec_test::ReadFileBytes(good);
  ASSERT_GT(bytes.size(), 200u);
  ASSERT_NE(ImageLib::GetPNGImage(good), nullptr);

  std::string badSignature = bytes;
  badSignature[1] = 'Q';
  std::string badCrc = bytes;
  badCrc[kIhdr + 8 + 13] ^= 0x01;  // the IHDR's CRC
  std::string badDepth = bytes;
  badDepth[kIhdr + 16] = 7;
  FixCrc(badDepth, kIhdr);

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"signature only", bytes.substr(0, 8)},
      {"cut inside the header", bytes.substr(0, 20)},
      {"cut after the header", bytes.substr(0, 33)},
      {"cut inside the image data", bytes.substr(0, bytes.size() / 2)},
      {"cut before the end chunk", bytes.substr(0, bytes.size() - 12)},
      {"bad signature", badSignature},
      {"bad header CRC", badCrc},
      {"bit depth 7", badDepth},
      {"width 0", WithSize(bytes, 0, 48)},
      // Sizes libpng accepts that are beyond what the reader allows.
      {"width above the side limit", WithSize(bytes, ImageLib::kMaxImageSide + 1, 1)},
      {"16384 x 16384", WithSize(bytes, 16384, 16384)},
      {"2^31-1 x 2^31-1", WithSize(bytes, 0x7FFFFFFF, 0x7FFFFFFF)},
      // Larger than the data: the rows run out.
      {"more rows than the data holds", WithSize(bytes, 64, 4800)},
      {"not a PNG at all", std::string(500, '\x89')},
      {"a text chunk longer than the file", WithLongTextChunk(bytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bad.png");
    codec_test::WriteFileBytes(path, c.bytes);
    codec_test::RecordingPak pak;
    test_support::AllocationWatch allocations;
    EXPECT_EQ(ImageLib::GetPNGImage(path), nullptr);
    // No read asks for a length the file claims (libpng allocates first).
    EXPECT_LT(pak.largestRead(), 64u << 10);
    // Refused sizes are refused before the pixels are allocated.
    if (c.bytes.size() > kIhdr + 16 && BigEndian(c.bytes, kIhdr + 8) > 64) {
      EXPECT_LT(allocations.peak(), 1u << 20);
    }
  }
  EXPECT_EQ(ImageLib::GetPNGImage(dir.file("missing.png")), nullptr);
  EXPECT_EQ(ImageLib::GetPNGImage(dir.path()), nullptr);
}

// Images are read through the package-aware file functions: an entry of a
// package reads as the same file on disk.
TEST(PngReader, ReadsAPackageEntry) {
  test_support::TempDir dir;
  const MadeFile made =
      MakePngFile({"palette interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, 30, 20, 50, 20},
                  dir.file("p.png"), 3);
  codec_test::RecordingPak pak;
  ASSERT_TRUE(codec_test::AddPackageWith(pak, dir.file("images.pak"),
                                         "imagelib_codec_entries\\picture.png",
                                         codec_test::ReadFileBytes(dir.file("p.png"))));
  EXPECT_TRUE(
      SamePixels(made.expected, ImageLib::GetPNGImage("imagelib_codec_entries/Picture.PNG").get()));
}

// ---- The writer ----------------------------------------------------------

struct WriterCase {
  const char* what;
  Picture picture;
};

std::vector<WriterCase> WriterCases() {
  Picture every;  // each alpha value, each colour byte in each channel
  every.width = 256;
  every.height = 3;
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 256; ++x)
      every.argb.push_back(x << 24 | ((x + y * 85) & 0xFF) << 16 | ((255 - x) << 8) | (x ^ 0x5A));
  return {
      {"natural picture with alpha, odd size", codec_test::NaturalPicture(97, 61, 3, true)},
      {"every alpha and byte value", every},
      {"one pixel", Picture{1, 1, {0x80FF0001}}},
      {"one row", codec_test::NaturalPicture(300, 1, 4, true)},
      {"one column", codec_test::NaturalPicture(1, 70, 5, true)},
  };
}

TEST(PngWriter, RoundTripsExactlyAs8BitRgbaNotInterlaced) {
  test_support::TempDir dir;
  for (WriterCase& c : WriterCases()) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("out.png");
    const auto source =
        ImageLib::Image::Borrow(c.picture.argb.data(), c.picture.width, c.picture.height);
    ASSERT_TRUE(ImageLib::WritePNGImage(path, *source));

    PngHeader header;
    Picture read;
    ASSERT_TRUE(codec_test::ReadPngReference(path, &read, &header));
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_EQ(header.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(header.interlace, PNG_INTERLACE_NONE);
    ASSERT_TRUE(header.hasSignificantBits);
    EXPECT_EQ(header.significantBits.red, 8);
    EXPECT_EQ(header.significantBits.green, 8);
    EXPECT_EQ(header.significantBits.blue, 8);
    EXPECT_EQ(header.significantBits.alpha, 8);
    EXPECT_EQ(read.argb, c.picture.argb);
    EXPECT_TRUE(SamePixels(c.picture, ImageLib::GetPNGImage(path).get()));
  }
}

TEST(PngWriter, FailuresReturnFalse) {
  test_support::TempDir dir;
  Picture p = codec_test::NaturalPicture(8, 8, 1, true);
  const auto image = ImageLib::Image::Borrow(p.argb.data(), 8, 8);
  EXPECT_FALSE(ImageLib::WritePNGImage(dir.file("no/such/folder/out.png"), *image));
  EXPECT_FALSE(ImageLib::WritePNGImage(dir.path(), *image));  // a folder

  // Sizes the format cannot hold: the coder refuses them; the file it had
  // begun stays.
  const struct {
    const char* what;
    int width, height;
  } sizes[] = {{"zero width", 0, 8}, {"zero height", 8, 0}, {"negative width", -8, 8}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.what);
    const auto bad = ImageLib::Image::Borrow(p.argb.data(), s.width, s.height);
    const std::string path = dir.file(std::string(s.what) + ".png");
    EXPECT_FALSE(ImageLib::WritePNGImage(path, *bad));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  // An image without pixels is refused before any file is made.
  ImageLib::Image empty;
  empty.width = 4;
  empty.height = 4;
  EXPECT_FALSE(ImageLib::WritePNGImage(dir.file("empty.png"), empty));
  EXPECT_FALSE(std::filesystem::exists(dir.file("empty.png")));
}

// ---- Seeds of the fuzz target -------------------------------------------

// Writes the seed corpus of fuzz/fuzz_png.cpp: each layout above in a small
// size, and damaged files. Run by hand from the top folder (one command):
//   FUZZ_SEED_FOLDER=fuzz/corpus/fuzz_png build/bin/imagelib_codecs_test
//     --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.DISABLED_Png
TEST(FuzzSeeds, DISABLED_Png) {
  const std::string folder = codec_test::SeedFolder();
  if (folder.empty()) GTEST_SKIP() << "FUZZ_SEED_FOLDER names the folder to fill";
  for (LayoutCase c : LayoutCases()) {
    c.width = std::min(c.width, 20);
    c.height = std::min(c.height, 14);
    MakePngFile(c, folder + "/" + codec_test::Slug(c.what) + ".png", 99);
  }
  const std::string good = folder + "/rgba_8_bit.png";
  const std::string bytes = codec_test::ReadFileBytes(good);
  ASSERT_FALSE(bytes.empty());
  codec_test::WriteFileBytes(folder + "/cut_in_the_image_data.png",
                             bytes.substr(0, bytes.size() / 2));
  std::string badCrc = bytes;
  badCrc[kIhdr + 8 + 13] ^= 0x01;
  codec_test::WriteFileBytes(folder + "/bad_header_crc.png", badCrc);
  codec_test::WriteFileBytes(folder + "/above_the_pixel_limit.png", WithSize(bytes, 16384, 16384));
  codec_test::WriteFileBytes(folder + "/text_chunk_longer_than_the_file.png",
                             WithLongTextChunk(bytes));
}

}  // namespace
