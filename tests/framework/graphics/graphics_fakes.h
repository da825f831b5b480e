/*
 * Records drawing calls instead of carrying them out, so a test can compare what was asked for
 * with what it expects. Each drawing override of the image packs its arguments into an ImageCall
 * and appends it to a list; the blits first get their common fields from one shared helper and
 * then add their own. The font measures text from a fixed advance per character and logs every
 * non-empty string with its position and colour. Both lists keep call order and are never emptied
 * here, so a test that reuses an object must clear them or count from where it left off.
 */
#pragma once
// Stand-ins for the drawing context's tests: an image that records the
// operations the context hands it, and a font with fixed advances that
// records what it is asked to draw.
#include <string>
#include <vector>

#include "framework/base/Matrix.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace graphics_test {

using Kovra::Color;
using Kovra::Rect;

// One record type serves every operation. Fields an operation does not set keep their defaults, so
// a 0 may mean that the value was never passed.
struct ImageCall {
  std::string op;
  // Not owned, and useful for comparing identity; the image must outlive the record if a test
  // follows the pointer.
  Kovra::Image* source = nullptr;
  Rect rect;  // fill or destination rectangle (x, y in rect.x, rect.y for blits)
  Rect srcRect;
  Rect clipRect;
  Color color;
  int drawMode = 0;
  double x = 0, y = 0, x2 = 0, y2 = 0;  // float positions and line ends
  double angle = 0;
  float centerX = 0, centerY = 0;
  bool flag = false;  // fast stretch / linear blend
  Kovra::Matrix3x3 matrix;
  int count = 0;
};

class RecordingImage : public Kovra::Image {
 public:
  // Sets only the size, which code that measures or clips against the image can read.
  RecordingImage(int w, int h) {
    width = w;
    height = h;
  }

  void FillRect(const Rect& rect, const Color& color, int drawMode) override {
    ImageCall call;
    call.op = "FillRect";
    call.rect = rect;
    call.color = color;
    call.drawMode = drawMode;
    calls.push_back(call);
  }
  void DrawRect(const Rect& rect, const Color& color, int drawMode) override {
    ImageCall call;
    call.op = "DrawRect";
    call.rect = rect;
    call.color = color;
    call.drawMode = drawMode;
    calls.push_back(call);
  }
  void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                int drawMode) override {
    ImageCall call;
    call.op = "DrawLine";
    call.x = x1, call.y = y1, call.x2 = x2, call.y2 = y2;
    call.color = color;
    call.drawMode = drawMode;
    calls.push_back(call);
  }
  void Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
            int drawMode) override {
    calls.push_back(BlitCall("Blit", source, x, y, srcRect, color, drawMode));
  }
  void BlitMirrored(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                    int drawMode) override {
    calls.push_back(BlitCall("BlitMirrored", source, x, y, srcRect, color, drawMode));
  }
  void BlitSubpixel(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, int drawMode) override {
    // The helper takes whole positions, so it gets 0, 0 and the fractional ones go into x and y.
    // They widen from float to double: a passed 0.1f does not equal the double 0.1.
    ImageCall call = BlitCall("BlitSubpixel", source, 0, 0, srcRect, color, drawMode);
    call.x = x, call.y = y;
    call.clipRect = clipRect;
    calls.push_back(call);
  }
  void BlitRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, int drawMode, double angle, float centerX,
                   float centerY) override {
    ImageCall call = BlitCall("BlitRotated", source, 0, 0, srcRect, color, drawMode);
    call.x = x, call.y = y;
    call.clipRect = clipRect;
    call.angle = angle;
    call.centerX = centerX, call.centerY = centerY;
    calls.push_back(call);
  }
  void BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                     const Color& color, int drawMode, bool fastStretch) override {
    ImageCall call = BlitCall("BlitStretched", source, 0, 0, srcRect, color, drawMode);
    // Replaces the rectangle the helper derived from the source size; without this the stretch
    // would be lost from the record.
    call.rect = destRect;
    call.clipRect = clipRect;
    call.flag = fastStretch;
    calls.push_back(call);
  }
  void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch) override {
    ImageCall call = BlitCall("BlitStretchedMirrored", source, 0, 0, srcRect, color, drawMode);
    call.rect = destRect;
    call.clipRect = clipRect;
    call.flag = fastStretch;
    calls.push_back(call);
  }
  void BlitTransformed(Image* source, float x, float y, const Kovra::Matrix3x3& matrix,
                       const Rect& clipRect, const Color& color, int drawMode, const Rect& srcRect,
                       bool linear) override {
    ImageCall call = BlitCall("BlitTransformed", source, 0, 0, srcRect, color, drawMode);
    call.x = x, call.y = y;
    call.matrix = matrix;
    call.clipRect = clipRect;
    call.flag = linear;
    calls.push_back(call);
  }
  void DrawTexturedTriangles(Image* texture, const Kovra::TexturedVertex*, int numTriangles,
                             const Rect& clipRect, const Color& color, int drawMode, float offsetX,
                             float offsetY, bool linear) override {
    // The vertices are not recorded, only the number of triangles and the offset, which goes into
    // x and y. There is no source rectangle, so an empty Rect() stands in.
    ImageCall call = BlitCall("DrawTexturedTriangles", texture, 0, 0, Rect(), color, drawMode);
    call.x = offsetX, call.y = offsetY;
    call.clipRect = clipRect;
    call.flag = linear;
    call.count = numTriangles;
    calls.push_back(call);
  }

  std::vector<ImageCall> calls;

 private:
  // Fills the fields the blits share and leaves appending to the caller, which may still have
  // fields to add. The destination takes the size of the source: a blit to (5, 7) from a 20 by 10
  // srcRect records the rectangle (5, 7, 20, 10).
  static ImageCall BlitCall(const char* op, Image* source, int x, int y, const Rect& srcRect,
                            const Color& color, int drawMode) {
    ImageCall call;
    call.op = op;
    call.source = source;
    call.rect = Rect(x, y, srcRect.width, srcRect.height);
    call.srcRect = srcRect;
    call.color = color;
    call.drawMode = drawMode;
    return call;
  }
};

