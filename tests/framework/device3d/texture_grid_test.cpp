// Texture grids: the size table, the fitting of a tile to the device's
// limits, the layout of an image's tiles, and, against the recording fake
// device, the upload (format, texels, the repeated edge, refills), the
// read-back and the back-end's bookkeeping of textured images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "d3d_test_support.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/device3d/TextureGrid.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/fake_device3d.h"

namespace {

using Kovra::MemoryImage;
using Kovra::TextureGrid;
using platform::Device3DCall;
using platform::TextureFormat;

// Sets the process-wide limits for one test and puts them back.
class LimitsScope {
 public:
  LimitsScope(int minSize, int maxSize, int aspect) : saved_(Kovra::gTextureLimits) {
    Kovra::gTextureLimits = Kovra::TextureLimits{minSize, minSize, maxSize, maxSize, aspect};
  }
  ~LimitsScope() { Kovra::gTextureLimits = saved_; }

 private:
  Kovra::TextureLimits saved_;
};

TEST(TextureSizes, TheSizeTablePadsByAtMost64) {
  const struct {
    int dimension;
    int size;
  } cases[] = {{0, 1},       {1, 1},       {2, 2},     {64, 64},    {65, 128},  {100, 128},
               {129, 128},   {192, 256},   {300, 256}, {600, 64},   {768, 512}, {800, 256},
               {1000, 1024}, {1025, 1024}, {1500, 64}, {2047, 2048}};
  for (const auto& c : cases)
    EXPECT_EQ(Kovra::PreferredTileSize(c.dimension), c.size) << c.dimension;
}

TEST(TextureSizes, PowersOfTwo) {
  const struct {
    int n;
    int next;
    bool power;
  } cases[] = {{-5, 1, false}, {0, 1, false},  {1, 1, true},     {2, 2, true},
               {3, 4, false},  {64, 64, true}, {65, 128, false}, {1 << 30, 1 << 30, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(Kovra::NextPowerOfTwo(c.n), c.next) << c.n;
    EXPECT_EQ(Kovra::IsPowerOfTwo(c.n), c.power) << c.n;
  }
}

TEST(TextureSizes, FitToTheLimits) {
  const struct {
    int minSize, maxSize, aspect;
    int w, h;
    bool edge;
    int flags;
    int fitW, fitH;
  } cases[] = {
      {2, 2048, 8, 800, 600, false, 0, 256, 64},    // by the table
      {2, 2048, 8, 32, 64, true, 0, 32, 64},        // an edge: next powers of two
      {2, 2048, 8, 300, 200, false, 1, 512, 256},   // minsubdivide: next powers of two
      {2, 2048, 8, 1, 1, false, 0, 2, 2},           // raised to the minimum
      {2, 256, 8, 1000, 100, false, 0, 256, 128},   // the maximum width
      {2, 2048, 8, 1024, 2, true, 0, 1024, 128},    // heightened to aspect 8
      {2, 2048, 2, 2, 512, true, 0, 256, 512},      // widened to aspect 2
      {2, 2048, 65536, 2048, 2, true, 0, 2048, 2},  // any aspect
      {64, 64, 1, 100, 50, false, 0, 64, 64},       // a device without limits
  };
  for (const auto& c : cases) {
    LimitsScope limits(c.minSize, c.maxSize, c.aspect);
    int w = c.w;
    int h = c.h;
    Kovra::FitTextureSize(w, h, c.edge, c.flags);
    EXPECT_EQ(w, c.fitW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.fitH) << c.w << "x" << c.h;
  }
}

// A tile's texture size, for the tables below.
struct Size {
  int w, h;
  bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }

TEST(TextureGridLayout, TilesOfTheExamples) {
  const struct {
    const char* name;
    int maxSize;
    int w, h, flags;
    Size regular;
    int across, down;
    Size right, bottom, corner;
    float maxU, maxV;
  } cases[] = {
      {"1024x768",
       2048,
       1024,
       768,
       0,
       {1024, 512},
       1,
       2,
       {1024, 512},
       {1024, 256},
       {1024, 256},
       1.0f,
       1.5f},
      {"800x600",
       2048,
       800,
       600,
       0,
       {256, 64},
       4,
       10,
       {32, 64},
       {256, 32},
       {32, 32},
       3.125f,
       9.375f},
      {"640x480",
       2048,
       640,
       480,
       0,
       {512, 512},
       2,
       1,
       {128, 512},
       {512, 512},
       {128, 512},
       1.25f,
       0.9375f},
      {"100x50",
       2048,
       100,
       50,
       0,
       {128, 64},
       1,
       1,
       {128, 64},
       {128, 64},
       {128, 64},
       0.78125f,
       0.78125f},
      {"1x1", 2048, 1, 1, 0, {2, 2}, 1, 1, {2, 2}, {2, 2}, {2, 2}, 0.5f, 0.5f},
      {"minsubdivide 300x200",
       2048,
       300,
       200,
       Kovra::TextureFlag_MinSubdivide,
       {512, 256},
       1,
       1,
       {512, 256},
       {512, 256},
       {512, 256},
       300.0f / 512,
       200.0f / 256},
      {"1000 wide on a 256 device",
       256,
       1000,
       100,
       0,
       {256, 128},
       4,
       1,
       {256, 128},
       {256, 128},
       {256, 128},
       1000.0f / 256,
       100.0f / 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LimitsScope limits(2, c.maxSize, 8);
    MemoryImage image(nullptr);
    image.Create(c.w, c.h);
    TextureGrid grid;
    grid.textureFlags = c.flags;
    grid.ComputeTiles(&image);
    EXPECT_EQ((Size{grid.tileWidth, grid.tileHeight}), c.regular);
    ASSERT_EQ(grid.tilesAcross, c.across);
    ASSERT_EQ(grid.tilesDown, c.down);
    ASSERT_EQ(grid.tiles.size(), size_t(c.across * c.down));
    auto at = [&](int column, int row) {
      const Kovra::TextureTile& t = grid.tiles[size_t(row * c.across + column)];
      return Size{t.width, t.height};
    };
    if (c.across > 1 && c.down > 1) {
      EXPECT_EQ(at(0, 0), c.regular);
    }
    if (c.down > 1) {
      EXPECT_EQ(at(c.across - 1, 0), c.right);
    }
    if (c.across > 1) {
      EXPECT_EQ(at(0, c.down - 1), c.bottom);
    }
    EXPECT_EQ(at(c.across - 1, c.down - 1), c.corner);
    EXPECT_FLOAT_EQ(grid.maxU, c.maxU);
    EXPECT_FLOAT_EQ(grid.maxV, c.maxV);
  }
}

TEST(TextureGridLayout, TileAtCutsToTheTileAndGivesItsCoordinates) {
  LimitsScope limits(2, 2048, 8);
  MemoryImage image(nullptr);
  image.Create(800, 600);  // 256 x 64 tiles, right column 32 wide, bottom row 32 high
  TextureGrid grid;
  grid.ComputeTiles(&image);
  int x = 770, y = 590, w = 30, h = 10;
  float l = 0, t = 0, r = 0, b = 0;
  grid.TileAt(x, y, w, h, l, t, r, b);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 14);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 10);
  EXPECT_FLOAT_EQ(l, 2.0f / 32);
  EXPECT_FLOAT_EQ(r, 32.0f / 32);
  EXPECT_FLOAT_EQ(t, 14.0f / 32);
  EXPECT_FLOAT_EQ(b, 24.0f / 32);

  // A piece reaching over the tile's edge stops there.
  x = 250, y = 0, w = 100, h = 100;
  grid.TileAt(x, y, w, h, l, t, r, b);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 64);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);

  // Outside the grid: no texture, nothing reached.
  x = 800, y = 0, w = 1, h = 1;
  EXPECT_EQ(grid.TileAt(x, y, w, h, l, t, r, b), nullptr);
}

