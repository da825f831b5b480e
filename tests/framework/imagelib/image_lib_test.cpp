// The image object and the name probe: which file a name opens, the order
// of the formats, the alpha companions and how they merge, images inside a
// package. Files are real TGA and GIF files (and PNG and JPEG ones made by
// the writers) in a temporary folder; each colour image and companion has a
// size of its own, so the size shows which file won.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/pak_test_support.h"
#include "gif_encoder.h"
#include "image_files_support.h"
#include "support/TempDir.h"

namespace {

namespace ge = gif_encoder;
using image_files::ExpectImage;

// ---- the image object ------------------------------------------------------

TEST(Image, SizeLimits) {
  // The sides are 64-bit so that the table can hold values no int can, such as 1 << 62. A size cut
  // to 32 bits on its way to the check could come out small and be allowed.
  struct SizeCase {
    int64_t width;
    int64_t height;
    bool allowed;
  };
  // Sides and area are limited separately: kMaxImageSide by 2049 keeps both sides in range and
  // fails on area alone. The sign must be tested per side, since -1 times -1 gives 1. The last two
  // rows overflow a 64-bit product: 2^40 times 2^40 wraps to 0 and 2^62 times 2 reaches 2^63, so a
  // plain width * height comparison could let them through.
  const std::vector<SizeCase> cases = {
      {1, 1, true},
      {ImageLib::kMaxImageSide, 2048, true},  // exactly the pixel limit
      {ImageLib::kMaxImageSide, 2049, false},
      {2048, ImageLib::kMaxImageSide, true},
      {2049, ImageLib::kMaxImageSide, false},
      {ImageLib::kMaxImageSide + 1, 1, false},
      {1, ImageLib::kMaxImageSide + 1, false},
      {0, 10, false},
      {10, 0, false},
      {-1, -1, false},
      {-5, 10, false},
      {int64_t{1} << 40, int64_t{1} << 40, false},
      {int64_t{1} << 62, 2, false},
  };
  for (const SizeCase& c : cases)
    EXPECT_EQ(ImageLib::SizeAllowed(c.width, c.height), c.allowed) << c.width << "x" << c.height;
}

// All calls work on one image in turn, so each step also checks what Allocate does with the state
// the step before left: pixels of another size first, then a refusal over existing pixels, then a
// refusal on an image already empty.
TEST(Image, AllocateGivesZeroedPixelsOrNone) {
  ImageLib::Image image;
  ASSERT_TRUE(image.Allocate(3, 2));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image_files::Pixels(image), std::vector<uint32_t>(6, 0));
  // Index 5 is the last of the 3 * 2 pixels, so this write reaches the very end of the first
  // allocation.
  image.bits[5] = 0xDEADBEEF;
  // A second size replaces the first pixels, zeroed again.
  ASSERT_TRUE(image.Allocate(2, 2));
  EXPECT_EQ(image_files::Pixels(image), std::vector<uint32_t>(4, 0));
  // A refused size leaves no pixels and no size behind.
  EXPECT_FALSE(image.Allocate(ImageLib::kMaxImageSide + 1, 1));
  // Pointer and size have to be cleared together: code such as Pixels() copies width * height
  // values from bits, and an old size beside a null pointer would make it read from address zero.
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_FALSE(image.Allocate(0, 0));
  EXPECT_EQ(image.bits, nullptr);
}

