// The one-pixel Bresenham walk shared by the memory image's lines and the
// display image's surface lines. The two differ only in the details that
// LineWalkRules names; everything else is one walk, written once for the
// major axis and used for x-major and y-major lines alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kovra {

struct LineWalkRules {
  // The error term starts moved by the first end point's position inside
  // its pixel.
  bool correctStart = true;
  // An x-major walk goes on at trunc(x1) + 1 rather than trunc(x1 + 1)
  // (they differ for -1 < x1 < 0).
  bool xStartsAfterTrunc = false;
  // The bounding box that ends the walk has truncated edges.
  bool truncatedBox = false;
};

namespace line_walk_detail {

// Walks along the major axis a, the minor axis b. plot(a, b) gets every
// pixel and checks the image bounds itself; the walk stops once a reaches
// majorLimit or the bounding box is left after a minor step.
template <class Plot>
void WalkMajor(double a1, double b1, double a2, double b2, bool correct, bool startAfterTrunc,
               bool truncatedBox, int majorLimit, Plot plot) {
  double minB = std::min(b1, b2);
  double maxB = std::max(b1, b2);
  double minA = std::min(a1, a2);
  double maxA = std::max(a1, a2);
  if (truncatedBox) {
    minA = std::trunc(minA);
    maxA = std::trunc(maxA);
    minB = std::trunc(minB);
    maxB = std::trunc(maxB);
  }
  auto trunc = [](double v) { return static_cast<int>(v); };
  double da = a2 - a1;
  double db = b2 - b1;
  if (da < 0) {
    std::swap(a1, a2);
    std::swap(b1, b2);
    da = -da;
    db = -db;
  }
  int minorStep = 1;
  if (db < 0) {
    db = -db;
    minorStep = -1;
  }
  plot(trunc(a1), trunc(b1));
  int a = startAfterTrunc ? trunc(a1) + 1 : trunc(a1 + 1.0);
  int b = trunc(b1);
  int e = trunc(2 * db - da);
  const int eDiag = trunc((db - da) * 2);
  const int eStraight = trunc(2 * db);
  if (correct) e = trunc(eStraight * (b1 - trunc(b1)) + e);
  while (a <= a2 && a < majorLimit) {
    if (e > 0) {
      e += eDiag;
      b += minorStep;
      if (a < minA || a > maxA || b < minB || b > maxB) break;
    } else {
      e += eStraight;
    }
    plot(a, b);
    ++a;
  }
}

}  // namespace line_walk_detail

// plot(x, y) gets every pixel of the line from (x1, y1) to (x2, y2); it must
// check the image bounds itself. Equal extents make a y-major line. Callers
// keep the coordinates well inside the int range.
template <class Plot>
void WalkLine(double x1, double y1, double x2, double y2, const LineWalkRules& rules, int imgWidth,
              int imgHeight, Plot plot) {
  if (std::fabs(x2 - x1) > std::fabs(y2 - y1)) {
    line_walk_detail::WalkMajor(x1, y1, x2, y2, rules.correctStart, rules.xStartsAfterTrunc,
                                rules.truncatedBox, imgWidth, plot);
  } else {
    line_walk_detail::WalkMajor(y1, x1, y2, x2, rules.correctStart, false, rules.truncatedBox,
                                imgHeight, [&](int y, int x) { plot(x, y); });
  }
}

}  // namespace Kovra
