/*
 * Turns a fault into a text report. Filter passes the fault to BuildReport, which has
 * report_worker compose the text in static buffers, replace addresses from a map file, write
 * crash.txt and show the box. If the worker does not finish, the calling code composes the report
 * again without demangling or map file and sends it to the file and standard error. The report's
 * address pairs (four hex digits, a colon, eight hex digits) are the pattern SymbolizeWithMapFile
 * searches for, so the two formats must change together.
 */
#include "framework/base/CrashHandler.h"

#include <cxxabi.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "halvo/CrashDump.h"
#include "platform/crash.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace Kovra {

namespace {

namespace crash = platform::crash;

// Filled by Install and put back by Uninstall. A second Install in a row would store Filter itself
// here and lose the real predecessor.
crash::Handler g_previous = nullptr;

// Reports live in static storage: the first one is built inside a signal
// handler, where nothing may be allocated.
char g_title_storage[64];
// Bounds the raw report alone: the map file step works on a std::string copy, which may grow
// beyond this size.
char g_report_storage[64 * 1024];
// Holds one demangled name at a time; the next frame overwrites it. The symbol walk passes 256 as
// the size, so a longer name is cut to 255 characters.
char g_name_storage[1024];

// The name is a string literal, so ExceptionName can hand it out without copying or allocating.
struct ExceptionNameEntry {
  uint32_t code;
  const char* name;
};

// The first equal code wins.
constexpr ExceptionNameEntry kExceptionNames[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// An exception nobody caught carries the code the system gives C++
// exceptions; an abort the code of a fatal application exit.
constexpr uint32_t kCppExceptionCode = 0xE06D7363;
// Neither this code nor the one above is in kExceptionNames, so both are reported as "Unknown
// exception" with their number.
constexpr uint32_t kFatalAppExitCode = 0x40000015;

// A name turned into its readable form into `out`; null when it cannot be.
using Undecorate = const char* (*)(const char* name, char* out, size_t size);

// __cxa_demangle allocates its result with malloc, so the plain report passes a null Undecorate
// instead of this function. The text is copied to out, cut to size - 1 characters, and the
// allocation is freed here.
const char* demangle(const char* name, char* out, size_t size) {
  int status = -1;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || !text) {
    std::free(text);
    return nullptr;
  }
  std::snprintf(out, size, "%s", text);
  std::free(text);
  return out;
}

// Returns a pointer into path, valid as long as path is. Both separators count: "a\b/c.so" gives
// "c.so", a path ending in a separator gives an empty string, and so does null.
const char* file_name_of(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

void add_frame_words(crash::TextBuffer& out, uintptr_t frame) {
  uint64_t words[4] = {0, 0, 0, 0};
  // Zeroed again after a failed read, which may have filled part of the array; an unreadable frame
  // then prints four zero words.
  if (!crash::read_memory(frame, words, sizeof words)) std::memset(words, 0, sizeof words);
  out.add("Params: ");
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.add(' ');
    out.hex(words[i], 8);
  }
  out.add("\r\n");
}

// The unwinder's walk: one line per frame, named when the symbol is known.
void add_symbol_walk(crash::TextBuffer& out, const crash::Fault& fault, Undecorate undecorate) {
  for (int i = 0; i < fault.frame_count; ++i) {
    const crash::Frame& frame = fault.frames[i];
    // A zero pc or frame ends the walk. If the first frame is already like this nothing is
    // written, which build_report_text takes as the sign to use the frame-pointer walk.
    if (frame.pc == 0 || frame.frame == 0) break;
    const uintptr_t at = crash::lookup_address(frame);
    crash::Symbol symbol;
    out.hex(frame.frame, 8).add(' ').hex(frame.pc, 8).add(' ');
    if (crash::symbol_at(at, symbol)) {
      const char* name = undecorate ? undecorate(symbol.name, g_name_storage, 256) : nullptr;
      // The offset is measured from the frame's pc, not from the lookup address: pc 0x1010 in a
      // symbol starting at 0x1000 gives 10 in hex. The raw symbol name is printed when there is no
      // readable form.
      out.add(name ? name : symbol.name).add('+').hex(frame.pc - symbol.start, 1).add("\r\n");
    } else {
      crash::Location location;
      // With no module to measure from, the raw pc stands in for the offset.
      if (!crash::locate(at, location)) location.offset = frame.pc;
      out.hex(static_cast<uint64_t>(location.segment), 4)
          .add(':')
          .hex(location.offset, 8)
          .add(' ')
          .add(file_name_of(location.module))
          .add("\r\n");
    }
    add_frame_words(out, frame.frame);
    out.add("\r\n");
  }
}

// The frame-pointer walk, for when the unwinder found nothing.
void add_frame_pointer_walk(crash::TextBuffer& out, const crash::Fault& fault) {
  // Needs code that keeps frame pointers: the word at the frame address is then the caller's frame
  // pointer, and the word after it the return address.
  uintptr_t pc = fault.pc;
  uintptr_t frame = static_cast<uintptr_t>(fault.registers.bp);
  for (int i = 0; i < crash::kMaxFrames; ++i) {
    crash::Location location;
    crash::locate(pc, location);
    out.hex(pc, 8).add("  ").hex(frame, 8).add("  ");
    out.hex(static_cast<uint64_t>(location.segment), 4).add(':').hex(location.offset, 8);
    out.add(' ').add(file_name_of(location.module)).add("\r\n");
    uintptr_t words[2];
    // The frame's own line is already out, so unreadable memory ends the walk without losing that
    // frame.
    if (!crash::read_memory(frame, words, sizeof words)) break;
    const uintptr_t next = words[0];
    pc = words[1];
    uintptr_t probe[2];
    // The stack grows downwards, so a caller's frame lies at a higher address. Insisting on next >
    // frame also keeps a damaged chain from looping: a frame that points to itself stops here.
    if (next % sizeof(uintptr_t) != 0 || next <= frame ||
        !crash::read_memory(next, probe, sizeof probe))
      break;
    frame = next;
  }
}

void add_registers(crash::TextBuffer& out, const crash::Registers& r) {
  out.add("RAX:").hex(r.ax, 8).add(" RBX:").hex(r.bx, 8).add(" RCX:").hex(r.cx, 8);
  out.add(" RDX:").hex(r.dx, 8).add(" RSI:").hex(r.si, 8).add(" RDI:").hex(r.di, 8).add("\r\n");
  out.add("RIP:").hex(r.ip, 8).add(" RSP:").hex(r.sp, 8).add("  RBP:").hex(r.bp, 8).add("\r\n");
  out.add("CS:").hex(r.cs, 4).add(" SS:").hex(r.ss, 4).add(" DS:").hex(r.ds, 4);
  out.add(" ES:").hex(r.es, 4).add(" FS:").hex(r.fs, 4).add(" GS:").hex(r.gs, 4).add("\r\n");
  out.add("Flags:").hex(r.flags, 8).add("\r\n").add("\r\n");
}

// The report without the map file; allocation-free unless `undecorate` is.
void build_report_text(const crash::Fault& fault, Undecorate undecorate, crash::TextBuffer& title,
                       crash::TextBuffer& out) {
  const uint32_t code = CrashHandler::ExceptionCode(fault);
  if (const char* name = CrashHandler::ExceptionName(code))
    out.add("Exception: ").add(name).add(" (code 0x");
  else
    out.add("Unknown exception: (code 0x");
  out.hex(code, 1, false).add(") at address ").hex(fault.pc, 8);
  out.add(" in thread ").hex(fault.thread, 1).add("\r\n");
  if (fault.what) out.add("Message: ").add(fault.what).add("\r\n");

  char module[1024];
  // LocateAddress leaves its outputs alone when it fails, so these defaults are then printed: a pc
  // of 0x1234 in no module shows as section 0, offset 0x1234.
  int section = 0;
  uintptr_t offset = fault.pc;
  if (!CrashHandler::LocateAddress(fault.pc, module, sizeof module, &section, &offset))
    std::strcpy(module, "unknown");
  out.add("Module: ").add(file_name_of(module)).add("\r\n");
  out.add("Logical Address: ").hex(static_cast<uint64_t>(section), 4).add(':').hex(offset, 8);
  out.add("\r\n").add("\r\n");
  title.add("Exception at ").hex(static_cast<uint64_t>(section), 4).add(':').hex(offset, 8);

  // An unchanged size after the symbol walk means that it wrote no frame.
  const size_t before = out.size();
  add_symbol_walk(out, fault, undecorate);
  if (out.size() == before) add_frame_pointer_walk(out, fault);
  out.add("\r\n");

  add_registers(out, fault.registers);
  out.add("System: ");
  crash::describe_system(out);
  out.add("\r\n");
}

// "crash.txt" in the current folder, replaced, with one line feed after the
// report.
bool write_crash_file(const char* text, size_t size) {
  return crash::write_file("crash.txt", text, size, "\n");
}

// In the worker: the readable report, the map file, the file and the box.
void report_worker(void* arg) {
  const crash::Fault& fault = *static_cast<const crash::Fault*>(arg);
  crash::TextBuffer title(g_title_storage, sizeof g_title_storage);
  crash::TextBuffer out(g_report_storage, sizeof g_report_storage);
  build_report_text(fault, &demangle, title, out);
  const std::string report =
      CrashHandler::SymbolizeFromMapFile(std::string(out.data(), out.size()));
  // Written before the modal box opens, so the file is there while the box still waits for the
  // user.
  write_crash_file(report.data(), report.size());
  crash::worker_progress();
  CrashHandler::ShowFatalErrorWindow(title.data(), report);
}

// ---- map files ----------------------------------------------------------------------

using Pair = std::pair<uint32_t, uint32_t>;  // section, offset

// Reads exactly count digits of either case, with no sign or prefix; "001F" gives 31. On failure
// out keeps its value. The callers ask for at most 8 digits, which fit 32 bits.
bool parse_hex(const std::string& text, size_t from, size_t count, uint32_t& out) {
  if (from + count > text.size()) return false;
  uint32_t value = 0;
  for (size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  out = value;
  return true;
}

// Reads a right-aligned number, so "   123" gives 123, while a blank field or a space after the
// digits fails. There is no length check here: text must hold at least from + count characters.
bool parse_line_number(const std::string& text, size_t from, size_t count, int& out) {
  size_t i = from;
  while (i < from + count && text[i] == ' ') ++i;
  if (i == from + count) return false;
  int value = 0;
  for (; i < from + count; ++i) {
    // The limit is tested before multiplying, so value is at most 10000000 * 10 + 9, well inside
    // an int.
    if (text[i] < '0' || text[i] > '9' || value > 10000000) return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

// Both maps are ordered by section, then offset, which nearest relies on. When a pair occurs twice
// in the file, the later entry replaces the earlier one.
struct MapFile {
  std::map<Pair, std::string> symbols;
  std::map<Pair, std::pair<std::string, int>> lines;
};

// False means the file could not be opened. A file with no recognised line still gives true, with
// both maps empty.
bool read_map_file(const std::string& path, MapFile& map) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::string source;
  bool in_block = false;
  while (std::getline(in, line)) {
    // A carriage return left in place would make a full row 81 characters long and fail the length
    // test below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 4096) line.resize(4096);
    if (line.compare(0, 12, "Line numbers") == 0) {
      // The source name is the text from the first '(' to the last ')': "Line numbers for
      // a.obj(src\a.cpp)" gives "src\a.cpp". Without a closing bracket the rest of the line is
      // taken.
      const size_t open = line.find('(');
      const size_t close = line.rfind(')');
      source.clear();
      if (open != std::string::npos)
        source =
            line.substr(open + 1, (close == std::string::npos || close < open) ? std::string::npos
                                                                               : close - open - 1);
      in_block = true;
      continue;
    }
    Pair pair;
    // Symbol lines have fixed columns: section in 1 to 4, a colon in 5, offset in 6 to 13, and the
    // name from 21 up to the next space. The size test comes first because it guards the indexing.
    if (line.size() > 22 && line[5] == ':' && parse_hex(line, 1, 4, pair.first) &&
        parse_hex(line, 6, 8, pair.second)) {
      const size_t end = line.find(' ', 21);
      if (line[20] == ' ' && end != std::string::npos)
        map.symbols[pair] = line.substr(21, end - 21);
    }
    // A row is four entries of 20 columns: line number in 0 to 5, section in 7 to 10, offset in 12
    // to 19. The third entry, for example, starts at column 40.
    if (in_block && line.size() == 80) {
      for (size_t entry = 0; entry < 4; ++entry) {
        const size_t at = entry * 20;
        int number = 0;
        if (parse_line_number(line, at, 6, number) && parse_hex(line, at + 7, 4, pair.first) &&
            parse_hex(line, at + 12, 8, pair.second))
          map.lines[pair] = {source, number};
      }
    }
  }
  return true;
}

// The entry with the greatest pair not above `at`, when it is of the same
// section.
template <class Value>
const typename std::map<Pair, Value>::value_type* nearest(const std::map<Pair, Value>& entries,
                                                          Pair at) {
  // upper_bound finds the first entry above the address, so the one before it is wanted. With
  // entries at 0x100 and 0x200, address 0x180 steps back from 0x200 to 0x100.
  auto it = entries.upper_bound(at);
  if (it == entries.begin()) return nullptr;
  --it;
  // Without the section test, an address ahead of the first entry of section 2 would be given the
  // last entry of section 1.
  return it->first.first == at.first ? &*it : nullptr;
}

// Before every other static initialiser of the program (priority 101 is the
// first one a program may use); the core library's filter follows.
struct Installer {
  Installer() { CrashHandler::Install(); }
  ~Installer() { CrashHandler::Uninstall(); }
};
// At this priority ordinary static initialisers have not run yet, so whatever Install touches must
// be constant-initialised, as g_previous is.
__attribute__((init_priority(101))) Installer g_installer;

}  // namespace

// ---- installation ---------------------------------------------------------------------

void CrashHandler::Install() { g_previous = crash::set_handler(&CrashHandler::Filter); }

// Sets the remembered handler whether or not Filter is still the current one.
void CrashHandler::Uninstall() { crash::set_handler(g_previous); }

bool CrashHandler::IsInstalled() { return crash::current_handler() == &CrashHandler::Filter; }

void CrashHandler::Filter(const crash::Fault& fault) { BuildReport(fault); }

void CrashHandler::BuildReport(const crash::Fault& fault) {
  if (crash::run_worker(&report_worker, const_cast<crash::Fault*>(&fault), 5000) ==
      crash::WorkerResult::finished)
    return;
  // The worker hung or failed: the plain report, built here without
  // allocating, goes to the file and to standard error.
  crash::TextBuffer title(g_title_storage, sizeof g_title_storage);
  crash::TextBuffer out(g_report_storage, sizeof g_report_storage);
  // The null Undecorate keeps malloc out of this path; symbol names stay mangled.
  build_report_text(fault, nullptr, title, out);
  write_crash_file(out.data(), out.size());
  // 13 is the length of the literal, 12 characters and the line feed, and has to change with it.
  crash::write_all(2, "Fatal Error!\n", 13);
  crash::write_all(2, out.data(), out.size());
  crash::write_all(2, "\n", 1);
}

void CrashHandler::ShowFatalErrorWindow(const std::string& title, const std::string& text) {
  (void)title;  // the box's caption is fixed; the title names the report
  platform::message_box(nullptr, "An unexpected error has occured!\r\n\r\n" + text, "Fatal Error!",
                        platform::win::MB_OK | platform::win::MB_ICONERROR);
}

bool CrashHandler::LocateAddress(uintptr_t address, char* path, size_t size, int* section,
                                 uintptr_t* offset) {
  crash::Location location;
  // A location without a module name counts as a failure too. No output is written before this
  // test, and each output pointer may be null.
  if (!crash::locate(address, location) || !location.module) return false;
  if (path && size > 0) {
    crash::TextBuffer out(path, size);
    out.add(location.module);
  }
  if (section) *section = location.segment;
  if (offset) *offset = location.offset;
  return true;
}

// ---- exception names -------------------------------------------------------------------

uint32_t CrashHandler::ExceptionCode(const crash::Fault& fault) {
  switch (fault.signal) {
    // Signal 0 stands for an uncaught C++ exception.
    case 0:
      return kCppExceptionCode;
    case SIGSEGV: {
      // A fault right at the stack pointer is the stack running out.
      const uintptr_t sp = static_cast<uintptr_t>(fault.registers.sp);
      // The larger value comes first because an unsigned difference would wrap. A fault 0x1000
      // bytes below the stack pointer is within 64 KB and becomes a stack overflow; address 0 is
      // excluded, so a null access stays an access violation.
      const uintptr_t distance = fault.address > sp ? fault.address - sp : sp - fault.address;
      if (fault.address != 0 && sp != 0 && distance <= 64 * 1024) return 0xC00000FD;
      return 0xC0000005;
    }
    case SIGBUS:
      return fault.code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
      return fault.code == ILL_PRVOPC || fault.code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (fault.code) {
        case FPE_INTDIV:
          return 0xC0000094;
        case FPE_INTOVF:
          return 0xC0000095;
        case FPE_FLTDIV:
          return 0xC000008E;
        case FPE_FLTOVF:
          return 0xC0000091;
        case FPE_FLTUND:
          return 0xC0000093;
        case FPE_FLTRES:
          return 0xC000008F;
        // FPE_FLTSUB means a subscript out of range, hence the array bounds code.
        case FPE_FLTSUB:
          return 0xC000008C;
        default:
          return 0xC0000090;
      }
    default:
      return kFatalAppExitCode;
  }
}

const char* CrashHandler::ExceptionName(uint32_t code) {
  for (const ExceptionNameEntry& entry : kExceptionNames)
    if (entry.code == code) return entry.name;
  return nullptr;
}

// ---- map files ---------------------------------------------------------------------------

std::string CrashHandler::SymbolizeFromMapFile(const std::string& report) {
  for (const platform::fs::Entry& entry : platform::fs::list("*.map")) {
    // A folder may match the pattern too; the first entry that is not one is used and the rest are
    // ignored.
    if (entry.attributes.is_directory) continue;
    return SymbolizeWithMapFile(report, entry.name);
  }
  return report;
}

std::string CrashHandler::SymbolizeWithMapFile(const std::string& report,
                                               const std::string& map_path) {
  MapFile map;
  if (!read_map_file(map_path, map)) return report;
  std::string text = report;
  // Each colon is tried as the middle of a pair. With a symbol foo at 0001:00001200, the text
  // "0001:00001234" becomes "foo+0x34".
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon)) {
    Pair at;
    // The test for colon < 4 keeps colon - 4 from wrapping. Labels such as "Params:" drop out
    // because the characters before the colon are not all hex digits.
    if (colon < 4 || !parse_hex(text, colon - 4, 4, at.first) ||
        !parse_hex(text, colon + 1, 8, at.second)) {
      ++colon;
      continue;
    }
    std::string composed;
    if (const auto* symbol = nearest(map.symbols, at)) {
      char name[4096];
      const char* readable = demangle(symbol->second.c_str(), name, sizeof name);
      composed = readable ? readable : symbol->second;
      // An exact hit gets no offset. The difference cannot be negative, since nearest returns no
      // entry above the address.
      if (at.second != symbol->first.second) {
        char difference[16];
        std::snprintf(difference, sizeof difference, "+0x%X", at.second - symbol->first.second);
        composed += difference;
      }
    }
    std::string line_part;
    if (const auto* line = nearest(map.lines, at)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, " line %d +0x%X", line->second.second,
                    at.second - line->first.second);
      line_part = "\r\n    " + line->second.first + buffer;
    }
    if (composed.empty() && line_part.empty()) {
      ++colon;
      continue;
    }
    // With a source line but no symbol, the pair itself (4 + 1 + 8 = 13 characters) stays in front
    // of the line text.
    if (composed.empty()) composed = text.substr(colon - 4, 13);
    composed += line_part;
    text.replace(colon - 4, 13, composed);
    // Past the inserted text, which may hold colons of its own.
    colon = colon - 4 + composed.size();
  }
  return text;
}

}  // namespace Kovra
