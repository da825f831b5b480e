// Memory image storage: the pixel array and its guard, the alpha flags, the
// run-length and native-format tables, the palette form, purging and
// rebuilding the pixels, copies, refused sizes and the application's set of
// live images.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"

namespace {

using Kovra::Color;
using Kovra::MemoryImage;
using Kovra::NativeDisplay;
using Kovra::Rect;

// Mask, bit count and shift of a channel describe the same bits and must agree: red has 5 bits
// shifted by 11, which is 31 << 11 = 0xF800.
NativeDisplay Display565() {
  NativeDisplay d;
  d.bitsPerPixel = 16;
  d.redMask = 0xF800;
  d.greenMask = 0x7E0;
  d.blueMask = 0x1F;
  d.redBits = 5;
  d.greenBits = 6;
  d.blueBits = 5;
  d.redShift = 11;
  d.greenShift = 5;
  d.blueShift = 0;
  return d;
}

// The colour channels lie where the image's own pixels have them, at 8 bits each, so opaque pixels
// turn into native words and back without loss.
NativeDisplay Display8888() {
  NativeDisplay d;
  d.bitsPerPixel = 32;
  d.redMask = 0xFF0000;
  d.greenMask = 0xFF00;
  d.blueMask = 0xFF;
  d.redBits = d.greenBits = d.blueBits = 8;
  d.redShift = 16;
  d.greenShift = 8;
  d.blueShift = 0;
  return d;
}

// An application whose display has a chosen pixel format, for the
// operations that take the display record from the application.
class ImageAppTest : public ::testing::Test {
 protected:
  // The 32-bit format is only the default; a test that needs another one calls UseDisplay before
  // the operation that reads the display record.
  void SetUp() override {
    app = std::make_unique<Kovra::KovraAppBase>();
    app->ddInterface = new Kovra::DDInterface(app.get());
    UseDisplay(Display8888());
  }
  // The images local to a test body are already gone here. A test may also have reset app itself,
  // and resetting an empty pointer does nothing.
  void TearDown() override { app.reset(); }

  // The cast to the base makes this assign only the display record inside the DDInterface; the
  // rest of that object stays as it is.
  void UseDisplay(const NativeDisplay& d) { static_cast<NativeDisplay&>(*app->ddInterface) = d; }

  // GetBits rebuilds the pixel array from whatever form the image is in, so this helper can change
  // the storage it looks at. Checks that bits is null or that a palette exists belong before the
  // call.
  static std::vector<uint32_t> Pixels(MemoryImage& image) {
    const uint32_t* bits = image.GetBits();
    return std::vector<uint32_t>(bits, bits + image.GetWidth() * image.GetHeight());
  }

  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
};

// Both flags start true, as nothing is known about the pixels yet. CommitBits then scans them:
// sixteen zeros are fully transparent, so HasTrans stays, and none is partly transparent, so
// HasAlpha goes.
TEST_F(ImageAppTest, FreshImageIsZerosWithGuard) {
  MemoryImage image;
  image.Create(4, 4);
  EXPECT_TRUE(image.HasTrans);
  EXPECT_TRUE(image.HasAlpha);
  const uint32_t* bits = image.GetBits();
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bits[i], 0u) << i;
  // The array holds one word more than the image has pixels. The guard sits at index width *
  // height, here 16, where a write past the end would change it.
  EXPECT_EQ(bits[16], MemoryImage::kGuardWord);
  // Spelling the value out as well makes a change of the constant itself show up.
  EXPECT_EQ(bits[16], 0x4BEEFADEu);
  image.CommitBits();
  EXPECT_TRUE(image.HasTrans);
  EXPECT_FALSE(image.HasAlpha);
}

