// The JPEG 2000 reader and the platform's decoder under it. Files are made
// by openjpeg's own opj_compress from known samples (grey, grey and alpha,
// RGB, RGBA; 4 to 16 bits, signed and unsigned; sub-sampled; tiled, with
// other progressions and markers, lossy, offset on the grid; codestreams
// and JP2 files), and decoded by opj_decompress as the reference: the
// reader's pixels must equal the reference's samples converted to 8 bits.
// Damaged and hostile files, and a decoder that is not loaded, give null.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec_test_support.h"
#include "framework/imagelib/ImageLib.h"
#include "platform/j2k_codec.h"
#include "support/AllocationWatch.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace jpeg2000_test {

namespace {

using codec_test::Picture;

// ---- openjpeg's tools ----------------------------------------------------

const std::string kCompress = OPJ_COMPRESS_PROGRAM;
const std::string kDecompress = OPJ_DECOMPRESS_PROGRAM;

bool ToolsPresent() {
  return !kCompress.empty() && !kDecompress.empty() && access(kCompress.c_str(), X_OK) == 0 &&
         access(kDecompress.c_str(), X_OK) == 0;
}

#define SKIP_WITHOUT_TOOLS()                                                        \
  if (!ToolsPresent())                                                              \
  GTEST_SKIP() << "opj_compress and opj_decompress (package libopenjp2-tools) are " \
                  "not installed; the JPEG 2000 files of these tests are made with them"

// Runs a tool to its end; true when it exited with 0. Its report goes to
// the test's output only when it fails.
bool Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  test_support::ChildProcess tool(program, args, env);
  if (!tool.started()) return false;
  const auto outcome = tool.Wait();
  const bool ok = outcome.exited && outcome.exitCode == 0;
  if (!ok) std::fprintf(stderr, "%s failed:\n%s\n", program.c_str(), tool.Output().c_str());
  return ok;
}

// ---- Samples and files ---------------------------------------------------

// The samples of one image: planes of full size, each component's samples
// row after row; `subX` and `subY` sub-sample the first component.
struct Samples {
  int width = 0, height = 0, components = 0, precision = 8;
  bool isSigned = false;
  int subX = 1, subY = 1;
  std::vector<std::vector<int32_t>> planes;

  int planeWidth(int c) const { return c == 0 ? (width + subX - 1) / subX : width; }
  int planeHeight(int c) const { return c == 0 ? (height + subY - 1) / subY : height; }
  int32_t maxValue() const { return int32_t((int64_t{1} << precision) - 1); }
};

// Natural-looking samples of the wanted kind: the picture's red, green,
// blue and alpha (or its grey and alpha) rescaled to the precision.
Samples MakeSamples(int width, int height, int components, int precision, bool isSigned,
                    uint32_t seed, int subX = 1, int subY = 1) {
  const Picture p = codec_test::NaturalPicture(width, height, seed, components % 2 == 0);
  Samples s{width, height, components, precision, isSigned, subX, subY, {}};
  for (int c = 0; c < components; ++c) {
    std::vector<int32_t> plane;
    for (int y = 0; y < s.planeHeight(c); ++y)
      for (int x = 0; x < s.planeWidth(c); ++x) {
        const uint32_t w = p.at(std::min(x * (c == 0 ? subX : 1), width - 1),
                                std::min(y * (c == 0 ? subY : 1), height - 1));
        const int r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF, a = w >> 24;
        int v8;
        if (components <= 2)
          v8 = c == 0 ? (r * 3 + g * 5 + b * 2) / 10 : a;
        else
          v8 = c == 0 ? r : c == 1 ? g : c == 2 ? b : a;
        int32_t v = int32_t(int64_t{v8} * s.maxValue() / 255);
        if (isSigned) v -= int32_t(int64_t{1} << (precision - 1));
        plane.push_back(v);
      }
    s.planes.push_back(std::move(plane));
  }
  return s;
}

