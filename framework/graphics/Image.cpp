/*
 * Holds what images share whatever their pixel storage: animation frame tables, link views onto
 * other images, and drawing operations that do nothing until a derived kind overrides them. A view
 * has no pixels of its own here; a position on it becomes one on its target by adding the corner
 * of linkRect. Reading one pixel follows a whole chain of views, while the two free functions at
 * the end go down a single level per call. Copying a view takes a reference on the target through
 * gImageHost and destruction gives one back.
 */
#include "framework/graphics/Image.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "framework/graphics/ImageHost.h"

namespace Kovra {

ImageHost* gImageHost = nullptr;

// ---- Animation ---------------------------------------------------------------

void AnimInfo::SetPerFrameDelay(int frame, int delay) {
  if (frame < 0 || frame >= kMaxFrames) return;
  // Frames skipped over by the growth get 0, which Compute later replaces with frameDelay.
  if (static_cast<size_t>(frame) >= perFrameDelay.size())
    perFrameDelay.resize(static_cast<size_t>(frame) + 1, 0);
  perFrameDelay[static_cast<size_t>(frame)] = delay;
}

// Takes the number of cels, but may leave numCels holding the number of frames. Feeding that back
// in is wrong for a ping-pong: 4 cels become 6 frames, and a second call with 6 would make 10.
void AnimInfo::Compute(int celCount, int beginFrameTime, int endFrameTime) {
  numCels = std::clamp(celCount, 1, kMaxCels);
  if (frameDelay <= 0) frameDelay = 1;
  if (frameMap.size() > static_cast<size_t>(kMaxFrames)) frameMap.resize(kMaxFrames);

  // Forward and back without repeating the end cels.
  if (animType == AnimType_PingPong && numCels > 1) {
    // With 4 cels the map has 2 * 4 - 2 = 6 entries: 0 1 2 3 2 1. A single cel is kept out because
    // its size would come to 0.
    frameMap.assign(static_cast<size_t>(2 * numCels - 2), 0);
    size_t index = 0;
    for (int i = 0; i < numCels; ++i) frameMap[index++] = i;
    for (int i = numCels - 2; i >= 1; --i) frameMap[index++] = i;
  }
  if (!frameMap.empty()) numCels = static_cast<int>(frameMap.size());

  // Must follow the change of numCels above, so that the end time lands on the last frame of the
  // map rather than on the last cel. With one frame the end time replaces the begin time.
  if (beginFrameTime > 0) SetPerFrameDelay(0, beginFrameTime);
  if (endFrameTime > 0) SetPerFrameDelay(numCels - 1, endFrameTime);

  // Summed in 64 bits and held at the largest int: long delays over many
  // frames overflowed.
  int64_t total = 0;
  if (perFrameDelay.empty()) {
    total = int64_t{frameDelay} * numCels;
  } else {
    // Drops delays past the last frame and pads with 0. For 4 frames, a frameDelay of 10 and a
    // begin time of 50, the list becomes 50 10 10 10 and the total 80.
    perFrameDelay.resize(static_cast<size_t>(numCels), 0);
    for (int& delay : perFrameDelay) {
      if (delay < 1) delay = frameDelay;
      total += delay;
    }
  }
  totalAnimTime = static_cast<int>(std::min<int64_t>(total, INT_MAX));
  if (!frameMap.empty()) frameMap.resize(static_cast<size_t>(numCels));
}

// ---- Image -----------------------------------------------------------------------

Image::Image() = default;

// A copy of a link view is a view of the same rectangle and holds a
// reference of its own on the target, so each of the two gives back exactly
// the one it holds.
Image::Image(const Image& other)
    : linkTarget(other.linkTarget),
      linkRect(other.linkRect),
      filePath(other.filePath),
      width(other.width),
      height(other.height),
      numRows(other.numRows),
      numCols(other.numCols),
      animInfo(other.animInfo != nullptr ? new AnimInfo(*other.animInfo) : nullptr) {
  if (linkTarget != nullptr && gImageHost != nullptr) gImageHost->RetainLinkedTexture(linkTarget);
}

Image::~Image() {
  if (linkTarget != nullptr && gImageHost != nullptr) {
    // The link is cleared before the call because giving back the last reference deletes the
    // target.
    Image* target = std::exchange(linkTarget, nullptr);
    gImageHost->ReleaseLinkedTexture(target);
  }
  delete animInfo;
}

bool Image::FillPolygon(const int*, int, const Rect&, const Color&, int, int, int) { return false; }

// The region returned has null pixels, so callers must test for that before reading.
LockedRegion Image::LockRegion(const Rect&, int) { return LockedRegion(); }

void Image::UnlockRegion(const LockedRegion&) {}

Color Image::GetPixelColor(int, int) { return Color(0, 0, 0, 0); }

void Image::FillRect(const Rect&, const Color&, int) {}

// An outline one pixel wide covering width + 1 by height + 1 pixels.
void Image::DrawRect(const Rect& r, const Color& color, int drawMode) {
  // The rows take the corners and the columns start one row lower, so with width and height of at
  // least 1 no pixel is blended twice. Width 4 and height 3 give two rows of 5 and two columns of
  // 2.
  FillRect(Rect(r.x, r.y, r.width + 1, 1), color, drawMode);
  FillRect(Rect(r.x, r.y + r.height, r.width + 1, 1), color, drawMode);
  FillRect(Rect(r.x, r.y + 1, 1, r.height - 1), color, drawMode);
  FillRect(Rect(r.x + r.width, r.y + 1, 1, r.height - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) {}

void Image::DrawLine(double, double, double, double, const Color&, int) {}

void Image::DrawLineSmooth(double, double, double, double, const Color&, int) {}

void Image::FillSpans(const Span* spans, int count, const Color& color, int drawMode) {
  if (spans == nullptr) return;
  for (int i = 0; i < count; ++i)
    FillRect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, drawMode);
}

void Image::FillSpansWithCoverage(const Span*, int, const Color&, int, const uint8_t*, int, int,
                                  int, int) {}

void Image::Blit(Image*, int, int, const Rect&, const Color&, int) {}

void Image::BlitSubpixel(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}

void Image::BlitRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double,
                        float, float) {}

void Image::BlitStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}