// Alpha 0 sets HasTrans, alpha 1 to 254 sets HasAlpha, and 255 sets neither. The last row holds
// 0x01, 0x00 and 0xFE and so sets both.
TEST_F(ImageAppTest, CommitBitsFlagsAndForcedFlags) {
  struct Case {
    std::vector<uint32_t> pixels;
    bool hasTrans, hasAlpha;
  };
  const Case cases[] = {
      {{0xFF000000, 0xFFFFFFFF}, false, false},
      {{0x00FFFFFF, 0xFF000000}, true, false},
      {{0x80FFFFFF, 0xFF000000}, false, true},
      {{0x01000000, 0x00000000, 0xFE000000}, true, true},
  };
  for (const Case& c : cases) {
    MemoryImage image;
    image.SetBits(c.pixels.data(), static_cast<int>(c.pixels.size()), 1);
    EXPECT_EQ(image.HasTrans, c.hasTrans);
    EXPECT_EQ(image.HasAlpha, c.hasAlpha);
  }
  // Forced flags survive CommitBits, which then keeps the change pending.
  MemoryImage image;
  // A scan of these two pixels would set both flags, with alpha 0 and alpha 0x80, so flags that
  // stay false can only come from SetAlphaFlags.
  const uint32_t transparent[] = {0, 0x80000000};
  image.SetBits(transparent, 2, 1, false);
  image.SetAlphaFlags(false, false);
  image.CommitBits();
  EXPECT_FALSE(image.HasTrans);
  EXPECT_FALSE(image.HasAlpha);
  EXPECT_TRUE(image.bitsChanged);
}

// Each entry counts the pixels from its own position to the end of its run, so drawing can start
// in mid-run. Alphas 0, 0, 255, 128, 128 give 2, 1, 1, 2, 1. A run never crosses a row: six pixels
// in rows of three give 3, 2, 1 and then 2, 1, 1, although the fourth has the same alpha as the
// third.
TEST_F(ImageAppTest, AlphaRunLengths) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint32_t> alphas;
    std::vector<uint8_t> runs;
  };
  const Case cases[] = {
      {"mixed row", 5, 1, {0, 0, 255, 128, 128}, {2, 1, 1, 2, 1}},
      {"opaque row", 3, 1, {255, 255, 255}, {3, 2, 1}},
      {"last pixel starts a class", 2, 1, {0, 255}, {1, 1}},
      {"one column", 1, 5, {0, 0, 255, 7, 7}, {1, 1, 1, 1, 1}},
      {"runs stop at the row end", 3, 2, {9, 9, 9, 9, 9, 0}, {3, 2, 1, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> pixels;
    // The colour is the same throughout, so only alpha can split the runs.
    for (uint32_t a : c.alphas) pixels.push_back(a << 24 | 0x123456);
    MemoryImage image;
    image.SetBits(pixels.data(), c.width, c.height);
    const uint8_t* runs = image.GetRLAlphaData();
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + c.runs.size()), c.runs);
  }
}

// Entries are bytes. At index 45 exactly 255 pixels remain, and before that the true length is
// larger but stored as 255. A reader must therefore look again after 255 pixels, as the run may go
// on.
TEST_F(ImageAppTest, LongRunIsCappedAt255) {
  std::vector<uint32_t> pixels(300, 0xFF000000);
  MemoryImage image;
  image.SetBits(pixels.data(), 300, 1);
  const uint8_t* runs = image.GetRLAlphaData();
  for (int i = 0; i < 46; ++i) EXPECT_EQ(runs[i], 255) << i;
  for (int i = 46; i < 300; ++i) EXPECT_EQ(runs[i], 300 - i) << i;
}

// The table is cached, and writing through the GetBits pointer does not refresh it. BitsChanged
// drops it and the next GetRLAlphaData builds it anew: with the second pixel transparent, the
// first run shrinks from 2 to 1.
TEST_F(ImageAppTest, RunLengthTablesFollowChanges) {
  MemoryImage image;
  const uint32_t first[] = {0xFF000000, 0xFF000000};
  image.SetBits(first, 2, 1);
  EXPECT_EQ(image.GetRLAlphaData()[0], 2);
  image.GetBits()[1] = 0;
  image.BitsChanged();
  EXPECT_EQ(image.rlAlphaData, nullptr);
  EXPECT_EQ(image.GetRLAlphaData()[0], 1);
}

