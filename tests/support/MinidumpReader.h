#pragma once
// Readers of two file formats for the crash-dump tests, written from the
// formats' public descriptions and independent of the code that writes
// them: the minidump ("MDMP": header, stream directory and the streams the
// tests look at), and the little of an ELF file the tests compare with (the
// GNU build id, the symbols and the load address of the first segment).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The registers of a CONTEXT_AMD64 the tests look at.
struct MinidumpContext {
  uint32_t flags = 0;
  uint64_t rip = 0, rsp = 0, rbp = 0;
};

struct MinidumpThread {
  uint32_t id = 0;
  uint64_t teb = 0;
  uint64_t stack_start = 0;
  std::string stack;  // the stack bytes
  uint32_t context_size = 0;
  MinidumpContext context;
};

struct MinidumpModule {
  uint64_t base = 0;
  uint32_t size = 0;
  std::string name;  // UTF-8
  uint32_t code_view_signature = 0;
  std::string build_id;  // the bytes after a "BpEL" signature
};

struct MinidumpRange {
  uint64_t start = 0;
  std::string bytes;
};

struct MinidumpException {
  uint32_t thread_id = 0;
  uint32_t code = 0;
  uint32_t flags = 0;
  uint64_t address = 0;
  uint32_t context_size = 0;
  MinidumpContext context;
};

struct MinidumpSystemInfo {
  uint16_t architecture = 0;
  uint8_t processors = 0;
  uint32_t platform = 0;
  std::string description;
};

class MinidumpReader {
 public:
  // Reads a whole dump; false, with the reason in error(), when anything in
  // it points outside the file or has the wrong size.
  bool Read(const std::string& bytes);
  const std::string& error() const { return error_; }

  uint32_t version() const { return version_; }
  std::vector<uint32_t> stream_types;
  std::optional<MinidumpSystemInfo> system_info;
  std::optional<uint32_t> process_id;  // from the misc info stream
  std::optional<std::vector<MinidumpThread>> threads;
  std::optional<std::vector<MinidumpModule>> modules;
  std::optional<std::vector<MinidumpRange>> memory;
  std::optional<MinidumpException> exception;

  const MinidumpThread* FindThread(uint32_t id) const;
  const MinidumpModule* ModuleAt(uint64_t address) const;

 private:
  bool Fail(const std::string& why);
  bool Slice(uint32_t rva, uint64_t size, std::string& out, const char* what);
  bool String(uint32_t rva, std::string& out);
  bool Context(uint32_t size, uint32_t rva, MinidumpContext& out);

  std::string bytes_;
  std::string error_;
  uint32_t version_ = 0;
};

struct ElfFile {
  std::string build_id;          // the GNU build id note's bytes; empty without one
  uint64_t first_load_base = 0;  // p_vaddr - p_offset of the segment holding the file's start
  bool position_independent = false;

  // Reads the file at `path`; false when it is no 64-bit ELF file.
  bool Read(const std::string& path);
  // The value and size of the symbol `name` (the symbol table, else the
  // dynamic one); false when it has none.
  bool FindSymbol(const std::string& name, uint64_t& value, uint64_t& size) const;

 private:
  std::string bytes_;
};

// Bytes as lower-case hexadecimal, for messages.
std::string ToHex(const std::string& bytes);

}  // namespace test_support
