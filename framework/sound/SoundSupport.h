#pragma once
// What the sound effects code shares inside its folder: its warning channel
// and the small readers of the sound file formats.
#include <cstdint>

#include "framework/pak/PakFile.h"
#include "halvo/Log.h"

namespace Kovra {

inline halvo::LogChannel& SoundWarnings() {
  static halvo::LogChannel channel("kovra.sound", halvo::log_kind::warning, 0);
  return channel;
}

namespace sound_files {

// The file's length in bytes, the position kept; -1 when it cannot be had.
inline int64_t FileLength(PakFileHandle* file) {
  const long here = PakFTell(file);
  if (here < 0 || PakFSeek(file, 0, 2) != 0) return -1;
  const long end = PakFTell(file);
  if (PakFSeek(file, here, 0) != 0) return -1;
  return end;
}

inline bool ReadBytes(PakFileHandle* file, void* out, size_t count) {
  return PakFRead(out, 1, count, file) == count;
}

inline bool ReadLe16(PakFileHandle* file, uint16_t& value) {
  uint8_t b[2];
  if (!ReadBytes(file, b, 2)) return false;
  value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

inline bool ReadLe32(PakFileHandle* file, uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(file, b, 4)) return false;
  value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

inline bool ReadBe32(PakFileHandle* file, uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(file, b, 4)) return false;
  value = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  return true;
}

// The formats the sound buffers hold.
inline bool IsPlayableFormat(uint32_t channels, uint32_t samplesPerSecond, uint32_t bits) {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && samplesPerSecond >= 100 &&
         samplesPerSecond <= 200000;
}

}  // namespace sound_files
}  // namespace Kovra