// Black adds nothing in additive drawing, so these runs separate black from the rest instead of
// going by alpha. The five pixels are black, black, not, not, black, which gives 2, 1, 2, 1, 1. A
// red of 1 already counts as not black.
TEST_F(ImageAppTest, AdditiveRunLengthsClassifyPremultipliedBlack) {
  // Transparent colour and opaque black are both black after premultiplying.
  const uint32_t pixels[] = {0x00FFFFFF, 0xFF000000, 0xFF010000, 0x80FFFFFF, 0x00000000};
  MemoryImage image;
  image.SetBits(pixels, 5, 1);
  const NativeDisplay d = Display8888();
  const uint8_t* runs = image.GetRLAdditiveData(&d);
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 5), (std::vector<uint8_t>{2, 1, 2, 1, 1}));
}

// Native words hold premultiplied colour. Red 0xFF under alpha 0x80 becomes 0x80, its top five
// bits are 16, and 16 << 11 = 0x8000 goes below the alpha byte.
TEST_F(ImageAppTest, NativeWordsOn565) {
  const uint32_t pixels[] = {0x80FF0000, 0xFFFFFFFF, 0xFF0000FF};
  MemoryImage image;
  image.SetBits(pixels, 3, 1);
  const NativeDisplay d = Display565();
  const uint32_t* native = image.GetNativeAlphaData(&d);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native[0], 0x80008000u);
  EXPECT_EQ(native[1], 0xFF00FFFFu);  // alpha stays in the top byte
  EXPECT_EQ(native[2], 0xFF00001Fu);

  // Back from the native table alone: red 0xF8 under alpha 0x80.
  UseDisplay(d);
  image.PurgeBits();
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(image.GetBits()[0], 0x80F80000u);
}

// PurgeBits drops the pixel array and leaves the native table as the only source, from which
// GetBits rebuilds. That is exact for opaque pixels with 8 bits a channel.
TEST_F(ImageAppTest, OpaquePixelsSurvivePurgeOn32Bit) {
  std::vector<uint32_t> pixels;
  // The largest product, 63 * 0x040A11, is 0xFE7A2F and stays within 24 bits, so the alpha byte
  // remains 0xFF.
  for (uint32_t i = 0; i < 64; ++i) pixels.push_back(0xFF000000u | (i * 0x040A11u));
  pixels.push_back(0x00000000);  // transparent stays transparent black
  MemoryImage image;
  image.SetBits(pixels.data(), 65, 1);
  image.PurgeBits();
  EXPECT_TRUE(image.purgeRequested);
  EXPECT_EQ(image.bits, nullptr);
  ASSERT_NE(image.nativeAlphaData, nullptr);
  EXPECT_EQ(Pixels(image), pixels);
  EXPECT_NE(image.nativeAlphaData, nullptr);  // the native table stays
}

// With an empty display record no native table could stand in for the pixels, so PurgeBits keeps
// the array instead of losing the image.
TEST_F(ImageAppTest, PurgeKeepsBitsWithoutAKnownDisplayFormat) {
  UseDisplay(NativeDisplay());  // not set up yet
  const uint32_t pixels[] = {0xFF102030};
  MemoryImage image;
  image.SetBits(pixels, 1, 1);
  image.PurgeBits();
  ASSERT_NE(image.bits, nullptr);
  EXPECT_EQ(image.GetBits()[0], 0xFF102030u);
}

TEST_F(ImageAppTest, DeleteSoftwareBuffersKeepsThePixels) {
  const uint32_t pixels[] = {0xFF102030, 0xFF405060};
  MemoryImage image;
  image.SetBits(pixels, 2, 1);
  image.PurgeBits();
  // After the purge the native table is the only form left, so the pixels have to be brought back
  // before it is deleted.
  image.DeleteExtraBuffers();
  EXPECT_EQ(image.nativeAlphaData, nullptr);
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{0xFF102030, 0xFF405060}));
}

