// WAV files: the plain sound files of the game and the converted copies the
// manager writes after decoding another format. A converted file is a WAV
// file with two chunks of its own between "fmt " and "data": "dep " names
// the source and its modification time (a changed source makes the copy
// stale), "xor " holds the byte the samples are XORed with. Its chunks
// follow each other without RIFF's pad byte.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSupport.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace Kovra {

namespace {

using sound_files::PutId;
using sound_files::PutLe16;
using sound_files::PutLe32;
using sound_files::PutWavStart;
using sound_files::ReadBytes;
using sound_files::ReadLe16;
using sound_files::ReadLe32;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ull;

class FileCloser {
 public:
  explicit FileCloser(PakFileHandle* file) : file_(file) {}
  ~FileCloser() { PakFClose(file_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  PakFileHandle* file_;
};

bool WriteAll(platform::fs::Handle file, const void* data, size_t size) {
  return platform::fs::write(file, data, size) == static_cast<int64_t>(size);
}

}  // namespace

uint64_t DSoundManager::GetSourceFileTime(const std::string& fileName) {
  const platform::fs::Handle file =
      platform::fs::open(fileName, platform::fs::access_read, platform::fs::share_read,
                         platform::fs::Disposition::open_existing);
  if (file == platform::fs::invalid_handle) return 0;
  struct stat info {};
  const bool known = fstat(file, &info) == 0;
  platform::fs::close(file);
  if (!known || info.st_mtim.tv_sec < 0) return 0;
  return (static_cast<uint64_t>(info.st_mtim.tv_sec) + kFileTimeEpochOffset) * 10000000ull +
         static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
}

bool DSoundManager::ReadWav(int soundId, const std::string& fileName) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return false;
  FileCloser closer(file);

  char id[4];
  uint32_t riffSize = 0;
  if (!ReadBytes(file, id, 4) || std::memcmp(id, "RIFF", 4) != 0) return false;
  if (!ReadLe32(file, riffSize)) return false;
  if (!ReadBytes(file, id, 4) || std::memcmp(id, "WAVE", 4) != 0) return false;
  const int64_t fileLength = sound_files::FileLength(file);
  if (fileLength < 0) return false;

  uint16_t channels = 1;
  uint32_t samplesPerSecond = 22050;
  uint16_t bitsPerSample = 16;
  uint8_t scramble = 0;
  // Plain WAV files pad odd-sized chunks to an even length; the converted
  // files (marked by their "dep " chunk) never do.
  bool converted = false;

