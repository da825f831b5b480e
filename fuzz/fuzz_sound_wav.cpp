// The WAV reader of the sound effects manager on arbitrary bytes, read from a
// disk file and from a package entry. Every input ends in a sound or in
// nothing without crashing, reading past the file or allocating more than
// the file can fill; the file is closed on every way out; a sound holds no
// more sample bytes than the file, in a format the buffers play, reads the
// same both ways, and reads back the same from the converted copy written
// from it.
//
// Seeds (fuzz/corpus/fuzz_sound_wav/): PCM files of 8 and 16 bits, mono and
// stereo; an odd-sized LIST chunk with its pad byte; a "fmt " chunk with
// extra bytes; the format after the data; converted files (a "dep " chunk of
// odd size without pad, a source of time zero, an "xor " byte); a "dep "
// name over 255 bytes; the refused kinds: floating-point and extensible
// formats, 3 channels, 24 bits, rate 0, a data size past the end, a huge
// data size, a file cut in the data.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_sound_wav -max_len=4096 -timeout=10 WORK fuzz/corpus/fuzz_sound_wav
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_sound_support.h"

namespace {

constexpr const char* kTarget = "fuzz_sound_wav";

bool Load(fuzz_support::SoundProbe& manager, int id, const std::string& name) {
  return manager.ReadWav(id, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!fuzz_support::LoadBothWays(kTarget, bytes, "wav", Load)) return 0;

  fuzz_support::SoundProbe& manager = fuzz_support::SoundManagerFor(kTarget);
  fuzz_support::Check(
      size >= 12 + 8 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0,
      kTarget, "a sound from a file that is not RIFF WAVE");
  fuzz_support::Check(manager.Size(0) <= size - 20, kTarget, "more samples than the file holds");
  const platform::PcmFormat format = manager.Buffer(0)->format();
  fuzz_support::Check((format.channels == 1 || format.channels == 2) &&
                          (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
                          format.samples_per_second >= 100 && format.samples_per_second <= 200000,
                      kTarget, "a format the buffers do not play");
  return 0;
}
