/*
 * Turns Ogg Vorbis, MP3 and WAV bytes held in memory into PCM, either piece by piece through a
 * StreamDecoder or all at once into a DecodedAudio. The format is chosen from the first bytes, and
 * both ways dispatch on it. The Ogg and MP3 libraries read through callbacks over a MemoryFile,
 * while WAV samples are taken straight from the buffer. Whole Ogg and MP3 files are made by
 * running their stream decoder to its end. Stream decoders keep a pointer to the input, not a
 * copy, so the bytes must outlive them.
 */
#include "platform/audio_decoders.h"

#include <mpg123.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::audio {

namespace {

// Built byte by byte, so the address needs no alignment and the host's byte order does not matter.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kMaxRate = 200000;
// One step of decode_all: 16384 bytes for 16-bit stereo.
constexpr size_t kChunkFrames = 4096;

// Bytes in memory read like a file by the decoders' callbacks.
struct MemoryFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Stays within [0, size], which keeps size - pos in read from wrapping.
  size_t pos = 0;

  size_t read(void* out, size_t bytes) {
    // A request past the end is cut short, and at the end it gives 0, which the decoders take as
    // end of file.
    const size_t n = std::min(bytes, size - pos);
    if (n > 0) std::memcpy(out, data + pos, n);
    pos += n;
    return n;
  }
  // The new position, or -1 when it would leave [0, size].
  int64_t seek(int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == SEEK_CUR)
      base = static_cast<int64_t>(pos);
    else if (whence == SEEK_END)
      base = static_cast<int64_t>(size);
    else if (whence != SEEK_SET)
      return -1;
    // Only a positive offset can overflow, because base is never negative.
    if ((offset > 0 && base > INT64_MAX - offset)) return -1;
    const int64_t target = base + offset;
    if (target < 0 || static_cast<uint64_t>(target) > size) return -1;
    pos = static_cast<size_t>(target);
    return target;
  }
};

// ---- Ogg Vorbis ---------------------------------------------------------------

size_t ogg_read(void* ptr, size_t size, size_t nmemb, void* source) {
  // Like fread, the result counts items, not bytes, so a zero item size would divide by zero.
  if (size == 0) return 0;
  return static_cast<MemoryFile*>(source)->read(ptr, size * nmemb) / size;
}
// The Vorbis library wants 0 or -1 here, not the new position that mp3_seek returns.
int ogg_seek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<MemoryFile*>(source)->seek(offset, whence) < 0 ? -1 : 0;
}
long ogg_tell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->pos); }

class OggDecoder final : public StreamDecoder {
 public:
  ~OggDecoder() override {
    if (open_) ov_clear(&file_);
  }

