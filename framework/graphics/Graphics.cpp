#include "framework/graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/base/Matrix.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"

namespace Kovra {

namespace {

// What a context without a destination draws into: nothing, 0 x 0.
Image& EmptyImage() {
  static Image empty;
  return empty;
}

// Float to int by dropping the fraction; NaN gives 0 and values beyond the
// int range stop at its ends, so that absurd positions or scales cannot turn
// into undefined conversions.
int TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

// A link view draws from its target: the source rectangle moves by the
// view's place in the target.
Image* ResolveLink(Image* image, Rect& srcRect) {
  if (image->linkTarget == nullptr) return image;
  // Saturating: an absurd rectangle stays absurd instead of wrapping.
  const auto move = [](int value, int by) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{value} + by, INT32_MIN, INT32_MAX));
  };
  srcRect.x = move(srcRect.x, image->linkRect.x);
  srcRect.y = move(srcRect.y, image->linkRect.y);
  return image->linkTarget;
}

// The whole of an image as a source rectangle, on the image that holds the
// pixels.
Image* ResolveWhole(Image* image, Rect& srcRect) {
  srcRect = Rect(0, 0, image->GetWidth(), image->GetHeight());
  return ResolveLink(image, srcRect);
}

// True when the rectangle reaches past the right or bottom edge.
bool PastRightOrBottom(const Rect& srcRect, const Image* image) {
  return static_cast<int64_t>(srcRect.x) + srcRect.width > image->GetWidth() ||
         static_cast<int64_t>(srcRect.y) + srcRect.height > image->GetHeight();
}

// Cuts a source rectangle to the image it is given for (a link view's own
// bounds, not its target's), so that no pixel outside it is read. The cut
// from the left and top comes back in cutX and cutY. False when nothing of
// the rectangle lies inside.
bool CutSourceToImage(Rect& srcRect, const Image* image, int* cutX, int* cutY) {
  const int64_t left = std::max<int64_t>(srcRect.x, 0);
  const int64_t top = std::max<int64_t>(srcRect.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{srcRect.x} + srcRect.width, image->GetWidth());
  const int64_t bottom = std::min<int64_t>(int64_t{srcRect.y} + srcRect.height, image->GetHeight());
  if (right <= left || bottom <= top) return false;
  *cutX = static_cast<int>(left - srcRect.x);
  *cutY = static_cast<int>(top - srcRect.y);
  srcRect = Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
  return true;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// For a stretch: narrows the clip to the destination pixels whose source
// lies inside the image the rectangle is given for, keeping the scale, so a
// source reaching outside that image (for a link view, into the rest of its
// target) is never read. Mirrored, the source's left edge is on the right.
Rect LimitStretchClip(const Rect& clip, const Rect& dest, const Rect& src, const Image* image,
                      bool mirror) {
  if (src.width <= 0 || src.height <= 0 || dest.width <= 0 || dest.height <= 0) return clip;
  // Destination columns cut at the source's low and high x ends.
  int64_t lowCut = 0, highCut = 0;
  if (src.x < 0) lowCut = CeilDiv(-int64_t{src.x} * dest.width, src.width);
  if (int64_t{src.x} + src.width > image->GetWidth()) {
    highCut = dest.width - FloorDiv((int64_t{image->GetWidth()} - src.x) * dest.width, src.width);
  }
  int64_t left = int64_t{dest.x} + (mirror ? highCut : lowCut);
  int64_t right = int64_t{dest.x} + dest.width - (mirror ? lowCut : highCut);
  int64_t top = dest.y;
  int64_t bottom = int64_t{dest.y} + dest.height;
  if (src.y < 0) top += CeilDiv(-int64_t{src.y} * dest.height, src.height);
  if (int64_t{src.y} + src.height > image->GetHeight()) {
    bottom =
        int64_t{dest.y} + FloorDiv((int64_t{image->GetHeight()} - src.y) * dest.height, src.height);
  }
  left = std::max<int64_t>(left, clip.x);
  top = std::max<int64_t>(top, clip.y);
  right = std::min<int64_t>(right, int64_t{clip.x} + clip.width);
  bottom = std::min<int64_t>(bottom, int64_t{clip.y} + clip.height);
  if (right <= left || bottom <= top) return Rect(clip.x, clip.y, 0, 0);
  return Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top));
}

}  // namespace

