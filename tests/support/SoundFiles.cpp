/*
 * Builds small audio files byte by byte in memory, so that a test controls the header fields
 * itself. ToneSamples gives 16-bit samples, Pcm16Bytes or Pcm8Bytes turns them into bytes, and
 * MakeWav or MakeAu puts a header before them; MakeModule makes its own waveform instead. The
 * results are plain vectors that WriteBytes can put on disk, and Rms measures the loudness of
 * samples.
 */
#include "support/SoundFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

namespace {

// Low byte first; the casts drop whatever lies above 16 bits, so 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutBE16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// High half first: 28 becomes 00 00 00 1C.
void PutBE32(std::vector<uint8_t>& out, uint32_t value) {
  PutBE16(out, value >> 16);
  PutBE16(out, value & 0xFFFF);
}

// Copies exactly four characters and no terminator, so a shorter tag must carry its own padding,
// as "fmt " does.
void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

}  // namespace

std::vector<int16_t> ToneSamples(int channels, int rate, double seconds, double hz,
                                 double amplitude) {
  // A fraction of a frame at the end is cut off: 0.5 s at 22050 Hz gives 11025 frames.
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double f = hz * (1.0 + c / 2.0);
      // With an amplitude of at most 1 the product stays within 16 bits; the default 0.5 peaks
      // near 16384.
      samples[i * channels + c] =
          static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * f * i / rate)));
    }
  return samples;
}

std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * 2);
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

std::vector<uint8_t> Pcm8Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size());
  // The shift gives -128..127, so adding 128 fits a byte: -32768 becomes 0, 0 becomes 128 and
  // 32767 becomes 255.
  for (int16_t s : samples) out.push_back(static_cast<uint8_t>((s >> 8) + 128));
  return out;
}

std::vector<uint8_t> MakeWav(const std::vector<uint8_t>& pcm, const WavLayout& layout) {
  std::vector<uint8_t> fmt;
  PutId(fmt, "fmt ");
  Put32(fmt, 16);
  Put16(fmt, layout.formatTag);
  Put16(fmt, layout.channels);
  Put32(fmt, layout.rate);
  // Bytes per frame. Multiplying first keeps samples below 8 bits from vanishing: 2 channels of 4
  // bits give 8 / 8 = 1. The default layout gives 4, hence 176400 bytes per second.
  const uint32_t align = layout.channels * layout.bits / 8;
  Put32(fmt, align * layout.rate);
  Put16(fmt, align);
  Put16(fmt, layout.bits);

  std::vector<uint8_t> data;
  PutId(data, "data");
  Put32(data, layout.dataSizeField != 0 ? layout.dataSizeField : static_cast<uint32_t>(pcm.size()));
  data.insert(data.end(), pcm.begin(), pcm.end());
  // Chunks start at even offsets. The pad counts in the RIFF size but not in the chunk's own: 3
  // bytes of samples give a size of 3 and a chunk of 12 bytes.
  if (pcm.size() % 2 != 0) data.push_back(0);

  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  if (layout.fmtAfterData) {
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), fmt.begin(), fmt.end());
  } else {
    body.insert(body.end(), fmt.begin(), fmt.end());
    // Only this order has a place for the LIST chunk; with fmtAfterData set, listChunk is not
    // looked at.
    if (layout.listChunk) {
      const std::string info = "INFOISFT\x05\0\0\0test";  // 15 bytes: odd
      PutId(body, "LIST");
      Put32(body, static_cast<uint32_t>(info.size()));
      body.insert(body.end(), info.begin(), info.end());
      body.push_back(0);  // pad
    }
    body.insert(body.end(), data.begin(), data.end());
  }
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  // Counts "WAVE" and the chunks, but not "RIFF" and the size field itself.
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> MakeAu(uint32_t encoding, uint32_t rate, uint32_t channels,
                            const std::vector<uint8_t>& data, uint32_t sizeField) {
  std::vector<uint8_t> out;
  PutId(out, ".snd");
  // Six fields of 4 bytes make 24, and the annotation 4 more. A reader that ignores this offset
  // would take the annotation for sound.
  PutBE32(out, 28);  // header plus a 4-byte annotation
  PutBE32(out, sizeField != 0 ? sizeField : static_cast<uint32_t>(data.size()));
  PutBE32(out, encoding);
  PutBE32(out, rate);
  PutBE32(out, channels);
  PutBE32(out, 0);  // annotation
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The parts have fixed sizes and no offsets between them, so each must keep its length: 20 bytes
// of title, 31 headers of 30, 130 bytes of order list and the tag at offset 1080. Patterns start
// at 1084, and the sample data follows the last one.
std::vector<uint8_t> MakeModule(int orders) {
  orders = std::clamp(orders, 1, 64);
  std::vector<uint8_t> out;
  const std::string title = "test module";
  out.insert(out.end(), title.begin(), title.end());
  out.resize(20, 0);
  // Sample 1: 64 bytes of square wave, looped whole; the other 30 are empty.
  const int sampleBytes = 64;
  for (int s = 0; s < 31; ++s) {
    std::vector<uint8_t> header(30, 0);
    if (s == 0) {
      const std::string name = "square";
      std::copy(name.begin(), name.end(), header.begin());
      header[22] = 0;
      header[23] = sampleBytes / 2;  // length in words, big-endian
      header[24] = 0;                // finetune
      header[25] = 64;               // volume
      header[26] = 0;                // repeat start
      header[27] = 0;
      header[28] = 0;                // repeat length in words
      header[29] = sampleBytes / 2;
    } else {
      header[29] = 1;  // an empty sample's repeat length
    }
    out.insert(out.end(), header.begin(), header.end());
  }
  out.push_back(static_cast<uint8_t>(orders));
  out.push_back(127);
  // The list has 128 places whatever the song length; those past `orders` stay 0.
  for (int i = 0; i < 128; ++i) out.push_back(static_cast<uint8_t>(i < orders ? i : 0));
  PutId(out, "M.K.");
  // Periods of C-1, D-1, E-1, ... (ProTracker's table), one per pattern.
  static const int kPeriods[] = {856, 762, 678, 640, 570, 508, 453, 428, 381, 339, 320, 285, 254, 226, 214, 190};
  for (int p = 0; p < orders; ++p) {
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    // Smaller periods sound higher: 428 is an octave above 856. Pattern 16 starts the table over.
    const int period = kPeriods[p % 16];
    // A cell packs a 12-bit period and a sample number split into two nibbles. Sample 1 at period
    // 856 (0x358) gives the bytes 03 58 10 00.
    pattern[0] = static_cast<uint8_t>((1 & 0xF0) | ((period >> 8) & 0x0F));
    pattern[1] = static_cast<uint8_t>(period & 0xFF);
    pattern[2] = static_cast<uint8_t>((1 & 0x0F) << 4);
    pattern[3] = 0;
    out.insert(out.end(), pattern.begin(), pattern.end());
  }
  // Module samples are signed bytes, so these are 96 and -96.
  for (int i = 0; i < sampleBytes; ++i) out.push_back(i < sampleBytes / 2 ? 0x60 : 0xA0);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write " + path);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  // The empty second iterator marks the end of the stream, so an empty file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

double Rms(const int16_t* samples, size_t count) {
  // Avoids dividing by zero; no samples count as silence.
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// The build must define SOUND_FIXTURE_DIR as a string.
std::string SoundFixtureDir() { return SOUND_FIXTURE_DIR; }

std::string SoundFixture(const char* name) { return SoundFixtureDir() + "/" + name; }

}  // namespace test_support