void Image::BlitTransformed(Image*, float, float, const Matrix3x3&, const Rect&, const Color&, int,
                            const Rect&, bool) {}

void Image::DrawTexturedTriangles(Image*, const TexturedVertex*, int, const Rect&, const Color&,
                                  int, float, float, bool) {}

void Image::BlitMirrored(Image*, int, int, const Rect&, const Color&, int) {}

void Image::BlitStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, int,
                                  bool) {}

Color Image::GetLinkedPixelColor(int x, int y) {
  // Views of views are followed iteratively.
  Image* image = this;
  while (image->linkTarget != nullptr) {
    x += image->linkRect.x;
    y += image->linkRect.y;
    image = image->linkTarget;
  }
  return image->GetPixelColor(x, y);
}

// Takes no reference itself, yet the destructor gives one back, so one must already be held on
// behalf of this view.
void Image::SetLink(Image* target, const Rect& rect) {
  linkTarget = target;
  linkRect = rect;
  width = rect.width;
  height = rect.height;
}

void Image::CopyAttributes(const Image* other) {
  // Copying from itself would delete animInfo and then read it.
  if (other == nullptr || other == this) return;
  numCols = other->numCols;
  numRows = other->numRows;
  delete animInfo;
  animInfo = other->animInfo != nullptr ? new AnimInfo(*other->animInfo) : nullptr;
}

bool MoveSourceToLinkTarget(Image*& image, Rect& source) {
  if (image->linkTarget == nullptr) return true;
  // Added in 64 bits, since an int sum could overflow; both sums are checked before either is
  // stored.
  const int64_t movedX = int64_t{source.x} + image->linkRect.x;
  const int64_t movedY = int64_t{source.y} + image->linkRect.y;
  if (movedX < INT32_MIN || movedX > INT32_MAX || movedY < INT32_MIN || movedY > INT32_MAX)
    return false;
  source.x = static_cast<int>(movedX);
  source.y = static_cast<int>(movedY);
  image = image->linkTarget;
  return true;
}

bool ResolveLinkedTexture(Image* texture, LinkedTexture& out) {
  out = LinkedTexture{texture};
  if (texture->linkTarget == nullptr) return true;
  const Image* target = texture->linkTarget;
  // The sizes are divisors below.
  if (target->width <= 0 || target->height <= 0) return false;
  const auto targetWidth = static_cast<float>(target->width);
  const auto targetHeight = static_cast<float>(target->height);
  // A view 64 wide at x 32 of a target 256 wide gets scale 0.25 and offset 0.125, so u from 0 to 1
  // covers 0.125 to 0.375.
  out.uScale = static_cast<float>(texture->width) / targetWidth;
  out.vScale = static_cast<float>(texture->height) / targetHeight;
  out.uOffset = static_cast<float>(texture->linkRect.x) / targetWidth;
  out.vOffset = static_cast<float>(texture->linkRect.y) / targetHeight;
  out.image = texture->linkTarget;
  return true;
}

}  // namespace Kovra