// Borrowed pixels stay the lender's; allocating afterwards gives the image
// pixels of its own, which it frees (the sanitizer build sees a wrong free).
TEST(Image, BorrowedPixelsAreNeverFreed) {
  // The vector is declared outside both inner scopes, so it outlives the images that borrow from
  // it and can still be compared after they are destroyed.
  std::vector<uint32_t> lent = {1, 2, 3, 4, 5, 6};
  {
    // First way out: the image is destroyed while it still points at the lent pixels, so its
    // destructor must leave them alone.
    std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(lent.data(), 3, 2);
    EXPECT_EQ(image->bits, lent.data());
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
  }
  {
    // Second way out: Allocate replaces the borrowed pointer, which it must drop without freeing,
    // while the new pixel is the image's to free. The vector still occupies its memory, so a fresh
    // allocation can't share its address and the inequality below is a sound test.
    std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(lent.data(), 3, 2);
    ASSERT_TRUE(image->Allocate(1, 1));
    EXPECT_NE(image->bits, lent.data());
  }
  EXPECT_EQ(lent, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

// ---- files for the probe ---------------------------------------------------

struct Picture {
  // kBrokenTga differs from kTga only in the depth FileBytes gives it. The tests count on the
  // loader turning such a file down, which lets them tell a file that exists but fails from one
  // that is absent.
  enum Kind { kTga, kGif, kBrokenTga } kind;
  int width;
  int height;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB; a GIF stores them opaque
};

// The step changes red by 1, green by 2 and blue by 3, so neighbouring pixels differ in each
// colour channel: a base of 0x80102030 is followed by 0x80112233. The top byte keeps its value as
// long as the count is small enough that red does not carry into it.
std::vector<uint32_t> Numbered(int count, uint32_t base) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(base + static_cast<uint32_t>(i) * 0x010203);
  return out;
}

Picture TgaPicture(int width, int height, uint32_t base = 0x80102030) {
  return {Picture::kTga, width, height, Numbered(width * height, base)};
}

// The top byte is forced to FF because the GIF is written from the low 24 bits alone; the
// picture's pixels then equal what an opaque decode gives back.
Picture GifPicture(int width, int height, uint32_t base = 0xFF405060) {
  return {Picture::kGif, width, height, Numbered(width * height, base | 0xFF000000)};
}

// A GIF whose table holds the picture's colours, one index per pixel.
std::string GifBytes(const Picture& p) {
  // Colours enter the table in the order they are first met, and a repeated colour reuses its
  // entry. Pixels A, B, A give a table of A, B and the indices 0, 1, 0.
  std::vector<uint32_t> table;
  std::vector<uint8_t> indices;
  for (uint32_t pixel : p.pixels) {
    // With the top byte removed, two pixels that differ only in alpha share one table entry.
    const uint32_t rgb = pixel & 0xFFFFFF;
    auto at = std::find(table.begin(), table.end(), rgb);
    // The insertion may move the table to new memory and invalidate the old iterator, so `at`
    // takes the one insert returns; the subtraction below needs an iterator into the current
    // storage.
    if (at == table.end()) at = table.insert(table.end(), rgb);
    // An index is one byte, so a picture may have at most 256 different colours; a 257th would
    // wrap to index 0.
    indices.push_back(static_cast<uint8_t>(at - table.begin()));
  }
  ge::LzwOptions lzw;
  // This must equal the byte written just before the data blocks below. A decoder takes its first
  // code width from that byte, and with two different values it would split the bit stream at the
  // wrong places.
  lzw.minCodeSize = 8;
  return ge::Header("89a", p.width, p.height, table) +
         ge::Descriptor(0, 0, p.width, p.height, {}, false) + ge::Byte(8) +
         ge::SubBlocks(ge::Compress(indices, lzw).bytes) + ";";
}

// Turns a picture into the bytes of its file. For a TGA the picture must hold width * height
// pixels, because TgaBytes indexes them by row and column without checking the vector's size.
std::string FileBytes(const Picture& p) {
  if (p.kind == Picture::kGif) return GifBytes(p);
  image_files::Tga t;
  t.width = p.width;
  t.height = p.height;
  t.pixels = p.pixels;
  // At depth 24 TgaBytes announces 24 bits and also writes three bytes per pixel, so the file is
  // consistent and not cut short; the depth is what sets it apart from a kTga picture.
  if (p.kind == Picture::kBrokenTga) t.depth = 24;
  return image_files::TgaBytes(t);
}

using Files = std::map<std::string, Picture>;

void WriteFiles(const test_support::TempDir& dir, const Files& files) {
  for (const auto& [name, picture] : files) dir.write(name, FileBytes(picture));
}

// ---- which file a name finds ----------------------------------------------

TEST(GetImage, FindsTheFirstFormatThatDecodes) {
  struct ProbeCase {
    const char* what;
    Files files;
    std::string name;
    int width;  // 0: nothing found
    int height;
  };
  // The extension is what follows the last dot after the last separator, of either kind, and it
  // selects the format: sky.bmp holds TGA bytes and is still not found. A dot with nothing after
  // it counts as an extension, so "sky." does not fall back to trying each format. "sky.tga" asks
  // for exactly that file, so sky.tga.tga is not found by adding a second extension.
  const std::vector<ProbeCase> cases = {
      {"TGA before GIF",
       {{"sky.tga", TgaPicture(2, 1)}, {"sky.gif", GifPicture(3, 1)}},
       "sky",
       2,
       1},
      {"GIF alone", {{"sky.gif", GifPicture(3, 1)}}, "sky", 3, 1},
      {"a TGA that does not decode gives way",
       {{"sky.tga", {Picture::kBrokenTga, 2, 1, {1, 2}}}, {"sky.gif", GifPicture(3, 1)}},
       "sky",
       3,
       1},
      {"an extension tries that format only",
       {{"sky.tga", TgaPicture(2, 1)}, {"sky.gif", GifPicture(3, 1)}},
       "sky.gif",
       3,
       1},
      {"extension in another letter case",
       {{"sky.tga", TgaPicture(2, 1)}, {"sky.gif", GifPicture(3, 1)}},
       "sky.GiF",
       3,
       1},
      {"no file of that format", {{"sky.tga", TgaPicture(2, 1)}}, "sky.gif", 0, 0},
      {"unknown extension",
       {{"sky.tga", TgaPicture(2, 1)}, {"sky.bmp", TgaPicture(2, 1)}},
       "sky.bmp",
       0,
       0},
      {"a bare dot", {{"sky.tga", TgaPicture(2, 1)}}, "sky.", 0, 0},
      {"the full file name", {{"sky.tga.tga", TgaPicture(4, 1)}}, "sky.tga", 0, 0},
      {"a dot in a folder name is no extension",
       {{"my.folder/sky.tga", TgaPicture(2, 3)}},
       "my.folder/sky",
       2,
       3},
      {"backslash separators",
       {{"my.folder/sub/sky.gif", GifPicture(1, 2)}},
       "my.folder\\sub\\sky",
       1,
       2},
      {"mixed separators, the later counts",
       {{"a.b/c.d/sky.gif", GifPicture(1, 2)}},
       "a.b\\c.d/sky",
       1,
       2},
      {"nothing there", {}, "sky", 0, 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a folder of its own; with a shared one, a sky.tga from an earlier case would
    // win over the files of a later one.
    test_support::TempDir dir;
    WriteFiles(dir, c.files);
    std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(dir.file(c.name), false);
    if (c.width == 0) {
      EXPECT_EQ(image, nullptr);
    } else {
      // The size is read through the pointer next, so a null image has to stop here. ASSERT leaves
      // the whole test, so the cases after a failing one do not run.
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.height);
    }
  }
}

// The names opened, in order, and every handle closed. The JPEG 2000 reader
// opens nothing until its decoder is loaded, so the log must be in the order
// of `all`, hold no other name, and hold every name of `all` but the .j2k and
// .jp2 ones.
TEST(GetImage, OpensTheNamesOfTheProbeInOrder) {
  struct OpenCase {
    std::string name;
    bool lookForAlpha;
    std::vector<std::string> all;
  };
  // The full probe for a name without extension, in the order the formats are tried. The file that
  // wins is the first of these that opens and decodes.
  auto six = [](const std::string& base) {
    std::vector<std::string> out;
    for (const char* e : {".tga", ".jpg", ".gif", ".png", ".j2k", ".jp2"}) out.push_back(base + e);
    return out;
  };
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The folder stays empty, so each open fails and the probe runs to the end of its list instead
  // of stopping at a hit; that is what makes the complete order visible in the log.
  test_support::TempDir dir;
  const std::string d = dir.path() + "/";
  // A given extension is lowered while the rest of the name keeps its case: SKY.TGA opens SKY.tga.
  // With companions the order is name, _name, name_. The extension holds for the first two only,
  // so images/sky.gif gives 1 + 1 + 6 = 8 names, while images\sky without one gives 6 + 6 + 6 =
  // 18. The underscore goes right after the last separator or at the end of the base name.
  const std::vector<OpenCase> cases = {
      {d + "SKY.TGA", false, {d + "SKY.tga"}},
      {d + "SKY.PNG", false, {d + "SKY.png"}},
      {d + "Sky.Gif", false, {d + "Sky.gif"}},
      {d + "sky.bmp", false, {}},
      {d + "sky", false, six(d + "sky")},
      {d + "images/sky.gif", true,
       join({{d + "images/sky.gif", d + "images/_sky.gif"}, six(d + "images/sky_")})},
      {d + "images\\sky", true,
       join({six(d + "images\\sky"), six(d + "images\\_sky"), six(d + "images\\sky_")})},
      {d + "a.b/sky.TGA", true,
       join({{d + "a.b/sky.tga", d + "a.b/_sky.tga"}, six(d + "a.b/sky_")})},
      // Without any separator the "_" goes in front of the whole name.
      {"imagelib-probe-none.tga", true,
       join(
           {{"imagelib-probe-none.tga", "_imagelib-probe-none.tga"}, six("imagelib-probe-none_")})},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder per case starts with an empty log. It is declared before `published`, so it
    // is destroyed after it and outlives its time as the published interface.
    image_files::RecordingPak pak;
    image_files::Published published(&pak);
    EXPECT_EQ(ImageLib::GetImage(c.name, c.lookForAlpha), nullptr);
    EXPECT_EQ(pak.openHandles, 0);
    // Position in c.all of the next name that may still appear. Each opened name moves it forward
    // to its match and one past: opening .tga then .gif takes it from 0 to 1, over .jpg to 2, then
    // to 3. A name that is unknown, repeated or too early runs it off the end and fails.
    size_t next = 0;
    for (const std::string& opened : pak.opened) {
      while (next < c.all.size() && c.all[next] != opened) ++next;
      ASSERT_LT(next, c.all.size()) << "opened out of order or not at all expected: " << opened;
      ++next;
    }
    // The loop above tolerates gaps, so this one looks for names that were skipped; only the two
    // JPEG 2000 extensions may be absent from the log.
    for (const std::string& expected : c.all) {
      const std::string extension = expected.substr(expected.size() - 4);
      if (extension == ".j2k" || extension == ".jp2") continue;
      EXPECT_NE(std::find(pak.opened.begin(), pak.opened.end(), expected), pak.opened.end())
          << "never opened: " << expected;
    }
  }
}

// ---- alpha companions ------------------------------------------------------

const Picture kColor = {Picture::kTga, 2, 2, {0x11AABBCC, 0x22DDEEFF, 0x33010203, 0x44040506}};
// Alpha from the blue bytes: 10, 20, 30, FF.
const Picture kAlphaTga = {Picture::kTga, 2, 2, {0xFF000010, 0x00FFFF20, 0x12345630, 0x000000FF}};
// Blue bytes 40, 50, 60, 70.
const Picture kAlphaGif = {Picture::kGif, 2, 2, {0xFF000040, 0xFF000050, 0xFF000060, 0xFFFFFF70}};

// The colour image gives the low 24 bits and the companion's blue byte becomes the alpha; the
// colour's own alpha is dropped. The first pixels 0x11AABBCC and 0xFF000010 make 0x10AABBCC. Both
// pictures must have the same number of pixels.
std::vector<uint32_t> Merged(const Picture& color, const Picture& alpha) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < color.pixels.size(); ++i)
    out.push_back((color.pixels[i] & 0xFFFFFF) | (alpha.pixels[i] & 0xFF) << 24);
  return out;
}

