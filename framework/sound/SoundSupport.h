#pragma once
// What the sound code shares inside its folder: its warning channel, the
// small readers of the sound file formats and the WAV header writer.
#include <cstdint>
#include <vector>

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

inline void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

inline void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// "RIFF", the size of what follows it (data bytes + 36, as both WAV writers
// record it), "WAVE" and the 16-byte PCM "fmt " chunk.
inline void PutWavStart(std::vector<uint8_t>& out, uint32_t dataSize, uint32_t channels,
                        uint32_t samplesPerSecond, uint32_t bits) {
  const uint32_t blockAlign = channels * bits / 8;
  PutId(out, "RIFF");
  PutLe32(out, dataSize + 36);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  PutLe32(out, 16);
  PutLe16(out, 1);
  PutLe16(out, channels);
  PutLe32(out, samplesPerSecond);
  PutLe32(out, blockAlign * samplesPerSecond);
  PutLe16(out, blockAlign);
  PutLe16(out, bits);
}

// The formats the sound buffers hold.
inline bool IsPlayableFormat(uint32_t channels, uint32_t samplesPerSecond, uint32_t bits) {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && samplesPerSecond >= 100 &&
         samplesPerSecond <= 200000;
}

}  // namespace sound_files
}  // namespace Kovra