  bool open(const void* data, size_t size) {
    source_.data = static_cast<const uint8_t*>(data);
    source_.size = size;
    // No close callback: the bytes belong to the caller.
    const ov_callbacks callbacks = {ogg_read, ogg_seek, nullptr, ogg_tell};
    if (ov_open_callbacks(&source_, &file_, nullptr, 0, callbacks) != 0) return false;
    // Set before the layout checks, so the destructor also clears a file that opened but is
    // refused below.
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1 ||
        info->rate > static_cast<long>(kMaxRate))
      return false;
    channels_ = info->channels;
    rate_ = static_cast<uint32_t>(info->rate);
    return true;
  }

  // One ov_read may give less than asked, so the loop goes on until the request is filled or the
  // stream ends. A frame is one sample per channel, 4 bytes for stereo.
  size_t read(int16_t* out, size_t frames) override {
    if (ended_) return 0;
    const size_t frame_bytes = static_cast<size_t>(channels_) * 2;
    size_t done = 0;
    while (done < frames) {
      // The cap of 65536 bytes fits an int and is a whole number of frames for both mono and
      // stereo.
      const size_t want = std::min<size_t>((frames - done) * frame_bytes, 1 << 16);
      int link = 0;
      const long got = ov_read(&file_, reinterpret_cast<char*>(out + done * channels_),
                               static_cast<int>(want), &link);
      if (got == OV_HOLE) continue;  // damage skipped; reading goes on past it
      // Zero is the end and other negative values are errors; both end the stream, and the frames
      // gathered so far are still returned.
      if (got <= 0) {
        ended_ = true;
        break;
      }
      // A chained file whose next link has another layout ends here: the
      // samples in the buffer would be read with the wrong shape.
      const vorbis_info* info = ov_info(&file_, -1);
      // Leaving before done grows keeps the samples just decoded out of the returned count.
      if (info == nullptr || info->channels != channels_ ||
          info->rate != static_cast<long>(rate_)) {
        ended_ = true;
        break;
      }
      done += static_cast<size_t>(got) / frame_bytes;
    }
    return done;
  }

  // In a file of 1000 frames, 999 is the last valid target and 1000 is refused. After a failure
  // read gives 0 until a later seek succeeds. A negative total means the length is not known, and
  // then ov_pcm_seek decides.
  bool seek(uint64_t frame) override {
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    if (total >= 0 && frame >= static_cast<uint64_t>(total)) {
      ended_ = true;
      return false;
    }
    ended_ = ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) != 0;
    return !ended_;
  }

 private:
  MemoryFile source_;
  OggVorbis_File file_{};
  bool open_ = false;
  bool ended_ = false;
};

// ---- MP3 ------------------------------------------------------------------------

mpg123_ssize_t mp3_read(void* source, void* out, size_t bytes) {
  return static_cast<mpg123_ssize_t>(static_cast<MemoryFile*>(source)->read(out, bytes));
}
off_t mp3_seek(void* source, off_t offset, int whence) {
  return static_cast<off_t>(static_cast<MemoryFile*>(source)->seek(offset, whence));
}

// When several threads open MP3s at once, one runs the initialisation and the others wait until it
// is done.
void init_mpg123_once() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

class Mp3Decoder final : public StreamDecoder {
 public:
  // Also cleans up after an open that failed halfway, which returns without freeing the handle.
  ~Mp3Decoder() override {
    if (handle_ != nullptr) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }

