// The AU reader of the sound effects manager on arbitrary bytes, read from a
// disk file and from a package entry. Every input ends in a sound or in
// nothing without crashing, reading past the file or allocating more than
// the file can fill; the file is closed on every way out; a sound has the
// header's channels and rate, 16 bits for mu-law and 8 for linear data, one
// sample per data byte no more than the file holds, reads the same both
// ways, and reads back the same from the converted copy written from it.
//
// Seeds (fuzz/corpus/fuzz_sound_au/): mu-law mono and stereo, 8-bit linear
// mono and stereo, a long annotation before the data, the size unknown
// (all ones: to the end of the file); the refused kinds: encoding 3, rate 0,
// 3 channels, a size past the end, a huge size, a data offset inside the
// header and past the end, a wrong magic, a header cut short.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_sound_au -max_len=4096 -timeout=10 WORK fuzz/corpus/fuzz_sound_au
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_sound_support.h"

namespace {

constexpr const char* kTarget = "fuzz_sound_au";

bool Load(fuzz_support::SoundProbe& manager, int id, const std::string& name) {
  return manager.LoadAu(id, name);
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!fuzz_support::LoadBothWays(kTarget, bytes, "au", Load)) return 0;

  fuzz_support::SoundProbe& manager = fuzz_support::SoundManagerFor(kTarget);
  fuzz_support::Check(size >= 24, kTarget, "a sound from less than a header");
  const uint32_t offset = Be32(data + 4), encoding = Be32(data + 12);
  const platform::PcmFormat format = manager.Buffer(0)->format();
  fuzz_support::Check(format.samples_per_second == Be32(data + 16) &&
                          static_cast<uint32_t>(format.channels) == Be32(data + 20),
                      kTarget, "not the header's rate and channels");
  const int bits = encoding == 1 ? 16 : 8;
  fuzz_support::Check(encoding <= 2 && format.bits_per_sample == bits, kTarget,
                      "not the encoding's sample size");
  fuzz_support::Check(offset >= 24 && manager.Size(0) / (bits / 8) <= size - offset, kTarget,
                      "more samples than the file holds");
  return 0;
}
