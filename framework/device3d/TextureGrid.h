#pragma once
// An image's textures for the 3D back-end: a grid of texture tiles fitted to
// the device's limits (largest and smallest size, aspect ratio, powers of
// two), a regular tile size per dimension with a narrower right column, a
// shorter bottom row and a corner tile. The grid converts the image's ARGB
// pixels into the tiles, knows whether they are still current, and says
// which tile and which texture coordinates cover an image position.
//
// Filtering mixes a texel with its neighbours whatever their alpha, so the
// colour of a fully transparent texel shows at a filtered picture's edge:
// the upload gives the transparent black texels next to the picture the
// colour of what they border (their alpha stays 0), and the read-back gives
// them back as transparent black. The texels of a tile beyond its image
// part repeat the part's edges for the same reason.
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class Device3D;
class Texture3D;
enum class TextureFormat : uint32_t;
}  // namespace platform

namespace Kovra {

class MemoryImage;

// Texture format codes (a bit each, so that a set of them is a mask).
enum TextureFormatCode {
  kTextureFormatNone = 0,
  kTextureFormat8888 = 1,
  kTextureFormat4444 = 2,
  kTextureFormat565 = 4,
};

// The device's texture limits, process-wide; every tile is fitted to them.
// Until a device is made they hold 64 x 64 at most and at least, aspect 1.
struct TextureLimits {
  int minWidth = 64;
  int minHeight = 64;
  int maxWidth = 64;
  int maxHeight = 64;
  int maxAspect = 1;
};
extern TextureLimits gTextureLimits;
// The formats textures may be made in (a mask of TextureFormatCode).
extern int gAllowedTextureFormats;

// The grid refuses images whose textures would hold more texels than this
// (a damaged or absurd size must not ask the device for gigabytes).
inline constexpr int64_t kMaxGridTexels = int64_t{1} << 26;

// The smallest power of two not below n (1 for n below 2).
int NextPowerOfTwo(int n);
// True when exactly one bit of n is set.
bool IsPowerOfTwo(int n);
// The preferred regular tile size for an image dimension 0..2047: the next
// power of two when that pads by at most 64, otherwise the largest smaller
// power of two that leaves an edge below 64 or of a power-of-two size.
int PreferredTileSize(int dimension);
// Fits a tile size to the device limits: by the size table (a regular tile)
// or to the next power of two (an edge tile, or with the "minsubdivide"
// texture flag), raised to the minimum, then widened or heightened until
// the aspect ratio is allowed.
void FitTextureSize(int& width, int& height, bool edge, int textureFlags);

int BytesPerTexel(int formatCode);
platform::TextureFormat DeviceFormat(int formatCode);
// One ARGB pixel as a texel of a format, and back.
uint32_t ArgbToTexel(uint32_t argb, int formatCode);
uint32_t TexelToArgb(uint32_t texel, int formatCode);

// Gives every pixel whose texel would be fully transparent, and of whose
// eight neighbours some show, the colour of those that show (the
// orthogonal ones when any of them shows, else the diagonal ones, averaged
// by their alpha); its alpha stays 0. Pixels farther from anything that
// shows are never mixed into a filtered pixel and stay as they are. Done
// only when every fully transparent texel of the picture would be 0, so
// that they can be given back exactly; true when some pixel was given a
// colour. `pixels` holds width x height words.
bool FillTransparentEdges(uint32_t* pixels, int width, int height, int formatCode);

struct TextureTile {
  std::unique_ptr<platform::Texture3D> texture;  // null until made
  int width = 0;
  int height = 0;
};

class TextureGrid {
 public:
  TextureGrid();
  ~TextureGrid();
  TextureGrid(const TextureGrid&) = delete;
  TextureGrid& operator=(const TextureGrid&) = delete;

  void ReleaseTextures();
  // Uploads when there are no usable textures or the image changed (size,
  // pixels or texture flags) since they were filled.
  void Refresh(MemoryImage* image, platform::Device3D* device);
  void Upload(MemoryImage* image, platform::Device3D* device);
  // Lays the grid out for the image's size and the grid's texture flags.
  void ComputeTiles(const MemoryImage* image);
  // Null when the device makes none (also when unbinding stage 0 fails,
  // which is recorded).
  static std::unique_ptr<platform::Texture3D> CreateTileTexture(platform::Device3D* device,
                                                                int width, int height,
                                                                int formatCode);
  // Converts the image part at (x, y) into a texture of the given size; a
  // texture larger than the part repeats its edges into the rest: its last
  // column and row, and in the texels nearer the texture's far edges (next
  // to the part when the texture wraps) its first ones.
  static void CopyToTexture(platform::Texture3D* texture, MemoryImage* image, int x, int y,
                            int tileWidth, int tileHeight, int formatCode);
  // The same from width x height pixels in place of the image's.
  static void CopyToTexture(platform::Texture3D* texture, const uint32_t* pixels, int width,
                            int height, int x, int y, int tileWidth, int tileHeight,
                            int formatCode);
  // The texture covering image position (x, y); x and y become positions
  // inside that tile, width and height are cut to the tile's texture, and
  // the four texture coordinates of the cut rectangle are given. Null for a
  // position outside the grid.
  platform::Texture3D* TileAt(int& x, int& y, int& width, int& height, float& left, float& top,
                              float& right, float& bottom) const;
  // Where a tile starts in the image.
  int TileLeft(int index) const { return (index % tilesAcross) * tileWidth; }
  int TileTop(int index) const { return (index / tilesAcross) * tileHeight; }

  std::vector<TextureTile> tiles;  // row by row
  int imageWidth = 0;              // when the textures were last filled
  int imageHeight = 0;
  int tilesAcross = 0;
  int tilesDown = 0;
  int tileWidth = 64;  // the regular tile
  int tileHeight = 64;
  int bitsVersion = 0;       // the image's, when the textures were last filled
  int64_t textureBytes = 0;  // over all tiles
  float maxU = 0.0f;         // the image's extent in regular tiles
  float maxV = 0.0f;
  int formatCode = kTextureFormatNone;  // none: no usable textures
  int textureFlags = 0;                 // the image's, when laid out
  // The fully transparent texels were 0 and some were given their
  // neighbours' colour: they read back as 0.
  bool transparentFilled = false;
};

}  // namespace Kovra