TEST(TexelFormats, ConversionsBothWays) {
  const struct {
    int format;
    uint32_t argb, texel, back;
  } cases[] = {
      {Kovra::kTextureFormat8888, 0x80FF4020u, 0x80FF4020u, 0x80FF4020u},
      {Kovra::kTextureFormat4444, 0x89ABCDEFu, 0x8ACEu, 0x80A0C0E0u},
      {Kovra::kTextureFormat565, 0x12FF8040u, 0xFC08u, 0xFFF88040u},
      {Kovra::kTextureFormat565, 0x00FFFFFFu, 0xFFFFu, 0xFFF8FCF8u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Kovra::ArgbToTexel(c.argb, c.format), c.texel) << c.format;
    EXPECT_EQ(Kovra::TexelToArgb(c.texel, c.format), c.back) << c.format;
  }
}

// ---- Uploads, against the fake device ---------------------------------------------

class TextureUpload : public d3d_test::D3DWorld {
 protected:
  void ConfigureCaps() override { fake->caps.max_texture_aspect_ratio = 8; }

  // The texture of a tile of an image's grid, as the fake keeps it.
  platform::FakeTexture3D* Texture(MemoryImage* image, size_t tile) {
    return static_cast<platform::FakeTexture3D*>(image->textureData->tiles[tile].texture.get());
  }
};