Graphics::Graphics(Image* image) {
  destImage = image != nullptr ? image : &EmptyImage();
  clipRect = Rect(0, 0, destImage->GetWidth(), destImage->GetHeight());
}

Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

Graphics::~Graphics() = default;

Graphics* Graphics::CreateCopy() const { return new Graphics(*this); }

void Graphics::PushState() { stateStack.push_back(static_cast<const GraphicsState&>(*this)); }

void Graphics::PopState() {
  if (stateStack.empty()) return;
  static_cast<GraphicsState&>(*this) = stateStack.back();
  stateStack.pop_back();
}

void Graphics::Translate(int dx, int dy) {
  transX += static_cast<float>(dx);
  transY += static_cast<float>(dy);
}

void Graphics::SetClipRect(int x, int y, int width, int height) {
  clipRect = clipRect.Intersection(Rect(TransX(x), TransY(y), width, height));
}

void Graphics::ClearClipRect() {
  clipRect = Rect(0, 0, destImage->GetWidth(), destImage->GetHeight());
}

const Color& Graphics::ImageColor() const { return colorizeImages ? color : Color::White; }

int Graphics::TransX(int x) const {
  return TruncToInt(static_cast<double>(x) + static_cast<double>(transX));
}

int Graphics::TransY(int y) const {
  return TruncToInt(static_cast<double>(y) + static_cast<double>(transY));
}

void Graphics::FillRect(int x, int y, int width, int height) {
  if (color.alpha == 0) return;
  // The intersection goes on even when empty; the image draws nothing then.
  destImage->FillRect(Rect(TransX(x), TransY(y), width, height).Intersection(clipRect), color,
                      drawMode);
}

void Graphics::DrawRect(int x, int y, int width, int height) {
  // A negative size outlines nothing (and would overflow below).
  if (color.alpha == 0 || width < 0 || height < 0) return;
  // Saturate rather than overflow the outline's extra row and column.
  constexpr int kMax = std::numeric_limits<int>::max();
  const int outerWidth = width < kMax ? width + 1 : width;
  const int outerHeight = height < kMax ? height + 1 : height;
  const Rect outline(TransX(x), TransY(y), outerWidth, outerHeight);
  if (outline.Intersection(clipRect) == outline) {
    destImage->DrawRect(Rect(outline.x, outline.y, width, height), color, drawMode);
    return;
  }
  // Edges that lie beyond the int range cannot be on any image.
  const auto edge = [](int origin, int offset) {
    const long long at = static_cast<long long>(origin) + offset;
    return at > kMax ? kMax : static_cast<int>(at);
  };
  FillRect(x, y, outerWidth, 1);
  FillRect(x, edge(y, height), outerWidth, 1);
  FillRect(x, edge(y, 1), 1, height - 1);
  FillRect(edge(x, width), edge(y, 1), 1, height - 1);
}

void Graphics::DrawLine(int startX, int startY, int endX, int endY) {
  double x1 = static_cast<double>(startX) + static_cast<double>(transX);
  double y1 = static_cast<double>(startY) + static_cast<double>(transY);
  double x2 = static_cast<double>(endX) + static_cast<double>(transX);
  double y2 = static_cast<double>(endY) + static_cast<double>(transY);
  if (!ClipLine(x1, y1, x2, y2)) return;
  destImage->DrawLine(x1, y1, x2, y2, color, drawMode);
}

bool Graphics::ClipLine(double& startX, double& startY, double& endX, double& endY) const {
  double x1 = startX, y1 = startY, x2 = endX, y2 = endY;
  // A line with an infinite or undefined end has no place to cut at.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
    return false;
  }
  const Rect& c = clipRect;
  const double left = c.x;
  const double right = static_cast<double>(c.x) + c.width;  // first column past the clip
  const double top = c.y;
  const double bottom = static_cast<double>(c.y) + c.height;

  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (left > x1) {
    if (left > x2) return false;
    y1 += (left - x1) * ((y2 - y1) / (x2 - x1));
    x1 = left;
  }
  if (x2 >= right) {
    if (right <= x1) return false;
    const double lastX = right - 1;
    y2 = y2 + (lastX - x2) * ((y2 - y1) / (x2 - x1));
    x2 = lastX;
  }
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (top > y1) {
    if (top > y2) return false;
    x1 += (top - y1) * ((x2 - x1) / (y2 - y1));
    y1 = top;
  }
  if (y2 >= bottom) {
    if (bottom <= y1) return false;
    const double lastY = bottom - 1;
    x2 = x2 + (lastY - y2) * ((x2 - x1) / (y2 - y1));
    y2 = lastY;
  }
  startX = x1;
  startY = y1;
  endX = x2;
  endY = y2;
  return true;
}

