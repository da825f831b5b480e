// Texture grids: the tile sizes, the layout of an image's tiles, the upload
// with its choice of format and the repeated edge, the conversions to and
// from the texel formats, and the back-end's operations on the images it
// made textures for.
#include "framework/device3d/TextureGrid.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/base/ResultCodes.h"
#include "framework/base/Utils.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/device3d.h"

namespace Kovra {

TextureLimits gTextureLimits;
int gAllowedTextureFormats = kTextureFormat8888 | kTextureFormat4444 | kTextureFormat565;

namespace {

constexpr int kSizeTableLength = 2048;
// An edge tile narrower than this is padded rather than given a smaller
// regular size.
constexpr int kLargestPadding = 64;

const std::array<int, kSizeTableLength>& SizeTable() {
  static const std::array<int, kSizeTableLength> table = [] {
    std::array<int, kSizeTableLength> sizes{};
    int p = 1;
    for (int i = 0; i < kSizeTableLength; ++i) {
      if (p < i) p *= 2;
      int size = p;
      if (p - i > kLargestPadding) {
        size = p / 2;
        while (i % size >= kLargestPadding && !IsPowerOfTwo(i % size)) size /= 2;
      }
      sizes[static_cast<size_t>(i)] = size;
    }
    return sizes;
  }();
  return table;
}

// The image's pixels of one row, from its bits or its palette form; null
// when it has neither.
const uint32_t* SourceRow(MemoryImage& image, int y, std::vector<uint32_t>& scratch) {
  const size_t start = static_cast<size_t>(y) * static_cast<size_t>(image.width);
  if (image.bits) return image.bits.get() + start;
  if (image.colorTable && image.colorIndices) {
    scratch.resize(static_cast<size_t>(image.width));
    for (int x = 0; x < image.width; ++x)
      scratch[static_cast<size_t>(x)] = image.colorTable[image.colorIndices[start + x]];
    return scratch.data();
  }
  return nullptr;
}

void WriteTexel(uint8_t* at, uint32_t texel, int bytes) {
  if (bytes == 4) {
    std::memcpy(at, &texel, 4);
  } else {
    const auto narrow = static_cast<uint16_t>(texel);
    std::memcpy(at, &narrow, 2);
  }
}

uint32_t ReadTexel(const uint8_t* at, int bytes) {
  if (bytes == 4) {
    uint32_t texel = 0;
    std::memcpy(&texel, at, 4);
    return texel;
  }
  uint16_t narrow = 0;
  std::memcpy(&narrow, at, 2);
  return narrow;
}

// The texture format an image's textures take: 32-bit ARGB, 5:6:5 for an
// opaque image unless it asks to stay 32-bit, 4:4:4:4 for a translucent one
// that asks for it, and 4:4:4:4 where the device has no 32-bit textures.
int ChooseFormat(const MemoryImage& image) {
  int format = kTextureFormat8888;
  if (!image.HasAlpha && !image.HasTrans && (gAllowedTextureFormats & kTextureFormat565) != 0 &&
      (image.textureFlags & TextureFlag_A8R8G8B8) == 0)
    format = kTextureFormat565;
  if ((image.textureFlags & TextureFlag_A4R4G4B4) != 0 && format == kTextureFormat8888 &&
      (gAllowedTextureFormats & kTextureFormat4444) != 0)
    format = kTextureFormat4444;
  if (format == kTextureFormat8888 && (gAllowedTextureFormats & kTextureFormat8888) == 0)
    format = kTextureFormat4444;
  return format;
}

// Whether the image may have fully transparent texels in the format, by its
// alpha flags (current after CommitBits).
bool MayHaveTransparentTexels(const MemoryImage& image, int formatCode) {
  if (formatCode == kTextureFormat4444) return image.HasTrans || image.HasAlpha;
  return formatCode == kTextureFormat8888 && image.HasTrans;
}

// The image's pixels row after row; empty when it has none.
std::vector<uint32_t> ImagePixels(MemoryImage& image) {
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> scratch;
  pixels.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* row = SourceRow(image, y, scratch);
    if (row == nullptr) return {};
    pixels.insert(pixels.end(), row, row + image.width);
  }
  return pixels;
}

// The texel of the part (0 .. part - 1) that a texel at p (part <= p <
// size) beyond it repeats: the last one for the first, then whichever edge
// of the part is nearer when the texture wraps (the first one lies across
// the texture's own edge). Filtering at either edge of the part, clamped or
// wrapped, then reads the part's own texels, not whatever the texture held.
int PaddingSource(int p, int part, int size) {
  return p > part && size - p < p - (part - 1) ? 0 : part - 1;
}

// Converts w x h pixels, row `row(i)` for i in 0..h-1 starting at the part's
// left, into the locked texture of tileWidth x tileHeight texels.
template <class Rows>
void ConvertRows(platform::Texture3D* texture, const Rows& row, int w, int h, int tileWidth,
                 int tileHeight, int formatCode) {
  if (texture == nullptr) return;
  platform::LockedRect locked;
  if (RecordD3DFailure(texture->lock(locked), "Lock Texture")) return;
  const int bytes = BytesPerTexel(formatCode);
  auto* base = static_cast<uint8_t*>(locked.bits);
  if (w > 0 && h > 0 && base != nullptr) {
    for (int i = 0; i < h; ++i) {
      const uint32_t* source = row(i);
      if (source == nullptr) break;
      uint8_t* out = base + static_cast<ptrdiff_t>(i) * locked.pitch;
      for (int k = 0; k < w; ++k)
        WriteTexel(out + k * bytes, ArgbToTexel(source[k], formatCode), bytes);
      for (int k = w; k < tileWidth; ++k)
        WriteTexel(out + k * bytes, ArgbToTexel(source[PaddingSource(k, w, tileWidth)], formatCode),
                   bytes);
    }
    for (int i = h; i < tileHeight; ++i) {
      std::memcpy(base + static_cast<ptrdiff_t>(i) * locked.pitch,
                  base + static_cast<ptrdiff_t>(PaddingSource(i, h, tileHeight)) * locked.pitch,
                  static_cast<size_t>(locked.pitch));
    }
  }
  RecordD3DFailure(texture->unlock(), "Texture Unlock");
}

}  // namespace

