#pragma once
// Decoders of sound files held in memory: Ogg Vorbis (Tremor), MP3 (mpg123)
// and PCM WAV. Used by the music library, whole (samples) or while playing
// (streams).
//
// Every size read from a file is checked against the bytes that are there,
// and decoded output grows only as audio actually decodes, up to a cap: a
// bogus length in a header never turns into a giant allocation. Garbage gives
// a failure, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

enum class FileFormat { kUnknown, kOgg, kWav, kMp3 };

// The format the bytes announce: "OggS" is Ogg, "RIFF....WAVE" is WAV, and
// anything else can only be tried as MP3 (which has no fixed magic).
FileFormat sniff_format(const void* data, size_t size);

// Where the PCM of a WAV file lies.
struct WavInfo {
  int channels = 0;        // 1 or 2
  uint32_t rate = 0;       // 1..200000
  int bits = 0;            // 8 (unsigned) or 16 (signed little-endian)
  size_t data_offset = 0;  // from the start of the file
  size_t data_size = 0;    // whole frames only
};
// Walks the RIFF chunks (a pad byte follows each odd-sized chunk). False for
// anything but uncompressed 8/16-bit mono/stereo PCM, or when a chunk claims
// more bytes than the file holds.
bool parse_wav(const void* data, size_t size, WavInfo* info);

// A whole decoded sound.
struct DecodedAudio {
  int channels = 0;
  uint32_t rate = 0;
  int bits = 16;  // 8 only from 8-bit WAV files
  std::vector<uint8_t> pcm;
  uint32_t frames() const {
    const size_t align = static_cast<size_t>(channels) * bits / 8;
    return align == 0 ? 0 : static_cast<uint32_t>(pcm.size() / align);
  }
};

// Whole-file decoders; false when the bytes do not decode, decode to nothing,
// or decode to more than `max_bytes`.
inline constexpr size_t kDefaultMaxDecodedBytes = 0x0FFFFFFF;  // the mixer's largest buffer
bool decode_ogg(const void* data, size_t size, DecodedAudio* out,
                size_t max_bytes = kDefaultMaxDecodedBytes);
bool decode_mp3(const void* data, size_t size, DecodedAudio* out,
                size_t max_bytes = kDefaultMaxDecodedBytes);
bool decode_wav(const void* data, size_t size, DecodedAudio* out,
                size_t max_bytes = kDefaultMaxDecodedBytes);
// By the format the bytes announce.
bool decode_file(const void* data, size_t size, DecodedAudio* out,
                 size_t max_bytes = kDefaultMaxDecodedBytes);

// A decoder reading 16-bit PCM from file bytes the caller keeps unchanged
// while it lives.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  int channels() const { return channels_; }
  uint32_t rate() const { return rate_; }
  // Up to `frames` frames of interleaved 16-bit samples; 0 at the end (or
  // at damage it cannot pass).
  virtual size_t read(int16_t* out, size_t frames) = 0;
  // To that frame; false (and the next read gives 0) at or past the end.
  virtual bool seek(uint64_t frame) = 0;

 protected:
  int channels_ = 0;
  uint32_t rate_ = 0;
};

// Null when the bytes are not a sound that decodes (an MP3 needs at least
// one frame that decodes).
std::unique_ptr<StreamDecoder> open_ogg_stream(const void* data, size_t size);
std::unique_ptr<StreamDecoder> open_mp3_stream(const void* data, size_t size);
std::unique_ptr<StreamDecoder> open_wav_stream(const void* data, size_t size);
std::unique_ptr<StreamDecoder> open_stream(const void* data, size_t size);

}  // namespace platform::audio