// Colours are numbered in the order they are first met: B gets 0, A gets 1, and C gets 2, so the
// pixels B, A, B, C become 0, 1, 0, 2. Success frees the pixel array.
TEST_F(ImageAppTest, PalettizeByFirstAppearance) {
  const uint32_t B = 0xFF0000FF, A = 0xFFFF0000, C = 0x8000FF00;
  const uint32_t pixels[] = {B, A, B, C};
  MemoryImage image;
  image.SetBits(pixels, 2, 2);
  ASSERT_TRUE(image.Palletize());
  EXPECT_TRUE(image.palletizeRequested);
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(image.colorIndices.get(), image.colorIndices.get() + 4),
            (std::vector<uint8_t>{0, 1, 0, 2}));
  EXPECT_EQ(image.colorTable[0], B);
  EXPECT_EQ(image.colorTable[1], A);
  EXPECT_EQ(image.colorTable[2], C);

  // The alpha flags over the palette see only the image's own colours.
  image.BitsChanged();
  image.CommitBits();
  EXPECT_FALSE(image.HasTrans);
  EXPECT_TRUE(image.HasAlpha);
  // Run lengths read the palette form.
  EXPECT_EQ(std::vector<uint8_t>(image.GetRLAlphaData(), image.GetRLAlphaData() + 4),
            (std::vector<uint8_t>{2, 1, 1, 1}));

  // Reading the pixels turns the image back into an array and drops the palette, so the palette
  // checks have to come first.
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{B, A, B, C}));
  EXPECT_EQ(image.colorTable, nullptr);
}

// An index is one byte, so 256 colours fit and 257 do not. A refused call leaves the pixel array
// in place and does not record the request.
TEST_F(ImageAppTest, PalettizeLimitIs256Colours) {
  for (int colours : {256, 257}) {
    SCOPED_TRACE(colours);
    std::vector<uint32_t> pixels;
    for (int i = 0; i < colours; ++i)
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(i * 7919));
    // A repeated colour makes 257 or 258 pixels, which shows that the limit counts distinct
    // colours and not pixels.
    pixels.push_back(pixels[0]);
    MemoryImage image;
    image.SetBits(pixels.data(), static_cast<int>(pixels.size()), 1);
    const bool ok = image.Palletize();
    EXPECT_EQ(ok, colours == 256);
    EXPECT_EQ(image.palletizeRequested, ok);
    EXPECT_EQ(image.colorTable == nullptr, !ok);
    EXPECT_EQ(image.bits == nullptr, ok);
    EXPECT_EQ(Pixels(image), pixels);
  }
}

// Passing an image its own array is recognised by the pointer and skipped, so the change count
// stays as it was.
TEST_F(ImageAppTest, SetBitsWithOwnBitsDoesNothing) {
  MemoryImage image;
  const uint32_t pixels[] = {1, 2, 3};
  image.SetBits(pixels, 3, 1);
  const int count = image.bitsChangedCount;
  image.SetBits(image.GetBits(), 3, 1);
  EXPECT_EQ(image.bitsChangedCount, count);
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{1, 2, 3}));
}

// Create must drop the palette along with the old size; the two old indices could not describe the
// six new pixels.
TEST_F(ImageAppTest, CreateOnPaletteFormIsBlank) {
  const uint32_t pixels[] = {0xFF00FF00, 0xFF0000FF};
  MemoryImage image;
  image.SetBits(pixels, 2, 1);
  ASSERT_TRUE(image.Palletize());
  image.Create(3, 2);
  EXPECT_EQ(image.colorTable, nullptr);
  EXPECT_EQ(Pixels(image), std::vector<uint32_t>(6, 0));
}

// Clearing counts as exactly one change, so anything comparing bitsChangedCount notices it.
TEST_F(ImageAppTest, ClearPixels) {
  const uint32_t pixels[] = {0xFF00FF00, 0xFF0000FF};
  MemoryImage image;
  image.SetBits(pixels, 2, 1);
  const int count = image.bitsChangedCount;
  image.ClearPixels();
  EXPECT_EQ(Pixels(image), std::vector<uint32_t>(2, 0));
  EXPECT_EQ(image.bitsChangedCount, count + 1);
}

