// The sound mixer against SDL2's own mixing, in one run:
//   - ours: 32 looping voices (mono and stereo, 8- and 16-bit, 22050 and
//     44100 Hz sources played at 32 different frequencies and pans, so every
//     voice resamples) rendered for one second of 44.1 kHz stereo through
//     platform::render_frames;
//   - SDL2: SDL_MixAudioFormat adding 32 buffers of one second of 16-bit
//     stereo into one, the plain mix with no resampling, volume or pan.
// Each case reports voice-frames per second; at the end a line gives the
// ratio of ours to SDL's (above 1: ours is faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/sound_device.h"

#include "bench_common.h"

namespace {

constexpr int kVoices = 32;
constexpr int kFrames = 44100;  // one second of output
constexpr int64_t kVoiceFrames = int64_t{kVoices} * kFrames;

// One second of a chord with a little noise, as interleaved 16-bit samples.
std::vector<int16_t> Tone(int channels, int rate, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::vector<int16_t> samples(size_t(rate) * channels);
  const double f = 110.0 * (1 + seed % 7);
  for (int i = 0; i < rate; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = double(i) / rate;
      const double v = 0.3 * std::sin(2 * M_PI * f * t) +
                       0.2 * std::sin(2 * M_PI * f * 1.5 * t + c) + noise(rng);
      samples[size_t(i) * channels + c] = int16_t(std::lrint(v * 32767));
    }
  return samples;
}

struct Voices {
  std::unique_ptr<platform::SoundDevice> device;
  std::vector<std::unique_ptr<platform::SoundBuffer>> buffers;
};

// The 32 voices, playing and looping.
Voices& OurVoices() {
  static Voices voices = [] {
    Voices v;
    platform::set_manual_output(true);
    v.device = platform::SoundDevice::create(nullptr);
    if (v.device == nullptr) return v;
    for (int i = 0; i < kVoices; ++i) {
      platform::PcmFormat format;
      format.channels = 1 + i % 2;
      format.bits_per_sample = i % 4 == 3 ? 8 : 16;
      format.samples_per_second = i % 3 == 0 ? 22050 : 44100;
      const std::vector<int16_t> tone =
          Tone(format.channels, int(format.samples_per_second), uint32_t(i));
      const uint32_t bytes = uint32_t(tone.size() * format.bits_per_sample / 8);
      auto buffer = v.device->create_buffer(format, bytes);
      if (buffer == nullptr) continue;
      void* region = nullptr;
      uint32_t size = 0;
      if (buffer->lock(0, bytes, &region, &size) != platform::sound::kOk) continue;
      if (format.bits_per_sample == 16) {
        std::memcpy(region, tone.data(), size);
      } else {
        auto* p = static_cast<uint8_t*>(region);
        for (size_t k = 0; k < tone.size(); ++k) p[k] = uint8_t((tone[k] >> 8) + 128);
      }
      buffer->unlock(region, size);
      // Every voice off its source rate, spread over both sides.
      buffer->set_frequency(uint32_t(format.samples_per_second * (0.75 + 0.5 * i / kVoices)) + 1);
      buffer->set_pan(-8000 + 16000 * i / (kVoices - 1));
      buffer->set_volume(-600 - 20 * i);
      buffer->play(true);
      v.buffers.push_back(std::move(buffer));
    }
    return v;
  }();
  return voices;
}

void BM_Mix_Ours(benchmark::State& state) {
  if (OurVoices().buffers.size() != size_t(kVoices)) {
    state.SkipWithError("the voices could not be made");
    return;
  }
  std::vector<int16_t> out(size_t(kFrames) * 2);
  for (auto _ : state) {
    platform::render_frames(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVoiceFrames);
}

void BM_Mix_Sdl(benchmark::State& state) {
  std::vector<std::vector<int16_t>> sources;
  for (int i = 0; i < kVoices; ++i) sources.push_back(Tone(2, kFrames, uint32_t(i)));
  std::vector<int16_t> out(size_t(kFrames) * 2);
  const Uint32 bytes = Uint32(out.size() * sizeof(int16_t));
  for (auto _ : state) {
    std::memset(out.data(), 0, bytes);
    for (const auto& s : sources)
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                         reinterpret_cast<const Uint8*>(s.data()), AUDIO_S16SYS, bytes,
                         SDL_MIX_MAXVOLUME);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVoiceFrames);
}

BENCHMARK(BM_Mix_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix_Sdl)->Unit(benchmark::kMillisecond);

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const double ours = bench_common::Rate("BM_Mix_Ours");
    const double theirs = bench_common::Rate("BM_Mix_Sdl");
    if (ours <= 0) return;
    std::printf("\n%-24s %16s %16s %8s\n", "mix (32 voices, 1 s)", "ours frames/s", "SDL frames/s",
                "ratio");
    std::printf("%-24s %16.4g %16.4g %8.3f\n", "resampled vs plain", ours, theirs,
                bench_common::Ratio(ours, theirs));
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