TEST_F(TextureUpload, TheDeviceLimitsAreTheExamplesLimits) {
  EXPECT_EQ(Kovra::gTextureLimits.minWidth, 2);
  EXPECT_EQ(Kovra::gTextureLimits.maxWidth, 2048);
  EXPECT_EQ(Kovra::gTextureLimits.maxAspect, 8);
}

TEST_F(TextureUpload, AnOpaque1024x768ImageTakesTwo565Textures) {
  MemoryImage* image =
      MakeImage(1024, 768, [](int x, int y) { return 0xFF000000u | (x << 8) | y; });
  ASSERT_TRUE(d3d->PrepareImage(image));
  const auto made = TexturesMade();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].width, 1024);
  EXPECT_EQ(made[0].height, 512);
  EXPECT_EQ(made[1].width, 1024);
  EXPECT_EQ(made[1].height, 256);
  EXPECT_EQ(made[0].format, TextureFormat::R5G6B5);
  const TextureGrid& grid = *image->textureData;
  EXPECT_EQ(grid.formatCode, Kovra::kTextureFormat565);
  EXPECT_EQ(grid.textureBytes, 1024 * 512 * 2 + 1024 * 256 * 2);
  // Texels at both tiles' corners, and the pixel row 600 in the second one.
  EXPECT_EQ(Texture(image, 0)->texel(1023, 511),
            Kovra::ArgbToTexel(image->bits[511 * 1024 + 1023], Kovra::kTextureFormat565));
  EXPECT_EQ(Texture(image, 1)->texel(5, 88),
            Kovra::ArgbToTexel(image->bits[600 * 1024 + 5], Kovra::kTextureFormat565));
  EXPECT_EQ(host.live.count(image), 1u);
  EXPECT_EQ(d3d->texturedImages.count(image), 1u);
}

TEST_F(TextureUpload, FormatFollowsTheAlphaAndTheTextureFlags) {
  const uint32_t opaque = 0xFF336699u;
  const uint32_t translucent = 0x80336699u;
  const struct {
    const char* name;
    uint32_t pixel;
    int flags;
    int allowed;
    TextureFormat format;
  } cases[] = {
      {"opaque", opaque, 0, 7, TextureFormat::R5G6B5},
      {"opaque kept 32-bit", opaque, Kovra::TextureFlag_A8R8G8B8, 7, TextureFormat::A8R8G8B8},
      {"translucent", translucent, 0, 7, TextureFormat::A8R8G8B8},
      {"translucent asking for 4:4:4:4", translucent, Kovra::TextureFlag_A4R4G4B4, 7,
       TextureFormat::A4R4G4B4},
      {"no 32-bit textures", translucent, 0, 6, TextureFormat::A4R4G4B4},
      {"opaque without 5:6:5", opaque, 0, 3, TextureFormat::A8R8G8B8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kovra::gAllowedTextureFormats = c.allowed;
    fake->clear_calls();
    MemoryImage* image = Filled(8, 8, c.pixel, c.flags);
    ASSERT_TRUE(d3d->PrepareImage(image));
    const auto made = TexturesMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].format, c.format);
  }
  Kovra::gAllowedTextureFormats = 7;
}

