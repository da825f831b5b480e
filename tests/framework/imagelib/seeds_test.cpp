// The seed corpora of the TGA and GIF fuzz targets (fuzz/fuzz_tga.cpp,
// fuzz/fuzz_gif.cpp): the files must be what the generator below writes, and
// each seed loads or is refused as its name promises. Rewrite them with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/imagelib_loading_test --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "gif_encoder.h"
#include "image_files_support.h"
#include "support/TempDir.h"

namespace {

namespace ge = gif_encoder;
using image_files::Tga;
using image_files::TgaBytes;

// The two generators below build these in memory and CheckCorpus consumes them. The name is also
// the file name in the corpus folder, the bytes are the whole file, and loads says whether
// ImageLib::GetImage must return an image for it.
struct Seed {
  std::string name;
  std::string bytes;
  bool loads;
};

std::vector<Seed> TgaSeeds() {
  // Each seed starts from the same 4x3 image. The change is a plain function pointer, so the
  // lambdas passed in cannot capture anything.
  auto tga = [](void (*change)(Tga&)) {
    Tga t = image_files::SimpleTga(4, 3);
    change(t);
    return image_files::TgaBytes(t);
  };
  // huge_header overwrites the four bytes at offset 12, the width and height of a TGA header, with
  // 4000 each. The pixel data still covers only 4x3, so the header promises far more than the file
  // holds.
  return {
      {"bottom_up", tga([](Tga&) {}), true},
      {"top_down", tga([](Tga& t) { t.topDown = true; }), true},
      {"id_field", tga([](Tga& t) { t.id = "an ID field of some length"; }), true},
      {"color_map_24", tga([](Tga& t) {
         t.colorMapType = 1;
         t.colorMapLength = 4;
         t.colorMapEntryBits = 24;
       }),
       true},
      {"color_map_15_id_top_down", tga([](Tga& t) {
         t.id = "id";
         t.colorMapType = 1;
         t.colorMapLength = 5;
         t.colorMapEntryBits = 15;
         t.topDown = true;
       }),
       true},
      {"map_fields_without_map", tga([](Tga& t) {
         // Only the length and entry size change here. colorMapType stays as SimpleTga set it, so
         // a reader that trusted these two fields alone would skip bytes that belong to the
         // pixels.
         t.colorMapLength = 9;
         t.colorMapEntryBits = 32;
       }),
       true},
      {"depth_24", tga([](Tga& t) { t.depth = 24; }), false},
      {"run_length", tga([](Tga& t) { t.imageType = 10; }), false},
      {"color_mapped", tga([](Tga& t) { t.imageType = 1; }), false},
      {"unknown_map_type", tga([](Tga& t) { t.colorMapType = 7; }), false},
      {"cut_short", tga([](Tga& t) { t.cutBytes = 3; }), false},
      {"huge_header",
       TgaBytes(image_files::SimpleTga(4, 3))
           .replace(12, 4, image_files::Le16(4000) + image_files::Le16(4000)),
       false},
  };
}

// The engine's raw output is used with a remainder because the standard fixes the sequence of
// mt19937, while the results of the standard distributions may differ between libraries. The
// corpus comparison needs the same bytes everywhere. colors must not be zero.
std::vector<uint8_t> Random(int count, int colors, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(random() % colors));
  return out;
}

// Four colours match the default code size of 2 and the random indices 0 to 3.
const std::vector<uint32_t> kTable = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

struct GifSeed {
  std::string version = "89a";
  int width = 6;
  int height = 4;
  std::vector<uint32_t> global = kTable;
  std::vector<uint32_t> local;
  // Blocks placed between the global table and the image descriptor; after holds what follows the
  // image data, by default the trailer byte.
  std::string before;
  bool interlaced = false;
  std::vector<uint8_t> indices;
  ge::LzwOptions lzw;
  std::string after = ";";
};

// The indices are kept in display order and are put into file order just before compression, so a
// seed only has to set the interlaced flag. The same minCodeSize goes into the byte before the
// data and into the compressor, which keeps the two in agreement.
std::string GifBytes(const GifSeed& s) {
  return ge::Header(s.version, s.width, s.height, s.global) + s.before +
         ge::Descriptor(0, 0, s.width, s.height, s.local, s.interlaced) +
         ge::Byte(s.lzw.minCodeSize) +
         ge::SubBlocks(
             ge::Compress(ge::InFileOrder(s.indices, s.width, s.height, s.interlaced), s.lzw)
                 .bytes) +
         s.after;
}

