#pragma once
// A slow, per-pixel model of the memory image's software drawing, written
// straight from the drawing rules and kept apart from the framework: its own
// image, colour and rectangle types, no shared code. The reference test draws
// one scene with the framework and with this model and compares them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace refmodel {

struct RColor {
  int r = 0, g = 0, b = 0, a = 255;
  bool IsOpaqueWhite() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

struct RRect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct RImage {
  int w = 0, h = 0;
  std::vector<uint32_t> px;

  RImage() = default;
  RImage(int width, int height)
      : w(width), h(height), px(std::size_t(width) * std::size_t(height), 0) {}
  uint32_t& at(int x, int y) { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
  uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }

  // The alpha flags as a fresh scan gives them.
  bool HasTrans() const;
  bool HasAlpha() const;
};

// Fills and lines.
void FillRect(RImage& dst, RRect r, RColor c);
void ClearRect(RImage& dst, RRect r);
void DrawLine(RImage& dst, double x1, double y1, double x2, double y2, RColor c, int mode);
void DrawLineSmooth(RImage& dst, double x1, double y1, double x2, double y2, RColor c, int mode);

// Unscaled blits; the alpha flags of both images are taken from a scan of
// their current pixels.
void Blit(RImage& dst, const RImage& src, int x, int y, RRect srcRect, RColor c, int mode,
          bool mirror);

// Stretched blit (fast: nearest pixel; else the smooth resampler).
void BlitStretched(RImage& dst, const RImage& src, RRect destRect, RRect srcRect, RRect clip,
                   RColor c, int mode, bool fast);

// Rotated blit with bilinear coverage; BlitSubpixel is this at angle 0,
// centre (0, 0).
void BlitRotated(RImage& dst, const RImage& src, float x, float y, RRect srcRect, RRect clip,
                 RColor c, int mode, double angle, float cx, float cy);

// The drawing context's rules: translation, clip rectangle, colour, draw
// mode and image colouring applied before the image operations above.
struct RGraphics {
  RImage* dst = nullptr;
  float transX = 0, transY = 0;
  RRect clip;
  RColor color{0, 0, 0, 255};
  int mode = 0;
  bool colorize = false;
  bool fast = false;

  explicit RGraphics(RImage* image) : dst(image), clip{0, 0, image->w, image->h} {}
  void Translate(int dx, int dy) {
    transX += float(dx);
    transY += float(dy);
  }
  void SetClipRect(int x, int y, int w, int h);
  void FillRect(int x, int y, int w, int h);
  void DrawRect(int x, int y, int w, int h);
  void DrawLine(int x1, int y1, int x2, int y2);
  // Images given as whole pictures; source rectangles lie inside them.
  void DrawImage(const RImage& img, int x, int y);
  void DrawImage(const RImage& img, int x, int y, RRect src);
  void DrawImage(const RImage& img, RRect dest, RRect src);
  void DrawImageMirror(const RImage& img, int x, int y, RRect src);
  void DrawImageF(const RImage& img, float x, float y, RRect src);
  void DrawImageRotatedF(const RImage& img, float x, float y, double angle, float cx, float cy,
                         RRect src);

 private:
  int TX(int x) const { return int(double(x) + double(transX)); }
  int TY(int y) const { return int(double(y) + double(transY)); }
  RColor ImageColor() const { return colorize ? color : RColor{255, 255, 255, 255}; }
  bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;
};

}  // namespace refmodel
