// Reading a saved cubic curve from arbitrary bytes. The first input byte
// selects the stream's exceptions (bit 0 set: on, 13; clear: off); the rest
// is an object stream with its header holding one curve record.
//
// A read may end in the core library's failure, nothing else; it never
// crashes, hangs or allocates without bound, and a failed read leaves the
// curve as it was. A curve read successfully is written back; reading that
// output and writing it again gives the same bytes. Evaluating any curve read
// never crashes.
//
// The seed corpus is what the cubic curve test's writer makes; that test
// checks the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_keyframe_test --gtest_filter='CubicSeeds.*'

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/g/CubicInterpolator.h"
#include "halvo/stream.h"

namespace {

using Curve = halvo::g::CubicInterpolator<float>;

constexpr const char* kTarget = "fuzz_cubic";

// Reads one curve; false when the stream failed (with or without a throw).
bool read_curve(const std::string& bytes, int32_t exceptions, Curve& curve) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(exceptions);
  try {
    in.read_header();
    if (!in.good()) return false;
    curve.read(in);
  } catch (const halvo::Exception&) {
    fuzz_support::Check(exceptions != 0, kTarget, "a failure was raised with exceptions off");
    return false;
  }
  return in.good();
}

std::string write_curve(const Curve& curve) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  curve.write(out);
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t exceptions = (data[0] & 1) ? 13 : 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  Curve curve;
  curve.add_key(42.0f, 0.0f);
  if (!read_curve(bytes, exceptions, curve)) {
    fuzz_support::Check(curve.keys().size() == 1 && curve.keys()[0].value == 42.0f, kTarget,
                        "a failed read changed the curve");
    return 0;
  }

  const std::string first = write_curve(curve);
  Curve again;
  fuzz_support::Check(read_curve(first, exceptions, again), kTarget,
                      "a curve written back does not read");
  fuzz_support::Check(write_curve(again) == first, kTarget, "writing back is not stable");

  for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 1e30f}) curve.value_at(t);
  return 0;
}
