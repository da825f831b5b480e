// The sound formats that are decoded once and then kept as converted WAV
// copies: MP3 (through the second music library), Ogg Vorbis (Tremor) and
// Sun/NeXT AU.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/sound/FModMusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSupport.h"
#include "platform/music_library.h"
#include "platform/sound_device.h"

namespace Kovra {

namespace {

// Copies the bytes into the whole of a new buffer.
bool FillBuffer(platform::SoundBuffer& buffer, const uint8_t* data, uint32_t size) {
  void* region = nullptr;
  uint32_t regionSize = 0;
  // The lock may hand back a region of another size than was asked for, so the copy takes the
  // smaller of the two, and the unlock must name the region exactly as the lock returned it.
  if (buffer.lock(0, size, &region, &regionSize) != platform::sound::kOk) return false;
  std::memcpy(region, data, std::min(size, regionSize));
  return buffer.unlock(region, regionSize) == platform::sound::kOk;
}

// ---- Ogg Vorbis through the package files -------------------------------------

size_t OggRead(void* out, size_t size, size_t count, void* file) {
  // The file pointer that Tremor passes back is the PakFileHandle that LoadOgg gave to
  // ov_open_callbacks, so the cast here and in the next three callbacks holds only as long as
  // LoadOgg opens its file with PakFOpen.
  return PakFRead(out, size, count, static_cast<PakFileHandle*>(file));
}

// Tremor reads a result of -1 as a stream that cannot seek.
int OggSeek(void* file, ogg_int64_t offset, int origin) {
  if (file == nullptr) return -1;
  return PakFSeek(static_cast<PakFileHandle*>(file), static_cast<long>(offset), origin);
}

// Runs from ov_clear, which makes the decoder the owner of the file once it has opened
// successfully.
int OggClose(void* file) { return PakFClose(static_cast<PakFileHandle*>(file)); }

long OggTell(void* file) { return PakFTell(static_cast<PakFileHandle*>(file)); }

// ---- AU -----------------------------------------------------------------------

constexpr uint32_t kAuMuLaw = 1;
constexpr uint32_t kAuLinear8 = 2;
// The data size of a file written to a stream: the data runs to the end.
constexpr uint32_t kAuUnknownSize = 0xFFFFFFFF;

// G.711 mu-law to 16-bit linear.
int16_t MuLawToLinear(uint8_t code) {
  // Mu-law bytes are stored inverted. After the flip, bit 7 is the sign, bits 4 to 6 the exponent
  // and the low four bits the mantissa.
  const uint8_t u = static_cast<uint8_t>(~code);
  const int exponent = (u >> 4) & 0x07;
  const int mantissa = u & 0x0F;
  // The bias 0x84 is added before the shift and taken off afterwards. Code 0xFF flips to 0 and
  // gives (0 + 132) - 132 = 0. Code 0x00 flips to 0xFF, so exponent 7 and mantissa 15 give (120 +
  // 132) * 128 - 132 = 32124, negated to -32124. That is the largest magnitude, so the result fits
  // 16 bits.
  const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

}  // namespace

// Lets the music library decode the whole file into a sample, copies that into a sound buffer and
// installs it. The sample belongs to this method and has to be freed on each path after
// sample_load succeeds.
bool DSoundManager::LoadMp3(int soundId, const std::string& fileName) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  if (fmod == nullptr || fmod->library == nullptr) return false;
  platform::MusicLibrary& library = *fmod->library;
  platform::MusicSample* sample = library.sample_load(fileName);
  if (sample == nullptr) return false;

  const uint32_t mode = library.sample_mode(sample);
  const int channels = (mode & platform::music::kModeMono) != 0 ? 1 : 2;
  const int bits = (mode & platform::music::kMode8Bits) != 0 ? 8 : 16;
  // The length counts sample frames, so it is multiplied by the bytes in one frame: 44100 frames
  // of 16-bit stereo make 44100 * (2 * 16 / 8) = 176400 bytes. The product is taken in 64 bits so
  // that the limit check below sees the true size before it is narrowed.
  const uint64_t size =
      static_cast<uint64_t>(library.sample_length(sample)) * (channels * bits / 8);
  std::unique_ptr<platform::SoundBuffer> buffer;
  if (size > 0 && size <= platform::sound::kMaxBufferBytes)
    buffer = CreateSoundBuffer(channels, library.sample_frequency(sample), bits,
                               static_cast<uint32_t>(size));
  // Reached for an empty or oversized sample as well as for a failed creation, since the buffer
  // stays null in each case.
  if (!buffer) {
    library.sample_free(sample);
    return false;
  }

