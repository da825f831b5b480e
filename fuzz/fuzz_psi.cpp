// Particle descriptions from arbitrary bytes: one input is a whole .psi file
// of any length. It is read from a file, as the game reads it, and must give
// the same record as reading the bytes in memory (the empty one when fewer
// than 128 bytes or a value that is not a finite number). Then a pool with
// two emitters of it (both blend modes) and a stepped emitter read from the
// path run 200 steps of 0.01 s, one emitter being moved with and without its
// particles, and everything is drawn into a 64 x 64 image without and with
// the 3D device. Never a crash, hang or sanitizer report; never more than
// 500 particles in an emitter.
//
// The seed corpus in fuzz/corpus/fuzz_psi is written by the particle tests
// (tests/engine/mobrin/particles/particle_fuzz_seeds_test.cpp tells how). A
// longer run (a folder of your own first: libFuzzer adds what it finds to
// the first folder):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_psi -max_total_time=60 WORK fuzz/corpus/fuzz_psi

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/particles/ParticleEmitter.h"
#include "halvo/mobrin/particles/ParticleEmitterPool.h"

namespace {

using halvo::mobrin::ParticleDescription;
using halvo::mobrin::ParticleEmitter;
using halvo::mobrin::ParticleEmitterPool;

constexpr const char* kTarget = "fuzz_psi";

// The program's image host while drawing: only whether drawing goes
// through the 3D device matters here.
class DrawingHost final : public Kovra::ImageHost {
 public:
  explicit DrawingHost(bool three_d) : three_d_(three_d) { Kovra::gImageHost = this; }
  ~DrawingHost() { Kovra::gImageHost = nullptr; }
  DrawingHost(const DrawingHost&) = delete;
  DrawingHost& operator=(const DrawingHost&) = delete;

  void AddMemoryImage(Kovra::MemoryImage*) override {}
  void RemoveMemoryImage(Kovra::MemoryImage*) override {}
  void RetainLinkedTexture(Kovra::Image*) override {}
  void ReleaseLinkedTexture(Kovra::Image*) override {}
  Kovra::NativeDisplay* GetNativeDisplay() override { return nullptr; }
  bool Is3DActive() override { return three_d_; }
  const uint8_t* GetAddClampTable() override { return nullptr; }

 private:
  bool three_d_;
};

std::unique_ptr<Kovra::MemoryImage> filled(int width, int height, uint32_t argb) {
  auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
  const std::vector<uint32_t> words(static_cast<size_t>(width) * height, argb);
  image->SetBits(words.data(), width, height);
  return image;
}

void check_emitter(const ParticleEmitter& e) {
  fuzz_support::Check(e.particle_count() >= 0 && e.particle_count() <= 500, kTarget,
                      "particle count out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Descriptions are named relative to the current folder: each input runs
  // in a folder of our own. Keep the log quiet.
  static const bool ready = [] {
    halvo::set_log_limit(7, -2147483647);
    return true;
  }();
  (void)ready;
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  fuzz_support::WriteFile(kTarget, "fuzz.psi", data, size);

  const ParticleDescription from_file = halvo::mobrin::load_particle_description("fuzz.psi");
  const ParticleDescription in_memory = halvo::mobrin::read_particle_description(data, size);
  fuzz_support::Check(std::memcmp(&from_file, &in_memory, sizeof from_file) == 0, kTarget,
                      "the file and the bytes read differently");
  if (size < ParticleDescription::kRecordSize) {
    const ParticleDescription empty;
    fuzz_support::Check(std::memcmp(&from_file, &empty, sizeof empty) == 0, kTarget,
                        "a short file gave a description");
  }

  static const std::unique_ptr<Kovra::MemoryImage> sprite = filled(5, 3, 0xC0FFE0A0u);
  static const std::unique_ptr<Kovra::MemoryImage> screen = filled(64, 64, 0xFF000000u);
  Kovra::SharedImageHandle image;
  image = sprite.get();

  halvo::mobrin::random_seed(1);
  ParticleEmitterPool pool(0.0f);
  ParticleEmitter* moving = pool.add_emitter(image, from_file, 32.0f, 32.0f);
  ParticleDescription flipped = from_file;
  flipped.blend ^= ParticleDescription::kNormalBlendBit;
  pool.add_emitter(image, flipped, 16.0f, 48.0f);
  pool.set_offset(1.5f, -2.0f);
  ParticleEmitter direct("fuzz.psi", image, 100.0f);
  direct.set_track_bounds(true);
  direct.start_at(40.0f, 20.0f);

  for (int i = 0; i < 200; ++i) {
    pool.update(0.01f);
    direct.update(0.01f);
    if (i % 50 == 25 && pool.contains(moving))
      moving->set_position(32.0f + i / 10, 32.0f - i / 10, (i / 50) % 2 == 1);
    fuzz_support::Check(pool.emitter_count() <= 2, kTarget, "emitters appeared");
    for (int k = 0; k < pool.emitter_count(); ++k) check_emitter(*pool.emitter(k));
    check_emitter(direct);
  }

  for (bool three_d : {false, true}) {
    DrawingHost host(three_d);
    Kovra::Graphics g(screen.get());
    pool.draw(g);
    direct.draw(g);
  }
  return 0;
}