TEST_F(ImageAppTest, CopyOfNativeOnlyImage) {
  const uint32_t pixels[] = {0xFF102030, 0xFF405060, 0x00000000};
  MemoryImage image;
  image.SetBits(pixels, 3, 1);
  // Built before the purge so that there is a run-length table to copy; purging does not remove
  // it.
  image.GetRLAlphaData();
  image.PurgeBits();
  ASSERT_EQ(image.bits, nullptr);

  // The copy gets a pixel array of its own, guard word included, rebuilt from the source's native
  // table.
  MemoryImage copy(image);
  EXPECT_EQ(image.bits, nullptr);  // the source's temporary bits are gone again
  EXPECT_EQ(copy.GetWidth(), 3);
  EXPECT_EQ(copy.purgeRequested, true);
  ASSERT_NE(copy.bits, nullptr);
  EXPECT_EQ(Pixels(copy), (std::vector<uint32_t>{0xFF102030, 0xFF405060, 0}));
  EXPECT_EQ(copy.bits[3], MemoryImage::kGuardWord);
  ASSERT_NE(copy.rlAlphaData, nullptr);
  EXPECT_EQ(copy.rlAlphaData[0], 2);
  EXPECT_EQ(copy.textureData, nullptr);
}

// A palette image is copied as a palette image; the pixel array appears only when Pixels asks for
// it.
TEST_F(ImageAppTest, CopyOfPaletteForm) {
  const uint32_t pixels[] = {0xFF102030, 0xFF405060, 0xFF102030};
  MemoryImage image;
  image.SetBits(pixels, 3, 1);
  ASSERT_TRUE(image.Palletize());
  MemoryImage copy(image);
  ASSERT_NE(copy.colorTable, nullptr);
  EXPECT_EQ(copy.bits, nullptr);
  EXPECT_EQ(Pixels(copy), (std::vector<uint32_t>{0xFF102030, 0xFF405060, 0xFF102030}));
}

// Every storage form of an image: where it lives and what it holds.
struct Storage {
  // Addresses are kept beside the contents, so a form that was freed and rebuilt with equal values
  // still counts as changed.
  const void* bits = nullptr;
  const void* colorTable = nullptr;
  const void* colorIndices = nullptr;
  const void* nativeAlphaData = nullptr;
  const void* rlAlphaData = nullptr;
  const void* rlAdditiveData = nullptr;
  std::vector<uint32_t> table;
  std::vector<uint8_t> indices;
  std::vector<uint32_t> native;
  std::vector<uint8_t> runs;
  int bitsChangedCount = 0;
  bool bitsChanged = false;
  bool hasTrans = false;
  bool hasAlpha = false;

  bool operator==(const Storage&) const = default;
};

// Reads the fields directly, because getters such as GetBits and GetRLAlphaData build missing
// forms and would alter the image being recorded.
Storage StorageOf(const MemoryImage& image) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  Storage s;
  s.bits = image.bits.get();
  s.colorTable = image.colorTable.get();
  s.colorIndices = image.colorIndices.get();
  s.nativeAlphaData = image.nativeAlphaData.get();
  s.rlAlphaData = image.rlAlphaData.get();
  s.rlAdditiveData = image.rlAdditiveData.get();
  if (image.colorTable) s.table.assign(image.colorTable.get(), image.colorTable.get() + 256);
  if (image.colorIndices) {
    s.indices.assign(image.colorIndices.get(), image.colorIndices.get() + count);
  }
  if (image.nativeAlphaData) {
    // With a palette the native table holds one word for each of the 256 palette slots, otherwise
    // one for each pixel.
    const size_t words = image.colorTable ? 256 : count;
    s.native.assign(image.nativeAlphaData.get(), image.nativeAlphaData.get() + words);
  }
  if (image.rlAlphaData) s.runs.assign(image.rlAlphaData.get(), image.rlAlphaData.get() + count);
  s.bitsChangedCount = image.bitsChangedCount;
  s.bitsChanged = image.bitsChanged;
  s.hasTrans = image.HasTrans;
  s.hasAlpha = image.HasAlpha;
  return s;
}

