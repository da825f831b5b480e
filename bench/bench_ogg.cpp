// Ogg Vorbis decoding of a whole file held in memory: our decoder (Tremor
// behind platform/audio_decoders.h) against libvorbisfile used directly, in
// one run. Both turn the same file into 16-bit little-endian PCM in a growing
// buffer. The file is the tests' generated one second of 44.1 kHz stereo,
// decoded several times per iteration. Each case reports sample frames per
// second; at the end a table gives the ratio of ours to libvorbisfile's
// (above 1: ours is faster).
//
// libvorbisfile is opened with dlopen and called through pointers: Tremor is
// linked into our code with the same function names (and other signatures),
// so neither its header nor the library may be linked here.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio_decoders.h"

#include "bench_common.h"

namespace {

constexpr int kDecodesPerIteration = 4;

#ifdef SOUND_FIXTURE_DIR
const char* const kFile = SOUND_FIXTURE_DIR "/tone_44100_stereo.ogg";
#else
const char* const kFile = nullptr;
#endif

const std::vector<uint8_t>& TheFile() {
  static const std::vector<uint8_t> bytes = [] {
    if (kFile == nullptr) return std::vector<uint8_t>();
    std::ifstream in(kFile, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// ---- libvorbisfile, declared by hand ------------------------------------------

// Its callback table has the layout of Tremor's; its file state is opaque
// here and far smaller than the room given to it.
struct VorbisCallbacks {
  size_t (*read)(void* ptr, size_t size, size_t count, void* source);
  int (*seek)(void* source, int64_t offset, int whence);
  int (*close)(void* source);
  long (*tell)(void* source);
};
struct alignas(16) VorbisFileRoom {
  unsigned char bytes[8192];
};
using OpenCallbacksFn = int (*)(void*, VorbisFileRoom*, const char*, long, VorbisCallbacks);
using ReadFn = long (*)(VorbisFileRoom*, char*, int, int, int, int, int*);
using ClearFn = int (*)(VorbisFileRoom*);

struct Vorbisfile {
  void* library = nullptr;
  OpenCallbacksFn open_callbacks = nullptr;
  ReadFn read = nullptr;
  ClearFn clear = nullptr;
  bool ok() const { return open_callbacks && read && clear; }
};

const Vorbisfile& TheVorbisfile() {
  static const Vorbisfile lib = [] {
    Vorbisfile v;
    v.library = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL);
    if (v.library == nullptr) return v;
    v.open_callbacks = reinterpret_cast<OpenCallbacksFn>(dlsym(v.library, "ov_open_callbacks"));
    v.read = reinterpret_cast<ReadFn>(dlsym(v.library, "ov_read"));
    v.clear = reinterpret_cast<ClearFn>(dlsym(v.library, "ov_clear"));
    return v;
  }();
  return lib;
}

struct Memory {
  const uint8_t* data;
  size_t size;
  size_t pos;
};
size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  if (size == 0) return 0;
  const size_t n = std::min(size * count, m->size - m->pos) / size;
  std::memcpy(ptr, m->data + m->pos, n * size);
  m->pos += n * size;
  return n;
}
int MemSeek(void* source, int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  const int64_t base = whence == SEEK_CUR   ? int64_t(m->pos)
                       : whence == SEEK_END ? int64_t(m->size)
                                            : 0;
  if (base + offset < 0 || uint64_t(base + offset) > m->size) return -1;
  m->pos = size_t(base + offset);
  return 0;
}
long MemTell(void* source) { return long(static_cast<Memory*>(source)->pos); }

// The whole file as 16-bit little-endian PCM; its frame count, 0 on failure.
size_t DecodeWithVorbisfile(const Vorbisfile& lib, const std::vector<uint8_t>& file,
                            std::vector<uint8_t>* pcm) {
  Memory memory{file.data(), file.size(), 0};
  VorbisFileRoom vf;
  const VorbisCallbacks callbacks{MemRead, MemSeek, nullptr, MemTell};
  if (lib.open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return 0;
  pcm->clear();
  char chunk[16384];
  int link = 0;
  for (;;) {
    const long got = lib.read(&vf, chunk, sizeof(chunk), 0, 2, 1, &link);
    if (got == -3) continue;  // OV_HOLE
    if (got <= 0) break;
    pcm->insert(pcm->end(), chunk, chunk + got);
  }
  lib.clear(&vf);
  return pcm->size() / 4;  // the file is stereo
}

bool Ready(benchmark::State& state) {
  if (TheFile().empty()) {
    state.SkipWithError("the generated Ogg file is missing (build the sound_fixtures target)");
    return false;
  }
  return true;
}

void BM_Ogg_Ours(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto& file = TheFile();
  int64_t frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kDecodesPerIteration; ++i) {
      platform::audio::DecodedAudio audio;
      if (!platform::audio::decode_ogg(file.data(), file.size(), &audio))
        state.SkipWithError("our decoder failed");
      frames += audio.frames();
      benchmark::DoNotOptimize(audio.pcm.data());
    }
  }
  state.SetItemsProcessed(frames);
}

void BM_Ogg_Vorbisfile(benchmark::State& state) {
  if (!Ready(state)) return;
  const Vorbisfile& lib = TheVorbisfile();
  if (!lib.ok()) {
    state.SkipWithError("libvorbisfile.so.3 cannot be opened");
    return;
  }
  const auto& file = TheFile();
  int64_t frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kDecodesPerIteration; ++i) {
      std::vector<uint8_t> pcm;
      const size_t got = DecodeWithVorbisfile(lib, file, &pcm);
      if (got == 0) state.SkipWithError("libvorbisfile failed");
      frames += int64_t(got);
      benchmark::DoNotOptimize(pcm.data());
    }
  }
  state.SetItemsProcessed(frames);
}

BENCHMARK(BM_Ogg_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ogg_Vorbisfile)->Unit(benchmark::kMillisecond);

// Prints the runs as usual, then our speed as a ratio to libvorbisfile's
// (above 1: ours is faster).
class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const double ours = bench_common::Rate("BM_Ogg_Ours");
    const double theirs = bench_common::Rate("BM_Ogg_Vorbisfile");
    std::printf("\n%-10s %16s %16s %14s %8s\n", "format", "ours frames/s", "library frames/s",
                "library", "ratio");
    if (ours > 0)
      std::printf("%-10s %16.4g %16.4g %14s %8.3f\n", "Ogg", ours, theirs, "libvorbisfile",
                  bench_common::Ratio(ours, theirs));
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