// A plain image of a given size to draw from.
class SizedImage : public Kovra::Image {
 public:
  SizedImage(int w, int h) {
    width = w;
    height = h;
  }
};

struct DrawnText {
  int x;
  int y;
  std::wstring text;
  Color color;
};

// Every character advances 10 pixels, except 'i' (1 pixel) so that odd
// widths can be made. Ascent 12 with 2 of padding, height 16, line spacing
// 20: a line's baseline lies 10 below its top and the descent is 4.
class FixedFont : public Kovra::Font {
 public:
  FixedFont() {
    // The baseline offset is 12 - 2 = 10 and the line spacing 16 + 4 = 20.
    ascent = 12;
    ascentPadding = 2;
    height = 16;
    lineSpacingOffset = 4;
  }

  // All three width methods use this, so a string is exactly as wide as its characters added up:
  // "ai" is 11, whether measured whole or in pieces.
  static int Advance(wchar_t c) { return c == L'i' ? 1 : 10; }

  int StringWidth(const std::wstring& text) override {
    int width = 0;
    for (wchar_t c : text) width += Advance(c);
    return width;
  }
  int CharWidth(wchar_t c) override { return Advance(c); }
  // Ignores the neighbouring character, so there is no kerning to allow for in expected positions.
  int CharWidthKerned(wchar_t c, wchar_t) override { return Advance(c); }
  void DrawString(Kovra::Graphics*, int x, int y, const std::wstring& text, const Color& color,
                  const Rect&) override {
    // Empty pieces draw nothing; leave them out so tests read as the text looks.
    if (!text.empty()) drawn.push_back({x, y, text, color});
  }
  // Hands the caller a new object to own. The copy starts with the entries drawn so far, and later
  // drawing through it is logged in its own list, not in this one.
  Font* Duplicate() override { return new FixedFont(*this); }

  std::vector<DrawnText> drawn;
};

}  // namespace graphics_test