// ---- Sizes ------------------------------------------------------------------------

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p *= 2;
  return p;
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int PreferredTileSize(int dimension) {
  if (dimension < 0) return 1;
  if (dimension >= kSizeTableLength) return NextPowerOfTwo(dimension);
  return SizeTable()[static_cast<size_t>(dimension)];
}

void FitTextureSize(int& width, int& height, bool edge, int textureFlags) {
  const TextureLimits& limits = gTextureLimits;
  if (!edge && (textureFlags & TextureFlag_MinSubdivide) == 0) {
    width = width < limits.maxWidth ? PreferredTileSize(width) : limits.maxWidth;
    height = height < limits.maxHeight ? PreferredTileSize(height) : limits.maxHeight;
  } else {
    width = width < limits.maxWidth ? NextPowerOfTwo(width) : limits.maxWidth;
    height = height < limits.maxHeight ? NextPowerOfTwo(height) : limits.maxHeight;
  }
  width = std::max(width, limits.minWidth);
  height = std::max(height, limits.minHeight);
  const int64_t aspect = std::max(limits.maxAspect, 1);
  if (height < width) {
    while (aspect * height < width) height *= 2;
  } else if (width < height) {
    while (aspect * width < height) width *= 2;
  }
}

// ---- Texels ------------------------------------------------------------------------

int BytesPerTexel(int formatCode) { return platform::bytes_per_texel(DeviceFormat(formatCode)); }

platform::TextureFormat DeviceFormat(int formatCode) {
  switch (formatCode) {
    case kTextureFormat4444:
      return platform::TextureFormat::A4R4G4B4;
    case kTextureFormat565:
      return platform::TextureFormat::R5G6B5;
    default:
      return platform::TextureFormat::A8R8G8B8;
  }
}

uint32_t ArgbToTexel(uint32_t c, int formatCode) {
  return platform::argb_to_texel(DeviceFormat(formatCode), c);
}

// Unlike the device's own conversion, which repeats a channel's top bits,
// the bits a texel lacks read back as 0.
uint32_t TexelToArgb(uint32_t t, int formatCode) {
  switch (formatCode) {
    case kTextureFormat4444:
      return ((t & 0xF000) << 16) | ((t & 0x0F00) << 12) | ((t & 0x00F0) << 8) |
             ((t & 0x000F) << 4);
    case kTextureFormat565:
      return 0xFF000000u | ((t >> 11) << 19) | ((t & 0x07E0) << 5) | ((t & 0x001F) << 3);
    default:
      return t;
  }
}

namespace {
// A pixel's neighbours: the orthogonal ones, then the diagonal ones.
constexpr int kNeighbourSteps[2][4][2] = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}},
                                          {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
}  // namespace

