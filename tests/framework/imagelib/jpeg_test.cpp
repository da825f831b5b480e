// The JPEG writer and reader. The writer's files must be the very bytes
// libjpeg writes for the same pixels at the same quality (baseline, RGB
// coded as YCbCr, alpha dropped), and close to the source at quality 100.
// The reader is given files libjpeg makes (baseline and progressive, every
// subsampling, grey, CMYK and YCCK, restart markers): its pixels must equal
// libjpeg's own default decode. Damaged and hostile files are refused or,
// cut short inside the image data, read as far as they go.
#include <gtest/gtest.h>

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

using codec_test::JpegFacts;
using codec_test::JpegLayout;
using codec_test::Picture;

std::unique_ptr<ImageLib::Image> Borrow(Picture& p) {
  return ImageLib::Image::Borrow(p.argb.data(), p.width, p.height);
}

// The RGB bytes of a picture, as libjpeg takes them.
std::vector<uint8_t> RgbSamples(const Picture& p) {
  std::vector<uint8_t> s;
  for (uint32_t w : p.argb) {
    s.push_back(uint8_t(w >> 16));
    s.push_back(uint8_t(w >> 8));
    s.push_back(uint8_t(w));
  }
  return s;
}

// ---- The writer ----------------------------------------------------------

TEST(JpegWriter, WritesWhatLibjpegWritesAtTheGivenQuality) {
  test_support::TempDir dir;
  Picture picture = codec_test::NaturalPicture(83, 57, 11, true);
  const auto image = Borrow(picture);
  // Quality 0 and above 100 are what libjpeg makes of them (1 and 100).
  for (int quality : {0, 1, 10, 50, 75, 90, 100, 150}) {
    SCOPED_TRACE(quality);
    const std::string ours = dir.file("ours.jpg"), theirs = dir.file("theirs.jpg");
    ASSERT_TRUE(ImageLib::WriteJPEGImage(ours, *image, quality));
    JpegLayout layout;
    layout.quality = quality;
    layout.hSampling = layout.vSampling = 2;  // libjpeg's default for colour
    ASSERT_TRUE(codec_test::WriteJpegFile(theirs, layout, picture.width, picture.height,
                                          RgbSamples(picture)));
    EXPECT_EQ(codec_test::ReadFileBytes(ours), codec_test::ReadFileBytes(theirs));

    JpegFacts facts;
    Picture read;
    ASSERT_TRUE(codec_test::ReadJpegReference(ours, &read, &facts));
    EXPECT_TRUE(facts.baseline);
    EXPECT_FALSE(facts.progressive);
    EXPECT_EQ(facts.components, 3);
    EXPECT_EQ(facts.space, JCS_YCbCr);
    EXPECT_EQ(facts.width, picture.width);
    EXPECT_EQ(facts.height, picture.height);
  }
}

TEST(JpegWriter, DropsTheAlpha) {
  test_support::TempDir dir;
  Picture translucent = codec_test::NaturalPicture(40, 30, 12, true);
  Picture opaque = translucent;
  for (uint32_t& w : opaque.argb) w |= 0xFF000000u;
  ASSERT_TRUE(ImageLib::WriteJPEGImage(dir.file("a.jpg"), *Borrow(translucent), 80));
  ASSERT_TRUE(ImageLib::WriteJPEGImage(dir.file("b.jpg"), *Borrow(opaque), 80));
  EXPECT_EQ(codec_test::ReadFileBytes(dir.file("a.jpg")),
            codec_test::ReadFileBytes(dir.file("b.jpg")));
}

