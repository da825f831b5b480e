#include "halvo/mobrin/spots/AnimationData.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <ios>

#include "framework/graphics/Image.h"
#include "framework/pak/PakFile.h"
#include "halvo/FileStream.h"
#include "halvo/Log.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/PakIFStream.h"

namespace halvo::mobrin {

namespace {

// The count word that says the real count follows.
constexpr uint32_t kLongCountMarker = 0xFFFFFFFEu;
// Marker byte, four rect ints, two offset ints.
constexpr int64_t kRecordBytes = 25;
// The frame size after the records.
constexpr int64_t kTrailerBytes = 8;

LogChannel& cache_warning() {
  static LogChannel& channel = *new LogChannel("animationFrames", log_kind::warning, 0);
  return channel;
}

void read_record(io::IStream& in, AnimationFrame& frame) {
  uint8_t marker = 0;
  in >> marker >> frame.rect.x >> frame.rect.y >> frame.rect.width >> frame.rect.height >>
      frame.offset.x >> frame.offset.y;
}

// A grid side below 1 counts as 1, and one above the sheet's pixels in that
// direction as the pixels, so every frame is at least a pixel wide and high
// where the sheet has any.
int usable_grid_side(int side, int sheet_pixels) {
  return std::clamp(side, 1, std::max(1, sheet_pixels));
}

}  // namespace

// ---- AnimationData -------------------------------------------------------------------

AnimationData::~AnimationData() = default;

int AnimationData::frame_count() const { return static_cast<int>(frames_.size()); }

math::Dimensions2<int> AnimationData::frame_size() const { return frame_size_; }

AnimationFrame AnimationData::frame(unsigned index) const {
  if (index >= frames_.size()) return AnimationFrame{};
  return frames_[index];
}

// ---- AnimationRegularData ------------------------------------------------------------

AnimationRegularData::AnimationRegularData(const Kovra::Image& image)
    : AnimationRegularData(math::Dimensions2<int>(image.GetWidth(), image.GetHeight()),
                           image.numCols, image.numRows) {}

AnimationRegularData::AnimationRegularData(const math::Dimensions2<int>& sheet, int columns,
                                           int rows) {
  columns = usable_grid_side(columns, sheet.width);
  rows = usable_grid_side(rows, sheet.height);
  frame_size_ = math::Dimensions2<int>(sheet.width / columns, sheet.height / rows);
  frames_.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      AnimationFrame frame;
      frame.rect = Kovra::Rect(frame_size_.width * column, frame_size_.height * row,
                               frame_size_.width, frame_size_.height);
      frames_.push_back(frame);
    }
  }
}

// ---- AnimationOptimizedData ----------------------------------------------------------

void AnimationOptimizedData::add_frame(const AnimationFrame& frame) { frames_.push_back(frame); }

void AnimationOptimizedData::set_frame_size(const math::Dimensions2<int>& size) {
  frame_size_ = size;
}

bool AnimationOptimizedData::load(const std::string& path) {
  if (!PakFileExists(path)) return false;
  // Opening reads the stream header when the file has one.
  PakIFStream in(path);
  if (!in.is_open()) return false;

  uint8_t marker = 0;
  uint32_t count = 0;
  in >> marker >> count;
  if (in.good() && count == kLongCountMarker) in >> count;

  // The records and the frame size must fit the bytes left, before any
  // storage is made for them.
  if (in.good() && count > 0) {
    const int64_t needed = static_cast<int64_t>(count) * kRecordBytes + kTrailerBytes;
    const int64_t remaining = in.remaining_input();
    if (in.good() && remaining >= 0 && needed > remaining) {
      char text[64];
      std::snprintf(text, sizeof text, "Invalid frame count (%" PRIu32 ").", count);
      in.format_error(text);
    }
  }

  std::vector<AnimationFrame> frames;
  if (in.good() && count > 0) {
    frames.reserve(std::min<size_t>(
        count, static_cast<size_t>(io::detail::reserve_limit) / sizeof(AnimationFrame)));
    for (uint32_t i = 0; i < count && in.good(); ++i) {
      frames.emplace_back();
      read_record(in, frames.back());
    }
  }
  math::Dimensions2<int> size;
  in >> size.width >> size.height;
  // A stream whose failures do not throw has still failed: the old frames stay.
  if (!in.good()) in.throw_failure_(nullptr);

  frames_ = std::move(frames);
  frame_size_ = size;
  return true;
}

bool AnimationOptimizedData::save(const std::string& path) const {
  io::OFStream out;
  // An open that fails is an answer here, not an error; writes then throw.
  out.open(path.c_str(), std::ios_base::out | std::ios_base::trunc, 0);
  if (!out.is_open() || !out.good()) return false;
  out.set_exceptions(13);

  out << uint8_t{0} << static_cast<uint32_t>(frames_.size());
  for (const AnimationFrame& frame : frames_) {
    out << uint8_t{0} << static_cast<int32_t>(frame.rect.x) << static_cast<int32_t>(frame.rect.y)
        << static_cast<int32_t>(frame.rect.width) << static_cast<int32_t>(frame.rect.height)
        << static_cast<int32_t>(frame.offset.x) << static_cast<int32_t>(frame.offset.y);
  }
  out << static_cast<int32_t>(frame_size_.width) << static_cast<int32_t>(frame_size_.height);
  out.close();
  return true;
}

// ---- The cache file ------------------------------------------------------------------

std::string frame_cache_path(const std::string& image_path) {
  return folder_of(image_path) + file_stem_of(image_path) + "_anim.dat";
}

std::shared_ptr<AnimationOptimizedData> load_frame_cache(const std::string& image_path) {
  const std::string path = frame_cache_path(image_path);
  auto data = std::make_shared<AnimationOptimizedData>();
  try {
    if (!data->load(path)) return nullptr;
  } catch (const std::exception& failure) {
    cache_warning().line() << "Cannot read the frame cache " << path << ": " << failure.what()
                           << std::endl;
    return nullptr;
  }
  return data;
}

}  // namespace halvo::mobrin