// Planar samples, little-endian, one byte each up to 8 bits and two above:
// the "rawl" form both tools read and write.
std::string ToRawl(const Samples& s) {
  std::string out;
  for (const auto& plane : s.planes)
    for (int32_t v : plane) {
      out += char(v & 0xFF);
      if (s.precision > 8) out += char((v >> 8) & 0xFF);
    }
  return out;
}

// The reference's planes back from rawl; the tool writes signed samples
// as `precision`-bit two's complement.
bool FromRawl(const std::string& bytes, Samples* s) {
  const size_t each = s->precision > 8 ? 2 : 1;
  const size_t count = size_t(s->width) * s->height;
  if (bytes.size() != count * each * s->components) return false;
  s->planes.assign(s->components, std::vector<int32_t>(count));
  for (int c = 0; c < s->components; ++c)
    for (size_t i = 0; i < count; ++i) {
      const size_t at = (c * count + i) * each;
      int32_t v = uint8_t(bytes[at]);
      if (each == 2) v |= int32_t(uint8_t(bytes[at + 1])) << 8;
      v &= s->maxValue();
      if (s->isSigned && v >= (int32_t(1) << (s->precision - 1))) v -= int32_t(1) << s->precision;
      s->planes[c][i] = v;
    }
  s->subX = s->subY = 1;
  return true;
}