// A copy only reads its source: whatever form the source keeps its pixels in
// stays exactly as it was, and the copy gets the pixels in forms of its own.
TEST_F(ImageAppTest, CopyLeavesTheSourceAsItWas) {
  // Opaque and transparent black pixels come back exactly from a 32-bit
  // native table.
  const std::vector<uint32_t> pixels = {0xFF102030, 0xFF405060, 0, 0xFFFFFFFF, 0xFF102030, 0};
  const NativeDisplay display = Display8888();
  struct Case {
    const char* name;
    // Brings the source into the form under test. Each function has to leave bits null, which is
    // asserted before the copy is made.
    void (*prepare)(MemoryImage& image, const NativeDisplay& display);
    // False for the palette forms, which the copy keeps as they are instead of expanding them.
    bool copyHasBits;
    bool blank;
  };
  const Case cases[] = {
      {"native table only",
       [](MemoryImage& image, const NativeDisplay&) {
         image.GetRLAlphaData();
         image.PurgeBits();
       },
       true, false},
      {"palette form only", [](MemoryImage& image, const NativeDisplay&) { image.Palletize(); },
       false, false},
      {"palette form with its native palette",
       [](MemoryImage& image, const NativeDisplay& d) {
         // The palette has to exist first, so that the native table is built from its colours and
         // not from the pixels.
         image.Palletize();
         image.GetNativeAlphaData(&d);
         image.GetRLAdditiveData(&d);
       },
       false, false},
      {"no pixels made yet", [](MemoryImage& image, const NativeDisplay&) { image.Create(3, 2); },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryImage source;
    source.SetBits(pixels.data(), 3, 2);
    c.prepare(source, display);
    ASSERT_EQ(source.bits, nullptr);
    const Storage before = StorageOf(source);

    MemoryImage copy(source);
    EXPECT_TRUE(StorageOf(source) == before);
    EXPECT_EQ(copy.bits != nullptr, c.copyHasBits);
    if (copy.bits) {
      EXPECT_EQ(copy.bits[6], MemoryImage::kGuardWord);
    }
    EXPECT_EQ(copy.colorTable != nullptr, source.colorTable != nullptr);
    EXPECT_EQ(copy.nativeAlphaData != nullptr, source.nativeAlphaData != nullptr);
    const void* copyForms[] = {copy.colorTable.get(), copy.colorIndices.get(),
                               copy.nativeAlphaData.get(), copy.rlAlphaData.get(),
                               copy.rlAdditiveData.get()};
    const void* sourceForms[] = {before.colorTable, before.colorIndices, before.nativeAlphaData,
                                 before.rlAlphaData, before.rlAdditiveData};
    // Equal contents are not enough: a form shared by address would tie the copy to the source's
    // memory.
    for (size_t i = 0; i < std::size(copyForms); ++i) {
      if (copyForms[i] != nullptr) {
        EXPECT_NE(copyForms[i], sourceForms[i]) << "form " << i;
      }
    }
    // This comes last because reading the pixels changes the form of the copy.
    EXPECT_EQ(Pixels(copy), c.blank ? std::vector<uint32_t>(6, 0u) : pixels);
  }
}

// The loading thread may read an image while the main thread copies it: the
// reader never sees the source's storage change.
TEST_F(ImageAppTest, CopiesMadeWhileAnotherThreadReadsTheSourceLeaveItAlone) {
  constexpr int kSide = 256;
  std::vector<uint32_t> pixels(kSide * kSide);
  // The values are scattered, but the alpha byte is forced to 0xFF, so the 32-bit native table
  // gives every pixel back exactly.
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  }
  MemoryImage source;
  source.SetBits(pixels.data(), kSide, kSide);
  source.PurgeBits();
  ASSERT_EQ(source.bits, nullptr);
  const uint32_t* native = source.nativeAlphaData.get();
  ASSERT_NE(native, nullptr);
  const uint32_t firstWord = native[0];
  const uint32_t lastWord = native[pixels.size() - 1];

  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  // Plain integers suffice, since only the reader changes them and this thread looks at them after
  // join.
  int sawBits = 0;
  int sawOtherTable = 0;
  std::thread reader([&] {
    started = true;
    // The body runs at least once even if the copies are finished first, so the source is examined
    // in every case.
    do {
      if (source.bits != nullptr) ++sawBits;
      if (source.nativeAlphaData.get() != native || native[0] != firstWord ||
          native[pixels.size() - 1] != lastWord)
        ++sawOtherTable;
    } while (!done);
  });
  while (!started) std::this_thread::yield();
  for (int i = 0; i < 32; ++i) {
    MemoryImage copy(source);
    ASSERT_NE(copy.bits, nullptr);
    ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), copy.bits.get())) << i;
  }
  done = true;
  reader.join();
  EXPECT_EQ(sawBits, 0);
  EXPECT_EQ(sawOtherTable, 0);
  EXPECT_EQ(source.bits, nullptr);
  // GetPixelColor does not rebuild the array as GetBits does. It answers with a zero colour,
  // although the first pixel is opaque black.
  EXPECT_EQ(source.GetPixelColor(0, 0), Color(0, 0, 0, 0)) << "still no bits to read";
}