  bool open(const void* data, size_t size) {
    init_mpg123_once();
    source_.data = static_cast<const uint8_t*>(data);
    source_.size = size;
    handle_ = mpg123_new(nullptr, nullptr);
    if (handle_ == nullptr) return false;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Always 16-bit output, at whatever rate and layout the file has.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The callbacks must be in place before mpg123_open_handle, which starts using them on
    // source_.
    if (mpg123_replace_reader_handle(handle_, mp3_read, mp3_seek, nullptr) != MPG123_OK)
      return false;
    if (mpg123_open_handle(handle_, &source_) != MPG123_OK) return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2 || rate < 1 ||
        rate > static_cast<long>(kMaxRate))
      return false;
    channels_ = channels;
    rate_ = static_cast<uint32_t>(rate);
    // Later frames keep this layout (mpg123 converts them) so the output
    // never changes shape under the caller.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, channels, MPG123_ENC_SIGNED_16);
    // Bytes without one frame that decodes are not an MP3.
    pending_.resize(1152 * 2 * static_cast<size_t>(channels_));
    // These frames are kept for read to hand out first, so the test loses no sound. An MPEG-1
    // Layer III frame has 1152 samples per channel, so this asks for two frames' worth.
    pending_count_ = read_frames(pending_.data(), 1152 * 2);
    return pending_count_ > 0;
  }

  // Empties the pending frames before decoding more: with 2304 pending and 4096 asked for, 2304
  // are copied and up to 1792 decoded behind them.
  size_t read(int16_t* out, size_t frames) override {
    size_t done = 0;
    if (pending_pos_ < pending_count_) {
      done = std::min(frames, pending_count_ - pending_pos_);
      std::memcpy(out, pending_.data() + pending_pos_ * channels_,
                  done * channels_ * sizeof(int16_t));
      pending_pos_ += done;
    }
    if (done < frames) done += read_frames(out + done * channels_, frames - done);
    return done;
  }

  // The pending frames belong to the start of the file and would be played at the wrong place
  // after a jump, so they are dropped even when the seek then fails.
  bool seek(uint64_t frame) override {
    pending_pos_ = pending_count_ = 0;
    ended_ = false;
    // mpg123 takes any target and only finds the end while reading: the
    // length is made exact by a scan of the frame headers (done once; it
    // keeps the position).
    if (!scanned_) {
      mpg123_scan(handle_);
      scanned_ = true;
    }
    const off_t length = mpg123_length(handle_);
    if (length >= 0 && frame >= static_cast<uint64_t>(length)) {
      ended_ = true;
      return false;
    }
    const off_t at = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
    // Landing short of the target counts as a failure too, and read then gives 0 until another
    // seek succeeds.
    if (at < 0 || static_cast<uint64_t>(at) < frame) {
      ended_ = true;
      return false;
    }
    return true;
  }

 private:
  size_t read_frames(int16_t* out, size_t frames) {
    if (ended_) return 0;
    const size_t frame_bytes = static_cast<size_t>(channels_) * 2;
    size_t done = 0;
    int idle = 0;
    while (done < frames && !ended_) {
      size_t got = 0;
      const int result =
          mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + done * channels_),
                      (frames - done) * frame_bytes, &got);
      // Counted before the result is looked at, because a call that reports the end or a new
      // format may also have delivered samples.
      done += got / frame_bytes;
      // A format notice alone is no error: decoding goes on while rate, channels and encoding
      // match what open fixed.
      if (result == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK ||
            rate != static_cast<long>(rate_) || channels != channels_ ||
            encoding != MPG123_ENC_SIGNED_16)
          ended_ = true;
      } else if (result != MPG123_OK) {
        ended_ = true;  // the end, or damage mpg123 cannot pass
      }
      // A decoder that keeps answering without output is treated as ended
      // rather than spun on.
      idle = got == 0 ? idle + 1 : 0;
      // The ninth empty answer in a row ends the stream; any output in between starts the count
      // again.
      if (idle > 8) ended_ = true;
    }
    return done;
  }

  MemoryFile source_;
  mpg123_handle* handle_ = nullptr;
  std::vector<int16_t> pending_;  // the first frames, decoded to prove the file
  size_t pending_count_ = 0;
  size_t pending_pos_ = 0;
  bool ended_ = false;
  bool scanned_ = false;
};

// ---- WAV --------------------------------------------------------------------------

class WavDecoder final : public StreamDecoder {
 public:
  bool open(const void* data, size_t size) {
    if (!parse_wav(data, size, &info_)) return false;
    pcm_ = static_cast<const uint8_t*>(data) + info_.data_offset;
    channels_ = info_.channels;
    rate_ = info_.rate;
    // Never zero, because parse_wav lets through only 1 or 2 channels of 8 or 16 bits: from 1 byte
    // for 8-bit mono to 4 for 16-bit stereo.
    frame_bytes_ = static_cast<size_t>(info_.channels) * info_.bits / 8;
    frames_ = info_.data_size / frame_bytes_;
    return true;
  }

  size_t read(int16_t* out, size_t frames) override {
    const size_t n = std::min<uint64_t>(frames, frames_ - position_);
    const uint8_t* in = pcm_ + position_ * frame_bytes_;
    const size_t samples = n * channels_;
    if (info_.bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
      // 255 becomes 32512.
      for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>((in[i] - 128) << 8);
    } else {
      for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(le16(in + 2 * i));
    }
    position_ += n;
    return n;
  }

