#pragma once
// The drawing context through which every layer above the image classes
// draws. It holds a destination image and a drawing state, adds the
// translation and applies the clip rectangle to every primitive, resolves
// image links of source images, and hands each primitive to one operation of
// the destination image. States are saved and restored on a stack.
#include <list>
#include <string>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"

namespace Kovra {

class Image;
class Font;
class Matrix3x3;
class Transform2D;
struct TexturedVertex;

// The drawing state, copied whole onto the stack by PushState.
class GraphicsState {
 public:
  Image* destImage = nullptr;  // never null: a context without one draws into an empty image
  float transX = 0.0f;         // added to every x
  float transY = 0.0f;         // added to every y
  float scaleX = 1.0f;         // scale of DrawImage with a source rectangle
  float scaleY = 1.0f;
  float scaleOrigX = 0.0f;  // fixed point of that scaling, in translated coordinates
  float scaleOrigY = 0.0f;
  Rect clipRect;         // in destination pixels, already translated
  Color color;           // fill, line and text colour; image tint when colorizing
  Font* font = nullptr;  // not owned
  int drawMode = 0;      // 0 normal, 1 additive; passed on unchanged
  bool colorizeImages = false;
  bool fastStretch = false;
  bool writeColoredString = true;  // text operations interpret colour codes
  bool linearBlend = false;
};

class Graphics : public GraphicsState {
 public:
  // A null image draws into a static empty image, with a clip of (0, 0, 0, 0).
  explicit Graphics(Image* destImage = nullptr);
  // Copies the state; the stack starts empty.
  Graphics(const Graphics& other);
  Graphics& operator=(const Graphics&) = delete;
  virtual ~Graphics();

  // A new context as the copy constructor, owned by the caller.
  Graphics* CreateCopy() const;
  void PushState();
  // An empty stack changes nothing.
  void PopState();

  void SetFont(Font* newFont) { font = newFont; }
  Font* GetFont() const { return font; }
  void SetColor(const Color& newColor) { color = newColor; }
  const Color& GetColor() const { return color; }
  void SetDrawMode(int mode) { drawMode = mode; }
  int GetDrawMode() const { return drawMode; }
  void SetColorizeImages(bool on) { colorizeImages = on; }
  bool GetColorizeImages() const { return colorizeImages; }
  void SetFastStretch(bool on) { fastStretch = on; }
  bool GetFastStretch() const { return fastStretch; }
  void SetLinearBlend(bool on) { linearBlend = on; }

  void Translate(int dx, int dy);
  // Only narrows: clip = clip ∩ the translated rectangle.
  void SetClipRect(int x, int y, int width, int height);
  void ClearClipRect();

  void FillRect(int x, int y, int width, int height);
  void FillRect(const Rect& rect) { FillRect(rect.x, rect.y, rect.width, rect.height); }
  // An outline covering width + 1 by height + 1 pixels.
  void DrawRect(int x, int y, int width, int height);
  void DrawRect(const Rect& rect) { DrawRect(rect.x, rect.y, rect.width, rect.height); }
  void DrawLine(int startX, int startY, int endX, int endY);
  // Cuts the line to the clip rectangle (the last column and row inside it);
  // false when nothing is left. The endpoints may come back exchanged.
  bool ClipLine(double& startX, double& startY, double& endX, double& endY) const;
  // The font draws at the untranslated position through this context.
  void DrawString(const std::wstring& text, int x, int y);

  void DrawImage(Image* image, int x, int y);
  void DrawImage(Image* image, int x, int y, const Rect& srcRect);
  void DrawImage(Image* image, int x, int y, int width, int height);
  void DrawImage(Image* image, const Rect& destRect, const Rect& srcRect);
  void DrawImageMirror(Image* image, int x, int y, const Rect& srcRect, bool mirror);
  void DrawImageMirror(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror);
  void DrawImageF(Image* image, float x, float y, const Rect& srcRect);
  void DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                        const Rect* srcRect = nullptr);
  void DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX, float centerY,
                         const Rect* srcRect = nullptr);
  // The matrix and triangle draws reach the destination's BlitTransformed
  // and DrawTexturedTriangles; a memory image draws them with the software
  // rasteriser.
  void DrawImageMatrix(Image* image, const Matrix3x3& matrix, const Rect& srcRect, float x,
                       float y);
  // (x, y) is where the centre of the source rectangle lands.
  void DrawImageTransform(Image* image, const Transform2D& transform, const Rect& srcRect, float x,
                          float y, bool subpixel);
  void DrawImageTransform(Image* image, const Transform2D& transform, float x, float y);
  void DrawImageTransformF(Image* image, const Transform2D& transform, float x, float y);
  void DrawImageTransformF(Image* image, const Transform2D& transform, const Rect& srcRect, float x,
                           float y);
  void DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles, int numTriangles);
  // A box from nine parts of the source: corners at natural size, edges and
  // centre repeated.
  void DrawImageBox(const Rect& destRect, Image* image);
  void DrawImageBox(const Rect& srcRect, const Rect& destRect, Image* image);

  // Text with colour codes ("^RRGGBB^", "^oldclr^", "^^" for a caret) and
  // justification (0 centred, 1 right, anything else left). Returns the
  // width of the characters drawn or measured. `oldColor` -1: the current
  // colour.
  int WriteString(const std::wstring& text, int x, int y, int width = -1, int justification = -1,
                  bool draw = true, int offset = 0, int length = -1, int oldColor = -1);
  // Breaks the text into lines that fit the rectangle and draws them;
  // returns the height. Line spacing -1: the font's; maximum characters -1:
  // all. `lastWidth`, when given, holds the pixels already on the first line
  // and receives the width of the last line drawn.
  int WriteWordWrapped(const Rect& rect, const std::wstring& text, int lineSpacing = -1,
                       int justification = -1, int* widest = nullptr, int maxChars = -1,
                       int* lastWidth = nullptr);
  // The height WriteWordWrapped would return for that width; draws nothing.
  int GetWordWrappedHeight(int width, const std::wstring& text, int lineSpacing = -1,
                           int* widest = nullptr);
  // One line of the word wrap, cut at the maximum; -1 when nothing is left.
  int WriteWordWrappedLine(const std::wstring& text, int x, int y, int width, int justification,
                           bool draw, int offset, int length, int oldColor, int maxChars);

  std::list<GraphicsState> stateStack;

 private:
  const Color& ImageColor() const;
  int TransX(int x) const;
  int TransY(int y) const;
};

}  // namespace Kovra