// At quality 100 the file is close to the source: the error comes from the
// halved chroma and the rounding of the transform. Measured on this
// picture: a mean channel error of 0.6 and a largest of 12, at colour
// edges; the tolerance leaves a little room for other libjpeg builds.
TEST(JpegWriter, QualityHundredStaysCloseToTheSource) {
  constexpr double kMeanTolerance = 1.0;
  constexpr int kMaxTolerance = 16;
  test_support::TempDir dir;
  Picture picture = codec_test::NaturalPicture(128, 96, 13, false);
  ASSERT_TRUE(ImageLib::WriteJPEGImage(dir.file("q.jpg"), *Borrow(picture), 100));
  const auto read = ImageLib::GetJPEGImage(dir.file("q.jpg"));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->width, picture.width);
  ASSERT_EQ(read->height, picture.height);
  double sum = 0;
  int largest = 0;
  for (size_t i = 0; i < picture.argb.size(); ++i) {
    EXPECT_EQ(read->bits[i] >> 24, 0xFFu);
    for (int shift : {0, 8, 16}) {
      const int d =
          std::abs(int((read->bits[i] >> shift) & 0xFF) - int((picture.argb[i] >> shift) & 0xFF));
      sum += d;
      largest = std::max(largest, d);
    }
  }
  const double mean = sum / (picture.argb.size() * 3.0);
  EXPECT_LE(mean, kMeanTolerance);
  EXPECT_LE(largest, kMaxTolerance);
}

TEST(JpegWriter, FailuresReturnFalse) {
  test_support::TempDir dir;
  Picture p = codec_test::NaturalPicture(8, 8, 1, false);
  const auto image = Borrow(p);
  EXPECT_FALSE(ImageLib::WriteJPEGImage(dir.file("no/such/folder/out.jpg"), *image, 90));
  EXPECT_FALSE(ImageLib::WriteJPEGImage(dir.path(), *image, 90));

  // Sizes the format cannot hold: refused by the coder; the file it had
  // begun stays.
  std::vector<uint32_t> wide(70000, 0xFF336699);
  const struct {
    const char* what;
    uint32_t* bits;
    int width, height;
  } sizes[] = {{"zero width", p.argb.data(), 0, 8},
               {"zero height", p.argb.data(), 8, 0},
               {"negative height", p.argb.data(), 8, -1},
               {"wider than 65500", wide.data(), 70000, 1}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.what);
    const auto bad = ImageLib::Image::Borrow(s.bits, s.width, s.height);
    const std::string path = dir.file(std::string(s.what) + ".jpg");
    EXPECT_FALSE(ImageLib::WriteJPEGImage(path, *bad, 90));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  ImageLib::Image empty;
  empty.width = 4;
  empty.height = 4;
  EXPECT_FALSE(ImageLib::WriteJPEGImage(dir.file("empty.jpg"), empty, 90));
  EXPECT_FALSE(std::filesystem::exists(dir.file("empty.jpg")));
}

// ---- The reader ----------------------------------------------------------

struct ReaderCase {
  const char* what;
  JpegLayout layout;
  int width, height;
};

// Failures name the case, not its bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.what; }

JpegLayout Layout(int components, int h, int v, bool progressive, int restartRows = 0,
                  int quality = 85, bool ycck = false) {
  JpegLayout l;
  l.components = components;
  l.hSampling = h;
  l.vSampling = v;
  l.progressive = progressive;
  l.restartRows = restartRows;
  l.quality = quality;
  l.ycck = ycck;
  return l;
}

