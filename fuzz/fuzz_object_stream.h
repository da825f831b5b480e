#pragma once
// What the stream bad-input test uses of the object-stream fuzz target: how
// one input is read, its checks and its seed corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_object_stream {

enum class BufferKind : uint8_t { seekable, sequential, file, package };

// How one input is read, from its first byte: the value modulo 4 is the
// buffer kind, the bit of 4 masks the exceptions off, the bit of 8 reads only
// the shared and the counted root (the layout of streams kept from before the
// other roots were added); higher bits are ignored.
struct Mode {
  BufferKind kind = BufferKind::seekable;
  bool exceptions = true;
  bool two_roots = false;
};

struct Outcome {
  bool read = false;       // every root read and the stream still good
  bool raised = false;     // the read ended in the core library's failure
  bool round_trip = true;  // a sound read wrote what reads back the same
  size_t left_alive = 0;   // objects alive once every reference was let go
};

// One stream (no selector byte) read as the mode says.
Outcome read_through(const std::string& bytes, const Mode& mode);
// One fuzz input: its selector byte, then the stream.
bool check_input(const std::string& bytes);
// Where file-backed reads keep their files.
void use_scratch_folder(const std::string& folder);
// The generated seeds, by file name.
std::vector<std::pair<std::string, std::string>> object_stream_seeds();
// The seeds kept as they were found.
const std::vector<std::string>& kept_seed_names();

}  // namespace fuzz_object_stream