// Pixels expected when only a companion exists: its blue byte over one fixed colour, so 0xFF000010
// with 0x123456 gives 0x10123456. The colour is OR-ed in whole, so its top byte must be zero here,
// or it would mix into the alpha.
std::vector<uint32_t> AlphaOnly(const Picture& alpha, uint32_t rgb) {
  std::vector<uint32_t> out;
  for (uint32_t p : alpha.pixels) out.push_back((p & 0xFF) << 24 | rgb);
  return out;
}

TEST(GetImage, MergesTheAlphaCompanion) {
  struct AlphaCase {
    const char* what;
    Files files;
    std::string name;
    bool lookForAlpha;
    uint32_t alphaOnlyColor;
    int width;  // 0: nothing found
    std::vector<uint32_t> pixels;
  };
  // Three by one against the 2x2 colour image: a size that cannot be merged pixel by pixel.
  const Picture small = TgaPicture(3, 1, 0x00000077);
  const uint32_t white = ImageLib::kDefaultAlphaOnlyColor;
  // The two companions have different blue bytes, 10 20 30 FF and 40 50 60 70, and the colour
  // image has alphas 11 22 33 44. The alphas of the result therefore tell which companion was
  // merged, or that none was.
  const std::vector<AlphaCase> cases = {
      {"_name supplies the alpha",
       {{"images/sky.tga", kColor}, {"images/_sky.tga", kAlphaTga}},
       "images/sky",
       true,
       white,
       2,
       Merged(kColor, kAlphaTga)},
      {"name_ when there is no _name",
       {{"images/sky.tga", kColor}, {"images/sky_.gif", kAlphaGif}},
       "images/sky",
       true,
       white,
       2,
       Merged(kColor, kAlphaGif)},
      {"_name before name_",
       {{"images/sky.tga", kColor}, {"images/_sky.tga", kAlphaTga}, {"images/sky_.gif", kAlphaGif}},
       "images/sky",
       true,
       white,
       2,
       Merged(kColor, kAlphaTga)},
      {"a companion that does not decode counts as none",
       {{"images/sky.tga", kColor},
        {"images/_sky.tga", {Picture::kBrokenTga, 2, 2, kAlphaTga.pixels}},
        {"images/sky_.gif", kAlphaGif}},
       "images/sky",
       true,
       white,
       2,
       Merged(kColor, kAlphaGif)},
      // The first companion found is the one: a wrong size is not passed
      // over for the second.
      {"a companion of another size is ignored",
       {{"images/sky.tga", kColor}, {"images/_sky.tga", small}, {"images/sky_.gif", kAlphaGif}},
       "images/sky",
       true,
       white,
       2,
       kColor.pixels},
      {"not asked for",
       {{"images/sky.tga", kColor}, {"images/_sky.tga", kAlphaTga}},
       "images/sky",
       false,
       white,
       2,
       kColor.pixels},
      {"_name keeps the extension given",
       {{"images/sky.tga", kColor}, {"images/_sky.tga", kAlphaTga}},
       "images/sky.tga",
       true,
       white,
       2,
       Merged(kColor, kAlphaTga)},
      {"_name of another format than the extension given",
       {{"images/sky.tga", kColor}, {"images/_sky.gif", kAlphaGif}},
       "images/sky.tga",
       true,
       white,
       2,
       kColor.pixels},
      {"name_ tries every format whatever the extension",
       {{"images/sky.tga", kColor}, {"images/sky_.gif", kAlphaGif}},
       "images/sky.tga",
       true,
       white,
       2,
       Merged(kColor, kAlphaGif)},
      {"only the companion: white",
       {{"images/sky_.gif", kAlphaGif}},
       "images/sky",
       true,
       white,
       2,
       AlphaOnly(kAlphaGif, 0xFFFFFF)},
      {"only the companion: the colour asked for",
       {{"images/_sky.tga", kAlphaTga}},
       "images/sky",
       true,
       0x123456,
       2,
       AlphaOnly(kAlphaTga, 0x123456)},
      {"only the companion: the colour's top byte does not touch the alpha",
       {{"images/_sky.tga", kAlphaTga}},
       "images/sky",
       true,
       0xAB123456,
       2,
       AlphaOnly(kAlphaTga, 0x123456)},
      {"only the companion, not asked for",
       {{"images/_sky.tga", kAlphaTga}},
       "images/sky",
       false,
       white,
       0,
       {}},
      {"nothing", {}, "images/sky", true, white, 0, {}},
  };
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    WriteFiles(dir, c.files);
    std::unique_ptr<ImageLib::Image> image =
        ImageLib::GetImage(dir.file(c.name), c.lookForAlpha, c.alphaOnlyColor);
    // The height is not stored in a case but comes from the pixel count, 4 / 2 = 2. Cases that
    // find nothing have width 0, so they must take the other branch before that division.
    if (c.width == 0)
      EXPECT_EQ(image, nullptr);
    else
      ExpectImage(image.get(), c.width, static_cast<int>(c.pixels.size()) / c.width, c.pixels);
  }
}