void Graphics::DrawString(const std::wstring& text, int x, int y) {
  if (font == nullptr) return;
  font->DrawString(this, x, y, text, color, clipRect);
}

void Graphics::DrawImage(Image* image, int x, int y) {
  if (image == nullptr) return;
  if (scaleX != 1.0f || scaleY != 1.0f) {
    DrawImage(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
    return;
  }
  const Rect dest(TransX(x), TransY(y), image->GetWidth(), image->GetHeight());
  const Rect visible = dest.Intersection(clipRect);
  Rect source(visible.x - dest.x, visible.y - dest.y, visible.width, visible.height);
  Image* drawn = ResolveLink(image, source);
  if (source.width < 1 || source.height < 1) return;
  destImage->Blit(drawn, visible.x, visible.y, source, ImageColor(), drawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& srcRect) {
  if (image == nullptr) return;
  // Past the right or bottom edge the draw is skipped as a whole.
  if (PastRightOrBottom(srcRect, image)) return;
  // Left of or above the image only the part inside is drawn, where it
  // would have landed, so that no pixel outside the image is read.
  Rect source = srcRect;
  if (source.x < 0) {
    x = TruncToInt(static_cast<double>(x) - source.x);
    source.width += source.x;
    source.x = 0;
  }
  if (source.y < 0) {
    y = TruncToInt(static_cast<double>(y) - source.y);
    source.height += source.y;
    source.y = 0;
  }
  if (source.width < 1 || source.height < 1) return;

  Rect resolved = source;
  Image* drawn = ResolveLink(image, resolved);
  const int tx = TransX(x);
  const int ty = TransY(y);
  if (scaleX != 1.0f || scaleY != 1.0f) {
    // Scaling keeps the scale origin fixed.
    const float scaledWidth = std::ceil(scaleX * static_cast<float>(source.width));
    const float scaledHeight = std::ceil(scaleY * static_cast<float>(source.height));
    const float sx = std::floor(scaleX * (static_cast<float>(tx) - scaleOrigX));
    const float sy = std::floor(scaleY * (static_cast<float>(ty) - scaleOrigY));
    const Rect dest(TruncToInt(sx + scaleOrigX), TruncToInt(sy + scaleOrigY),
                    TruncToInt(scaledWidth), TruncToInt(scaledHeight));
    destImage->BlitStretched(drawn, dest, resolved, clipRect, ImageColor(), drawMode, fastStretch);
    return;
  }
  const Rect visible = Rect(tx, ty, source.width, source.height).Intersection(clipRect);
  if (visible.width < 1 || visible.height < 1) return;
  // Inside the drawn rectangle the offsets are below its size, so the sums
  // cannot overflow even when the position lies near the int range's ends.
  const Rect part(resolved.x + (visible.x - tx), resolved.y + (visible.y - ty), visible.width,
                  visible.height);
  destImage->Blit(drawn, visible.x, visible.y, part, ImageColor(), drawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, int width, int height) {
  if (image == nullptr) return;
  Rect source;
  Image* drawn = ResolveWhole(image, source);
  destImage->BlitStretched(drawn, Rect(TransX(x), TransY(y), width, height), source, clipRect,
                           ImageColor(), drawMode, fastStretch);
}

void Graphics::DrawImage(Image* image, const Rect& destRect, const Rect& srcRect) {
  if (image == nullptr) return;
  const Rect dest(TransX(destRect.x), TransY(destRect.y), destRect.width, destRect.height);
  const Rect clip = LimitStretchClip(clipRect, dest, srcRect, image, false);
  Rect source = srcRect;
  Image* drawn = ResolveLink(image, source);
  destImage->BlitStretched(drawn, dest, source, clip, ImageColor(), drawMode, fastStretch);
}

void Graphics::DrawImageMirror(Image* image, int x, int y, const Rect& srcRect, bool mirror) {
  if (image == nullptr) return;
  if (!mirror) {
    DrawImage(image, x, y, srcRect);
    return;
  }
  // The source is checked against the image given, so that a link view
  // never shows the rest of its target. Past the right or bottom edge the
  // draw is skipped; left of or above the image only the part inside is
  // drawn. Mirrored, the columns cut on the left would have landed on the
  // right, so x stays.
  if (PastRightOrBottom(srcRect, image)) return;
  Rect source = srcRect;
  if (source.x < 0) {
    source.width += source.x;
    source.x = 0;
  }
  if (source.y < 0) {
    y = TruncToInt(static_cast<double>(y) - source.y);
    source.height += source.y;
    source.y = 0;
  }
  Image* drawn = ResolveLink(image, source);
  const int tx = TransX(x);
  const int ty = TransY(y);
  const Rect visible = Rect(tx, ty, source.width, source.height).Intersection(clipRect);
  // The visible columns come from the mirrored side of the source.
  const Rect part(source.x + source.width - visible.width - (visible.x - tx),
                  source.y + visible.y - ty, visible.width, visible.height);
  if (part.width < 1 || part.height < 1) return;
  destImage->BlitMirrored(drawn, visible.x, visible.y, part, ImageColor(), drawMode);
}

void Graphics::DrawImageMirror(Image* image, const Rect& destRect, const Rect& srcRect,
                               bool mirror) {
  if (image == nullptr) return;
  // The other forms resolve the link themselves and check the source
  // against the view.
  if (!mirror) {
    DrawImage(image, destRect, srcRect);
    return;
  }
  if (destRect.width == srcRect.width && destRect.height == srcRect.height) {
    DrawImageMirror(image, destRect.x, destRect.y, srcRect, true);
    return;
  }
  Rect source = srcRect;
  Image* drawn = ResolveLink(image, source);
  const Rect dest(TransX(destRect.x), TransY(destRect.y), destRect.width, destRect.height);
  const Rect clip = LimitStretchClip(clipRect, dest, srcRect, image, true);
  destImage->BlitStretchedMirrored(drawn, dest, source, clip, ImageColor(), drawMode, fastStretch);
}

void Graphics::DrawImageF(Image* image, float x, float y, const Rect& srcRect) {
  if (image == nullptr) return;
  // Only the part inside the image is drawn, where it would have landed.
  Rect source = srcRect;
  int cutX, cutY;
  if (!CutSourceToImage(source, image, &cutX, &cutY)) return;
  Image* drawn = ResolveLink(image, source);
  destImage->BlitSubpixel(drawn, x + static_cast<float>(cutX) + transX,
                          y + static_cast<float>(cutY) + transY, source, clipRect, ImageColor(),
                          drawMode);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                                const Rect* srcRect) {
  DrawImageRotatedF(image, static_cast<float>(x), static_cast<float>(y), angle,
                    static_cast<float>(centerX), static_cast<float>(centerY), srcRect);
}

void Graphics::DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX,
                                 float centerY, const Rect* srcRect) {
  if (image == nullptr) return;
  Rect source;
  Image* drawn;
  if (srcRect != nullptr) {
    // Only the part inside the image is drawn: the position moves by the
    // cut and the centre back by it, so the turn stays about the same point.
    source = *srcRect;
    int cutX, cutY;
    if (!CutSourceToImage(source, image, &cutX, &cutY)) return;
    x += static_cast<float>(cutX);
    y += static_cast<float>(cutY);
    centerX -= static_cast<float>(cutX);
    centerY -= static_cast<float>(cutY);
    drawn = ResolveLink(image, source);
  } else {
    drawn = ResolveWhole(image, source);
  }
  // The centre is relative to the image and is not translated.
  destImage->BlitRotated(drawn, x + transX, y + transY, source, clipRect, ImageColor(), drawMode,
                         angle, centerX, centerY);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3x3& matrix, const Rect& srcRect, float x,
                               float y) {
  if (image == nullptr) return;
  // The image operation resolves the link itself.
  destImage->BlitTransformed(image, x + transX, y + transY, matrix, clipRect, ImageColor(),
                             drawMode, srcRect, linearBlend);
}

void Graphics::DrawImageTransform(Image* image, const Transform2D& transform, const Rect& srcRect,
                                  float x, float y, bool subpixel) {
  if (image == nullptr) return;
  const Transform2D& t = transform;
  // A transform in matrix form goes through the matrix. (Sub-pixel draws
  // onto a Direct3D screen image take that path too; display images do not
  // exist yet, so no destination here is one.)
  if (t.complex) {
    Transform2D current = t;
    DrawImageMatrix(image, current.GetMatrix(), srcRect, x, y);
    return;
  }
  const float halfWidth = static_cast<float>(srcRect.width) / 2;
  const float halfHeight = static_cast<float>(srcRect.height) / 2;
  if (t.has_rotation) {
    const float centerX = halfWidth - t.trans_x;
    const float centerY = halfHeight - t.trans_y;
    const float left = x + t.post_trans_x - centerX + 0.5f;
    const float top = y + t.post_trans_y - centerY + 0.5f;
    if (subpixel) {
      DrawImageRotatedF(image, left, top, t.rotation, centerX, centerY, &srcRect);
    } else {
      DrawImageRotated(image, TruncToInt(left), TruncToInt(top), t.rotation, TruncToInt(centerX),
                       TruncToInt(centerY), &srcRect);
    }
  } else if (t.has_scale) {
    if (t.scale_x == -1.0f && t.scale_y == 1.0f) {
      DrawImageMirror(image, TruncToInt(x + t.trans_x + t.post_trans_x - halfWidth + 0.5f),
                      TruncToInt(y + t.trans_y + t.post_trans_y - halfHeight + 0.5f), srcRect,
                      true);
    } else {
      const bool mirror = t.scale_x == -1.0f;
      const float scaledHalfWidth = halfWidth * t.scale_x;
      const float scaledHalfHeight = halfHeight * t.scale_y;
      DrawImageMirror(image,
                      Rect(TruncToInt(x + t.post_trans_x - scaledHalfWidth),
                           TruncToInt(y + t.post_trans_y - scaledHalfHeight),
                           TruncToInt(2 * scaledHalfWidth), TruncToInt(2 * scaledHalfHeight)),
                      srcRect, mirror);
    }
  } else {
    const float left = x + t.trans_x + t.post_trans_x - halfWidth + 0.5f;
    const float top = y + t.trans_y + t.post_trans_y - halfHeight + 0.5f;
    if (subpixel) {
      DrawImageF(image, left, top, srcRect);
    } else {
      DrawImage(image, TruncToInt(left), TruncToInt(top), srcRect);
    }
  }
}

void Graphics::DrawImageTransform(Image* image, const Transform2D& transform, float x, float y) {
  if (image == nullptr) return;
  DrawImageTransform(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y,
                     false);
}

void Graphics::DrawImageTransformF(Image* image, const Transform2D& transform, float x, float y) {
  if (image == nullptr) return;
  DrawImageTransform(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y,
                     true);
}

void Graphics::DrawImageTransformF(Image* image, const Transform2D& transform, const Rect& srcRect,
                                   float x, float y) {
  DrawImageTransform(image, transform, srcRect, x, y, true);
}

void Graphics::DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles,
                                     int numTriangles) {
  // The texture is required.
  if (texture == nullptr || triangles == nullptr || numTriangles <= 0) return;
  destImage->DrawTexturedTriangles(texture, triangles, numTriangles, clipRect, ImageColor(),
                                   drawMode, transX, transY, linearBlend);
}

void Graphics::DrawImageBox(const Rect& destRect, Image* image) {
  if (image == nullptr) return;
  DrawImageBox(Rect(0, 0, image->GetWidth(), image->GetHeight()), destRect, image);
}

namespace {

// The repetitions [first, last) of a part `step` wide placed from `origin`
// (untranslated position plus the translation) that can reach the clip
// span [clipStart, clipEnd), given in the same unscaled coordinates. One
// repetition of margin on each side absorbs the rounding of the
// translation.
void VisibleRepeats(int count, int step, double origin, double clipStart, double clipEnd,
                    int* first, int* last) {
  const double lo = std::floor((clipStart - origin) / step) - 1;
  const double hi = std::ceil((clipEnd - origin) / step) + 1;
  *first = static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(count)));
  *last = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(count)));
}