bool FillTransparentEdges(uint32_t* pixels, int width, int height, int formatCode) {
  if (pixels == nullptr || width <= 0 || height <= 0 || formatCode == kTextureFormat565)
    return false;
  // A pixel's texel is transparent below `shows`; the bits of its channels
  // that the texel keeps are `kept`.
  const bool narrow = formatCode == kTextureFormat4444;
  const uint32_t shows = narrow ? 0x10000000u : 0x01000000u;
  const uint32_t kept = narrow ? 0xF0F0F0F0u : 0xFFFFFFFFu;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i)
    if (pixels[i] < shows && (pixels[i] & kept) != 0) return false;
  // In place: a pixel given a colour keeps alpha 0, so it never colours
  // another.
  bool filled = false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
      if (pixel >= shows) continue;
      // Most transparent pixels have nothing beside them that shows: the
      // bits of eight transparent ones together stay transparent.
      if (x > 0 && y > 0 && x + 1 < width && y + 1 < height) {
        const uint32_t* above = &pixel - width;
        const uint32_t* below = &pixel + width;
        const uint32_t around = above[-1] | above[0] | above[1] | (&pixel)[-1] | (&pixel)[1] |
                                below[-1] | below[0] | below[1];
        if (around < shows) continue;
      }
      for (const auto& ring : kNeighbourSteps) {
        uint64_t red = 0, green = 0, blue = 0, weight = 0;
        for (const auto& step : ring) {
          const int nx = x + step[0];
          const int ny = y + step[1];
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const uint32_t neighbour = pixels[static_cast<size_t>(ny) * width + nx];
          if (neighbour < shows) continue;
          const uint32_t alpha = neighbour >> 24;
          red += ((neighbour >> 16) & 0xFF) * alpha;
          green += ((neighbour >> 8) & 0xFF) * alpha;
          blue += (neighbour & 0xFF) * alpha;
          weight += alpha;
        }
        if (weight == 0) continue;
        const auto mean = [weight](uint64_t sum) {
          return static_cast<uint32_t>((sum + weight / 2) / weight);
        };
        pixel = mean(red) << 16 | mean(green) << 8 | mean(blue);
        filled = true;
        break;
      }
    }
  }
  return filled;
}

// ---- The grid -----------------------------------------------------------------------

TextureGrid::TextureGrid() = default;

TextureGrid::~TextureGrid() { ReleaseTextures(); }

void TextureGrid::ReleaseTextures() {
  tiles.clear();
  textureBytes = 0;
}

void TextureGrid::Refresh(MemoryImage* image, platform::Device3D* device) {
  if (formatCode == kTextureFormatNone || image->width != imageWidth ||
      image->height != imageHeight || image->bitsChangedCount != bitsVersion ||
      image->textureFlags != textureFlags)
    Upload(image, device);
}

namespace {

// The sizes of an image's tiles: the regular one, the right column's, the
// bottom row's and the corner's, and how many there are across and down.
struct TilePlan {
  int regularW = 0, regularH = 0;
  int rightW = 0, rightH = 0;
  int bottomW = 0, bottomH = 0;
  int cornerW = 0, cornerH = 0;
  int across = 0, down = 0;

  int64_t Texels() const {
    if (across == 0 || down == 0) return 0;
    const int64_t inner = int64_t{across - 1} * (down - 1);
    return inner * regularW * regularH + int64_t{down - 1} * rightW * rightH +
           int64_t{across - 1} * bottomW * bottomH + int64_t{cornerW} * cornerH;
  }
};

TilePlan PlanTiles(int width, int height, int textureFlags) {
  const int w = std::max(width, 0);
  const int h = std::max(height, 0);
  TilePlan plan;
  plan.regularW = w;
  plan.regularH = h;
  FitTextureSize(plan.regularW, plan.regularH, false, textureFlags);

  plan.rightW = w % plan.regularW;
  plan.rightH = plan.regularH;
  if (plan.rightW < 1)
    plan.rightW = plan.regularW;
  else
    FitTextureSize(plan.rightW, plan.rightH, true, textureFlags);

  plan.bottomW = plan.regularW;
  plan.bottomH = h % plan.regularH;
  if (plan.bottomH < 1)
    plan.bottomH = plan.regularH;
  else
    FitTextureSize(plan.bottomW, plan.bottomH, true, textureFlags);

  plan.cornerW = plan.rightW;
  plan.cornerH = plan.bottomH;
  FitTextureSize(plan.cornerW, plan.cornerH, true, textureFlags);

  plan.across = static_cast<int>((int64_t{w} + plan.regularW - 1) / plan.regularW);
  plan.down = static_cast<int>((int64_t{h} + plan.regularH - 1) / plan.regularH);
  return plan;
}

}  // namespace