  // A target at or past the end parks the position at the end, so the next read gives 0.
  bool seek(uint64_t frame) override {
    position_ = std::min<uint64_t>(frame, frames_);
    return frame < frames_;
  }

 private:
  WavInfo info_;
  const uint8_t* pcm_ = nullptr;
  size_t frame_bytes_ = 1;
  uint64_t frames_ = 0;
  uint64_t position_ = 0;
};

// Reads a decoder to its end into `out`, failing past `max_bytes`.
bool decode_all(StreamDecoder* decoder, DecodedAudio* out, size_t max_bytes) {
  // A null decoder is how a failed open arrives here from decode_ogg and decode_mp3.
  if (decoder == nullptr) return false;
  DecodedAudio audio;
  audio.channels = decoder->channels();
  audio.rate = decoder->rate();
  audio.bits = 16;
  const size_t frame_bytes = static_cast<size_t>(audio.channels) * 2;
  std::vector<int16_t> chunk(kChunkFrames * audio.channels);
  for (;;) {
    const size_t got = decoder->read(chunk.data(), kChunkFrames);
    if (got == 0) break;
    const size_t bytes = got * frame_bytes;
    // The stored size never exceeds max_bytes, so the subtraction cannot wrap. With a limit of
    // 20000, a first stereo chunk of 16384 bytes fits and a second full one fails, as only 3616
    // are left.
    if (bytes > max_bytes - audio.pcm.size()) return false;
    const size_t at = audio.pcm.size();
    audio.pcm.resize(at + bytes);
    // Little-endian bytes, as in WAV files and the mixer's buffers.
    uint8_t* dst = audio.pcm.data() + at;
    // The low byte goes first on any host: -2, or 0xFFFE, is stored as FE FF.
    for (size_t i = 0; i < got * audio.channels; ++i) {
      const uint16_t s = static_cast<uint16_t>(chunk[i]);
      dst[2 * i] = static_cast<uint8_t>(s);
      dst[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
  }
  if (audio.pcm.empty()) return false;
  *out = std::move(audio);
  return true;
}

}  // namespace

FileFormat sniff_format(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (size >= 4 && std::memcmp(p, "OggS", 4) == 0) return FileFormat::kOgg;
  if (size >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0)
    return FileFormat::kWav;
  // MP3 is the fallback for any other non-empty input, not a finding; Mp3Decoder::open settles it
  // by decoding the first frames.
  return size > 0 ? FileFormat::kMp3 : FileFormat::kUnknown;
}

// Walks the chunks until both the format and the data are found, in either order, and skips
// unknown ones. The caller's info is written only on success.
bool parse_wav(const void* data, size_t size, WavInfo* info) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (sniff_format(data, size) != FileFormat::kWav) return false;
  // The RIFF size may understate or overstate the file; the chunks are walked
  // within what is really there.
  size_t pos = 12;
  bool have_format = false;
  bool have_data = false;
  WavInfo found;
  // pos starts at 12, which sniff_format has assured, and never passes size, so size - pos cannot
  // wrap.
  while (size - pos >= 8 && !(have_format && have_data)) {
    const uint8_t* chunk = p + pos;
    const uint32_t chunk_size = le32(chunk + 4);
    const size_t body = pos + 8;
    if (chunk_size > size - body) return false;  // claims more than the file holds
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < 16) return false;
      uint16_t tag = le16(p + body);
      // WAVE_FORMAT_EXTENSIBLE: the real tag starts its sub-format GUID.
      if (tag == 0xFFFE && chunk_size >= 40) tag = le16(p + body + 24);
      found.channels = le16(p + body + 2);
      found.rate = le32(p + body + 4);
      found.bits = le16(p + body + 14);
      // Only tag 1, uncompressed PCM, is accepted, in the layouts that WavDecoder can read.
      if (tag != 1 || found.channels < 1 || found.channels > 2 ||
          (found.bits != 8 && found.bits != 16) || found.rate < 1 || found.rate > kMaxRate)
        return false;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      found.data_offset = body;
      found.data_size = chunk_size;
      have_data = true;
    }
    pos = body + chunk_size;
    // A 5-byte chunk whose body starts at 44 ends at 49, and the next header is at 50. The check
    // on pos allows a last chunk without its pad byte.
    if (chunk_size % 2 != 0 && pos < size) ++pos;  // RIFF pads odd chunks
  }
  if (!have_format || !have_data) return false;
  const size_t frame_bytes = static_cast<size_t>(found.channels) * found.bits / 8;
  // Cuts a partial last frame: 1003 bytes of 16-bit stereo become 1000. An empty data chunk still
  // passes here; decode_wav refuses it, while a stream opens and gives no frames.
  found.data_size -= found.data_size % frame_bytes;
  *info = found;
  return true;
}

