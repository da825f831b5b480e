// The clipping of an unscaled blit, shared by the memory image's software
// blits and the display image's surface blits: a source rectangle and the
// destination of its top-left pixel, cut to the source image and to the
// destination image so that no pixel outside either is read or written.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Kovra {

// A source rectangle and the destination position of its top-left pixel, in
// 64 bits so that no sum of caller values can overflow.
struct Placement {
  int64_t sx, sy, w, h;  // source rectangle
  int64_t x, y;          // destination of the rectangle's left (unmirrored) edge and top
};

// Cuts the rectangle (cutX, cutY, w, h) to (0, 0, limitW, limitH), moving
// the other end's origin (otherX, otherY) by what is cut. Mirrored, what is
// cut on one side moves the other end by what is cut on the opposite side.
inline bool ClipOneEnd(int64_t& cutX, int64_t& cutY, int64_t& otherX, int64_t& otherY, int64_t& w,
                       int64_t& h, int64_t limitW, int64_t limitH, bool mirror) {
  const int64_t left = std::max<int64_t>(cutX, 0);
  const int64_t top = std::max<int64_t>(cutY, 0);
  const int64_t right = std::min<int64_t>(cutX + w, limitW);
  const int64_t bottom = std::min<int64_t>(cutY + h, limitH);
  if (right <= left || bottom <= top) return false;
  otherX += mirror ? (cutX + w) - right : left - cutX;
  otherY += top - cutY;
  cutX = left;
  cutY = top;
  w = right - left;
  h = bottom - top;
  return true;
}

// Cuts the source rectangle to (0, 0, srcW, srcH) of the image it reads,
// moving the destination along. Mirrored, source column c lands at
// x + (w - 1) - (c - sx): cutting the source's left edge shortens the right
// end of the destination, cutting its right edge moves the destination right.
inline bool ClipToSource(Placement& p, int64_t srcW, int64_t srcH, bool mirror) {
  return ClipOneEnd(p.sx, p.sy, p.x, p.y, p.w, p.h, srcW, srcH, mirror);
}

// Cuts the destination rectangle to a destination image of dstW x dstH,
// moving the source origin by what is cut (mirrored: by what is cut on the
// right).
inline bool ClipToDest(Placement& p, int64_t dstW, int64_t dstH, bool mirror) {
  return ClipOneEnd(p.x, p.y, p.sx, p.sy, p.w, p.h, dstW, dstH, mirror);
}

}  // namespace Kovra