std::vector<ReaderCase> ReaderCases() {
  return {
      {"baseline 4:4:4", Layout(3, 1, 1, false), 83, 57},
      {"baseline 4:2:2", Layout(3, 2, 1, false), 83, 57},
      {"baseline 4:2:0", Layout(3, 2, 2, false), 83, 57},
      {"baseline 4:4:0", Layout(3, 1, 2, false), 50, 41},
      {"baseline 4:1:1", Layout(3, 4, 1, false), 70, 20},
      {"progressive 4:4:4", Layout(3, 1, 1, true), 83, 57},
      {"progressive 4:2:2", Layout(3, 2, 1, true), 64, 48},
      {"progressive 4:2:0", Layout(3, 2, 2, true), 97, 61},
      {"grey baseline", Layout(1, 1, 1, false), 45, 33},
      {"grey progressive", Layout(1, 1, 1, true), 45, 33},
      {"baseline with restart markers", Layout(3, 2, 2, false, 1), 120, 80},
      {"progressive with restart markers", Layout(3, 2, 2, true, 2), 120, 80},
      {"CMYK baseline", Layout(4, 1, 1, false), 37, 29},
      {"CMYK progressive", Layout(4, 1, 1, true), 37, 29},
      {"YCCK", Layout(4, 2, 2, false, 0, 85, true), 40, 24},
      {"one pixel", Layout(3, 2, 2, false), 1, 1},
      {"one row of 4:2:0", Layout(3, 2, 2, false), 200, 1},
      {"quality 5", Layout(3, 2, 2, false, 0, 5), 64, 64},
  };
}

// Interleaved samples for a case: the picture's colours, its grey, or CMYK
// inks derived from it.
std::vector<uint8_t> Samples(const Picture& p, int components) {
  if (components == 3) return RgbSamples(p);
  std::vector<uint8_t> s;
  for (uint32_t w : p.argb) {
    const int r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
    if (components == 1) {
      s.push_back(uint8_t((r * 3 + g * 5 + b * 2) / 10));
    } else {
      const int k = std::max({r, g, b});
      s.push_back(uint8_t(255 - (k - r)));
      s.push_back(uint8_t(255 - (k - g)));
      s.push_back(uint8_t(255 - (k - b)));
      s.push_back(uint8_t(k));
    }
  }
  return s;
}

class JpegLayouts : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(JpegLayouts, ReadAsLibjpegDecodes) {
  const ReaderCase& c = GetParam();
  test_support::TempDir dir;
  const std::string path = dir.file("image.jpg");
  const Picture source = codec_test::NaturalPicture(c.width, c.height, 21, false);
  ASSERT_TRUE(codec_test::WriteJpegFile(path, c.layout, c.width, c.height,
                                        Samples(source, c.layout.components)));
  JpegFacts facts;
  Picture reference;
  ASSERT_TRUE(codec_test::ReadJpegReference(path, &reference, &facts));
  // The file is what the case says it is.
  EXPECT_EQ(facts.components, c.layout.components);
  EXPECT_EQ(facts.progressive, c.layout.progressive);
  EXPECT_EQ(facts.hSampling, c.layout.components == 4 && !c.layout.ycck ? 1 : c.layout.hSampling);
  EXPECT_EQ(facts.restartInterval != 0, c.layout.restartRows != 0);
  if (c.layout.components == 4) {
    EXPECT_TRUE(facts.adobeMarker);
    EXPECT_EQ(facts.space, c.layout.ycck ? JCS_YCCK : JCS_CMYK);
  }

