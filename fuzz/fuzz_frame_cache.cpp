// Animation frame cache files from arbitrary bytes: one input is a whole
// "_anim.dat" file. It is read from a file as the skin reads it. Reading
// either succeeds, with no more frames than the bytes can hold, or fails with
// the stream's failure; load_frame_cache never throws and gives data exactly
// when reading succeeded. Frames past the end are all zero. What was read is
// saved and read back to the same frames and frame size. Never a crash, hang
// or sanitizer report.
//
// The seed corpus in fuzz/corpus/fuzz_frame_cache is written by the frame
// data tests (tests/engine/mobrin/spots/animation_data_test.cpp: run them with
// HALVO_WRITE_FUZZ_SEEDS=1). A longer run (a folder of your own first:
// libFuzzer adds what it finds to the first folder):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_frame_cache -max_total_time=60 WORK fuzz/corpus/fuzz_frame_cache

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/spots/AnimationData.h"

namespace {

using halvo::mobrin::AnimationFrame;
using halvo::mobrin::AnimationOptimizedData;

constexpr const char* kTarget = "fuzz_frame_cache";

bool same_frames(const AnimationOptimizedData& a, const AnimationOptimizedData& b) {
  if (a.frame_count() != b.frame_count() || a.frame_size() != b.frame_size()) return false;
  for (int i = 0; i < a.frame_count(); ++i) {
    if (!(a.frame(static_cast<unsigned>(i)) == b.frame(static_cast<unsigned>(i)))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    halvo::set_log_limit(7, -2147483647);
    return fuzz_support::ScratchFolder(kTarget);
  }();
  fuzz_support::WriteFile(kTarget, folder + "fuzz_anim.dat", data, size);

  AnimationOptimizedData read;
  bool loaded = false;
  try {
    loaded = read.load(folder + "fuzz_anim.dat");
    fuzz_support::Check(loaded, kTarget, "an existing file was not read");
  } catch (const std::exception&) {
    fuzz_support::Check(read.frame_count() == 0, kTarget, "a failed read kept frames");
  }

  const auto cached = halvo::mobrin::load_frame_cache(folder + "fuzz.png");
  fuzz_support::Check((cached != nullptr) == loaded, kTarget, "load_frame_cache and load disagree");
  if (!loaded) return 0;

  // Marker, count, 25 bytes a frame, frame size.
  fuzz_support::Check(static_cast<size_t>(read.frame_count()) * 25 + 13 <= size, kTarget,
                      "more frames than the bytes hold");
  fuzz_support::Check(same_frames(read, *cached), kTarget, "two reads differ");
  const AnimationFrame past = read.frame(static_cast<unsigned>(read.frame_count()));
  fuzz_support::Check(past == AnimationFrame{} && read.frame(~0u) == AnimationFrame{}, kTarget,
                      "a frame past the end is not zero");

  fuzz_support::Check(read.save(folder + "round_anim.dat"), kTarget, "cannot save");
  AnimationOptimizedData back;
  fuzz_support::Check(back.load(folder + "round_anim.dat"), kTarget, "cannot read the save");
  fuzz_support::Check(same_frames(read, back), kTarget, "the save reads back differently");
  return 0;
}