void TextureGrid::ComputeTiles(const MemoryImage* image) {
  const TilePlan plan = PlanTiles(image->width, image->height, textureFlags);
  tileWidth = plan.regularW;
  tileHeight = plan.regularH;
  tilesAcross = plan.across;
  tilesDown = plan.down;
  tiles.clear();
  tiles.resize(static_cast<size_t>(tilesAcross) * static_cast<size_t>(tilesDown));
  for (TextureTile& tile : tiles) {
    tile.width = tileWidth;
    tile.height = tileHeight;
  }
  if (!tiles.empty()) {
    for (int row = 0; row < tilesDown; ++row) {
      TextureTile& tile = tiles[static_cast<size_t>(row * tilesAcross + tilesAcross - 1)];
      tile.width = plan.rightW;
      tile.height = plan.rightH;
    }
    for (int column = 0; column < tilesAcross; ++column) {
      TextureTile& tile = tiles[static_cast<size_t>((tilesDown - 1) * tilesAcross + column)];
      tile.width = plan.bottomW;
      tile.height = plan.bottomH;
    }
    tiles.back().width = plan.cornerW;
    tiles.back().height = plan.cornerH;
  }
  maxU = static_cast<float>(std::max(image->width, 0)) / static_cast<float>(tileWidth);
  maxV = static_cast<float>(std::max(image->height, 0)) / static_cast<float>(tileHeight);
}

void TextureGrid::Upload(MemoryImage* image, platform::Device3D* device) {
  // Checked before the bits are touched: an absurd size must not make the
  // image allocate its pixels either.
  if (PlanTiles(image->width, image->height, image->textureFlags).Texels() > kMaxGridTexels) {
    ReleaseTextures();
    formatCode = kTextureFormatNone;
    return;
  }
  // The bits must exist (and the tables drawn from them go), and the alpha
  // flags must be current: they choose the format.
  image->DeleteSoftwareBuffers();
  image->CommitBits();
  const int format = ChooseFormat(*image);

  bool create = false;
  if (imageWidth != image->width || imageHeight != image->height || formatCode != format ||
      textureFlags != image->textureFlags) {
    ReleaseTextures();
    formatCode = format;
    textureFlags = image->textureFlags;
    ComputeTiles(image);
    create = true;
  }

  // Filtering shows the colour of the transparent texels beside the
  // picture: they get the picture's own (in a copy, the image keeps its
  // pixels).
  std::vector<uint32_t> pixels;
  transparentFilled = false;
  if (MayHaveTransparentTexels(*image, format)) {
    pixels = ImagePixels(*image);
    transparentFilled = FillTransparentEdges(pixels.data(), image->width, image->height, format);
    if (!transparentFilled) pixels = {};
  }

  size_t index = 0;
  for (int top = 0; top < image->height; top += tileHeight) {
    for (int left = 0; left < image->width; left += tileWidth, ++index) {
      TextureTile& tile = tiles[index];
      if (create) {
        tile.texture = CreateTileTexture(device, tile.width, tile.height, format);
        if (!tile.texture) {
          formatCode = kTextureFormatNone;
          return;
        }
        textureBytes += int64_t{tile.width} * tile.height * BytesPerTexel(format);
      }
      if (transparentFilled)
        CopyToTexture(tile.texture.get(), pixels.data(), image->width, image->height, left, top,
                      tile.width, tile.height, format);
      else
        CopyToTexture(tile.texture.get(), image, left, top, tile.width, tile.height, format);
    }
  }
  imageWidth = image->width;
  imageHeight = image->height;
  bitsVersion = image->bitsChangedCount;
  formatCode = format;
}

std::unique_ptr<platform::Texture3D> TextureGrid::CreateTileTexture(platform::Device3D* device,
                                                                    int width, int height,
                                                                    int formatCode) {
  std::unique_ptr<platform::Texture3D> texture;
  if (device == nullptr) return texture;
  if (RecordD3DFailure(device->set_texture(0, nullptr), "SetTexture NULL")) return texture;
  if (Failed(device->create_texture(width, height, DeviceFormat(formatCode), texture)))
    texture.reset();
  return texture;
}

void TextureGrid::CopyToTexture(platform::Texture3D* texture, MemoryImage* image, int x, int y,
                                int tileWidth, int tileHeight, int formatCode) {
  std::vector<uint32_t> scratch;
  const auto row = [&](int i) -> const uint32_t* {
    const uint32_t* source = SourceRow(*image, y + i, scratch);
    return source == nullptr ? nullptr : source + x;
  };
  ConvertRows(texture, row, std::min(tileWidth, image->width - x),
              std::min(tileHeight, image->height - y), tileWidth, tileHeight, formatCode);
}