// A PAM file of 8-bit samples with alpha: opj_compress marks its last
// component as alpha (a channel definition box in a JP2 file).
std::string ToPam(const Samples& s) {
  std::string out = "P7\nWIDTH " + std::to_string(s.width) + "\nHEIGHT " +
                    std::to_string(s.height) + "\nDEPTH " + std::to_string(s.components) +
                    "\nMAXVAL 255\nTUPLTYPE " +
                    (s.components == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
  for (size_t i = 0; i < s.planes[0].size(); ++i)
    for (const auto& plane : s.planes) out += char(plane[i]);
  return out;
}

// The picture the decoder gives for full-size samples: each sample moved
// to 0..max, scaled to 8 bits rounding to nearest, grey spread over the
// colours; alpha from the alpha component when `keepAlpha`, else opaque.
Picture ToPicture(const Samples& s, bool keepAlpha) {
  Picture p{s.width, s.height, {}};
  const int64_t max = s.maxValue();
  const int64_t offset = s.isSigned ? int64_t{1} << (s.precision - 1) : 0;
  auto at = [&](int c, size_t i) {
    return uint32_t(((s.planes[c][i] + offset) * 255 + max / 2) / max);
  };
  for (size_t i = 0; i < size_t(s.width) * s.height; ++i) {
    uint32_t a = 255, r, g, b;
    if (s.components <= 2) {
      r = g = b = at(0, i);
      if (s.components == 2) a = at(1, i);
    } else {
      r = at(0, i), g = at(1, i), b = at(2, i);
      if (s.components == 4) a = at(3, i);
    }
    p.argb.push_back((keepAlpha ? a : 255) << 24 | r << 16 | g << 8 | b);
  }
  return p;
}

// Full-size planes from sub-sampled ones, each sample repeated over the
// pixels it covers.
Samples Upsampled(const Samples& s) {
  Samples full = s;
  full.subX = full.subY = 1;
  std::vector<int32_t> plane;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      plane.push_back(s.planes[0][size_t(y / s.subY) * s.planeWidth(0) + x / s.subX]);
  full.planes[0] = plane;
  return full;
}

struct J2kCase {
  const char* what;
  const char* extension;  // of the made file: ".j2k" or ".jp2"
  int width, height, components, precision;
  bool isSigned = false;
  int subX = 1, subY = 1;
  std::vector<std::string> options = {};  // more opj_compress options
  bool lossless = true;
  bool fromPam = false;            // with its alpha marked, from a PAM file
  const char* renameTo = nullptr;  // the file's name given another extension
};

// Failures name the case, not its bytes.
void PrintTo(const J2kCase& c, std::ostream* os) { *os << c.what; }

std::vector<J2kCase> Cases() {
  return {
      {"grey 8-bit codestream", ".j2k", 40, 30, 1, 8},
      {"RGB 8-bit JP2, five levels, odd size", ".jp2", 61, 47, 3, 8, false, 1, 1, {"-n", "5"}},
      {"RGB lossy, irreversible wavelet",
       ".j2k",
       64,
       48,
       3,
       8,
       false,
       1,
       1,
       {"-r", "20", "-I"},
       false},
      {"RGB lossy in three quality layers",
       ".jp2",
       64,
       48,
       3,
       8,
       false,
       1,
       1,
       {"-r", "40,20,10"},
       false},
      {"RGBA JP2 with its alpha marked", ".jp2", 33, 21, 4, 8, false, 1, 1, {}, true, true},
      {"RGBA codestream", ".j2k", 33, 21, 4, 8},
      {"grey and alpha JP2", ".jp2", 27, 19, 2, 8, false, 1, 1, {}, true, true},
      {"grey 12-bit signed", ".j2k", 30, 20, 1, 12, true},
      {"RGB 16-bit", ".j2k", 24, 18, 3, 16},
      {"grey 4-bit JP2", ".jp2", 25, 15, 1, 4},
      {"RGB 10-bit signed JP2", ".jp2", 24, 16, 3, 10, true},
      {"first component sub-sampled 2 x 2", ".j2k", 32, 24, 3, 8, false, 2, 2},
      {"first component sub-sampled 2 x 1, JP2", ".jp2", 32, 24, 3, 8, false, 2, 1},
      {"tiles, position-first order, SOP and EPH markers, precincts",
       ".j2k",
       70,
       50,
       3,
       8,
       false,
       1,
       1,
       {"-t", "32,32", "-p", "RPCL", "-SOP", "-EPH", "-c", "[64,64],[32,32]", "-n", "4"}},
      {"image offset on the grid", ".j2k", 37, 29, 3, 8, false, 1, 1, {"-d", "5,3"}},
      {"one pixel", ".j2k", 1, 1, 3, 8, false, 1, 1, {"-n", "1"}},
      {"JP2 file named .j2k", ".jp2", 20, 20, 3, 8, false, 1, 1, {}, true, false, ".j2k"},
      {"codestream named .jp2", ".j2k", 20, 20, 1, 8, false, 1, 1, {}, true, false, ".jp2"},
  };
}

// Makes the case's file from its samples; returns its path ("" on failure).
std::string MakeFile(const J2kCase& c, const Samples& s, const test_support::TempDir& dir,
                     const std::string& stem) {
  std::vector<std::string> args;
  std::string input;
  if (c.fromPam) {
    input = dir.file(stem + ".pam");
    codec_test::WriteFileBytes(input, ToPam(s));
  } else {
    input = dir.file(stem + ".rawl");
    codec_test::WriteFileBytes(input, ToRawl(s));
    std::string format = std::to_string(s.width) + "," + std::to_string(s.height) + "," +
                         std::to_string(s.components) + "," + std::to_string(s.precision) + "," +
                         (s.isSigned ? "s" : "u") + "@";
    for (int comp = 0; comp < s.components; ++comp)
      format +=
          (comp ? ":" : "") +
          (comp == 0 ? std::to_string(s.subX) + "x" + std::to_string(s.subY) : std::string("1x1"));
    args = {"-F", format};
  }
  const std::string made = dir.file(stem + c.extension);
  args.insert(args.end(), {"-i", input, "-o", made});
  // Small images have fewer levels than the default six.
  if (std::find(c.options.begin(), c.options.end(), "-n") == c.options.end())
    args.insert(args.end(), {"-n", "3"});
  args.insert(args.end(), c.options.begin(), c.options.end());
  if (!Run(kCompress, args)) return "";
  if (c.renameTo == nullptr) return made;
  const std::string renamed = dir.file(stem + "-renamed" + c.renameTo);
  std::rename(made.c_str(), renamed.c_str());
  return renamed;
}

// opj_decompress's samples of a file, all components at full size.
bool Reference(const std::string& file, const Samples& like, const test_support::TempDir& dir,
               Samples* out, int reduce = 0) {
  const std::string raw = dir.file("reference.rawl");
  std::remove(raw.c_str());
  // The tool up-samples only at the full size.
  std::vector<std::string> args = {"-i", file, "-o", raw};
  if (reduce > 0)
    args.insert(args.end(), {"-r", std::to_string(reduce)});
  else
    args.push_back("-upsample");
  if (!Run(kDecompress, args)) return false;
  *out = like;
  if (reduce > 0) {
    // Each level halves the size, rounding up.
    out->width = (like.width + (1 << reduce) - 1) >> reduce;
    out->height = (like.height + (1 << reduce) - 1) >> reduce;
  }
  return FromRawl(codec_test::ReadFileBytes(raw), out);
}

// Every test starts with the decoder loaded, as the application does.
class Jpeg2000 : public ::testing::Test {
 protected:
  void SetUp() override { ImageLib::InitJPEG2000(); }
  void TearDown() override { ImageLib::InitJPEG2000(); }
  test_support::TempDir dir_;
};

class Jpeg2000Files : public Jpeg2000, public ::testing::WithParamInterface<J2kCase> {};

TEST_P(Jpeg2000Files, ReadAsOpenjpegsOwnDecoderDecodes) {
  SKIP_WITHOUT_TOOLS();
  const J2kCase& c = GetParam();
  const Samples source =
      MakeSamples(c.width, c.height, c.components, c.precision, c.isSigned, 5, c.subX, c.subY);
  const std::string file = MakeFile(c, source, dir_, "image");
  ASSERT_FALSE(file.empty());
  const Samples full = Upsampled(source);
  Samples reference;
  ASSERT_TRUE(Reference(file, full, dir_, &reference));
  // A lossless file gives back its samples: the reference is right.
  if (c.lossless) {
    ASSERT_EQ(reference.planes, full.planes);
  }

  const auto image = ImageLib::GetJPEG2000Image(file);
  EXPECT_TRUE(SamePixels(ToPicture(reference, false), image.get()));
}

INSTANTIATE_TEST_SUITE_P(Files, Jpeg2000Files, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return codec_test::Slug(info.param.what); });

