#pragma once
// What the particle tests share: .psi bytes made from a description, the
// seed records of the fuzz corpus, plain images, pixel boxes and checksums,
// and an image host that says whether drawing goes through the 3D device.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/particles/ParticleDescription.h"

namespace particles_test {

using halvo::mobrin::ParticleDescription;

// The file form: the description's bytes with the eight speed and
// acceleration fields multiplied by 100.
inline std::string psi_bytes(ParticleDescription d) {
  for (float* f : {&d.speed_min, &d.speed_max, &d.gravity_min, &d.gravity_max, &d.radial_accel_min,
                   &d.radial_accel_max, &d.tangential_accel_min, &d.tangential_accel_max})
    *f *= 100.0f;
  std::string bytes(sizeof d, '\0');
  std::memcpy(bytes.data(), &d, sizeof d);
  return bytes;
}

// One still, long-lived, opaque red particle of size 1 per 0.01 s step
// (rate 100), from an endless emitter; normal blending.
inline ParticleDescription steady(int rate = 100) {
  ParticleDescription d;
  d.blend = ParticleDescription::kNormalBlendBit;
  d.emission_rate = rate;
  d.lifetime = -1.0f;
  d.particle_life_min = d.particle_life_max = 100.0f;
  d.size_start = d.size_end = 1.0f;
  d.color_start.set(1.0f, 0.0f, 0.0f, 1.0f);
  d.color_end = d.color_start;
  return d;
}

// The seed records of the fuzz corpus: real effects that use every field,
// the blend bit both ways, the relative flag and an endless emitter. The
// corpus files are these bytes (the seeds test compares them, and rewrites
// them when HALVO_WRITE_FUZZ_SEEDS is set).
inline std::vector<std::pair<std::string, std::string>> psi_seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;

  ParticleDescription sparkle;  // additive burst around a taken item
  sparkle.blend = 0;
  sparkle.emission_rate = 300;
  sparkle.lifetime = 0.4f;
  sparkle.particle_life_min = 0.3f;
  sparkle.particle_life_max = 0.9f;
  sparkle.direction = 0.0f;
  sparkle.spread = 6.2831855f;
  sparkle.speed_min = 0.5f;
  sparkle.speed_max = 2.0f;
  sparkle.gravity_min = 0.02f;
  sparkle.gravity_max = 0.05f;
  sparkle.radial_accel_min = -0.1f;
  sparkle.radial_accel_max = 0.3f;
  sparkle.tangential_accel_min = -0.2f;
  sparkle.tangential_accel_max = 0.2f;
  sparkle.size_start = 1.0f;
  sparkle.size_end = 0.2f;
  sparkle.size_variation = 0.5f;
  sparkle.spin_start = 2.0f;
  sparkle.spin_end = 6.0f;
  sparkle.spin_variation = 0.3f;
  sparkle.color_start.set(1.0f, 0.9f, 0.5f, 1.0f);
  sparkle.color_end.set(1.0f, 0.3f, 0.1f, 0.0f);
  sparkle.color_variation = 0.2f;
  sparkle.alpha_variation = 0.1f;
  seeds.emplace_back("sparkle.psi", psi_bytes(sparkle));

  ParticleDescription trail;  // normal blending, relative to the movement, endless
  trail.blend = ParticleDescription::kNormalBlendBit;
  trail.emission_rate = 120;
  trail.lifetime = -1.0f;
  trail.particle_life_min = 0.5f;
  trail.particle_life_max = 1.2f;
  trail.direction = 3.1415927f;
  trail.spread = 0.5f;
  trail.relative = 1;
  trail.speed_min = 0.2f;
  trail.speed_max = 0.6f;
  trail.gravity_min = -0.04f;
  trail.gravity_max = -0.01f;
  trail.radial_accel_min = 0.05f;
  trail.radial_accel_max = 0.1f;
  trail.tangential_accel_min = 0.3f;
  trail.tangential_accel_max = 0.5f;
  trail.size_start = 0.5f;
  trail.size_end = 1.5f;
  trail.size_variation = 0.25f;
  trail.spin_start = -1.0f;
  trail.spin_end = 1.0f;
  trail.spin_variation = 1.0f;
  trail.color_start.set(0.2f, 0.4f, 1.0f, 0.8f);
  trail.color_end.set(0.9f, 0.9f, 1.0f, 0.0f);
  trail.color_variation = 0.5f;
  trail.alpha_variation = 0.3f;
  seeds.emplace_back("trail_relative.psi", psi_bytes(trail));