TEST_F(TextureUpload, APartSmallerThanItsTextureRepeatsItsLastColumnAndRow) {
  fake->pitch_padding = 12;  // rows longer than the texels: the pitch must be used
  MemoryImage* one = Filled(1, 1, 0xFF123456u, Kovra::TextureFlag_A8R8G8B8);
  ASSERT_TRUE(d3d->PrepareImage(one));
  platform::FakeTexture3D* texture = Texture(one, 0);
  ASSERT_EQ(texture->width(), 2);
  ASSERT_EQ(texture->height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(texture->texel(x, y), 0xFF123456u) << x << "," << y;

  // 3 x 3 in a 4 x 4 texture: column 3 repeats column 2, row 3 row 2.
  MemoryImage* three = MakeImage(
      3, 3, [](int x, int y) { return 0xFF000000u | uint32_t(y * 16 + x); },
      Kovra::TextureFlag_A8R8G8B8);
  ASSERT_TRUE(d3d->PrepareImage(three));
  texture = Texture(three, 0);
  ASSERT_EQ(texture->width(), 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int sx = x < 3 ? x : 2;
      const int sy = y < 3 ? y : 2;
      EXPECT_EQ(texture->texel(x, y), 0xFF000000u | uint32_t(sy * 16 + sx)) << x << "," << y;
    }
  }
}

TEST_F(TextureUpload, TheRestOfATextureRepeatsTheNearerEdgeOfItsPart) {
  // 5 x 5 in an 8 x 8 texture. Drawn wrapped, texel 7 lies next to texel 0:
  // it repeats the first column (row), 5 and 6 the last one, so that
  // filtering at either edge reads the part's own texels and never the
  // texture's black.
  MemoryImage* image = MakeImage(
      5, 5, [](int x, int y) { return 0xFF000000u | uint32_t(y * 16 + x); },
      Kovra::TextureFlag_A8R8G8B8);
  ASSERT_TRUE(d3d->PrepareImage(image));
  platform::FakeTexture3D* texture = Texture(image, 0);
  ASSERT_EQ(texture->width(), 8);
  ASSERT_EQ(texture->height(), 8);
  const int source[8] = {0, 1, 2, 3, 4, 4, 4, 0};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(texture->texel(x, y), 0xFF000000u | uint32_t(source[y] * 16 + source[x]))
          << x << "," << y;
}

// A small picture by its letters: '.' transparent black, 'R' opaque red,
// 'B' half-transparent blue, 'c' a transparent pixel with a colour.
uint32_t Letter(char c) {
  switch (c) {
    case 'R':
      return 0xFFFF0000u;
    case 'B':
      return 0x800000FFu;
    case 'c':
      return 0x00123456u;
    default:
      return 0u;
  }
}