  // From here on the sound counts as loaded, silent when a lock fails.
  void* region = nullptr;
  uint32_t regionSize = 0;
  if (buffer->lock(0, static_cast<uint32_t>(size), &region, &regionSize) == platform::sound::kOk) {
    void* sampleRegion = nullptr;
    uint32_t sampleLength = 0;
    if (library.sample_lock(sample, 0, static_cast<uint32_t>(size), &sampleRegion, &sampleLength)) {
      // Two regions are locked here, and either may be the shorter, so the copy stops at the
      // smaller length.
      std::memcpy(region, sampleRegion, std::min(regionSize, sampleLength));
      library.sample_unlock(sample, sampleRegion, sampleLength);
    }
    buffer->unlock(region, regionSize);
  }
  library.sample_free(sample);
  InstallSound(soundId, std::move(buffer), static_cast<uint32_t>(size));
  return true;
}

// Decodes the whole stream into memory first and creates the sound buffer only after a clean end,
// because the real size is not known before that.
bool DSoundManager::LoadOgg(int soundId, const std::string& fileName) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return false;
  const int64_t fileLength = sound_files::FileLength(file);

  OggVorbis_File vorbis;
  const ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
  // When opening fails Tremor does not close the file, so it must be closed here. Calling ov_clear
  // on this path instead would be wrong.
  if (ov_open_callbacks(file, &vorbis, nullptr, 0, callbacks) < 0) {
    PakFClose(file);
    return false;
  }
  // From here ov_clear closes the file.
  const vorbis_info* info = ov_info(&vorbis, -1);
  if (info == nullptr || !sound_files::IsPlayableFormat(static_cast<uint32_t>(info->channels),
                                                        static_cast<uint32_t>(info->rate), 16)) {
    ov_clear(&vorbis);
    return false;
  }
  // Copied out because the info belongs to the decoder and is gone after ov_clear, while the rate
  // and channel count are still needed to create the buffer.
  const int channels = info->channels;
  const long rate = info->rate;

  // The stream's stated length only sizes the first reservation, and never
  // beyond what a file of this size could plausibly hold: the buffer grows
  // with what really decodes, up to the largest sound buffer.
  std::vector<uint8_t> pcm;
  const ogg_int64_t stated = ov_pcm_total(&vorbis, -1);
  if (stated > 0) {
    // The smallest of three limits wins. A stereo stream stating 441000 frames asks for 441000 * 2
    // * 2 = 1764000 bytes. From a file of 100000 bytes that is below 6400000 and is reserved in
    // full, but a file of 10000 bytes would cap it at 640000. A negative file length counts as 0
    // and reserves nothing.
    const uint64_t reservation = std::min<uint64_t>(
        {static_cast<uint64_t>(stated) * channels * 2,
         static_cast<uint64_t>(std::max<int64_t>(fileLength, 0)) * 64, 64ull << 20});
    pcm.reserve(static_cast<size_t>(reservation));
  }

  // Set only when the decoder reports the end of the stream. Every other way out of the loop
  // leaves it false, and the sound is then refused rather than installed cut short.
  bool ended = false;
  char chunk[16384];
  int bitstream = 0;
  while (true) {
    // Tremor delivers 16-bit samples and returns the number of bytes written, which may be less
    // than the chunk holds; 0 means the end and a negative value an error or a gap in the data.
    const long got = ov_read(&vorbis, chunk, sizeof chunk, &bitstream);
    if (got == 0) {
      ended = true;
      break;
    }
    if (got < 0) break;
    // A chained stream that changes its format midway cannot share one
    // buffer.
    const vorbis_info* now = ov_info(&vorbis, bitstream);
    if (now == nullptr || now->channels != channels || now->rate != rate) break;
    // Checked before the append, so the vector never outgrows the largest buffer and its size fits
    // the 32-bit value taken below.
    if (pcm.size() + static_cast<size_t>(got) > platform::sound::kMaxBufferBytes) break;
    pcm.insert(pcm.end(), chunk, chunk + got);
  }
  ov_clear(&vorbis);
  if (!ended || pcm.empty()) return false;

