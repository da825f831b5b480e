#pragma once
// The program's own debug information (DWARF, read with elfutils' libdw):
// the parameters of the function of each frame of a call stack, described
// without any DWARF terms, and where each value lives at that frame.
//
// Reading allocates and opens files: it belongs in a crash worker (a copy
// of the crashed process, whose memory holds the crashed values), never in
// the signal handler itself. Memory is only ever read through
// platform::crash::read_memory, so a damaged stack cannot fault here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::crash {
struct Frame;
}

namespace platform::debug_info {

enum class TypeTag { base, pointer, user_defined, other };

// What a base type holds; the size tells the rest.
enum class BaseKind {
  none,              // not a base type
  void_type,         // what a pointer without a pointed-to type points to
  character,         // char, signed and unsigned char, char8_t
  wide_character,    // wchar_t, char16_t, char32_t
  signed_integer,    // short, int, long, long long
  unsigned_integer,  // their unsigned forms
  floating,          // float, double, long double
  boolean,
  other,  // complex, decimal and fixed-point numbers
};

struct Type {
  TypeTag tag = TypeTag::other;  // of the type itself (qualifiers and typedefs left out)
  // Pointers followed to reach the innermost type; a reference counts as a
  // pointer, as it is one in memory.
  int pointer_levels = 0;
  TypeTag inner_tag = TypeTag::other;  // base, user_defined or other
  // The innermost type's qualified name ("halvo::math::Vector3<float>",
  // "int"); empty for other types.
  std::string name;
  BaseKind base = BaseKind::none;  // the innermost type's, when it is a base type
  int size = 0;                    // the innermost type's size in bytes
};

enum class Where {
  unknown,  // no location at this frame: the value is optimised out
  memory,   // at `address`
  value,    // held whole in `value` (a register's contents, or a constant)
};

struct Location {
  Where where = Where::unknown;
  uintptr_t address = 0;
  uint64_t value = 0;
};

struct Parameter {
  std::string name;
  Type type;
  Location location;
};

// The debug information of the running process for one call stack.
class StackInfo {
 public:
  // `frames` (innermost first) as captured at a fault. `machine_context` is
  // the fault's machine context (a ucontext_t) or null: with it the stack is
  // unwound again from its registers, so that values held in registers are
  // found too; without it only values in memory are.
  StackInfo(const crash::Frame* frames, int count, const void* machine_context);
  ~StackInfo();
  StackInfo(const StackInfo&) = delete;
  StackInfo& operator=(const StackInfo&) = delete;

  // The parameters of the function of frames[index], in declaration order;
  // empty when that function has no debug information.
  std::vector<Parameter> parameters(int index) const;
  // The linker's name (mangled) of the function of frames[index] from the
  // module's full symbol table, which names the functions the dynamic
  // symbols leave out (static ones, those of a program not linked with
  // -rdynamic); empty when the module has none there.
  std::string symbol_name(int index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::debug_info