  // Read through the package-aware functions in 4096-byte blocks.
  codec_test::RecordingPak pak;
  EXPECT_TRUE(SamePixels(reference, ImageLib::GetJPEGImage(path).get()));
  EXPECT_EQ(pak.largestRead(), 4096u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegLayouts, ::testing::ValuesIn(ReaderCases()),
                         [](const auto& info) { return codec_test::Slug(info.param.what); });

// CMYK as Adobe writes it stores the inks inverted (255 is no ink). Flat
// 16 x 16 patches at quality 100 decode to their exact values, so each
// patch's colour is known without any decoder: no ink is white, full
// cyan is 0x00FFFF, half black halves every colour.
TEST(JpegReader, CmykPatchesHaveTheirInksColours) {
  const struct {
    uint8_t c, m, y, k;  // as stored
    uint32_t argb;
  } patches[] = {
      {255, 255, 255, 255, 0xFFFFFFFF},  // no ink
      {0, 255, 255, 255, 0xFF00FFFF},    // full cyan
      {255, 0, 255, 255, 0xFFFF00FF},    // full magenta
      {255, 255, 0, 255, 0xFFFFFF00},    // full yellow
      {255, 255, 255, 0, 0xFF000000},    // full black
      {255, 255, 255, 128, 0xFF808080},  // half black
      {128, 255, 255, 128, 0xFF408080},  // half cyan over half black
  };
  constexpr int kPatch = 16;
  const int width = kPatch * int(std::size(patches)), height = kPatch;
  std::vector<uint8_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto& p = patches[x / kPatch];
      samples.insert(samples.end(), {p.c, p.m, p.y, p.k});
    }
  test_support::TempDir dir;
  ASSERT_TRUE(codec_test::WriteJpegFile(dir.file("cmyk.jpg"), Layout(4, 1, 1, false, 0, 100), width,
                                        height, samples));
  const auto image = ImageLib::GetJPEGImage(dir.file("cmyk.jpg"));
  ASSERT_NE(image, nullptr);
  for (size_t i = 0; i < std::size(patches); ++i)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < kPatch; ++x)
        ASSERT_EQ(image->bits[size_t(y) * width + i * kPatch + x], patches[i].argb)
            << "patch " << i << " (" << x << "," << y << ")";
}

// Images are read through the package-aware file functions: an entry of a
// package reads as the same file on disk, also when it is cut short.
TEST(JpegReader, ReadsAPackageEntry) {
  test_support::TempDir dir;
  const Picture source = codec_test::NaturalPicture(70, 50, 8, false);
  ASSERT_TRUE(codec_test::WriteJpegFile(dir.file("p.jpg"), Layout(3, 2, 2, true), 70, 50,
                                        RgbSamples(source)));
  const std::string bytes = codec_test::ReadFileBytes(dir.file("p.jpg"));
  codec_test::WriteFileBytes(dir.file("cut.jpg"), bytes.substr(0, bytes.size() - 100));
  Picture whole, cut;
  ASSERT_TRUE(codec_test::ReadJpegReference(dir.file("p.jpg"), &whole));
  ASSERT_TRUE(codec_test::ReadJpegReference(dir.file("cut.jpg"), &cut));
  codec_test::RecordingPak pak;
  ASSERT_TRUE(codec_test::AddPackageWith(pak, dir.file("a.pak"),
                                         "imagelib_codec_entries\\picture.jpg", bytes));
  ASSERT_TRUE(codec_test::AddPackageWith(pak, dir.file("b.pak"), "imagelib_codec_entries\\cut.jpg",
                                         bytes.substr(0, bytes.size() - 100)));
  EXPECT_TRUE(
      SamePixels(whole, ImageLib::GetJPEGImage("imagelib_codec_entries/picture.jpg").get()));
  EXPECT_TRUE(SamePixels(cut, ImageLib::GetJPEGImage("imagelib_codec_entries/cut.jpg").get()));
}

// The offset of the first marker `code` among the header's segments; 0
// when there is none before the image data.
size_t FindMarker(const std::string& bytes, uint8_t code) {
  size_t at = 2;
  while (at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF) {
    const uint8_t marker = uint8_t(bytes[at + 1]);
    if (marker == code) return at;
    if (marker == 0xDA) return 0;
    at += 2 + (size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]));
  }
  return 0;
}

// The frame header's height and width replaced.
std::string WithSize(std::string bytes, int width, int height) {
  size_t sof = FindMarker(bytes, 0xC0);
  if (sof == 0) sof = FindMarker(bytes, 0xC2);
  EXPECT_NE(sof, 0u);
  bytes[sof + 5] = char(height >> 8);
  bytes[sof + 6] = char(height);
  bytes[sof + 7] = char(width >> 8);
  bytes[sof + 8] = char(width);
  return bytes;
}