TEST_F(TextureUpload, TransparentTexelsBesideThePictureTakeItsColourAndReadBackAsTheyWere) {
  // Red and half-transparent blue with a gap between them: filtering must
  // not mix black into the picture's edge. Beside one colour the texel takes
  // it; between two, their mean by alpha ((255*255 + 0*128) / 383 = 170 red,
  // 255*128 / 383 = 85 blue); only diagonally beside, the diagonal ones'.
  // Texels two away are never mixed into anything drawn and stay 0.
  const std::vector<std::string> edge = {"R.B...", "......", "......"};
  const std::vector<uint32_t> filled = {
      0xFFFF0000u, 0x00AA0055u, 0x800000FFu, 0x000000FFu, 0, 0,  //
      0x00FF0000u, 0x00AA0055u, 0x000000FFu, 0x000000FFu, 0, 0,  //
      0,           0,           0,           0,           0, 0};
  const std::vector<std::string> clear = {"......", "......", "......"};
  const std::vector<std::string> coloured = {"R.B...", "..c...", "......"};
  const auto as_drawn = [](const std::vector<std::string>& picture) {
    std::vector<uint32_t> pixels;
    for (const std::string& row : picture)
      for (const char c : row) pixels.push_back(Letter(c));
    return pixels;
  };
  const struct {
    const char* name;
    std::vector<std::string> picture;
    int flags;
    int format;
    std::vector<uint32_t> texels;  // as ARGB, before the format's conversion
  } cases[] = {
      {"32-bit", edge, 0, Kovra::kTextureFormat8888, filled},
      {"4:4:4:4", edge, Kovra::TextureFlag_A4R4G4B4, Kovra::kTextureFormat4444, filled},
      // Nothing shows: nothing to take a colour from.
      {"fully transparent", clear, 0, Kovra::kTextureFormat8888, as_drawn(clear)},
      // A transparent pixel with a colour of its own could not be given back
      // after its neighbours were coloured too: the picture stays as drawn.
      {"a transparent pixel with a colour", coloured, 0, Kovra::kTextureFormat8888,
       as_drawn(coloured)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = static_cast<int>(c.picture[0].size());
    const int h = static_cast<int>(c.picture.size());
    MemoryImage* image = MakeImage(
        w, h, [&](int x, int y) { return Letter(c.picture[y][x]); }, c.flags);
    const std::vector<uint32_t> drawn(image->bits.get(), image->bits.get() + w * h);
    ASSERT_TRUE(d3d->PrepareImage(image));
    ASSERT_EQ(image->textureData->formatCode, c.format);
    platform::FakeTexture3D* texture = Texture(image, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(texture->texel(x, y), Kovra::ArgbToTexel(c.texels[y * w + x], c.format))
            << x << "," << y;
    // The repeated last column repeats the filled texel.
    EXPECT_EQ(texture->texel(w, 0), texture->texel(w - 1, 0));
    // The image keeps its own pixels, and gets them back from the textures
    // (4:4:4:4 keeps the top four bits of each channel).
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), image->bits.get()));
    image->bits.reset();
    const uint32_t* back = image->GetBits();
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < w * h; ++i)
      EXPECT_EQ(back[i], Kovra::TexelToArgb(Kovra::ArgbToTexel(drawn[i], c.format), c.format)) << i;
  }
}

TEST_F(TextureUpload, PaletteFormImagesUploadTheirColours) {
  MemoryImage* image = MakeImage(
      4, 2, [](int x, int) { return x % 2 ? 0xFFFF0000u : 0xFF0000FFu; },
      Kovra::TextureFlag_A8R8G8B8);
  ASSERT_TRUE(image->Palletize());
  ASSERT_FALSE(image->bits);
  ASSERT_TRUE(d3d->PrepareImage(image));
  EXPECT_EQ(Texture(image, 0)->texel(0, 1), 0xFF0000FFu);
  EXPECT_EQ(Texture(image, 0)->texel(3, 0), 0xFFFF0000u);
}

TEST_F(TextureUpload, ChangedBitsRefillTheSameTextures) {
  MemoryImage* image = Filled(300, 200, 0xFF102030u, Kovra::TextureFlag_A8R8G8B8);
  ASSERT_TRUE(d3d->PrepareImage(image));
  const size_t made = TexturesMade().size();
  const int serial = Texture(image, 0)->serial();
  ASSERT_TRUE(d3d->PrepareImage(image));
  EXPECT_TRUE(fake->calls_of(Device3DCall::LockTexture).size() == made) << "unchanged: no upload";

  image->GetBits()[0] = 0xFFABCDEFu;
  image->BitsChanged();
  ASSERT_TRUE(d3d->PrepareImage(image));
  EXPECT_EQ(TexturesMade().size(), made) << "no texture made again";
  EXPECT_EQ(Texture(image, 0)->serial(), serial);
  EXPECT_EQ(Texture(image, 0)->texel(0, 0), 0xFFABCDEFu);

  // A new size lays the grid out anew.
  image->Create(40, 40);
  image->ClearPixels();
  ASSERT_TRUE(d3d->PrepareImage(image));
  EXPECT_GT(TexturesMade().size(), made);
  EXPECT_EQ(Texture(image, 0)->width(), 64);
}