// The application frees the decoder at shutdown; files then are not found,
// without any error, until it is loaded again.
TEST_F(Jpeg2000, WithoutTheDecoderFilesAreNotFound) {
  SKIP_WITHOUT_TOOLS();
  const J2kCase c{"grey", ".j2k", 16, 16, 1, 8};
  const std::string file = MakeFile(c, MakeSamples(16, 16, 1, 8, false, 1), dir_, "grey");
  ASSERT_FALSE(file.empty());
  ASSERT_NE(ImageLib::GetJPEG2000Image(file), nullptr);
  ImageLib::CloseJPEG2000();
  EXPECT_EQ(ImageLib::GetJPEG2000Image(file), nullptr);
  ImageLib::CloseJPEG2000();
  EXPECT_EQ(ImageLib::GetJPEG2000Image(file), nullptr);
  ImageLib::InitJPEG2000();
  EXPECT_NE(ImageLib::GetJPEG2000Image(file), nullptr);
}

// Images are read through the package-aware file functions: an entry of a
// package reads as the same file on disk.
TEST_F(Jpeg2000, ReadsAPackageEntry) {
  SKIP_WITHOUT_TOOLS();
  const Samples s = MakeSamples(30, 20, 3, 8, false, 4);
  const std::string file = MakeFile({"", ".jp2", 30, 20, 3, 8}, s, dir_, "p");
  ASSERT_FALSE(file.empty());
  codec_test::RecordingPak pak;
  ASSERT_TRUE(codec_test::AddPackageWith(pak, dir_.file("images.pak"),
                                         "imagelib_codec_entries\\picture.jp2",
                                         codec_test::ReadFileBytes(file)));
  EXPECT_TRUE(SamePixels(ToPicture(s, false),
                         ImageLib::GetJPEG2000Image("imagelib_codec_entries/picture.jp2").get()));
}

// The offsets of the codestream's image and tile sizes in its SIZ segment.
constexpr size_t kXsiz = 8, kYsiz = 12, kXTsiz = 24, kYTsiz = 28;

