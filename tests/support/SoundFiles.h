#pragma once
// Sound files for tests, made in memory: PCM tones, WAV and AU files with the
// variations the readers must cope with, a small tracker module, and the
// folder of the Ogg Vorbis and MP3 files encoded at build time (the encoders
// may not be linked beside the decoders, so a separate program makes them).
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Interleaved 16-bit samples of a sine tone; channel c (0-based) sounds at
// `hz` * (1 + c / 2), so stereo channels differ.
std::vector<int16_t> ToneSamples(int channels, int rate, double seconds, double hz = 440.0,
                                 double amplitude = 0.5);
// Little-endian bytes of 16-bit samples; unsigned 8-bit bytes (the high byte
// + 128) of the same samples.
std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples);
std::vector<uint8_t> Pcm8Bytes(const std::vector<int16_t>& samples);

struct WavLayout {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  // An odd-sized "LIST" chunk between "fmt " and "data", followed by its pad
  // byte as RIFF asks.
  bool listChunk = false;
  // The "data" chunk before the "fmt " chunk.
  bool fmtAfterData = false;
  // Written as the data chunk's size in place of the real one (0: real).
  uint32_t dataSizeField = 0;
};
std::vector<uint8_t> MakeWav(const std::vector<uint8_t>& pcm, const WavLayout& layout);

// A Sun/NeXT AU file: ".snd", offset, size, encoding, rate, channels (all
// big-endian), then the data at the offset. `sizeField` 0 writes the real
// size.
std::vector<uint8_t> MakeAu(uint32_t encoding, uint32_t rate, uint32_t channels,
                            const std::vector<uint8_t>& data, uint32_t sizeField = 0);

// A 4-channel ProTracker module ("M.K.") with one looped square-wave sample:
// order i plays pattern i, which holds one note on channel 0 whose pitch
// rises with i. `orders` is 1..64.
std::vector<uint8_t> MakeModule(int orders);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Root-mean-square of 16-bit samples, 0..32767.
double Rms(const int16_t* samples, size_t count);

// The folder of the encoded fixtures (no final separator) and their names:
// one second of stereo 44.1 kHz, half a second of mono 22.05 kHz.
std::string SoundFixtureDir();
inline constexpr const char* kOggStereo = "tone_44100_stereo.ogg";
inline constexpr const char* kOggMono = "tone_22050_mono.ogg";
inline constexpr const char* kMp3Stereo = "tone_44100_stereo.mp3";
inline constexpr const char* kMp3Mono = "tone_22050_mono.mp3";
std::string SoundFixture(const char* name);

}  // namespace test_support
