/*
 * Parses a crash dump and an ELF file from copies of their bytes in memory. For the dump, Read
 * walks the stream directory; offsets found in the file go through Slice, which checks them
 * against the file's end and copies the piece out, and Get then takes fields from that copy. Each
 * list is built in a local and stored in its optional only when complete, so a failure can leave
 * the results of earlier streams but not half a list. The ELF reader keeps the file's bytes so
 * that FindSymbol can search them later.
 */
#include "support/MinidumpReader.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test_support {

namespace {

// Copies with memcpy because a field may lie at any alignment. Nothing is checked here: the caller
// must have made sure that sizeof(T) bytes follow `at`. The value is taken in the host's byte
// order.
template <typename T>
T Get(const std::string& bytes, size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The top bits of the first byte tell the length, and each further byte carries six bits: 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Stream types and sizes of the format.
constexpr uint32_t kThreadList = 3, kModuleList = 4, kMemoryList = 5, kException = 6,
                   kSystemInfo = 7, kMiscInfo = 15;
constexpr uint32_t kThreadSize = 48, kModuleSize = 108, kDescriptorSize = 16;
constexpr uint32_t kContextSize = 1232;

// A list stream: a count, then the entries (some writers pad the count to
// eight bytes).
bool ListStart(uint32_t stream_size, uint32_t count, uint32_t entry_size, uint32_t& first) {
  // Widened to 64 bits so that a huge count cannot wrap to a product that fits the stream. Two
  // threads take 96 bytes: a stream of 100 starts its entries at 4, one of 104 at 8. The exact
  // match also keeps the reads of every entry inside the stream.
  const uint64_t entries = uint64_t{count} * entry_size;
  if (stream_size == 4 + entries) {
    first = 4;
    return true;
  }
  if (stream_size == 8 + entries) {
    first = 8;
    return true;
  }
  return false;
}

}  // namespace

// Returns false so that a caller can fail and leave in one statement. A later call replaces the
// message of an earlier one.
bool MinidumpReader::Fail(const std::string& why) {
  error_ = why;
  return false;
}

bool MinidumpReader::Slice(uint32_t rva, uint64_t size, std::string& out, const char* what) {
  // The sum is made in 64 bits, since two large 32-bit values could wrap to a small one. An empty
  // piece right at the file's end is accepted.
  if (uint64_t{rva} + size > bytes_.size())
    return Fail(std::string(what) + " lies outside the file (rva " + std::to_string(rva) +
                ", size " + std::to_string(size) + ")");
  out = bytes_.substr(rva, size);
  return true;
}

bool MinidumpReader::String(uint32_t rva, std::string& out) {
  std::string head;
  if (!Slice(rva, 4, head, "a string's length")) return false;
  const uint32_t length = Get<uint32_t>(head, 0);
  if (length % 2 != 0) return Fail("a string of an odd byte count");
  std::string units;
  // The stored length counts bytes without the terminator, so two more are fetched to check it:
  // "Ab" has length 4 and takes 6 bytes after the count.
  if (!Slice(rva + 4, uint64_t{length} + 2, units, "a string")) return false;
  if (Get<uint16_t>(units, length) != 0) return Fail("a string without its terminator");
  out.clear();
  for (uint32_t i = 0; i < length; i += 2) {
    uint32_t code = Get<uint16_t>(units, i);
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The test of i +
    // 2 keeps the terminator from being taken as a second half; an unpaired half is encoded as it
    // stands.
    if (code >= 0xD800 && code < 0xDC00 && i + 2 < length) {
      const uint32_t low = Get<uint16_t>(units, i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, code);
  }
  return true;
}

bool MinidumpReader::Context(uint32_t size, uint32_t rva, MinidumpContext& out) {
  // A size of zero means no context: the offset is ignored and `out` keeps its defaults.
  if (size == 0) return true;
  if (size != kContextSize) return Fail("a context of " + std::to_string(size) + " bytes");
  std::string context;
  if (!Slice(rva, size, context, "a context")) return false;
  out.flags = Get<uint32_t>(context, 0x30);
  out.rsp = Get<uint64_t>(context, 0x98);
  out.rbp = Get<uint64_t>(context, 0xA0);
  out.rip = Get<uint64_t>(context, 0xF8);
  return true;
}

// Nothing from an earlier call is cleared, and stream_types is appended to, so each dump needs a
// fresh reader.
bool MinidumpReader::Read(const std::string& bytes) {
  bytes_ = bytes;
  if (bytes_.size() < 32) return Fail("shorter than the header");
  if (bytes_.compare(0, 4, "MDMP") != 0) return Fail("no MDMP signature");
  version_ = Get<uint32_t>(bytes_, 4);
  const uint32_t count = Get<uint32_t>(bytes_, 8);
  const uint32_t directory_rva = Get<uint32_t>(bytes_, 12);
  std::string directory;
  if (!Slice(directory_rva, uint64_t{count} * 12, directory, "the stream directory")) return false;

  for (uint32_t s = 0; s < count; ++s) {
    const uint32_t type = Get<uint32_t>(directory, s * 12);
    const uint32_t size = Get<uint32_t>(directory, s * 12 + 4);
    const uint32_t rva = Get<uint32_t>(directory, s * 12 + 8);
    // Noted before the content is looked at, so types without a branch below are listed too; of
    // those only the range is checked.
    stream_types.push_back(type);
    std::string stream;
    if (!Slice(rva, size, stream, "a stream")) return false;

    if (type == kSystemInfo) {
      if (size < 56) return Fail("a short system info stream");
      MinidumpSystemInfo info;
      info.architecture = Get<uint16_t>(stream, 0);
      info.processors = static_cast<uint8_t>(stream[6]);
      info.platform = Get<uint32_t>(stream, 20);
      if (!String(Get<uint32_t>(stream, 24), info.description)) return false;
      system_info = info;
    } else if (type == kMiscInfo) {
      // The stream's first field repeats its own size, which must agree with the directory.
      if (size < 24 || Get<uint32_t>(stream, 0) != size) return Fail("a bad misc info stream");
      // The lowest flag bit says that the process id is valid; without it the optional stays
      // empty.
      if (Get<uint32_t>(stream, 4) & 1) process_id = Get<uint32_t>(stream, 8);
    } else if (type == kThreadList) {
      if (size < 4) return Fail("a short thread list");
      const uint32_t n = Get<uint32_t>(stream, 0);
      uint32_t at = 0;
      if (!ListStart(size, n, kThreadSize, at)) return Fail("a thread list of the wrong size");
      std::vector<MinidumpThread> list;
      for (uint32_t i = 0; i < n; ++i, at += kThreadSize) {
        MinidumpThread thread;
        thread.id = Get<uint32_t>(stream, at);
        thread.teb = Get<uint64_t>(stream, at + 16);
        thread.stack_start = Get<uint64_t>(stream, at + 24);
        // The file stores a piece's size before its offset, hence the later field is passed first.
        if (!Slice(Get<uint32_t>(stream, at + 36), Get<uint32_t>(stream, at + 32), thread.stack,
                   "a thread's stack"))
          return false;
        thread.context_size = Get<uint32_t>(stream, at + 40);
        if (!Context(thread.context_size, Get<uint32_t>(stream, at + 44), thread.context))
          return false;
        list.push_back(thread);
      }
      threads = list;
    } else if (type == kModuleList) {
      if (size < 4) return Fail("a short module list");
      const uint32_t n = Get<uint32_t>(stream, 0);
      uint32_t at = 0;
      if (!ListStart(size, n, kModuleSize, at)) return Fail("a module list of the wrong size");
      std::vector<MinidumpModule> list;
      for (uint32_t i = 0; i < n; ++i, at += kModuleSize) {
        MinidumpModule module;
        module.base = Get<uint64_t>(stream, at);
        module.size = Get<uint32_t>(stream, at + 8);
        if (!String(Get<uint32_t>(stream, at + 20), module.name)) return false;
        const uint32_t cv_size = Get<uint32_t>(stream, at + 76);
        // A module without a record is accepted and keeps signature 0 and an empty build id.
        if (cv_size > 0) {
          std::string record;
          if (cv_size < 4 || !Slice(Get<uint32_t>(stream, at + 80), cv_size, record, "a CV record"))
            return Fail("a bad CodeView record");
          module.code_view_signature = Get<uint32_t>(record, 0);
          // The number's bytes from the top down are B, p, E, L; a little-endian file holds them
          // reversed. The rest of the record, whatever its length, is the build id.
          if (module.code_view_signature == 0x4270454C) module.build_id = record.substr(4);
        }
        list.push_back(module);
      }
      modules = list;
    } else if (type == kMemoryList) {
      if (size < 4) return Fail("a short memory list");
      const uint32_t n = Get<uint32_t>(stream, 0);
      uint32_t at = 0;
      if (!ListStart(size, n, kDescriptorSize, at)) return Fail("a memory list of the wrong size");
      std::vector<MinidumpRange> list;
      for (uint32_t i = 0; i < n; ++i, at += kDescriptorSize) {
        MinidumpRange range;
        range.start = Get<uint64_t>(stream, at);
        if (!Slice(Get<uint32_t>(stream, at + 12), Get<uint32_t>(stream, at + 8), range.bytes,
                   "a memory range"))
          return false;
        list.push_back(range);
      }
      memory = list;
    } else if (type == kException) {
      // The last field read, the context's offset at 164, ends exactly at 168.
      if (size != 168) return Fail("an exception stream of the wrong size");
      MinidumpException e;
      e.thread_id = Get<uint32_t>(stream, 0);
      e.code = Get<uint32_t>(stream, 8);
      e.flags = Get<uint32_t>(stream, 12);
      e.address = Get<uint64_t>(stream, 24);
      e.context_size = Get<uint32_t>(stream, 160);
      if (!Context(e.context_size, Get<uint32_t>(stream, 164), e.context)) return false;
      exception = e;
    }
  }
  return true;
}

// The pointer leads into the reader's own list, so it must not outlive the reader. Null stands
// both for an absent list and for an unknown id.
const MinidumpThread* MinidumpReader::FindThread(uint32_t id) const {
  if (!threads) return nullptr;
  for (const MinidumpThread& thread : *threads)
    if (thread.id == id) return &thread;
  return nullptr;
}

const MinidumpModule* MinidumpReader::ModuleAt(uint64_t address) const {
  if (!modules) return nullptr;
  // Subtracting, once the address is known not to be below the base, avoids a sum that could
  // overflow. The end is exclusive: base 0x1000 with size 0x200 holds 0x11FF but not 0x1200.
  for (const MinidumpModule& module : *modules)
    if (address >= module.base && address - module.base < module.size) return &module;
  return nullptr;
}

// ---- ELF ------------------------------------------------------------------------------------

bool ElfFile::Read(const std::string& path) {
  // A file that cannot be opened gives no bytes and fails the size check below.
  std::ifstream in(path, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (bytes_.size() < sizeof(Elf64_Ehdr) || bytes_.compare(0, SELFMAG, ELFMAG) != 0 ||
      bytes_[EI_CLASS] != ELFCLASS64)
    return false;
  const auto header = Get<Elf64_Ehdr>(bytes_, 0);
  position_independent = header.e_type == ET_DYN;
  if (header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > bytes_.size()) return false;
  bool based = false;
  for (int i = 0; i < header.e_phnum; ++i) {
    const auto segment = Get<Elf64_Phdr>(bytes_, header.e_phoff + i * sizeof(Elf64_Phdr));
    // Only the first loadable segment starting within the file's first 4096 bytes counts. Without
    // one Read returns false, even if a build id was found.
    if (segment.p_type == PT_LOAD && !based && segment.p_offset < 4096) {
      first_load_base = segment.p_vaddr - segment.p_offset;
      based = true;
    }
    if (segment.p_type != PT_NOTE || segment.p_offset + segment.p_filesz > bytes_.size()) continue;
    // Padded as counted from the segment's start (see the dump writer).
    const uint64_t align = segment.p_align == 8 ? 8 : 4;
    const uint64_t start = segment.p_offset;
    // Rounds the distance from the segment's start, not the file offset: with an alignment of 8,
    // start + 18 becomes start + 24 even where start is no multiple of 8.
    auto aligned = [&](uint64_t at) { return start + ((at - start + align - 1) & ~(align - 1)); };
    for (uint64_t at = start; at + sizeof(Elf64_Nhdr) <= start + segment.p_filesz;) {
      const auto note = Get<Elf64_Nhdr>(bytes_, at);
      const uint64_t name = at + sizeof note;
      const uint64_t desc = aligned(name + note.n_namesz);
      if (desc + note.n_descsz > bytes_.size()) break;
      // The name's size of 4 includes its zero byte, so the string is built with an explicit
      // length to keep that byte.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          bytes_.compare(name, 4, std::string("GNU\0", 4)) == 0)
        build_id = bytes_.substr(desc, note.n_descsz);
      at = aligned(desc + note.n_descsz);
    }
  }
  return based;
}

bool ElfFile::FindSymbol(const std::string& name, uint64_t& value, uint64_t& size) const {
  // Covers a call before any file was read.
  if (bytes_.size() < sizeof(Elf64_Ehdr)) return false;
  const auto header = Get<Elf64_Ehdr>(bytes_, 0);
  if (header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes_.size()) return false;
  // The full table is searched through before the dynamic one, which is often all that a stripped
  // file has left.
  for (uint32_t kind : {uint32_t{SHT_SYMTAB}, uint32_t{SHT_DYNSYM}}) {
    for (int i = 0; i < header.e_shnum; ++i) {
      const auto section = Get<Elf64_Shdr>(bytes_, header.e_shoff + i * sizeof(Elf64_Shdr));
      if (section.sh_type != kind || section.sh_link >= header.e_shnum) continue;
      const auto strings =
          Get<Elf64_Shdr>(bytes_, header.e_shoff + section.sh_link * sizeof(Elf64_Shdr));
      if (section.sh_offset + section.sh_size > bytes_.size() ||
          strings.sh_offset + strings.sh_size > bytes_.size())
        continue;
      for (uint64_t at = section.sh_offset;
           at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size; at += sizeof(Elf64_Sym)) {
        const auto symbol = Get<Elf64_Sym>(bytes_, at);
        // A value of zero is passed over, as imported symbols have it, so the search goes on to a
        // definition.
        if (symbol.st_name >= strings.sh_size || symbol.st_value == 0) continue;
        const char* text = bytes_.data() + strings.sh_offset + symbol.st_name;
        // The length is bounded by what is left of the string table, and the text is compared only
        // when the lengths agree.
        if (strnlen(text, strings.sh_size - symbol.st_name) == name.size() && name == text) {
          value = symbol.st_value;
          size = symbol.st_size;
          return true;
        }
      }
    }
  }
  return false;
}

std::string ToHex(const std::string& bytes) {
  std::ostringstream out;
  static const char digits[] = "0123456789abcdef";
  // Unsigned, because a negative char would index before the digits; 0xAF gives "af".
  for (unsigned char c : bytes) out << digits[c >> 4] << digits[c & 15];
  return out.str();
}

}  // namespace test_support
