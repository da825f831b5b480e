// The layered PSD writer: whole files against expectations written out row
// by row, the layer names and flags, what is refused (and that a refusal or a
// failed write leaves an existing file alone), the export file names, and a
// read-back by Pillow, an independent PSD reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/PsdExport.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using halvo::mobrin::PsdLayer;
using halvo::mobrin::PsdResult;
using halvo::mobrin::save_psd;
using Bytes = std::vector<uint8_t>;

std::shared_ptr<Kovra::MemoryImage> MakeImage(int w, int h, const std::vector<uint32_t>& words) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  image->SetBits(words.data(), w, h, true);
  return image;
}

std::shared_ptr<Kovra::MemoryImage> FilledImage(int w, int h, uint32_t word) {
  return MakeImage(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, word));
}

PsdLayer Layer(std::string name, std::shared_ptr<Kovra::MemoryImage> image, int x, int y,
               bool visible = true, uint8_t opacity = 255) {
  PsdLayer layer;
  layer.name = std::move(name);
  layer.image = std::move(image);
  layer.position = {x, y};
  layer.visible = visible;
  layer.opacity = opacity;
  return layer;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The expected file, one row per field: big-endian integers of a given
// width, four-letter texts and runs of bytes.
class Rows {
 public:
  Rows& be(int size, int64_t value) {
    for (int i = size - 1; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  Rows& text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  Rows& raw(std::initializer_list<uint8_t> list) {
    bytes_.insert(bytes_.end(), list);
    return *this;
  }
  Rows& run(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Signature, header, the empty colour mode data and the resolution resource.
Rows& HeaderRows(Rows& rows, int width, int height) {
  return rows.text("8BPS")
      .be(2, 1)
      .run(6, 0)
      .be(2, 4)       // channels
      .be(4, height)  // rows
      .be(4, width)   // columns
      .be(2, 8)       // depth
      .be(2, 3)       // RGB
      .be(4, 0)       // colour mode data
      .be(4, 28)      // image resources
      .text("8BIM")
      .be(2, 1005)
      .raw({0, 0})
      .be(4, 16)
      .raw({0x00, 0x48, 0x00, 0x00})
      .be(2, 1)
      .be(2, 2)
      .raw({0x00, 0x48, 0x00, 0x00})
      .be(2, 1)
      .be(2, 2);
}

// Blend signature, mode and the fields after them up to the name.
Rows& BlendRows(Rows& rows, int opacity, int flags, int namePad) {
  rows.text("8BIM").text("norm").be(1, opacity).be(1, 0).be(1, flags).be(1, 0);
  rows.be(4, namePad + 48).be(4, 0).be(4, 40);
  for (int i = 0; i < 10; ++i) rows.be(2, 0).be(2, 0xFFFF);
  return rows;
}

Rows& ChannelEntries(Rows& rows, int length) {
  return rows.be(2, 4)
      .be(2, -1)
      .be(4, length)
      .be(2, 0)
      .be(4, length)
      .be(2, 1)
      .be(4, length)
      .be(2, 2)
      .be(4, length);
}

class PsdFiles : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.file(name); }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  test_support::TempDir dir_;
};

TEST_F(PsdFiles, NoLayersGiveHeaderEmptyLayerSectionAndWhiteComposite) {
  ASSERT_EQ(save_psd(3, 2, {}, Path("empty.psd")), PsdResult::written);
  Rows rows;
  HeaderRows(rows, 3, 2)
      .be(4, 10)  // layer and mask section
      .be(4, 2)   // layer info
      .be(2, 0)   // no layers
      .be(4, 0)   // global layer mask
      .be(2, 0)   // raw
      .run(4 * 3 * 2, 255);
  EXPECT_EQ(ReadFile(Path("empty.psd")), rows.bytes());
}

// Two visible layers that overlap, one reaching past the canvas's right
// edge and one past its left edge: both are stored whole, and only their
// parts on the canvas enter the composite.
TEST_F(PsdFiles, TwoLayersMatchTheFieldByFieldExpectation) {
  const std::vector<PsdLayer> layers = {
      Layer("abc", MakeImage(2, 2, {0xFF102030, 0x80C86432, 0x00FFFFFF, 0xFF0A0B0C}), 1, 0),
      Layer("", MakeImage(4, 1, {0xFFFF0000, 0x4000FF00, 0x80000000, 0x800000FF}), -1, 1, true,
            128),
  };
  ASSERT_EQ(save_psd(3, 2, layers, Path("two.psd")), PsdResult::written);

  Rows rows;
  HeaderRows(rows, 3, 2).be(4, 282).be(4, 274).be(2, -2);
  // "abc": top, left, bottom, right; 2 x 2 pixels; name padded to 4.
  rows.be(4, 0).be(4, 1).be(4, 2).be(4, 3);
  ChannelEntries(rows, 6);
  BlendRows(rows, 255, 8, 4).be(1, 3).text("abc");
  // The unnamed one: 4 x 1 from (-1, 1), opacity 128.
  rows.be(4, 1).be(4, -1).be(4, 2).be(4, 3);
  ChannelEntries(rows, 6);
  BlendRows(rows, 128, 8, 8).be(1, 7).text("Unnamed");
  // Channels: alpha, red, green, blue, each after a raw compression word.
  rows.be(2, 0).raw({0xFF, 0x80, 0x00, 0xFF});
  rows.be(2, 0).raw({0x10, 0xC8, 0xFF, 0x0A});
  rows.be(2, 0).raw({0x20, 0x64, 0xFF, 0x0B});
  rows.be(2, 0).raw({0x30, 0x32, 0xFF, 0x0C});
  rows.be(2, 0).raw({0xFF, 0x40, 0x80, 0x80});
  rows.be(2, 0).raw({0xFF, 0x00, 0x00, 0x00});
  rows.be(2, 0).raw({0x00, 0xFF, 0x00, 0x00});
  rows.be(2, 0).raw({0x00, 0x00, 0x00, 0xFF});
  rows.be(4, 0).be(2, 0);
  // Composite planes, worked by hand: each channel is
  // int(src * a + 0.5) + int(old * (1 - a) + 0.5) over white, a = alpha / 255.
  //   (1, 0) opaque (16, 32, 48); (2, 0) alpha 128 of (200, 100, 50) gives
  //   (100 + 127, 50 + 127, 25 + 127); (1, 1) alpha 0 stays white; (2, 1)
  //   opaque (10, 11, 12), then alpha 128 of blue: (5, 5, 128 + 6); (0, 1)
  //   alpha 64 of green: (191, 64 + 191, 191); (1, 1) alpha 128 of black: 127.
  //   (-1, 1) is off the canvas.
  rows.raw({255, 16, 227, 191, 127, 5});
  rows.raw({255, 32, 177, 255, 127, 5});
  rows.raw({255, 48, 152, 191, 127, 134});
  rows.run(6, 255);
  EXPECT_EQ(ReadFile(Path("two.psd")), rows.bytes());
}

int64_t ReadBE(const Bytes& b, size_t at, int size) {
  int64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | b.at(at + i);
  return value;
}

// With one layer the record starts at byte 72 (header 26, colour mode data
// 4, resources 4 + 28, section length 4, info length 4, layer count 2).
constexpr size_t kRecord = 72;
constexpr size_t kInfoLength = 66;

TEST_F(PsdFiles, NamesAreWrittenPaddedAndCutTo255Bytes) {
  struct Case {
    std::string name;
    std::string written;
    int pad;  // N
  } cases[] = {
      {"", "Unnamed", 8},
      {"abc", "abc", 4},
      {"abcd", "abcd", 8},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2", 8},  // 8-bit text kept as is
      {std::string(254, 'n'), std::string(254, 'n'), 256},
      {std::string(255, 'n'), std::string(255, 'n'), 256},
      {std::string(300, 'n') + "tail", std::string(255, 'n'), 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    const std::string path = Path("name.psd");
    ASSERT_EQ(save_psd(4, 4, {Layer(c.name, FilledImage(2, 1, 0xFF000000u), 0, 0)}, path),
              PsdResult::written);
    const Bytes b = ReadFile(path);
    EXPECT_EQ(ReadBE(b, kInfoLength, 4), 2 + 114 + c.pad + 4 * 2);
    EXPECT_EQ(ReadBE(b, kRecord + 54, 4), c.pad + 48);
    const size_t name = kRecord + 106;
    ASSERT_EQ(b.at(name), c.written.size());
    EXPECT_EQ(std::string(b.begin() + name + 1, b.begin() + name + 1 + c.written.size()),
              c.written);
    for (size_t i = 1 + c.written.size(); i < static_cast<size_t>(c.pad); ++i) {
      EXPECT_EQ(b.at(name + i), 0) << i;
    }
    // The channels follow the padded name directly.
    EXPECT_EQ(ReadBE(b, name + c.pad, 2), 0);
    EXPECT_EQ(b.at(name + c.pad + 2), 0xFF);
  }
}

TEST_F(PsdFiles, HiddenLayerKeepsItsPixelsButLeavesTheCompositeWhite) {
  const std::string path = Path("hidden.psd");
  ASSERT_EQ(save_psd(2, 1, {Layer("h", MakeImage(2, 1, {0xFF112233, 0x80445566}), 0, 0, false, 77)},
                     path),
            PsdResult::written);
  const Bytes b = ReadFile(path);
  EXPECT_EQ(b.at(kRecord + 50), 77);  // opacity, recorded only
  EXPECT_EQ(b.at(kRecord + 52), 10);  // flags: hidden
  const size_t channels = kRecord + 106 + 4;
  const Bytes stored(b.begin() + channels, b.begin() + channels + 16);
  EXPECT_EQ(stored,
            (Bytes{0, 0, 0xFF, 0x80, 0, 0, 0x11, 0x44, 0, 0, 0x22, 0x55, 0, 0, 0x33, 0x66}));
  EXPECT_EQ(Bytes(b.end() - 8, b.end()), Bytes(8, 255));
}

TEST_F(PsdFiles, EmptyLayerImagesAreStoredWithoutPixels) {
  const std::string path = Path("zero.psd");
  ASSERT_EQ(save_psd(2, 2, {Layer("z", FilledImage(0, 0, 0), 1, 1)}, path), PsdResult::written);
  const Bytes b = ReadFile(path);
  EXPECT_EQ(ReadBE(b, kInfoLength, 4), 2 + 114 + 4);
  EXPECT_EQ(ReadBE(b, kRecord + 8, 4), 1);   // bottom = top
  EXPECT_EQ(ReadBE(b, kRecord + 20, 4), 2);  // each channel: its compression word only
  EXPECT_EQ(b.size(), 72u + 110 + 8 + 4 + 2 + 16);
}

TEST_F(PsdFiles, RefusalsWriteNothingAndKeepTheOldFile) {
  const auto pixel = FilledImage(1, 1, 0xFFFFFFFFu);
  struct Case {
    const char* what;
    uint32_t w, h;
    std::vector<PsdLayer> layers;
    PsdResult result;
  };
  std::vector<Case> cases;
  cases.push_back({"layer without image",
                   4,
                   4,
                   {Layer("a", pixel, 0, 0), Layer("b", nullptr, 0, 0)},
                   PsdResult::missing_image});
  cases.push_back({"zero-width canvas", 0, 4, {}, PsdResult::bad_size});
  cases.push_back({"zero-height canvas", 4, 0, {}, PsdResult::bad_size});
  cases.push_back({"canvas too wide", 30001, 1, {}, PsdResult::bad_size});
  cases.push_back({"canvas too tall", 1, 30001, {}, PsdResult::bad_size});
  cases.push_back({"canvas as large as unsigned",
                   std::numeric_limits<uint32_t>::max(),
                   std::numeric_limits<uint32_t>::max(),
                   {},
                   PsdResult::bad_size});
  cases.push_back({"composite beyond 2 GB", 30000, 30000, {}, PsdResult::bad_size});
  cases.push_back(
      {"layer too wide", 4, 4, {Layer("w", FilledImage(30001, 1, 0), 0, 0)}, PsdResult::bad_size});
  cases.push_back({"right edge beyond 32 bits",
                   4,
                   4,
                   {Layer("r", FilledImage(2, 1, 0), std::numeric_limits<int>::max() - 1, 0)},
                   PsdResult::bad_size});
  cases.push_back({"bottom edge beyond 32 bits",
                   4,
                   4,
                   {Layer("b", FilledImage(1, 2, 0), 0, std::numeric_limits<int>::max())},
                   PsdResult::bad_size});
  cases.push_back({"too many layers", 1, 1, std::vector<PsdLayer>(32768, Layer("", pixel, 0, 0)),
                   PsdResult::bad_size});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("kept.psd");
    dir_.write("kept.psd", "old");
    EXPECT_EQ(save_psd(c.w, c.h, c.layers, path), c.result);
    EXPECT_EQ(dir_.read("kept.psd"), "old");
    EXPECT_EQ(Listing(), std::vector<std::string>{"kept.psd"});
  }
  // The edge cases just inside the limits are written.
  EXPECT_EQ(save_psd(1, 1, std::vector<PsdLayer>(32767, Layer("", pixel, 0, 0)), Path("many.psd")),
            PsdResult::written);
  EXPECT_EQ(save_psd(30000, 1,
                     {Layer("r", FilledImage(1, 1, 0), std::numeric_limits<int>::max() - 1,
                            std::numeric_limits<int>::min())},
                     Path("edge.psd")),
            PsdResult::written);
}

TEST_F(PsdFiles, ReplacesAnExistingFileAndLeavesNoTemporaryBehind) {
  dir_.write("scene.psd", "an older export");
  ASSERT_EQ(save_psd(2, 2, {}, Path("scene.psd")), PsdResult::written);
  EXPECT_EQ(ReadFile(Path("scene.psd")).size(), 26u + 4 + 32 + 4 + 10 + 2 + 16);
  EXPECT_EQ(Listing(), std::vector<std::string>{"scene.psd"});
}

TEST_F(PsdFiles, AFileThatCannotBeWrittenIsReported) {
  // A missing folder: nothing is made.
  EXPECT_EQ(save_psd(2, 2, {}, Path("missing/x.psd")), PsdResult::cannot_write);
  // A folder in the file's place: it stays, and no temporary is left.
  ASSERT_TRUE(std::filesystem::create_directory(Path("taken.psd")));
  EXPECT_EQ(save_psd(2, 2, {}, Path("taken.psd")), PsdResult::cannot_write);
  EXPECT_TRUE(std::filesystem::is_directory(Path("taken.psd")));
  EXPECT_EQ(Listing(), std::vector<std::string>{"taken.psd"});
}

TEST(PsdSceneFileName, AcceptsOnlyPlainNames) {
  struct Case {
    std::string scene, sub, expected;
  } cases[] = {
      {"hall", "", "psd_scenes/hall.psd"},
      {"hall", "desk", "psd_scenes/hall_desk.psd"},
      {"level 2.b", "zoom-1", "psd_scenes/level 2.b_zoom-1.psd"},
      {"", "", ""},
      {"", "desk", ""},
      {"..", "", ""},
      {".", "", ""},
      {"../up", "", ""},
      {"a/b", "", ""},
      {"a\\b", "", ""},
      {"/abs", "", ""},
      {"C:x", "", ""},
      {"hall", "..", ""},
      {"hall", "x/../../y", ""},
      {"hall", "sub\\x", ""},
      {std::string("ha\nll"), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene + " | " + c.sub);
    EXPECT_EQ(halvo::mobrin::psd_scene_file_name(c.scene, c.sub), c.expected);
  }
}

// ---- read back by Pillow ----------------------------------------------------------------

// Debian's interpreter, where python3-pil installs, else the first python3
// on PATH; empty when there is none.
std::string FindPython() {
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/python3";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Prints what Pillow reads: the canvas, the composite (RGBA, interleaved),
// and per layer its name, mode, box and the four bands of its box in the
// order Pillow gives them (R, G, B, A), all bytes in hex.
//
// Two faults of Pillow 9 are worked around. It parses the layer records out
// of an in-memory copy of the layer information, so the channel offsets it
// notes count from the start of that block instead of the file (any PSD's
// layer pixels are read from the wrong place): offsets noted on such a copy
// are moved by the block's place in the file, found from the header's two
// section lengths. And it starts on frame 1, the first layer, while showing
// the composite, so seeking to the first layer does nothing: each layer's
// channel list is loaded directly, as seeking would.
constexpr const char* kReader = R"(
import io, struct, sys
from PIL import Image, PsdImagePlugin
path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()
colour_data = struct.unpack(">I", data[26:30])[0]
resources = struct.unpack(">I", data[30 + colour_data:34 + colour_data])[0]
block = 34 + colour_data + resources + 8
make_tile = PsdImagePlugin._maketile
def file_tile(file, *args):
    tiles = make_tile(file, *args)
    if isinstance(file, io.BytesIO) and tiles:
        tiles = [(d, e, o + block, a) for d, e, o, a in tiles]
    return tiles
PsdImagePlugin._maketile = file_tile
im = Image.open(path)
print("canvas", im.format, im.mode, im.size[0], im.size[1], len(im.layers))
im.load()
print("composite", im.tobytes().hex())
for name, mode, box, tiles in im.layers:
    im.mode = mode
    im.tile = list(tiles)
    im.fp = im._fp
    im.load()
    bands = [b.tobytes().hex() for b in im.crop(box).split()]
    print("layer", name.encode("latin-1").hex() or "-", mode, *box, *bands)
)";

std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream words(line);
    std::vector<std::string> fields;
    std::string word;
    while (words >> word) fields.push_back(word);
    if (!fields.empty()) lines.push_back(fields);
  }
  return lines;
}

std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One channel of a layer's pixels, row by row.
Bytes Plane(const std::vector<uint32_t>& words, int shift) {
  Bytes plane;
  for (uint32_t w : words) plane.push_back(static_cast<uint8_t>(w >> shift));
  return plane;
}

TEST_F(PsdFiles, PillowReadsBackTheSameLayers) {
  const std::string python = FindPython();
  if (python.empty()) GTEST_SKIP() << "no python3 to run Pillow with";

  // Pillow reads positions as unsigned and skips a byte after a channel that
  // ends on an odd offset, so these layers lie on the canvas and have even
  // pixel counts.
  struct LayerCase {
    std::string name;
    int w, h, x, y;
    bool visible;
    std::vector<uint32_t> words;
  };
  std::vector<LayerCase> cases = {
      {"background", 6, 4, 0, 0, true, {}},
      {"", 2, 2, 3, 1, true, {0x80FF0000, 0x4000FF00, 0xFF0000FF, 0x00123456}},
      {"hidden \xE9t\xE9", 4, 1, 1, 3, false, {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}},
  };
  for (int i = 0; i < 24; ++i) {
    cases[0].words.push_back(0xFF000000u | uint32_t(i * 10) << 16 | uint32_t(200 - i * 5) << 8 |
                             uint32_t(i * 3));
  }
  std::vector<PsdLayer> layers;
  for (const LayerCase& c : cases) {
    layers.push_back(Layer(c.name, MakeImage(c.w, c.h, c.words), c.x, c.y, c.visible));
  }
  const std::string path = Path("pillow.psd");
  ASSERT_EQ(save_psd(6, 4, layers, path), PsdResult::written);

  test_support::ChildProcess child(
      python, {"-c", kReader, path},
      {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
       "PYTHONDONTWRITEBYTECODE=1", "HOME=" + dir_.path()});
  ASSERT_TRUE(child.started());
  const test_support::ChildProcess::Outcome outcome = child.Wait();
  const std::string output = child.Output();
  ASSERT_TRUE(outcome.exited && outcome.exitCode == 0)
      << "Pillow could not read the file (is python3-pil installed? tools/install-deps "
         "installs it):\n"
      << output;

  const auto lines = Lines(output);
  ASSERT_EQ(lines.size(), 2 + cases.size()) << output;
  EXPECT_EQ(lines[0], (std::vector<std::string>{"canvas", "PSD", "RGBA", "6", "4", "3"}));

  // The composite, compared with the file's own planes turned interleaved.
  const Bytes file = ReadFile(path);
  const size_t planes = file.size() - 4 * 24;
  Bytes interleaved;
  for (size_t p = 0; p < 24; ++p) {
    for (size_t c = 0; c < 4; ++c) interleaved.push_back(file[planes + c * 24 + p]);
  }
  ASSERT_EQ(lines[1].size(), 2u);
  EXPECT_EQ(lines[1][1], Hex(interleaved));
  // The hidden layer is not in it, the see-through one is: the corner pixel
  // of the background under the half-transparent red is no longer its own.
  EXPECT_EQ(interleaved[(3 * 6 + 1) * 4 + 0], 190);  // (1, 3): background red, under the hidden
  EXPECT_NE(interleaved[(1 * 6 + 3) * 4 + 0], 90);   // (3, 1): blended with red

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const LayerCase& c = cases[i];
    const std::vector<std::string>& line = lines[2 + i];
    ASSERT_EQ(line.size(), 11u);
    EXPECT_EQ(line[0], "layer");
    const std::string name = c.name.empty() ? "Unnamed" : c.name;
    EXPECT_EQ(line[1], Hex(Bytes(name.begin(), name.end())));
    EXPECT_EQ(line[2], "RGBA");
    EXPECT_EQ(line[3], std::to_string(c.x));
    EXPECT_EQ(line[4], std::to_string(c.y));
    EXPECT_EQ(line[5], std::to_string(c.x + c.w));
    EXPECT_EQ(line[6], std::to_string(c.y + c.h));
    const std::string alpha = Hex(Plane(c.words, 24)), red = Hex(Plane(c.words, 16)),
                      green = Hex(Plane(c.words, 8)), blue = Hex(Plane(c.words, 0));
    const std::vector<std::string> bands(line.begin() + 7, line.end());
    // Pillow 9 names a layer's planes R, G, B, A in the order they stand in
    // the file (here alpha first); a reader that follows the channel ids
    // gives them by colour. Either way every plane must be found whole.
    const std::vector<std::string> inFileOrder = {alpha, red, green, blue};
    const std::vector<std::string> byChannelId = {red, green, blue, alpha};
    EXPECT_TRUE(bands == inFileOrder || bands == byChannelId)
        << "bands " << testing::PrintToString(bands) << "\nfile  "
        << testing::PrintToString(inFileOrder);
  }
}

}  // namespace