// The first scan (its SOS segment and coded data) repeated: libjpeg takes
// a repeated scan with a warning, so the count of scans is free.
std::string WithRepeatedFirstScan(const std::string& bytes, int times) {
  const size_t sos = bytes.find("\xFF\xDA", 2);
  size_t end = sos + 2;
  while (end + 1 < bytes.size() &&
         !(uint8_t(bytes[end]) == 0xFF && uint8_t(bytes[end + 1]) != 0 &&
           (uint8_t(bytes[end + 1]) < 0xD0 || uint8_t(bytes[end + 1]) > 0xD7)))
    ++end;
  std::string out = bytes.substr(0, end);
  for (int i = 0; i < times; ++i) out += bytes.substr(sos, end - sos);
  return out + bytes.substr(end);
}

TEST(JpegReader, DamagedAndHostileFilesGiveNull) {
  test_support::TempDir dir;
  const Picture source = codec_test::NaturalPicture(64, 48, 31, false);
  ASSERT_TRUE(codec_test::WriteJpegFile(dir.file("base.jpg"), Layout(3, 2, 2, false), 64, 48,
                                        RgbSamples(source)));
  ASSERT_TRUE(codec_test::WriteJpegFile(dir.file("prog.jpg"), Layout(3, 2, 2, true), 64, 48,
                                        RgbSamples(source)));
  const std::string base = codec_test::ReadFileBytes(dir.file("base.jpg"));
  const std::string prog = codec_test::ReadFileBytes(dir.file("prog.jpg"));
  const size_t sos = base.find("\xFF\xDA", 2);
  ASSERT_NE(sos, std::string::npos);

  std::string twelveBit = base;
  twelveBit[FindMarker(base, 0xC0) + 4] = 12;

  const struct {
    const char* what;
    std::string bytes;
    bool hugeSize;
  } cases[] = {
      {"empty file", "", false},
      {"start marker only", base.substr(0, 2), false},
      {"start and end markers", "\xFF\xD8\xFF\xD9", false},
      {"cut inside the tables", base.substr(0, 40), false},
      {"cut just before the scan", base.substr(0, sos), false},
      {"bad signature", "\xFF\xD9" + base.substr(2), false},
      {"not a JPEG at all", std::string(300, 'J'), false},
      {"12-bit samples", twelveBit, false},
      {"zero height", WithSize(base, 64, 0), false},
      {"above the side limit", WithSize(base, ImageLib::kMaxImageSide + 1, 8), true},
      {"above the pixel limit", WithSize(base, 16384, 16384), true},
      {"65535 x 65535", WithSize(base, 65535, 65535), true},
      {"too many progressive scans", WithRepeatedFirstScan(prog, 600), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bad.jpg");
    codec_test::WriteFileBytes(path, c.bytes);
    test_support::AllocationWatch allocations;
    EXPECT_EQ(ImageLib::GetJPEGImage(path), nullptr);
    if (c.hugeSize) {
      EXPECT_LT(allocations.peak(), 1u << 20);
    }
  }
  EXPECT_EQ(ImageLib::GetJPEGImage(dir.file("missing.jpg")), nullptr);
  EXPECT_EQ(ImageLib::GetJPEGImage(dir.path()), nullptr);

  // Repeated scans below the limit are read as libjpeg reads them.
  codec_test::WriteFileBytes(dir.file("scans.jpg"), WithRepeatedFirstScan(prog, 20));
  Picture reference;
  ASSERT_TRUE(codec_test::ReadJpegReference(dir.file("scans.jpg"), &reference));
  EXPECT_TRUE(SamePixels(reference, ImageLib::GetJPEGImage(dir.file("scans.jpg")).get()));
}

// A file cut inside its image data keeps what was decoded: the rows before
// the cut are those of the whole file.
TEST(JpegReader, ShortFilesKeepTheRowsBeforeTheCut) {
  test_support::TempDir dir;
  const Picture source = codec_test::NaturalPicture(96, 96, 41, false);
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::string whole = dir.file("whole.jpg"), cut = dir.file("cut.jpg");
    ASSERT_TRUE(
        codec_test::WriteJpegFile(whole, Layout(3, 2, 2, progressive), 96, 96, RgbSamples(source)));
    // Cut halfway through the coded data of the last scan (the only one of
    // a baseline file), where no table is cut.
    const std::string bytes = codec_test::ReadFileBytes(whole);
    const size_t lastScan = bytes.rfind("\xFF\xDA");
    ASSERT_NE(lastScan, std::string::npos);
    codec_test::WriteFileBytes(cut, bytes.substr(0, lastScan + (bytes.size() - lastScan) / 2));
    Picture reference;
    ASSERT_TRUE(codec_test::ReadJpegReference(whole, &reference));
    const auto image = ImageLib::GetJPEGImage(cut);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 96);
    ASSERT_EQ(image->height, 96);
    if (!progressive) {
      // Half the data covers at least the first 16-row band.
      for (int i = 0; i < 96 * 16; ++i) ASSERT_EQ(image->bits[i], reference.argb[i]) << i;
    }
    int differing = 0;
    for (size_t i = 0; i < reference.argb.size(); ++i)
      differing += image->bits[i] != reference.argb[i];
    EXPECT_GT(differing, 0);
  }
}

