// Reading a script action's record (a name and its text properties) from
// arbitrary bytes, as level files and saved games carry it inside a larger
// stream.
//
// The input is a mode byte, then the record's stream body as it stands
// inside a stream (no stream header: int32 version, the name as a string,
// the int32 pair count, then key and value strings). The mode's bit 1 reads
// through a buffer that cannot tell what remains (as a pipe) instead of a
// memory buffer; bit 2 turns the stream's exceptions on (13) instead of off
// (0). Higher bits are ignored.
//
// A read may end in the core library's failure (with exceptions on) or a
// failed stream, nothing else; it never allocates for a count or a length
// that no data backs. A read that succeeds, written back and read again,
// gives an equal record and the same bytes; the getters take any value
// without harm.
//
// The seeds (fuzz/corpus/fuzz_named_properties/) are small bodies: records
// with several pairs (texts of floats, bools, points), an empty map, a
// repeated key, a truncated pair, a negative and a huge count, through both
// buffers and both exception settings. A longer run, with a folder of your
// own (WORK below):
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_named_properties -max_total_time=60 WORK fuzz/corpus/fuzz_named_properties
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/stream.h"

namespace fuzz_named_properties {

using halvo::mobrin_game::NamedProperties;

constexpr const char* target = "fuzz_named_properties";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, target, what); }

std::string write(const NamedProperties& record) {
  std::stringbuf buffer;
  halvo::io::OStream out(&buffer);
  out << record;
  Check(out.good(), "writing a record failed");
  return buffer.str();
}

// Every getter on every key: any text converts without harm.
void read_every_value(const NamedProperties& record) {
  for (const auto& [key, value] : record.properties()) {
    std::string text;
    float number = 0;
    int integer = 0;
    bool flag = false;
    halvo::math::Point2<int> point;
    halvo::math::Vector2<int> vector;
    Check(record.get_string(key, text) && text == value, "get_string differs from the map");
    Check(record.get_float(key, number), "get_float of a present key failed");
    Check(record.get_int(key, integer), "get_int of a present key failed");
    Check(record.get_bool(key, flag) && flag == (value == "true"), "get_bool is not \"true\"");
    Check(record.get_point(key, point) == record.get_vector(key, vector),
          "points and vectors are read apart");
  }
}

}  // namespace fuzz_named_properties

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_named_properties;
  fuzz_support::SilenceLogs();
  if (size == 0) return 0;
  const bool sequential = (data[0] & 1) != 0;
  const bool exceptions = (data[0] & 2) != 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  auto buffer = fuzz_support::MemoryBuffer(sequential, body);
  halvo::io::IStream in(buffer.get());
  in.set_exceptions(exceptions ? 13 : 0);
  NamedProperties record("fuzz_named_properties_before");
  record.set("stale", 1);
  bool failed = false;
  try {
    in >> record;
  } catch (const halvo::io::Failure&) {
    failed = true;
  }
  failed = failed || !in.good();
  // Whatever was kept reads without harm.
  read_every_value(record);
  if (failed) return 0;

  const std::string written = write(record);
  auto again_buffer = fuzz_support::MemoryBuffer(sequential, written);
  halvo::io::IStream again(again_buffer.get());
  NamedProperties reread;
  again >> reread;
  Check(again.good(), "reading back what was written failed");
  Check(reread == record, "the record read back differs");
  Check(write(reread) == written, "writing the record read back gives other bytes");
  return 0;
}