// Sizes whose pixel count overflows or is absurd are refused before any
// allocation; the image keeps what it had.
TEST_F(ImageAppTest, OversizedOrNegativeSizesAreRefused) {
  struct Size {
    int width, height;
  };
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and 0x7FFFFFFF * 2 does not fit an int.
  // The last size is 2^29 pixels, which fits an int but needs 2 GiB at four bytes each.
  const Size refused[] = {{65536, 65536}, {0x7FFFFFFF, 2}, {-1, 5}, {5, -1}, {1 << 20, 1 << 9}};
  for (const Size& s : refused) {
    SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
    EXPECT_FALSE(MemoryImage::IsValidSize(s.width, s.height));
    MemoryImage image;
    const uint32_t pixel = 0xFFABCDEF;
    image.SetBits(&pixel, 1, 1);
    image.Create(s.width, s.height);
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(image.GetHeight(), 1);
    // The pointer leads to a single word, so the size has to be refused before any pixel is read.
    image.SetBits(&pixel, s.width, s.height);
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(image.GetBits()[0], 0xFFABCDEFu);
  }
  // A size set on the fields directly yields no pixels rather than a wrapped count.
  MemoryImage image;
  // Setting the fields bypasses the check in Create, so the functions that allocate must check the
  // size again.
  image.width = 65536;
  image.height = 65536;
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetRLAlphaData(), nullptr);
  EXPECT_FALSE(image.Palletize());
}

// An image without pixels still gets an array, which holds just the guard word at index 0. Callers
// can therefore take null from GetBits as a refusal and not as an empty image.
TEST_F(ImageAppTest, EmptyAndThinImages) {
  for (const auto& size : {std::pair{0, 0}, std::pair{0, 7}, std::pair{1, 1}, std::pair{4096, 1}}) {
    MemoryImage image;
    image.Create(size.first, size.second);
    const uint32_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[size.first * size.second], MemoryImage::kGuardWord);
    EXPECT_NE(image.GetRLAlphaData(), nullptr);
    const NativeDisplay d = Display565();
    EXPECT_NE(image.GetRLAdditiveData(&d), nullptr);
    EXPECT_TRUE(image.Palletize());
    EXPECT_EQ(Pixels(image), std::vector<uint32_t>(size.first * size.second, 0));
  }
}