bool decode_ogg(const void* data, size_t size, DecodedAudio* out, size_t max_bytes) {
  auto decoder = open_ogg_stream(data, size);
  return decode_all(decoder.get(), out, max_bytes);
}

bool decode_mp3(const void* data, size_t size, DecodedAudio* out, size_t max_bytes) {
  auto decoder = open_mp3_stream(data, size);
  return decode_all(decoder.get(), out, max_bytes);
}

// Copies the samples in the file's own depth, so 8-bit data stays 8-bit here, while WavDecoder
// widens it to 16. The size is known beforehand, so the limit is checked before anything is
// copied.
bool decode_wav(const void* data, size_t size, DecodedAudio* out, size_t max_bytes) {
  WavInfo info;
  if (!parse_wav(data, size, &info) || info.data_size == 0 || info.data_size > max_bytes)
    return false;
  DecodedAudio audio;
  audio.channels = info.channels;
  audio.rate = info.rate;
  audio.bits = info.bits;
  const auto* p = static_cast<const uint8_t*>(data) + info.data_offset;
  audio.pcm.assign(p, p + info.data_size);
  *out = std::move(audio);
  return true;
}

// The limit applies to the decoded PCM, not to the size of the input.
bool decode_file(const void* data, size_t size, DecodedAudio* out, size_t max_bytes) {
  switch (sniff_format(data, size)) {
    case FileFormat::kOgg:
      return decode_ogg(data, size, out, max_bytes);
    case FileFormat::kWav:
      return decode_wav(data, size, out, max_bytes);
    case FileFormat::kMp3:
      return decode_mp3(data, size, out, max_bytes);
    case FileFormat::kUnknown:
      break;
  }
  return false;
}

std::unique_ptr<StreamDecoder> open_ogg_stream(const void* data, size_t size) {
  auto decoder = std::make_unique<OggDecoder>();
  // On failure the decoder is destroyed here, and its destructor releases whatever open had
  // acquired.
  if (size == 0 || !decoder->open(data, size)) return nullptr;
  return decoder;
}

std::unique_ptr<StreamDecoder> open_mp3_stream(const void* data, size_t size) {
  auto decoder = std::make_unique<Mp3Decoder>();
  if (size == 0 || !decoder->open(data, size)) return nullptr;
  return decoder;
}

std::unique_ptr<StreamDecoder> open_wav_stream(const void* data, size_t size) {
  auto decoder = std::make_unique<WavDecoder>();
  // Empty input needs no check of its own, as parse_wav refuses anything without the 12-byte RIFF
  // header.
  if (!decoder->open(data, size)) return nullptr;
  return decoder;
}

// Null means empty input or a file its decoder refused.
std::unique_ptr<StreamDecoder> open_stream(const void* data, size_t size) {
  switch (sniff_format(data, size)) {
    case FileFormat::kOgg:
      return open_ogg_stream(data, size);
    case FileFormat::kWav:
      return open_wav_stream(data, size);
    case FileFormat::kMp3:
      return open_mp3_stream(data, size);
    case FileFormat::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace platform::audio