// Loads on several threads, each with a colour of its own for an image found
// only as its companion: no load sees another's colour.
TEST(GetImage, AlphaOnlyColorIsPerLoad) {
  test_support::TempDir dir;
  // Both folders hold a companion without a colour image, one of each kind, so each load has to
  // fill in the colour it was given.
  WriteFiles(dir, {{"a/sky_.gif", kAlphaGif}, {"b/_sky.tga", kAlphaTga}});
  const std::vector<uint32_t> colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // One counter per thread: the threads write different elements, which needs no lock. They are
  // read only after the joins.
  std::vector<int> wrong(colors.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < colors.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        // Each thread switches files every round and neighbours start on different ones: in round
        // 0 threads 0 and 2 load the GIF while 1 and 3 load the TGA.
        const bool gif = (round + t) % 2 == 0;
        std::unique_ptr<ImageLib::Image> image =
            ImageLib::GetImage(dir.file(gif ? "a/sky" : "b/sky"), true, colors[t]);
        const std::vector<uint32_t> expected = AlphaOnly(gif ? kAlphaGif : kAlphaTga, colors[t]);
        if (!image || image_files::Pixels(*image) != expected) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(colors.size(), 0));
}

// An image and its companion inside a package, found by the same names.
TEST(GetImage, FindsImagesInAPackage) {
  test_support::TempDir dir;
  // The entries are stored with backslashes, one of them in capitals, while the request below uses
  // slashes and small letters; both must still match.
  pak_test::WritePackage(dir.file("images.pak"),
                         {{"IMAGELIB-PAK-TEST\\SKY.TGA", FileBytes(kColor)},
                          {"imagelib-pak-test\\sky_.gif", FileBytes(kAlphaGif)}});
  image_files::RecordingPak pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("images.pak")));
  image_files::Published published(&pak);
  // The name is relative and does not lead into the temporary folder, so the package has to supply
  // the image. The alpha argument is left at its default, and the merged pixels expected below
  // show that this default looks for companions.
  std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage("imagelib-pak-test/sky");
  ExpectImage(image.get(), 2, 2, Merged(kColor, kAlphaGif));
  EXPECT_EQ(pak.openHandles, 0);
}

