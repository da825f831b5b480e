#pragma once
// Frame cache files written byte by byte, for the frame data tests and the
// seed corpus of the frame cache fuzz target.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace frames_test {

struct Record {
  int32_t x, y, width, height;  // the frame's pixels in the sheet
  int32_t offset_x, offset_y;   // where they go inside the frame box
};

inline void put_u8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }

inline void put_u32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) put_u8(out, static_cast<uint8_t>(value >> shift));
}

inline void put_i32(std::string& out, int32_t value) { put_u32(out, static_cast<uint32_t>(value)); }

// The 21-byte object stream header: the magic and the flags a file stream
// writes (2: size prefixes).
inline std::string stream_header() {
  std::string out = "halvo::io::Stream";
  put_i32(out, 2);
  return out;
}

inline std::string record_bytes(const Record& r, uint8_t marker = 0) {
  std::string out;
  put_u8(out, marker);
  for (int32_t value : {r.x, r.y, r.width, r.height, r.offset_x, r.offset_y}) put_i32(out, value);
  return out;
}

// Marker, count (after the long-count word 0xFFFFFFFE when asked), the
// records, the frame size.
inline std::string cache_body(const std::vector<Record>& records, int32_t frame_width,
                              int32_t frame_height, bool long_count = false, uint8_t marker = 0) {
  std::string out;
  put_u8(out, marker);
  if (long_count) put_u32(out, 0xFFFFFFFEu);
  put_u32(out, static_cast<uint32_t>(records.size()));
  for (const Record& r : records) out += record_bytes(r, marker);
  put_i32(out, frame_width);
  put_i32(out, frame_height);
  return out;
}

// Two frames of a 40 x 30 box; the second has its own offset.
inline const std::vector<Record>& two_records() {
  static const std::vector<Record> records = {{0, 0, 40, 30, 0, 0}, {40, 2, 25, 20, 7, 9}};
  return records;
}

// Sound cache files that between them use every feature of the format: with
// and without the header, the long count, no frames, non-zero markers,
// negative offsets and many frames.
inline std::vector<std::pair<std::string, std::string>> frame_cache_seeds() {
  std::vector<Record> many;
  for (int32_t i = 0; i < 12; ++i)
    many.push_back({i * 16, (i % 3) * 8, 16 - i % 4, 8, i % 4, -(i % 3)});
  return {
      {"headerless_two.dat", cache_body(two_records(), 40, 30)},
      {"header_two.dat", stream_header() + cache_body(two_records(), 40, 30)},
      {"long_count.dat", cache_body({{8, 16, 24, 32, -3, 5}}, 30, 40, true)},
      {"header_long_count.dat", stream_header() + cache_body(two_records(), 40, 30, true)},
      {"no_frames.dat", cache_body({}, 64, 64)},
      {"markers_set.dat", cache_body(two_records(), 40, 30, false, 0x5A)},
      {"twelve_frames.dat", stream_header() + cache_body(many, 20, 12)},
  };
}

}  // namespace frames_test