void PutBigEndian(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (24 - 8 * i));
}

// One tile of the given size.
std::string WithSize(std::string codestream, uint32_t width, uint32_t height) {
  PutBigEndian(codestream, kXsiz, width);
  PutBigEndian(codestream, kYsiz, height);
  PutBigEndian(codestream, kXTsiz, width);
  PutBigEndian(codestream, kYTsiz, height);
  return codestream;
}

TEST_F(Jpeg2000, DamagedAndHostileFilesGiveNull) {
  SKIP_WITHOUT_TOOLS();
  const Samples s = MakeSamples(48, 40, 3, 8, false, 9);
  const std::string j2k = MakeFile({"", ".j2k", 48, 40, 3, 8}, s, dir_, "c");
  const std::string jp2 = MakeFile({"", ".jp2", 48, 40, 3, 8}, s, dir_, "b");
  ASSERT_FALSE(j2k.empty());
  ASSERT_FALSE(jp2.empty());
  const std::string code = codec_test::ReadFileBytes(j2k);
  const std::string box = codec_test::ReadFileBytes(jp2);
  ASSERT_EQ(code.substr(0, 4), "\xFF\x4F\xFF\x51");

  std::string badSignature = code;
  badSignature[1] = 0x4E;
  std::string badBoxSignature = box;
  badBoxSignature[6] = 'Q';
  std::string noComponents = code;
  noComponents[40] = 0;  // Csiz, after the 36 bytes of sizes and offsets
  noComponents[41] = 0;

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"codestream signature only", code.substr(0, 4)},
      {"codestream cut in the header", code.substr(0, 30)},
      {"codestream cut in the image data", code.substr(0, code.size() / 2)},
      {"codestream without its end marker", code.substr(0, code.size() - 2)},
      {"JP2 cut in the boxes", box.substr(0, 40)},
      {"JP2 cut in the image data", box.substr(0, box.size() / 2)},
      {"bad codestream signature", badSignature},
      {"bad JP2 signature", badBoxSignature},
      {"no components", noComponents},
      {"not JPEG 2000 at all", std::string(400, '\xFF')},
      {"width 0", WithSize(code, 0, 40)},
      {"above the side limit", WithSize(code, ImageLib::kMaxImageSide + 1, 40)},
      {"above the pixel limit", WithSize(code, 16384, 16384)},
      {"the largest grid", WithSize(code, 0xFFFFFFFF, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.file("bad.j2k");
    codec_test::WriteFileBytes(path, c.bytes);
    test_support::AllocationWatch allocations;
    EXPECT_EQ(ImageLib::GetJPEG2000Image(path), nullptr);
    // Nothing is allocated by the size a header claims.
    EXPECT_LT(allocations.peak(), 1u << 20);
  }
  EXPECT_EQ(ImageLib::GetJPEG2000Image(dir_.file("missing.j2k")), nullptr);
  EXPECT_EQ(ImageLib::GetJPEG2000Image(dir_.path()), nullptr);
}

TEST_F(Jpeg2000, ThreadsReadAtOnce) {
  SKIP_WITHOUT_TOOLS();
  const std::vector<J2kCase> cases = Cases();
  std::vector<std::string> files;
  std::vector<Picture> expected;
  for (size_t i = 0; i < cases.size(); ++i) {
    const J2kCase& c = cases[i];
    const Samples s = MakeSamples(c.width, c.height, c.components, c.precision, c.isSigned,
                                  uint32_t(i), c.subX, c.subY);
    files.push_back(MakeFile(c, s, dir_, std::to_string(i)));
    ASSERT_FALSE(files.back().empty());
    Samples reference;
    ASSERT_TRUE(Reference(files.back(), Upsampled(s), dir_, &reference));
    expected.push_back(ToPicture(reference, false));
  }
  std::vector<int> good(cases.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        const auto image = ImageLib::GetJPEG2000Image(files[i]);
        good[i] += image != nullptr && SamePixels(expected[i], image.get());
      }
    });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(good[i], 5) << cases[i].what;
}

// ---- The platform's decoder itself ---------------------------------------