// ---- the PNG and JPEG places in the order ----------------------------------

// The path of a file to be written by a writer, its folder made.
std::string NewFile(const test_support::TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return path;
}

bool WritePng(const std::string& path, int width, int height, uint32_t base) {
  // The image only borrows these pixels, so the vector is declared first and is destroyed after
  // it.
  std::vector<uint32_t> pixels = Numbered(width * height, base);
  std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(pixels.data(), width, height);
  return ImageLib::WritePNGImage(path, *image);
}

bool WriteJpeg(const std::string& path, int width, int height) {
  // A single grey, since JPEG is lossy: the tests that use this file compare its width and not its
  // pixels.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF808080);
  std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(pixels.data(), width, height);
  return ImageLib::WriteJPEGImage(path, *image, 90);
}

// Width tells which file was loaded: 5 for the PNGs in only/ and gif/, 3 for the GIF and 4 for the
// PNG with the name in capitals. The same gif/ folder yields 3 without an extension and 5 with
// .png.
TEST(GetImage, PngTakesItsPlaceInTheOrder) {
  test_support::TempDir dir;
  ASSERT_TRUE(WritePng(NewFile(dir, "only/sky.png"), 5, 1, 0xFF000000));
  dir.write("gif/sky.gif", FileBytes(GifPicture(3, 1)));
  ASSERT_TRUE(WritePng(NewFile(dir, "gif/sky.png"), 5, 1, 0xFF000000));
  ASSERT_TRUE(WritePng(NewFile(dir, "upper/SKY.png"), 4, 1, 0xFF000000));
  struct PngCase {
    const char* what;
    std::string name;
    int width;
  };
  for (const PngCase& c :
       {PngCase{"a PNG alone", "only/sky", 5}, PngCase{"GIF before PNG", "gif/sky", 3},
        PngCase{"the extension asks for the PNG", "gif/sky.png", 5},
        PngCase{"SKY.PNG opens SKY.png", "upper/SKY.PNG", 4}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(dir.file(c.name), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
  }
}

// images/sky with images/sky.png and images/_sky.png: the colour from the
// first, the alpha from the second's blue channel.
TEST(GetImage, PngColourWithPngCompanion) {
  test_support::TempDir dir;
  // The alphas FF, 80 and 00 must all give way to the companion's blue: 0x80445566 with B0 becomes
  // 0xB0445566. The last pixel is fully transparent, so its colour must survive writing and
  // reading for 0xC0778899 to come out.
  std::vector<uint32_t> color = {0xFF112233, 0x80445566, 0x00778899};
  std::vector<uint32_t> alpha = {0xFF0000A0, 0xFF0000B0, 0xFF0000C0};
  std::unique_ptr<ImageLib::Image> c = ImageLib::Image::Borrow(color.data(), 3, 1);
  std::unique_ptr<ImageLib::Image> a = ImageLib::Image::Borrow(alpha.data(), 3, 1);
  ASSERT_TRUE(ImageLib::WritePNGImage(NewFile(dir, "images/sky.png"), *c));
  ASSERT_TRUE(ImageLib::WritePNGImage(NewFile(dir, "images/_sky.png"), *a));
  std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(dir.file("images/sky"));
  ExpectImage(image.get(), 3, 1, {0xA0112233, 0xB0445566, 0xC0778899});
}

// Here the widths are 8 for a JPEG, 3 for the GIF, 2 for the TGA and 5 for the PNG. Each folder
// pairs a JPEG with one rival, which checks its place against that format alone.
TEST(GetImage, JpegTakesItsPlaceInTheOrder) {
  test_support::TempDir dir;
  ASSERT_TRUE(WriteJpeg(NewFile(dir, "gif/sky.jpg"), 8, 8));
  dir.write("gif/sky.gif", FileBytes(GifPicture(3, 1)));
  ASSERT_TRUE(WriteJpeg(NewFile(dir, "tga/sky.jpg"), 8, 8));
  dir.write("tga/sky.tga", FileBytes(TgaPicture(2, 1)));
  struct JpegCase {
    const char* what;
    std::string name;
    int width;
  };
  ASSERT_TRUE(WritePng(NewFile(dir, "png/sky.png"), 5, 1, 0xFF000000));
  ASSERT_TRUE(WriteJpeg(NewFile(dir, "png/sky.jpg"), 8, 8));
  // The two tga/ cases use the same folder: without an extension the TGA wins with width 2, and
  // .JPG passes it over and reaches the 8 pixel wide file.
  const std::vector<JpegCase> cases = {{"JPEG before GIF", "gif/sky", 8},
                                       {"TGA before JPEG", "tga/sky", 2},
                                       {"the extension asks for the JPEG", "tga/sky.JPG", 8},
                                       {"JPEG before PNG", "png/sky", 8}};
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(dir.file(c.name), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
  }
}

}  // namespace