TEST_F(TextureUpload, ReadBackUndoesA4444UploadAndRefusesStaleTextures) {
  MemoryImage* image = Filled(8, 4, 0x89ABCDEFu, Kovra::TextureFlag_A4R4G4B4);
  ASSERT_TRUE(d3d->PrepareImage(image));
  ASSERT_EQ(image->textureData->formatCode, Kovra::kTextureFormat4444);
  // The pixels are gone from memory; the textures give them back with the
  // low four bits of every channel 0.
  image->bits.reset();
  const uint32_t* bits = image->GetBits();
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(bits[i], 0x80A0C0E0u) << i;

  // Textures older than the bits give nothing back.
  image->BitsChanged();
  EXPECT_FALSE(d3d->ReadBackImage(image));
  image->bits.reset();
  EXPECT_EQ(image->GetBits()[0], 0u) << "nothing to read back: zeros";
}

TEST_F(TextureUpload, AnImageMarkedForPurgingKeepsItsPixelsOnlyInTheTextures) {
  MemoryImage* image = MakeImage(
      600, 100, [](int x, int y) { return 0xFF000000u | uint32_t(x * 7 + y); },
      Kovra::TextureFlag_A8R8G8B8);
  const std::vector<uint32_t> pixels(image->bits.get(), image->bits.get() + 600 * 100);
  image->purgeRequested = true;
  ASSERT_TRUE(d3d->PrepareImage(image));
  EXPECT_FALSE(image->bits) << "purged once the textures hold the pixels";
  const uint32_t* back = image->GetBits();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back));
}

TEST_F(TextureUpload, AFailedTextureLeavesTheImageUndrawnUntilTheNextTry) {
  faults.fail(Device3DCall::CreateTexture, platform::d3d::D3DERR_OUTOFVIDEOMEMORY, 1, 1);
  MemoryImage* image = Filled(1024, 768, 0xFF00FF00u);
  EXPECT_FALSE(d3d->PrepareImage(image));
  EXPECT_EQ(image->textureData->formatCode, Kovra::kTextureFormatNone);
  EXPECT_TRUE(Kovra::gD3DErrorText.empty()) << "a failed creation is not recorded";
  EXPECT_TRUE(d3d->PrepareImage(image)) << "the whole upload again";
  EXPECT_EQ(TexturesMade().size(), 4u);
}

TEST_F(TextureUpload, ImagesWhoseTexturesWouldBeHugeAreRefused) {
  // 2^27 pixels in one row: within what an image may hold, far beyond what
  // its textures may.
  auto image = std::make_unique<MemoryImage>(&host);
  image->Create(1 << 27, 1);
  image->textureFlags = Kovra::TextureFlag_A8R8G8B8;
  EXPECT_FALSE(d3d->PrepareImage(image.get()));
  EXPECT_TRUE(TexturesMade().empty());
}

TEST_F(TextureUpload, RemovingAnImageDropsItsTexturesAndReleaseDropsEveryGrid) {
  MemoryImage* a = Filled(64, 64, 0xFF010203u);
  MemoryImage* b = Filled(64, 64, 0xFF040506u);
  ASSERT_TRUE(d3d->PrepareImage(a));
  ASSERT_TRUE(d3d->PrepareImage(b));
  EXPECT_EQ(fake->live_textures(), 2);

  // Destroying an image drops its grid through the host.
  images.erase(images.begin());
  EXPECT_EQ(fake->live_textures(), 1);
  EXPECT_EQ(d3d->texturedImages.count(b), 1u);
  EXPECT_EQ(d3d->texturedImages.size(), 1u);

  d3d->ReleaseDevice();
  EXPECT_EQ(b->textureData, nullptr);
  EXPECT_TRUE(d3d->texturedImages.empty());
  EXPECT_EQ(fake->live_textures(), 0);
}

TEST_F(TextureUpload, TexturesOfAnImageDestroyedOnAnotherThreadGoAtTheNextFrame) {
  MemoryImage* image = Filled(64, 64, 0xFF010203u);
  ASSERT_TRUE(d3d->PrepareImage(image));
  std::unique_ptr<MemoryImage> owned = std::move(images.back());
  images.pop_back();
  std::thread([&] { owned.reset(); }).join();
  EXPECT_TRUE(d3d->texturedImages.empty());
  EXPECT_EQ(fake->live_textures(), 1) << "not released off the drawing thread";
  ASSERT_TRUE(d3d->BeginFrame());
  EXPECT_EQ(fake->live_textures(), 0);
}

}  // namespace