  ParticleDescription take;  // a dense flash: the 500 cap is reached; only bit 17 counts
  take.blend = 0x00010003;
  take.emission_rate = 60000;
  take.lifetime = 1.5f;
  take.particle_life_min = 0.05f;
  take.particle_life_max = 0.25f;
  take.direction = 1.5707964f;
  take.spread = 1.0f;
  take.speed_min = 1.0f;
  take.speed_max = 4.0f;
  take.gravity_min = 0.1f;
  take.gravity_max = 0.2f;
  take.radial_accel_min = -0.5f;
  take.radial_accel_max = -0.25f;
  take.tangential_accel_min = -1.0f;
  take.tangential_accel_max = 1.0f;
  take.size_start = 2.0f;
  take.size_end = 0.0f;
  take.size_variation = 0.1f;
  take.spin_start = 10.0f;
  take.spin_end = 0.0f;
  take.spin_variation = 0.5f;
  take.color_start.set(1.0f, 1.0f, 1.0f, 1.0f);
  take.color_end.set(1.0f, 0.8f, 0.0f, 0.25f);
  take.color_variation = 1.0f;
  take.alpha_variation = 1.0f;
  seeds.emplace_back("take_item.psi", psi_bytes(take));
  return seeds;
}

// A width x height image of one colour.
inline std::unique_ptr<Kovra::MemoryImage> solid_image(int width, int height, uint32_t argb) {
  auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
  image->Create(width, height);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height), argb);
  image->SetBits(words.data(), width, height);
  return image;
}

inline uint32_t pixel(Kovra::MemoryImage& image, int x, int y) {
  return image.GetBits()[y * image.GetWidth() + x];
}

// The smallest rectangle holding every pixel that differs from `background`
// (width 0 when none does).
inline Kovra::Rect changed_box(Kovra::MemoryImage& image, uint32_t background) {
  int min_x = image.GetWidth(), min_y = image.GetHeight(), max_x = -1, max_y = -1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (pixel(image, x, y) == background) continue;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  if (max_x < 0) return Kovra::Rect(0, 0, 0, 0);
  return Kovra::Rect(min_x, min_y, max_x - min_x + 1, max_y - min_y + 1);
}

// FNV-1a over the pixels.
inline uint64_t checksum(Kovra::MemoryImage& image) {
  uint64_t hash = 1469598103934665603ull;
  const uint32_t* bits = image.GetBits();
  const size_t count = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
  for (size_t i = 0; i < count; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (bits[i] >> shift) & 0xFF;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// Published as the program's image host for its life: drawing goes through
// the 3D device when `three_d` is set.
class ScopedImageHost : public Kovra::ImageHost {
 public:
  explicit ScopedImageHost(bool three_d) : three_d_(three_d), old_(Kovra::gImageHost) {
    Kovra::gImageHost = this;
  }
  ~ScopedImageHost() { Kovra::gImageHost = old_; }
  ScopedImageHost(const ScopedImageHost&) = delete;
  ScopedImageHost& operator=(const ScopedImageHost&) = delete;

  void AddMemoryImage(Kovra::MemoryImage*) override {}
  void RemoveMemoryImage(Kovra::MemoryImage*) override {}
  void RetainLinkedTexture(Kovra::Image*) override {}
  void ReleaseLinkedTexture(Kovra::Image*) override {}
  Kovra::NativeDisplay* GetNativeDisplay() override { return nullptr; }
  bool Is3DActive() override { return three_d_; }
  const uint8_t* GetAddClampTable() override {
    static const std::vector<uint8_t> table = [] {
      std::vector<uint8_t> t(512);
      for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i < 255 ? i : 255);
      return t;
    }();
    return table.data();
  }

 private:
  bool three_d_;
  Kovra::ImageHost* old_;
};

}  // namespace particles_test