TEST_F(ImageAppTest, LockRegionAddressesTheRectangle) {
  std::vector<uint32_t> pixels(4 * 3, 0xFF000000);
  MemoryImage image;
  image.SetBits(pixels.data(), 4, 3);
  image.GetRLAlphaData();

  Kovra::LockedRegion region = image.LockRegion(Rect(1, 2, 2, 1), 1);
  // The pointer leads to the rectangle's first pixel, 2 rows of 4 plus 1 = index 9. The pitch is
  // in bytes and spans the whole image row: 4 * 4 = 16.
  EXPECT_EQ(region.pixels, image.GetBits() + 2 * 4 + 1);
  EXPECT_EQ(region.pitch, 16);
  EXPECT_EQ(region.rect, Rect(1, 2, 2, 1));
  region.pixels[0] = 0;

  // Read only (the caller sets the mode): nothing is recomputed.
  EXPECT_EQ(region.lockMode, 0);
  // With mode 1 the unlock skips the scan, so HasTrans stays false although pixel 9 was just
  // cleared.
  region.lockMode = 1;
  image.UnlockRegion(region);
  EXPECT_FALSE(image.HasTrans);
  // A writing lock brings the flags and tables up to date.
  region.lockMode = 0;
  image.UnlockRegion(region);
  EXPECT_TRUE(image.HasTrans);
  // Index 8 starts the last row. Its run was 4 long and now ends before the cleared pixel at index
  // 9.
  EXPECT_EQ(image.GetRLAlphaData()[8], 1);

  // Column 4 is just past a width of 4, and a rectangle outside the image yields null pixels.
  EXPECT_EQ(image.LockRegion(Rect(4, 0, 1, 1), 0).pixels, nullptr);
}

TEST_F(ImageAppTest, GetPixelColor) {
  const uint32_t pixels[] = {0x11223344, 0x55667788};
  MemoryImage image;
  image.SetBits(pixels, 2, 1);
  // The pixel word has alpha in its top byte, while Color takes alpha last: 0x55667788 becomes
  // 0x66, 0x77, 0x88, 0x55.
  EXPECT_EQ(image.GetPixelColor(1, 0), Color(0x66, 0x77, 0x88, 0x55));
  EXPECT_EQ(image.GetPixelColor(2, 0), Color(0, 0, 0, 0));
  EXPECT_EQ(image.GetPixelColor(-1, 0), Color(0, 0, 0, 0));
}

// Construction and copying both enter the image in the application's set, and destruction takes it
// out. The inner block ends both images so that the set can be checked for emptiness.
TEST_F(ImageAppTest, LiveImageSetAndReductions) {
  {
    MemoryImage image;
    EXPECT_EQ(image.app, app.get());
    EXPECT_EQ(app->liveImages.count(&image), 1u);
    MemoryImage copy(image);
    EXPECT_EQ(app->liveImages.count(&copy), 1u);

    const uint32_t pixels[] = {0xFF000000, 0xFFFFFFFF, 0xFF000000};
    image.SetBits(pixels, 3, 1);
    // The flag is only a request; ApplyPendingImageReductions walks the live images and does the
    // work.
    image.palletizeRequested = true;
    app->ApplyPendingImageReductions();
    EXPECT_NE(image.colorTable, nullptr);

    copy.SetBits(pixels, 3, 1);
    copy.purgeRequested = true;
    app->ApplyPendingImageReductions();
    EXPECT_EQ(copy.bits, nullptr);
    // The purged copy has nothing but its native table, so its pixels must be restored before the
    // table goes.
    app->DeleteAllNativeImageData();
    EXPECT_EQ(Pixels(copy), (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFF000000}));
    EXPECT_EQ(copy.nativeAlphaData, nullptr);
  }
  EXPECT_TRUE(app->liveImages.empty());

  // An image that outlives the application no longer reaches it.
  auto late = std::make_unique<MemoryImage>(app.get());
  app.reset();
  EXPECT_EQ(late->app, nullptr);
  late->Create(2, 2);
  EXPECT_EQ(late->GetAddClampTable()[300], 255);
  late.reset();
}

// The table is indexed by the sum of two channel values, at most 255 + 255 = 510, so 512 entries
// cover every sum without a range check.
TEST(AddClampTableTest, SaturatesAt255) {
  app_test::AppEnvironment env;
  Kovra::KovraAppBase app;
  for (int i = 0; i < 512; ++i) EXPECT_EQ(app.AddClampTable[i], i < 256 ? i : 255) << i;
  MemoryImage image(&app);
  // An attached image hands out the application's own table; one without an application still gets
  // a table with the same values.
  EXPECT_EQ(image.GetAddClampTable(), app.AddClampTable.data());
  MemoryImage detached(nullptr);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(detached.GetAddClampTable()[i], i < 256 ? i : 255) << i;
}

}  // namespace