// A stream over bytes in memory that counts its closes.
struct MemoryStream {
  std::string bytes;
  size_t at = 0;
  int closes = 0;

  static bool Seek(void* user, uint64_t offset) {
    auto* m = static_cast<MemoryStream*>(user);
    if (offset > m->bytes.size()) return false;
    m->at = size_t(offset);
    return true;
  }
  static size_t Read(void* user, void* buffer, size_t size) {
    auto* m = static_cast<MemoryStream*>(user);
    const size_t n = std::min(size, m->bytes.size() - m->at);
    std::memcpy(buffer, m->bytes.data() + m->at, n);
    m->at += n;
    return n;
  }
  static void Close(void* user) { ++static_cast<MemoryStream*>(user)->closes; }
  static constexpr platform::J2KStream kCallbacks{Seek, Read, Close};
};

class J2KDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) return;
    source_ = MakeSamples(37, 29, 4, 8, false, 17);
    const J2kCase c{"", ".j2k", 37, 29, 4, 8, false, 1, 1, {"-n", "4"}};
    file_ = MakeFile(c, source_, dir_, "rgba");
    stream_.bytes = codec_test::ReadFileBytes(file_);
    // The stream starts elsewhere: the open seeks to its start.
    stream_.at = 5;
  }
  test_support::TempDir dir_;
  Samples source_;
  std::string file_;
  MemoryStream stream_;
};

TEST_F(J2KDecoderTest, ReportsTheImageAndDecodesWithItsAlphaIntoAPaddedBuffer) {
  SKIP_WITHOUT_TOOLS();
  EXPECT_GE(platform::j2k_version(), 0x120000u);
  platform::J2KDecoder* d = platform::j2k_open_custom(MemoryStream::kCallbacks, &stream_);
  ASSERT_NE(d, nullptr) << platform::j2k_error_text(platform::j2k_last_error());
  int width = 0, height = 0, components = 0;
  EXPECT_EQ(platform::j2k_get_info(d, &width, &height, &components), platform::kJ2KOk);
  EXPECT_EQ(width, 37);
  EXPECT_EQ(height, 29);
  EXPECT_EQ(components, 4);
  // Four levels: the full size, then halved three times rounding up.
  const int sizes[][2] = {{37, 29}, {19, 15}, {10, 8}, {5, 4}};
  for (int level = 0; level < 4; ++level) {
    EXPECT_EQ(platform::j2k_get_resolution_dimensions(d, level, &width, &height), platform::kJ2KOk);
    EXPECT_EQ(width, sizes[level][0]);
    EXPECT_EQ(height, sizes[level][1]);
  }
  EXPECT_EQ(platform::j2k_get_resolution_dimensions(d, 4, &width, &height),
            platform::kJ2KInvalidArgument);
  EXPECT_EQ(platform::j2k_get_resolution_dimensions(d, -1, &width, &height),
            platform::kJ2KInvalidArgument);

  // Rows 40 words apart; the 3 words after each row stay as they were.
  constexpr uint32_t kUntouched = 0x5A5A5A5A;
  std::vector<uint32_t> buffer(40 * 29, kUntouched);
  uint32_t* bits = buffer.data();
  size_t size = buffer.size() * 4;
  int pitch = 40 * 4;
  ASSERT_EQ(platform::j2k_decode(d, &bits, &size, "bpp=4,rl=0", &pitch), platform::kJ2KOk)
      << platform::j2k_last_error_detail();
  EXPECT_EQ(platform::j2k_last_error(), platform::kJ2KOk);
  Picture got{37, 29, {}};
  for (int y = 0; y < 29; ++y) {
    for (int x = 0; x < 37; ++x) got.argb.push_back(buffer[size_t(y) * 40 + x]);
    for (int x = 37; x < 40; ++x) EXPECT_EQ(buffer[size_t(y) * 40 + x], kUntouched);
  }
  // The alpha comes from the fourth component here (the reader makes the
  // pixels opaque itself).
  EXPECT_EQ(got.argb, ToPicture(source_, true).argb);

  EXPECT_EQ(platform::j2k_decode(d, &bits, &size, "bpp=4,rl=0", &pitch),
            platform::kJ2KAlreadyDecoded);
  EXPECT_EQ(stream_.closes, 0);
  platform::j2k_close(d);
  EXPECT_EQ(stream_.closes, 1);
}

