#pragma once
// What the sound effects tests share: a manager whose table can be read, a
// fixture that gives each test a temporary folder as its current folder and
// per-user folder, a headless window, a hand-stepped clock and the mixer in
// manual mode, and small helpers that render the mix and measure it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/sound/SoundInstance.h"
#include "framework/sound/SoundManager.h"
#include "platform/clock.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

namespace sound_test {

// The manager with its sound table readable.
class Manager : public Kovra::DSoundManager {
 public:
  using DSoundManager::DSoundManager;
  using DSoundManager::LoadAu;
  using DSoundManager::LoadOgg;

  platform::SoundBuffer* Buffer(int id) { return soundBuffers.at(id).get(); }
  uint32_t BufferSize(int id) { return bufferSizes.at(id); }
  const std::string& FileName(int id) { return fileNames.at(id); }

  // The bytes the id's buffer holds; empty for a free id.
  std::vector<uint8_t> Samples(int id) {
    platform::SoundBuffer* buffer = Buffer(id);
    if (buffer == nullptr) return {};
    void* region = nullptr;
    uint32_t size = 0;
    if (buffer->lock(0, buffer->size(), &region, &size) != platform::sound::kOk) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(region), static_cast<uint8_t*>(region) + size);
    buffer->unlock(region, size);
    return bytes;
  }
};

// Interleaved stereo frames of the mix.
struct Mix {
  std::vector<int16_t> samples;
  int frames() const { return static_cast<int>(samples.size() / 2); }
  int16_t left(int frame) const { return samples[2 * frame]; }
  int16_t right(int frame) const { return samples[2 * frame + 1]; }
  // Root mean square of one channel (0 left, 1 right) over [from, to).
  double Rms(int channel, int from, int to) const {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += std::pow(samples[2 * i + channel], 2.0);
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
  }
  // The last frame that is not silent in either channel, or -1.
  int LastSoundingFrame() const {
    for (int i = frames() - 1; i >= 0; --i)
      if (left(i) != 0 || right(i) != 0) return i;
    return -1;
  }
};

inline Mix Render(int frames) {
  Mix mix;
  mix.samples.resize(static_cast<size_t>(frames) * 2);
  platform::render_frames(mix.samples.data(), frames);
  return mix;
}

// `frames` frames of a constant 16-bit mono level: what a voice plays is then
// its gain times the level, easy to read off the mix.
inline std::vector<uint8_t> ConstantWav(int frames, int16_t level = 16384, uint32_t rate = 44100) {
  test_support::WavLayout layout;
  layout.channels = 1;
  layout.rate = rate;
  return test_support::MakeWav(
      test_support::Pcm16Bytes(std::vector<int16_t>(static_cast<size_t>(frames), level)), layout);
}

// The level a voice is heard at: 10^(hundredths of a decibel / 2000), and the
// pan's attenuation of the other side.
inline double Gain(int hundredthsDb) {
  return hundredthsDb <= platform::sound::kVolumeMin ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
}
inline double LeftGain(int pan) { return pan > 0 ? Gain(-pan) : 1.0; }
inline double RightGain(int pan) { return pan < 0 ? Gain(pan) : 1.0; }

class SoundEffectsTest : public testing::Test {
 protected:
  SoundEffectsTest()
      : oldFolder_(platform::fs::current_directory()), oldAppData_(Kovra::GetAppDataFolder()) {
    platform::set_manual_output(true);
    platform::fs::set_current_directory(dir_.path());
    Kovra::SetAppDataFolder(dir_.path() + "/appdata/");
    platform::clock::set_source(&clock_);
  }
  ~SoundEffectsTest() override {
    platform::clock::set_source(nullptr);
    Kovra::SetAppDataFolder(oldAppData_);
    platform::fs::set_current_directory(oldFolder_);
  }

  std::unique_ptr<Manager> MakeManager(bool useFmod = false) {
    return std::make_unique<Manager>(&window_, useFmod);
  }
  // The converted copy of a sound name under the default cache folder.
  std::string CachedFile(const std::string& name) const {
    return dir_.path() + "/appdata/cached/" + name + ".wav";
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    test_support::WriteBytes(dir_.file(name), bytes);
  }
  bool Exists(const std::string& path) const { return platform::fs::attributes(path).has_value(); }

  test_support::TempDir dir_;
  platform::FakeWindow window_{platform::WindowConfig{}};
  platform::clock::ManualClock clock_{1'000'000'000ull};

 private:
  std::string oldFolder_;
  std::string oldAppData_;
};

}  // namespace sound_test