// The clip span [start, start + length) of one axis taken back through the
// context's scaling (scaled x = origin + scale * (x - origin)), widened by
// what the rounding of a scaled position can move. False when the scale
// cannot be undone.
bool UnscaledSpan(float scale, float scaleOrigin, int start, int length, double* from, double* to) {
  if (scale == 1.0f) {
    *from = start;
    *to = static_cast<double>(start) + length;
    return true;
  }
  if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
  const double margin = 2.0 / scale + 2.0;
  *from = scaleOrigin + (start - scaleOrigin) / scale - margin;
  *to = scaleOrigin + (static_cast<double>(start) + length - scaleOrigin) / scale + margin;
  return true;
}

}  // namespace

void Graphics::DrawImageBox(const Rect& s, const Rect& d, Image* image) {
  if (image == nullptr) return;
  if (s.width <= 0 || s.height <= 0) return;
  const int cw = s.width / 3;
  const int ch = s.height / 3;
  const int mw = s.width - 2 * cw;  // the middle band takes the remainder
  const int mh = s.height - 2 * ch;

  DrawImage(image, d.x, d.y, Rect(s.x, s.y, cw, ch));
  DrawImage(image, d.x + d.width - cw, d.y, Rect(s.x + cw + mw, s.y, cw, ch));
  DrawImage(image, d.x, d.y + d.height - ch, Rect(s.x, s.y + ch + mh, cw, ch));
  DrawImage(image, d.x + d.width - cw, d.y + d.height - ch,
            Rect(s.x + cw + mw, s.y + ch + mh, cw, ch));

  const int n = std::max(0, (d.width + mw - 2 * cw - 1) / mw);
  const int m = std::max(0, (d.height + mh - 2 * ch - 1) / mh);
  const double columnsFrom = static_cast<double>(d.x) + cw + transX;
  const double rowsFrom = static_cast<double>(d.y) + ch + transY;

  // Parts outside the clip would draw nothing; walking only those that can
  // reach it keeps a huge box from making millions of empty draws.
  const auto columns = [&](const Rect& clip, int* first, int* last) {
    double from, to;
    *first = 0;
    *last = n;
    if (UnscaledSpan(scaleX, scaleOrigX, clip.x, clip.width, &from, &to)) {
      VisibleRepeats(n, mw, columnsFrom, from, to, first, last);
    }
  };
  const auto rows = [&](const Rect& clip, int* first, int* last) {
    double from, to;
    *first = 0;
    *last = m;
    if (UnscaledSpan(scaleY, scaleOrigY, clip.y, clip.height, &from, &to)) {
      VisibleRepeats(m, mh, rowsFrom, from, to, first, last);
    }
  };

  Graphics edges(*this);
  edges.SetClipRect(d.x + cw, d.y, d.width - 2 * cw, d.height);
  int jFirst, jLast;
  columns(edges.clipRect, &jFirst, &jLast);
  for (int j = jFirst; j < jLast; ++j) {
    edges.DrawImage(image, d.x + cw + j * mw, d.y, Rect(s.x + cw, s.y, mw, ch));
    edges.DrawImage(image, d.x + cw + j * mw, d.y + d.height - ch,
                    Rect(s.x + cw, s.y + ch + mh, mw, ch));
  }

  Graphics sides(*this);
  sides.SetClipRect(d.x, d.y + ch, d.width, d.height - 2 * ch);
  int iFirst, iLast;
  rows(sides.clipRect, &iFirst, &iLast);
  for (int i = iFirst; i < iLast; ++i) {
    sides.DrawImage(image, d.x, d.y + ch + i * mh, Rect(s.x, s.y + ch, cw, mh));
    sides.DrawImage(image, d.x + d.width - cw, d.y + ch + i * mh,
                    Rect(s.x + cw + mw, s.y + ch, cw, mh));
  }

  Graphics centre(*this);
  centre.SetClipRect(d.x + cw, d.y + ch, d.width - 2 * cw, d.height - 2 * ch);
  columns(centre.clipRect, &jFirst, &jLast);
  rows(centre.clipRect, &iFirst, &iLast);
  for (int j = jFirst; j < jLast; ++j) {
    for (int i = iFirst; i < iLast; ++i) {
      centre.DrawImage(image, d.x + cw + j * mw, d.y + ch + i * mh,
                       Rect(s.x + cw, s.y + ch, mw, mh));
    }
  }
}

}  // namespace Kovra
