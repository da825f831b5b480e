#pragma once
// Where the frames of a frame animation sit in their image sheet: an equal
// grid over the sheet, or an explicit list of frames read from the frame
// cache file stored beside the image ("<image path without extension>_anim.dat").
//
// The cache file is an object stream (the header is optional on reading),
// integers little-endian:
//   byte marker (0), uint32 count N (0xFFFFFFFE: the real count follows),
//   N records of 25 bytes: byte marker (0), int32 rect x, y, width, height,
//   int32 offset x, y;
//   int32 frame width, int32 frame height.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Rect.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Vector2.h"

namespace Kovra {
class Image;
}

namespace halvo::mobrin {

// One frame: its pixels in the sheet and where they go inside the frame box.
struct AnimationFrame {
  math::Vector2<int> offset;
  Kovra::Rect rect;

  bool operator==(const AnimationFrame& other) const {
    return offset.x == other.offset.x && offset.y == other.offset.y && rect == other.rect;
  }
};

// The frames of one sheet; shared between the skin's cache and the spots.
class AnimationData {
 public:
  virtual ~AnimationData();

  virtual int frame_count() const;
  // The box every frame is placed in by its offset.
  virtual math::Dimensions2<int> frame_size() const;
  // A copy of the frame; an index at or past the count gives the all-zero
  // frame.
  virtual AnimationFrame frame(unsigned index) const;

 protected:
  AnimationData() = default;

  std::vector<AnimationFrame> frames_;
  math::Dimensions2<int> frame_size_;
};

// An equal grid, frames running down each column first, then one column
// right. The remainder of a sheet that is not a multiple of the grid is
// never used.
class AnimationRegularData : public AnimationData {
 public:
  // The image's size and its own cel grid (columns and rows).
  explicit AnimationRegularData(const Kovra::Image& image);
  // A grid side below 1 counts as 1; one larger than the sheet in that
  // direction is cut to the sheet's pixels, so no frame is empty and the
  // frame list never outgrows the sheet.
  AnimationRegularData(const math::Dimensions2<int>& sheet, int columns, int rows);
};

// Frames as stored in the frame cache file.
class AnimationOptimizedData : public AnimationData {
 public:
  AnimationOptimizedData() = default;

  void add_frame(const AnimationFrame& frame);
  void set_frame_size(const math::Dimensions2<int>& size);

  // False when the file does not exist (in the packages or on disk) or
  // cannot be opened. A damaged file (short, or a count its bytes cannot
  // hold) throws the stream's failure and leaves the frames as they were.
  bool load(const std::string& path);
  // Writes the file with the stream header, replacing any file; false when
  // it cannot be opened. A failed write throws the stream's failure.
  bool save(const std::string& path) const;
};

// "<folder><file name without extension>_anim.dat".
std::string frame_cache_path(const std::string& image_path);

// The frames of the cache file beside the image, or empty when there is no
// such file, it cannot be opened, or it is damaged (logged as a warning):
// the caller then falls back on the image's grid.
std::shared_ptr<AnimationOptimizedData> load_frame_cache(const std::string& image_path);

}  // namespace halvo::mobrin
