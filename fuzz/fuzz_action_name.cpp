// Reading an action name from arbitrary bytes, as scenes and saved games
// carry them inside a larger stream.
//
// The input is a mode byte, then the name's stream body as it stands inside
// a stream (no stream header: the int32 version, then the text as a
// string). The mode's bit 1 reads through a buffer that cannot tell what
// remains (as a pipe) instead of a memory buffer; bit 2 turns the stream's
// exceptions on (13) instead of off (0). Higher bits are ignored.
//
// A read may end in the core library's failure (with exceptions on) or a
// failed stream, nothing else; a failed read leaves the name as it was. A
// read that succeeds interns the text (at most one new id); written back and
// read again it gives the same name and the same bytes.
//
// Every text read stays in the process-wide name table (names are never
// removed), so a long run grows the process slowly.
//
// The seeds (fuzz/corpus/fuzz_action_name/) are small bodies: a known name,
// an empty one, one with bytes beyond ASCII, one with a -1 length, a
// truncated one and one with a huge length, through both buffers and both
// exception settings. A longer run, with a folder of your own (WORK below):
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_action_name -max_total_time=60 WORK fuzz/corpus/fuzz_action_name
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/stream.h"

namespace fuzz_action_name {

using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::ActionNameTable;

constexpr const char* target = "fuzz_action_name";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, target, what); }

std::string write(const ActionName& name) {
  std::stringbuf buffer;
  halvo::io::OStream out(&buffer);
  out << name;
  Check(out.good(), "writing a name failed");
  return buffer.str();
}

}  // namespace fuzz_action_name

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_action_name;
  fuzz_support::SilenceLogs();
  if (size == 0) return 0;
  const bool sequential = (data[0] & 1) != 0;
  const bool exceptions = (data[0] & 2) != 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  auto buffer = fuzz_support::MemoryBuffer(sequential, body);
  halvo::io::IStream in(buffer.get());
  in.set_exceptions(exceptions ? 13 : 0);
  const ActionName before("fuzz_action_name_before");
  ActionName name = before;
  const int32_t table_size = ActionNameTable::instance().size();
  bool failed = false;
  try {
    in >> name;
  } catch (const halvo::io::Failure&) {
    failed = true;
  }
  failed = failed || !in.good();
  Check(ActionNameTable::instance().size() <= table_size + 1,
        "one read interned more than one text");
  if (failed) {
    Check(name == before, "a failed read changed the name");
    return 0;
  }
  Check(ActionName(name.name()) == name, "the name read is not the table's id of its text");

  const std::string written = write(name);
  auto again_buffer = fuzz_support::MemoryBuffer(sequential, written);
  halvo::io::IStream again(again_buffer.get());
  ActionName reread;
  again >> reread;
  Check(again.good(), "reading back what was written failed");
  Check(reread == name, "the name read back differs");
  Check(write(reread) == written, "writing the name read back gives other bytes");
  return 0;
}