std::vector<Seed> GifSeeds() {
  auto gif = [](unsigned seed, void (*change)(GifSeed&)) {
    GifSeed s;
    s.lzw.minCodeSize = 2;
    s.indices = Random(s.width * s.height, 4, seed);
    change(s);
    // A change to the size leaves the 24 default indices wrong, so they are drawn again: 7x10
    // needs 70. A change that supplies its own indices keeps them only if their count equals width
    // times height.
    if (s.indices.size() != static_cast<size_t>(s.width) * s.height)
      s.indices = Random(s.width * s.height, 4, seed);
    return GifBytes(s);
  };
  // GIF codes stop at 12 bits, so filling the table takes a larger image, here 20480 indices. At
  // about two bits each they already need some 5 KB, close to the size limit in CheckCorpus.
  std::string deferred = gif(8, [](GifSeed& s) {
    s.width = 160;
    s.height = 128;
    s.lzw.clear = ge::ClearPolicy::kDeferred;
  });
  std::string cut = gif(12, [](GifSeed& s) {
    s.width = 16;
    s.height = 8;
  });
  // Multiplying first keeps the rounding small: 100 bytes would become 66. The cut lands in the
  // compressed data, and the image is still expected to load.
  cut.resize(cut.size() * 2 / 3);
  const std::string header = ge::Header("89a", 4, 2, kTable);
  // In code_above_free a code size of 2 makes 4 the clear code, 5 the end code and 6 the first
  // free one. After 4 and 1 the stream sends 7, which is not defined yet; the seed is still
  // expected to load.
  return {
      {"87a_global", gif(1, [](GifSeed& s) { s.version = "87a"; }), true},
      {"89a_transparent", gif(2, [](GifSeed& s) { s.before = ge::GraphicControl(3, true); }), true},
      {"89a_extensions",
       gif(3,
           [](GifSeed& s) {
             s.before = ge::Comment("a comment") + ge::Application() +
                        ge::Extension(0x01, {std::string(12, '\0'), "plain text"}) +
                        ge::GraphicControl(1, true);
           }),
       true},
      {"local_table",
       gif(4,
           [](GifSeed& s) {
             // The local table has two colours while the random indices still run up to 3.
             s.local = {0x102030, 0x405060};
           }),
       true},
      {"interlaced",
       gif(5,
           [](GifSeed& s) {
             s.width = 7;
             s.height = 10;
             s.interlaced = true;
           }),
       true},
      {"interlaced_short",
       gif(6,
           [](GifSeed& s) {
             // With three rows the second interlace pass, which starts at row 4, is empty. The
             // file order is rows 0, 2, 1.
             s.width = 5;
             s.height = 3;
             s.interlaced = true;
           }),
       true},
      {"long_run",
       gif(7,
           [](GifSeed& s) {
             s.width = 40;
             s.height = 3;
             // 120 is 40 times 3, so the run is not replaced by random indices. A run of one index
             // makes LZW use codes at the moment they are being defined.
             s.indices.assign(120, 2);
           }),
       true},
      {"clear_every_3",
       gif(9,
           [](GifSeed& s) {
             s.lzw.clear = ge::ClearPolicy::kEvery;
             s.lzw.clearEvery = 3;
           }),
       true},
      {"full_table_deferred_clear", deferred, true},
      {"no_table", gif(10, [](GifSeed& s) { s.global.clear(); }), true},
      {"indices_beyond_table",
       gif(11,
           [](GifSeed& s) {
             s.global = {0x777777, 0x888888};
             s.lzw.minCodeSize = 3;
             // Eight values need the code size of 3 set above. The count stays 24, so these
             // indices survive the size check in the gif lambda.
             s.indices = Random(s.width * s.height, 8, 11);
           }),
       true},
      {"data_cut", cut, true},
      {"code_above_free",
       header + ge::Descriptor(0, 0, 4, 2, {}, false) + ge::Byte(2) +
           ge::SubBlocks(ge::PackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}})) + ";",
       true},
      {"gif88a", gif(13, [](GifSeed& s) { s.version = "88a"; }), false},
      {"trailer_before_image", header + ge::Comment("none") + ";", false},
  };
}

// A file that cannot be opened gives an empty string, so a missing seed shows up as a failed
// comparison.
std::string Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void CheckCorpus(const std::filesystem::path& folder, const std::vector<Seed>& seeds,
                 const std::string& extension) {
  namespace fs = std::filesystem;
  const char* rewrite = std::getenv("HALVO_WRITE_FUZZ_SEEDS");
  // Rewriting comes before the checks, so the same run verifies the new files. Nothing is deleted:
  // a file left from a removed seed fails the folder comparison at the end.
  if (rewrite && std::string(rewrite) == "1") {
    fs::create_directories(folder);
    for (const Seed& s : seeds) std::ofstream(folder / s.name, std::ios::binary) << s.bytes;
  }
  test_support::TempDir dir;
  std::set<std::string> expected;
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.name);
    expected.insert(s.name);
    EXPECT_EQ(Read(folder / s.name), s.bytes) << "regenerate the corpus (see above)";
    EXPECT_LT(s.bytes.size(), 8192u);
    // Corpus files have no extension, so the loader is given a copy that has one.
    dir.write("seed" + extension, s.bytes);
    std::unique_ptr<ImageLib::Image> image =
        ImageLib::GetImage(dir.file("seed" + extension), false);
    EXPECT_EQ(image != nullptr, s.loads);
  }
  // Comparing whole sets catches stray files as well as missing ones. The iterator throws if the
  // folder does not exist.
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(folder))
    present.insert(entry.path().filename().string());
  EXPECT_EQ(present, expected);
}

TEST(FuzzSeeds, TgaCorpusIsWhatTheGeneratorWrites) {
  CheckCorpus(HALVO_FUZZ_TGA_CORPUS, TgaSeeds(), ".tga");
}

TEST(FuzzSeeds, GifCorpusIsWhatTheGeneratorWrites) {
  CheckCorpus(HALVO_FUZZ_GIF_CORPUS, GifSeeds(), ".gif");
}

}  // namespace
