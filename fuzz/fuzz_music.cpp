// The music library's decoders on arbitrary bytes: the whole-file decoders,
// a stream decoder read and moved about, and the library's streams and
// modules played through the mixer (manual output). Every input ends in
// sound or in a refusal without crashing, hanging or allocating more than
// the cap; decoded sound has a layout the mixer takes, whole frames only;
// bytes that decode whole also open as a stream; freed songs are gone.
//
// Seeds (fuzz/corpus/fuzz_music/): a short mono Ogg Vorbis and a short mono
// MP3 (copies of the tests' generated files), a 16-bit stereo WAV with an
// odd LIST chunk and its pad byte, an 8-bit mono WAV with its data before
// its format, and a two-order ProTracker module. The test
// MusicFuzzSeeds.CorpusIsWhatTheGeneratorWrites in
// tests/platform/music_library_test.cpp checks them, and rewrites them when
// HALVO_WRITE_FUZZ_SEEDS=1 is set (build/bin/platform_music_library_test
// --gtest_filter='MusicFuzzSeeds.*').
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_music -max_len=16384 -timeout=10 WORK fuzz/corpus/fuzz_music
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/audio_decoders.h"
#include "platform/music_library.h"
#include "platform/sound_device.h"

namespace {

constexpr const char* kTarget = "fuzz_music";
constexpr size_t kMaxDecodedBytes = 32u << 20;

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

// Made once and never destroyed: the mixer outlives every input.
platform::MusicLibrary& Library() {
  static platform::MusicLibrary* library = [] {
    platform::set_manual_output(true);
    auto* made = new platform::MusicLibrary;
    Check(made->init(), "the library cannot join the output");
    return made;
  }();
  return *library;
}

void Render(int frames) {
  static std::vector<int16_t> out;
  out.resize(static_cast<size_t>(frames) * 2);
  platform::render_frames(out.data(), frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace audio = platform::audio;
  namespace music = platform::music;

  audio::DecodedAudio decoded;
  const bool whole = audio::decode_file(data, size, &decoded, kMaxDecodedBytes);
  if (whole) {
    Check(decoded.channels == 1 || decoded.channels == 2, "a channel count the mixer refuses");
    Check(decoded.bits == 8 || decoded.bits == 16, "a sample size the mixer refuses");
    Check(decoded.rate >= 1 && decoded.rate <= 200000, "a rate out of range");
    Check(!decoded.pcm.empty() && decoded.pcm.size() <= kMaxDecodedBytes, "a size past the cap");
    Check(decoded.pcm.size() % (decoded.channels * decoded.bits / 8) == 0, "a partial frame");
    if (decoded.bits == 8)
      Check(audio::sniff_format(data, size) == audio::FileFormat::kWav,
            "8-bit sound from a compressed file");
  }

  if (auto stream = audio::open_stream(data, size)) {
    Check(stream->channels() == 1 || stream->channels() == 2, "a stream of odd channels");
    std::vector<int16_t> pcm(1024 * 2);
    size_t frames = 0;
    for (int i = 0; i < 8; ++i) frames += stream->read(pcm.data(), 1024);
    if (stream->seek(frames / 2)) stream->read(pcm.data(), 1024);
    Check(!stream->seek(uint64_t{1} << 40), "a seek past any end succeeded");
    Check(stream->read(pcm.data(), 1024) == 0, "sound read past the end");
  } else {
    Check(!whole, "decodes whole but does not open as a stream");
  }

  platform::MusicLibrary& library = Library();
  const platform::MusicHandle stream = library.create_stream(data, size, music::kFlagLoop);
  Check((stream != 0) == (audio::open_stream(data, size) != nullptr),
        "the library and the decoders disagree");
  if (stream != 0) {
    library.channel_play(stream, true);
    Render(2048);
    library.set_stream_position(stream, 4000);
    library.channel_set_flags(stream, 0);
    Render(2048);
    library.free_stream(stream);
  }
  const platform::MusicHandle module = library.load_module(data, size, 0);
  if (module != 0) {
    library.channel_play(module, true);
    Render(2048);
    library.set_module_order(module, 1);
    library.set_module_amplify(module, 80);
    Render(2048);
    library.free_module(module);
  }
  Check(library.song_count() == 0, "a freed song is still there");
  return 0;
}
