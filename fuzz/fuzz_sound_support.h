#pragma once
// What the sound-file fuzz targets share: one sound effects manager with a
// device (the mixer in manual mode, a headless window), its table readable,
// and the checks every loaded sound must pass: read the same from a disk
// file and from a package entry, no file left open, and a converted copy
// written from it reads back to the same samples.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/sound/SoundManager.h"
#include "fuzz/fuzz_image_support.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"

namespace fuzz_support {

class SoundProbe : public Kovra::DSoundManager {
 public:
  using DSoundManager::DSoundManager;
  using DSoundManager::LoadAu;

  platform::SoundBuffer* Buffer(int id) { return soundBuffers[id].get(); }
  uint32_t Size(int id) { return bufferSizes[id]; }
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

// Made once and never destroyed: the mixer outlives every input.
inline SoundProbe& SoundManagerFor(const char* target) {
  static SoundProbe* manager = [target] {
    platform::set_manual_output(true);
    static platform::FakeWindow window{platform::WindowConfig{}};
    auto* made = new SoundProbe(&window, false);
    Check(made->Initialized(), target, "no sound device");
    made->SetCacheFolder(ScratchFolder(target) + "cached");
    return made;
  }();
  return *manager;
}

inline bool SameFormat(const platform::PcmFormat& a, const platform::PcmFormat& b) {
  return a.channels == b.channels && a.samples_per_second == b.samples_per_second &&
         a.bits_per_sample == b.bits_per_sample;
}

// Loads the bytes with `load` from a disk file into id 0 and from a package
// entry into id 1; both agree, and a loaded sound survives a converted copy.
// True when the bytes loaded.
inline bool LoadBothWays(const char* target, const std::string& bytes, const char* ext,
                         bool (*load)(SoundProbe&, int, const std::string&)) {
  SoundProbe& manager = SoundManagerFor(target);
  manager.ReleaseSounds();
  const std::string folder = ScratchFolder(target);
  const std::string in = folder + "in." + ext;
  WriteFile(target, in, bytes.data(), bytes.size());
  const std::string package = PackageOf(target, std::string("sound_fuzz\\entry.") + ext, bytes);
  WriteFile(target, folder + "sounds.pak", package.data(), package.size());

  CountingPak pak;
  Check(pak.AddPakFile(folder + "sounds.pak"), target, "cannot add the package");
  const Published published(&pak);
  const bool fromFile = load(manager, 0, in);
  Check(pak.open == 0, target, "a file left open");
  const bool fromEntry = load(manager, 1, std::string("sound_fuzz/entry.") + ext);
  Check(pak.open == 0, target, "a package entry left open");
  Check(fromEntry == fromFile, target, "the file and the package entry read differently");
  if (!fromFile) {
    Check(manager.Buffer(0) == nullptr && manager.Buffer(1) == nullptr, target,
          "a failed load left a buffer");
    return false;
  }
  const std::vector<uint8_t> samples = manager.Samples(0);
  Check(samples.size() == manager.Size(0) && !samples.empty(), target, "a buffer of another size");
  Check(manager.Samples(1) == samples, target, "the package entry decoded to other samples");

  const std::string copy = folder + "copy.wav";
  Check(manager.WriteCachedWav(0, copy, folder + "missing." + ext), target,
        "the converted copy was not written");
  Check(manager.ReadWav(2, copy), target, "the converted copy was not read");
  Check(manager.Samples(2) == samples, target, "the converted copy holds other samples");
  Check(SameFormat(manager.Buffer(2)->format(), manager.Buffer(0)->format()), target,
        "the converted copy has another format");
  return true;
}

}  // namespace fuzz_support