TEST(JpegReader, ThreadsReadAtOnce) {
  test_support::TempDir dir;
  const std::vector<ReaderCase> cases = ReaderCases();
  std::vector<Picture> references(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const ReaderCase& c = cases[i];
    const std::string path = dir.file(std::to_string(i) + ".jpg");
    ASSERT_TRUE(codec_test::WriteJpegFile(
        path, c.layout, c.width, c.height,
        Samples(codec_test::NaturalPicture(c.width, c.height, 3, false), c.layout.components)));
    ASSERT_TRUE(codec_test::ReadJpegReference(path, &references[i]));
  }
  std::vector<int> good(cases.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 10; ++round) {
        const auto image = ImageLib::GetJPEGImage(dir.file(std::to_string(i) + ".jpg"));
        good[i] += image != nullptr && SamePixels(references[i], image.get());
      }
    });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(good[i], 10) << cases[i].what;
}

// ---- Seeds of the fuzz target -------------------------------------------

// Writes the seed corpus of fuzz/fuzz_jpeg.cpp: each layout above in a
// small size, and damaged files. Run by hand from the top folder (one command):
//   FUZZ_SEED_FOLDER=fuzz/corpus/fuzz_jpeg build/bin/imagelib_codecs_test
//     --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.DISABLED_Jpeg
TEST(FuzzSeeds, DISABLED_Jpeg) {
  const std::string folder = codec_test::SeedFolder();
  if (folder.empty()) GTEST_SKIP() << "FUZZ_SEED_FOLDER names the folder to fill";
  for (ReaderCase c : ReaderCases()) {
    c.width = std::min(c.width, 40);
    c.height = std::min(c.height, 24);
    const Picture source = codec_test::NaturalPicture(c.width, c.height, 99, false);
    ASSERT_TRUE(codec_test::WriteJpegFile(folder + "/" + codec_test::Slug(c.what) + ".jpg",
                                          c.layout, c.width, c.height,
                                          Samples(source, c.layout.components)));
  }
  const std::string bytes = codec_test::ReadFileBytes(folder + "/progressive_4_2_0.jpg");
  ASSERT_FALSE(bytes.empty());
  codec_test::WriteFileBytes(folder + "/cut_in_the_last_scan.jpg",
                             bytes.substr(0, bytes.size() - bytes.size() / 5));
  codec_test::WriteFileBytes(folder + "/repeated_scans.jpg", WithRepeatedFirstScan(bytes, 3));
  codec_test::WriteFileBytes(folder + "/above_the_pixel_limit.jpg", WithSize(bytes, 16384, 16384));
}

}  // namespace