TEST_F(J2KDecoderTest, DecodesAReducedLevelAsOpenjpegsDecoderDoes) {
  SKIP_WITHOUT_TOOLS();
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    Samples reference;
    ASSERT_TRUE(Reference(file_, source_, dir_, &reference, level));
    stream_.at = 0;
    platform::J2KDecoder* d = platform::j2k_open_custom(MemoryStream::kCallbacks, &stream_);
    ASSERT_NE(d, nullptr);
    int width = 0, height = 0;
    ASSERT_EQ(platform::j2k_get_resolution_dimensions(d, level, &width, &height), platform::kJ2KOk);
    ASSERT_EQ(width, reference.width);
    ASSERT_EQ(height, reference.height);
    std::vector<uint32_t> buffer(size_t(width) * height);
    uint32_t* bits = buffer.data();
    size_t size = buffer.size() * 4;
    int pitch = width * 4;
    const std::string options = "rl=" + std::to_string(level) + ",bpp=4";
    ASSERT_EQ(platform::j2k_decode(d, &bits, &size, options.c_str(), &pitch), platform::kJ2KOk);
    EXPECT_TRUE(SamePixels(ToPicture(reference, true), bits, width, height));
    platform::j2k_close(d);
  }
}

TEST_F(J2KDecoderTest, RefusesWhatItCannotDo) {
  SKIP_WITHOUT_TOOLS();
  std::vector<uint32_t> buffer(37 * 29);
  const struct {
    const char* what;
    const char* options;
    size_t size;
    int pitch;
    int result;
  } cases[] = {
      {"eight-bit output", "bpp=1,rl=0", buffer.size() * 4, 37 * 4, platform::kJ2KBadOptions},
      {"an unknown option", "bpp=4,rl=0,fast=1", buffer.size() * 4, 37 * 4,
       platform::kJ2KBadOptions},
      {"an option without a value", "bpp", buffer.size() * 4, 37 * 4, platform::kJ2KBadOptions},
      {"a trailing comma", "bpp=4,", buffer.size() * 4, 37 * 4, platform::kJ2KBadOptions},
      {"a level the file lacks", "bpp=4,rl=4", buffer.size() * 4, 37 * 4, platform::kJ2KBadOptions},
      {"a negative level", "bpp=4,rl=-1", buffer.size() * 4, 37 * 4, platform::kJ2KBadOptions},
      {"a buffer one byte short", "bpp=4,rl=0", buffer.size() * 4 - 1, 37 * 4,
       platform::kJ2KBufferTooSmall},
      {"a pitch shorter than a row", "bpp=4,rl=0", buffer.size() * 4, 36 * 4,
       platform::kJ2KBufferTooSmall},
      {"a pitch of no whole words", "bpp=4,rl=0", buffer.size() * 4 + 64, 37 * 4 + 1,
       platform::kJ2KBufferTooSmall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stream_.at = 0;
    platform::J2KDecoder* d = platform::j2k_open_custom(MemoryStream::kCallbacks, &stream_);
    ASSERT_NE(d, nullptr);
    uint32_t* bits = buffer.data();
    size_t size = c.size;
    int pitch = c.pitch;
    EXPECT_EQ(platform::j2k_decode(d, &bits, &size, c.options, &pitch), c.result);
    EXPECT_EQ(platform::j2k_last_error(), c.result);
    // A refused call decodes nothing: the handle still decodes once.
    size = buffer.size() * 4;
    pitch = 37 * 4;
    EXPECT_EQ(platform::j2k_decode(d, &bits, &size, "bpp=4", &pitch), platform::kJ2KOk);
    platform::j2k_close(d);
  }
  uint32_t* none = nullptr;
  size_t size = 4;
  int pitch = 4;
  EXPECT_EQ(platform::j2k_decode(nullptr, &none, &size, "bpp=4", &pitch),
            platform::kJ2KInvalidArgument);
}

TEST_F(J2KDecoderTest, AFailedOpenClosesTheStreamAndReportsOnItsThreadOnly) {
  SKIP_WITHOUT_TOOLS();
  const struct {
    const char* what;
    std::string bytes;
    platform::J2KLimits limits;
    int result;
  } cases[] = {
      {"empty", "", {}, platform::kJ2KUnknownFormat},
      {"no signature", std::string(100, 'x'), {}, platform::kJ2KUnknownFormat},
      {"cut in the header", stream_.bytes.substr(0, 20), {}, platform::kJ2KBadHeader},
      {"above the pixel limit", WithSize(stream_.bytes, 16384, 16384), {}, platform::kJ2KTooLarge},
      {"above a smaller side limit", stream_.bytes, {36, 1 << 20, 1 << 20}, platform::kJ2KTooLarge},
      {"above a smaller pixel limit",
       stream_.bytes,
       {100, 37 * 29 - 1, 1 << 20},
       platform::kJ2KTooLarge},
      {"a larger file than allowed", stream_.bytes, {100, 10000, 64}, platform::kJ2KTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream;
    stream.bytes = c.bytes;
    EXPECT_EQ(platform::j2k_open_custom(MemoryStream::kCallbacks, &stream, c.limits), nullptr);
    EXPECT_EQ(stream.closes, 1);
    EXPECT_EQ(platform::j2k_last_error(), c.result) << platform::j2k_last_error_detail();
    int elsewhere = -1;
    std::thread([&] { elsewhere = platform::j2k_last_error(); }).join();
    EXPECT_EQ(elsewhere, platform::kJ2KOk);
  }
  // A stream that cannot be positioned.
  MemoryStream stuck;
  const platform::J2KStream noSeek{[](void*, uint64_t) { return false; }, MemoryStream::Read,
                                   MemoryStream::Close};
  EXPECT_EQ(platform::j2k_open_custom(noSeek, &stuck), nullptr);
  EXPECT_EQ(platform::j2k_last_error(), platform::kJ2KReadFailed);
  EXPECT_EQ(stuck.closes, 1);
}

// ---- Seeds of the fuzz target -------------------------------------------

// Writes the seed corpus of fuzz/fuzz_j2k.cpp: each kind of file above in a
// small size, and damaged files. Run by hand from the top folder (one command):
//   FUZZ_SEED_FOLDER=fuzz/corpus/fuzz_j2k build/bin/imagelib_codecs_test
//     --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.DISABLED_Jpeg2000
TEST(FuzzSeeds, DISABLED_Jpeg2000) {
  SKIP_WITHOUT_TOOLS();
  const std::string folder = codec_test::SeedFolder();
  if (folder.empty()) GTEST_SKIP() << "FUZZ_SEED_FOLDER names the folder to fill";
  test_support::TempDir dir;
  for (J2kCase c : Cases()) {
    if (c.renameTo != nullptr) continue;  // the signature decides, not the name
    c.width = std::min(c.width, 24);
    c.height = std::min(c.height, 16);
    const Samples s =
        MakeSamples(c.width, c.height, c.components, c.precision, c.isSigned, 99, c.subX, c.subY);
    const std::string made = MakeFile(c, s, dir, "seed");
    ASSERT_FALSE(made.empty()) << c.what;
    codec_test::WriteFileBytes(folder + "/" + codec_test::Slug(c.what) + c.extension,
                               codec_test::ReadFileBytes(made));
  }
  const std::string code = codec_test::ReadFileBytes(folder + "/grey_8_bit_codestream.j2k");
  ASSERT_FALSE(code.empty());
  codec_test::WriteFileBytes(folder + "/cut_in_the_image_data.j2k",
                             code.substr(0, code.size() * 2 / 3));
  codec_test::WriteFileBytes(folder + "/above_the_pixel_limit.j2k", WithSize(code, 16384, 16384));
}

}  // namespace

}  // namespace jpeg2000_test