void TextureGrid::CopyToTexture(platform::Texture3D* texture, const uint32_t* pixels, int width,
                                int height, int x, int y, int tileWidth, int tileHeight,
                                int formatCode) {
  const auto row = [&](int i) {
    return pixels + (static_cast<size_t>(y + i) * static_cast<size_t>(width) + x);
  };
  ConvertRows(texture, row, std::min(tileWidth, width - x), std::min(tileHeight, height - y),
              tileWidth, tileHeight, formatCode);
}

platform::Texture3D* TextureGrid::TileAt(int& x, int& y, int& width, int& height, float& left,
                                         float& top, float& right, float& bottom) const {
  if (x < 0 || y < 0 || tileWidth <= 0 || tileHeight <= 0) return nullptr;
  const int column = x / tileWidth;
  const int row = y / tileHeight;
  if (column >= tilesAcross || row >= tilesDown) return nullptr;
  const TextureTile& tile = tiles[static_cast<size_t>(row * tilesAcross + column)];
  x %= tileWidth;
  y %= tileHeight;
  width = std::min(width, tile.width - x);
  height = std::min(height, tile.height - y);
  const auto textureWidth = static_cast<float>(tile.width);
  const auto textureHeight = static_cast<float>(tile.height);
  left = static_cast<float>(x) / textureWidth;
  top = static_cast<float>(y) / textureHeight;
  right = static_cast<float>(x + width) / textureWidth;
  bottom = static_cast<float>(y + height) / textureHeight;
  return tile.texture.get();
}

// ---- The back-end's images ------------------------------------------------------------

bool D3DInterface::PrepareImage(MemoryImage* image) {
  // An image without a host could not tell us when it goes, and its grid
  // would outlive it: it gets no textures.
  if (image == nullptr || image->app == nullptr || !device_) return false;
  bool created = false;
  bool purge = false;
  if (image->textureData == nullptr) {
    image->textureData = new TextureGrid;
    created = true;
    purge = image->purgeRequested;
    const auto guard = LockDisplay();
    texturedImages.insert(image);
  }
  image->textureData->Refresh(image, device_.get());
  if (created && purge) image->PurgeBits();
  return image->textureData->formatCode != kTextureFormatNone;
}

void D3DInterface::RemoveImageTextures(MemoryImage* image) {
  if (image == nullptr) return;
  // Under the lock from the start: a release of every grid may be running.
  const auto guard = LockDisplay();
  if (image->textureData == nullptr) return;
  TextureGrid* grid = image->textureData;
  image->textureData = nullptr;
  texturedImages.erase(image);
  // Textures belong to the device, which only the drawing thread touches.
  if (std::this_thread::get_id() == drawingThread_)
    delete grid;
  else
    retiredGrids_.push_back(grid);
}

void D3DInterface::ReleaseRetiredGrids() {
  const auto guard = LockDisplay();
  for (TextureGrid* grid : retiredGrids_) delete grid;
  retiredGrids_.clear();
}

bool D3DInterface::ReadBackImage(MemoryImage* image) {
  if (image == nullptr || image->textureData == nullptr || !image->bits) return false;
  const TextureGrid& grid = *image->textureData;
  if (grid.bitsVersion != image->bitsChangedCount || grid.formatCode == kTextureFormatNone ||
      grid.imageWidth != image->width || grid.imageHeight != image->height)
    return false;
  const int bytes = BytesPerTexel(grid.formatCode);
  for (size_t index = 0; index < grid.tiles.size(); ++index) {
    const TextureTile& tile = grid.tiles[index];
    if (!tile.texture) return false;
    platform::LockedRect locked;
    if (RecordD3DFailure(tile.texture->lock(locked), "Lock Texture")) return false;
    const int left = grid.TileLeft(static_cast<int>(index));
    const int top = grid.TileTop(static_cast<int>(index));
    const int w = std::min(tile.width, image->width - left);
    const int h = std::min(tile.height, image->height - top);
    const auto* base = static_cast<const uint8_t*>(locked.bits);
    for (int row = 0; row < h && base != nullptr; ++row) {
      const uint8_t* in = base + static_cast<ptrdiff_t>(row) * locked.pitch;
      uint32_t* out = image->bits.get() + static_cast<size_t>(top + row) * image->width + left;
      for (int i = 0; i < w; ++i) {
        const uint32_t pixel = TexelToArgb(ReadTexel(in + i * bytes, bytes), grid.formatCode);
        // Transparent texels coloured at the upload were 0.
        out[i] = grid.transparentFilled && (pixel >> 24) == 0 ? 0 : pixel;
      }
    }
    RecordD3DFailure(tile.texture->unlock(), "Texture Unlock");
  }
  return true;
}

}  // namespace Kovra