  while (PakFEof(file) == 0) {
    uint32_t chunkSize = 0;
    if (!ReadBytes(file, id, 4) || !ReadLe32(file, chunkSize)) return false;
    const long contentStart = PakFTell(file);
    if (contentStart < 0) return false;
    const int64_t remaining = fileLength - contentStart;

    if (std::memcmp(id, "fmt ", 4) == 0) {
      uint16_t formatTag = 0, blockAlign = 0;
      uint32_t bytesPerSecond = 0;
      if (chunkSize < 16 || !ReadLe16(file, formatTag) || !ReadLe16(file, channels) ||
          !ReadLe32(file, samplesPerSecond) || !ReadLe32(file, bytesPerSecond) ||
          !ReadLe16(file, blockAlign) || !ReadLe16(file, bitsPerSample))
        return false;
      if (formatTag != 1) return false;
      if (!sound_files::IsPlayableFormat(channels, samplesPerSecond, bitsPerSample)) return false;
    } else if (std::memcmp(id, "dep ", 4) == 0) {
      uint16_t nameLength = 0;
      if (!ReadLe16(file, nameLength)) return false;
      const size_t kept = std::min<size_t>(nameLength, 255);
      if (2 + kept + 8 > chunkSize) return false;
      std::string source(kept, '\0');
      uint32_t timeLow = 0, timeHigh = 0;
      if (!ReadBytes(file, source.data(), kept) || !ReadLe32(file, timeLow) ||
          !ReadLe32(file, timeHigh))
        return false;
      const uint64_t now = GetSourceFileTime(source);
      if (static_cast<uint32_t>(now) != timeLow || static_cast<uint32_t>(now >> 32) != timeHigh)
        return false;  // stale: the source changed since the copy was made
      converted = true;
    } else if (std::memcmp(id, "xor ", 4) == 0) {
      if (chunkSize < 1 || !ReadBytes(file, &scramble, 1)) return false;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // The size is checked against the file before anything is allocated.
      if (chunkSize == 0 || chunkSize > remaining || chunkSize > platform::sound::kMaxBufferBytes)
        return false;
      std::unique_ptr<platform::SoundBuffer> buffer =
          CreateSoundBuffer(channels, samplesPerSecond, bitsPerSample, chunkSize);
      if (!buffer) return false;
      void* region = nullptr;
      uint32_t regionSize = 0;
      if (buffer->lock(0, chunkSize, &region, &regionSize) != platform::sound::kOk) return false;
      const size_t wanted = std::min(chunkSize, regionSize);
      const size_t read = PakFRead(region, 1, wanted, file);
      if (scramble != 0) {
        uint8_t* bytes = static_cast<uint8_t*>(region);
        for (size_t i = 0; i < regionSize; ++i) bytes[i] ^= scramble;
      }
      if (buffer->unlock(region, regionSize) != platform::sound::kOk || read != chunkSize)
        return false;
      InstallSound(soundId, std::move(buffer), chunkSize);
      return true;
    }

    int64_t next = contentStart + static_cast<int64_t>(chunkSize);
    if (!converted && (chunkSize & 1) != 0) ++next;
    if (next > fileLength) return false;
    if (PakFSeek(file, static_cast<long>(next), 0) != 0) return false;
  }
  return false;
}

bool DSoundManager::WriteCachedWav(int soundId, const std::string& cachePath,
                                   const std::string& sourceName) {
  if (cachePath.empty() || soundId < 0 || soundId >= kMaxSounds) return false;
  // The reader keeps 255 bytes of the source's name; a longer one would make
  // a copy that is never current.
  if (sourceName.size() > 255) return false;
  // Held while the buffer is read: a release on another thread must wait.
  std::lock_guard<std::recursive_mutex> table(tableLock);
  platform::SoundBuffer* buffer = soundBuffers[soundId].get();
  if (buffer == nullptr) return false;
  const uint32_t dataSize = bufferSizes[soundId];

  void* region = nullptr;
  uint32_t regionSize = 0;
  if (buffer->lock(0, dataSize, &region, &regionSize) != platform::sound::kOk) return false;
  const platform::fs::Handle file =
      platform::fs::open(cachePath, platform::fs::access_write, platform::fs::share_none,
                         platform::fs::Disposition::create_or_replace);
  if (file == platform::fs::invalid_handle) {
    buffer->unlock(region, regionSize);
    return false;
  }

  const platform::PcmFormat format = buffer->format();
  const uint64_t sourceTime = GetSourceFileTime(sourceName);
  const uint32_t nameLength = static_cast<uint32_t>(sourceName.size());

  std::vector<uint8_t> header;
  PutWavStart(header, regionSize, static_cast<uint32_t>(format.channels), format.samples_per_second,
              static_cast<uint32_t>(format.bits_per_sample));
  PutId(header, "dep ");
  PutLe32(header, nameLength + 10);
  PutLe16(header, nameLength);
  header.insert(header.end(), sourceName.begin(), sourceName.end());
  PutLe32(header, static_cast<uint32_t>(sourceTime));
  PutLe32(header, static_cast<uint32_t>(sourceTime >> 32));
  PutId(header, "xor ");
  PutLe32(header, 1);
  header.push_back(kScrambleByte);
  PutId(header, "data");
  PutLe32(header, regionSize);
  bool written = WriteAll(file, header.data(), header.size());

  // The samples are scrambled in a copy, so that an instance playing the
  // sound meanwhile never hears them.
  const uint8_t* samples = static_cast<const uint8_t*>(region);
  std::vector<uint8_t> block;
  for (uint32_t done = 0; written && done < regionSize;) {
    const uint32_t count = std::min<uint32_t>(regionSize - done, 1u << 16);
    block.assign(samples + done, samples + done + count);
    for (uint8_t& b : block) b ^= kScrambleByte;
    written = WriteAll(file, block.data(), block.size());
    done += count;
  }
  written = platform::fs::close(file) && written;
  const bool unlocked = buffer->unlock(region, regionSize) == platform::sound::kOk;
  // A half-written copy would only be refused later; leave none.
  if (!written) platform::fs::delete_file(cachePath);
  return written && unlocked;
}

}  // namespace Kovra