  const uint32_t size = static_cast<uint32_t>(pcm.size());
  std::unique_ptr<platform::SoundBuffer> buffer =
      CreateSoundBuffer(channels, static_cast<uint32_t>(rate), 16, size);
  if (!buffer || !FillBuffer(*buffer, pcm.data(), size)) return false;
  InstallSound(soundId, std::move(buffer), size);
  return true;
}

// Reads and checks everything under the single flag ok, so that the file is closed in one place
// whichever check fails, and touches the sound buffer only afterwards.
bool DSoundManager::LoadAu(int soundId, const std::string& fileName) {
  if (soundId < 0 || soundId >= kMaxSounds) return false;
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return false;

  char magic[4];
  uint32_t dataOffset = 0, dataSize = 0, encoding = 0, rate = 0, channels = 0;
  const int64_t fileLength = sound_files::FileLength(file);
  // The header is six big-endian words of four bytes, read strictly in file order: magic, data
  // offset, data size, encoding, rate and channels. That is also why a data offset below 24 is
  // refused further down.
  bool ok = fileLength >= 0 && sound_files::ReadBytes(file, magic, 4) &&
            std::memcmp(magic, ".snd", 4) == 0 && sound_files::ReadBe32(file, dataOffset) &&
            sound_files::ReadBe32(file, dataSize) && sound_files::ReadBe32(file, encoding) &&
            sound_files::ReadBe32(file, rate) && sound_files::ReadBe32(file, channels);
  // Mu-law packs a 16-bit sample into one byte, so its output is twice the size of its input.
  // Other encodings also get 8 here, but only 8-bit linear passes the next check.
  const int outputBits = encoding == kAuMuLaw ? 16 : 8;
  if (ok) {
    ok = (encoding == kAuMuLaw || encoding == kAuLinear8) &&
         sound_files::IsPlayableFormat(channels, rate, static_cast<uint32_t>(outputBits)) &&
         dataOffset >= 24 && dataOffset <= fileLength;
  }
  if (ok) {
    // Sizes are checked against the file before anything is allocated.
    const uint64_t available = static_cast<uint64_t>(fileLength) - dataOffset;
    if (dataSize == kAuUnknownSize) dataSize = static_cast<uint32_t>(available);
    ok = dataSize > 0 && dataSize <= available &&
         static_cast<uint64_t>(dataSize) * outputBits / 8 <= platform::sound::kMaxBufferBytes;
  }
  std::vector<uint8_t> data;
  if (ok) {
    data.resize(dataSize);
    // The data offset may lie beyond the 24 header bytes, so the samples are reached by seeking
    // and not by reading on.
    ok = PakFSeek(file, static_cast<long>(dataOffset), 0) == 0 &&
         sound_files::ReadBytes(file, data.data(), dataSize);
  }
  PakFClose(file);
  if (!ok) return false;

  const uint32_t bufferSize = dataSize * static_cast<uint32_t>(outputBits) / 8;
  std::unique_ptr<platform::SoundBuffer> buffer =
      CreateSoundBuffer(static_cast<int>(channels), rate, outputBits, bufferSize);
  if (!buffer) return false;
  void* region = nullptr;
  uint32_t regionSize = 0;
  if (buffer->lock(0, bufferSize, &region, &regionSize) != platform::sound::kOk) return false;
  uint8_t* out = static_cast<uint8_t*>(region);
  // Counts input bytes, one per sample. A mu-law region of 2000 bytes has room for 2000 * 8 / 16 =
  // 1000 samples, and the smaller count keeps both the input and the region within bounds.
  const uint32_t samples = std::min(dataSize, regionSize * 8 / static_cast<uint32_t>(outputBits));
  if (encoding == kAuMuLaw) {
    for (uint32_t i = 0; i < samples; ++i) {
      // Made unsigned so that the shift below yields the plain high byte; the buffer takes the low
      // byte first.
      const uint16_t sample = static_cast<uint16_t>(MuLawToLinear(data[i]));
      out[2 * i] = static_cast<uint8_t>(sample);
      out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
  } else {
    // AU's 8-bit linear samples are signed; the buffers hold unsigned ones.
    for (uint32_t i = 0; i < samples; ++i) out[i] = data[i] ^ 0x80;
  }
  if (buffer->unlock(region, regionSize) != platform::sound::kOk) return false;
  InstallSound(soundId, std::move(buffer), bufferSize);
  return true;
}

}  // namespace Kovra
