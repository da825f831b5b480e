#pragma once
// The abstract image: size, source file, an optional link that makes it a
// view of a rectangle of another image, the animation cel grid, and the
// twenty drawing operations every image kind offers. The base versions draw
// nothing (DrawRect and FillSpans fall back on FillRect).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"

namespace Kovra {

class Matrix3x3;

enum AnimType {
  AnimType_None = 0,
  AnimType_Once = 1,
  AnimType_PingPong = 2,
  AnimType_Loop = 3,
};

// How an animated image steps through its cels.
struct AnimInfo {
  // The most cels an animation cycles through, and the most frames it has
  // (a ping-pong runs its cels forward and back); larger counts from a file
  // are cut here rather than becoming gigabytes of frame tables.
  static constexpr int kMaxCels = 65536;
  static constexpr int kMaxFrames = 2 * kMaxCels;

  int animType = AnimType_None;
  int frameDelay = 1;
  int numCels = 1;
  std::vector<int> perFrameDelay;
  std::vector<int> frameMap;
  int totalAnimTime = 0;

  void SetPerFrameDelay(int frame, int delay);
  void Compute(int numCels, int beginFrameTime, int endFrameTime);
};

// The textured vertex of the triangle interfaces: position in destination
// pixels, texture coordinates 0..1 across the texture, and a packed
// 0xAARRGGBB colour (0: the vertex has no colour of its own).
struct TexturedVertex {
  float x = 0;
  float y = 0;
  float u = 0;
  float v = 0;
  uint32_t color = 0;
};

// One row of pixels to fill.
struct Span {
  int y = 0;
  int x = 0;
  int width = 0;
};

// The record LockRegion hands out.
struct LockedRegion {
  int reserved0 = 0;
  int reserved1 = 0;
  Rect rect;
  int lockMode = 0;  // 1: read only
  uint32_t* pixels = nullptr;
  int pitch = 0;  // bytes between rows
};

class Image {
 public:
  Image();
  Image(const Image& other);
  Image& operator=(const Image&) = delete;

  virtual ~Image();
  virtual bool FillPolygon(const int* points, int count, const Rect& clipRect, const Color& color,
                           int drawMode, int offsetX, int offsetY);
  virtual LockedRegion LockRegion(const Rect& rect, int lockMode);
  virtual void UnlockRegion(const LockedRegion& region);
  virtual Color GetPixelColor(int x, int y);
  virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
  virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
  virtual void ClearRect(const Rect& rect);
  virtual void DrawLine(double startX, double startY, double endX, double endY, const Color& color,
                        int drawMode);
  virtual void DrawLineSmooth(double startX, double startY, double endX, double endY,
                              const Color& color, int drawMode);
  virtual void FillSpans(const Span* spans, int count, const Color& color, int drawMode);
  virtual void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                                     const uint8_t* coverage, int coverX, int coverY,
                                     int coverPitch, int coverHeight);
  virtual void Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                    int drawMode);
  virtual void BlitSubpixel(Image* source, float x, float y, const Rect& srcRect,
                            const Rect& clipRect, const Color& color, int drawMode);
  virtual void BlitRotated(Image* source, float x, float y, const Rect& srcRect,
                           const Rect& clipRect, const Color& color, int drawMode, double angle,
                           float centerX, float centerY);
  virtual void BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch);
  virtual void BlitTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                               const Rect& clipRect, const Color& color, int drawMode,
                               const Rect& srcRect, bool linear);
  virtual void DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles,
                                     int numTriangles, const Rect& clipRect, const Color& color,
                                     int drawMode, float offsetX, float offsetY, bool linear);
  virtual void BlitMirrored(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                            int drawMode);
  virtual void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& srcRect,
                                     const Rect& clipRect, const Color& color, int drawMode,
                                     bool fastStretch);

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  // For a link view reads the target; no bounds check.
  Color GetLinkedPixelColor(int x, int y);
  void SetLink(Image* target, const Rect& rect);
  void CopyAttributes(const Image* other);

  Image* linkTarget = nullptr;
  Rect linkRect;
  std::string filePath;
  int width = 0;
  int height = 0;
  int numRows = 1;
  int numCols = 1;
  AnimInfo* animInfo = nullptr;  // owned
};

// Moves a source rectangle given on a link view onto the view's target (one
// level) and makes the target the image to read. False when the moved
// rectangle would leave the int range; nothing is changed then.
bool MoveSourceToLinkTarget(Image*& image, Rect& source);

// A texture as the triangle draws read it: a link view's 0..1 coordinates
// span its rectangle of the target, so u and v are scaled and moved onto the
// target, which is the image drawn from.
struct LinkedTexture {
  Image* image = nullptr;
  float uScale = 1.0f;
  float vScale = 1.0f;
  float uOffset = 0.0f;
  float vOffset = 0.0f;
};

// The texture drawn for `texture` (itself, or its link target one level
// down). False when the target has no area.
bool ResolveLinkedTexture(Image* texture, LinkedTexture& out);

}  // namespace Kovra
