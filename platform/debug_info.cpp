#include "platform/debug_info.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/crash.h"

namespace platform::debug_info {

namespace {

// DWARF numbers the x86-64 registers rax, rdx, rcx, rbx, rsi, rdi, rbp,
// rsp, r8..r15 and then the return address (rip): the ones a frame keeps.
constexpr int kRegisterCount = 17;
constexpr unsigned kStackPointer = 7;

// The registers a called function must hand back unchanged (System V
// x86-64: rbx, rbp, r12 to r15), by DWARF number.
constexpr unsigned kCalleeSaved[] = {3, 6, 12, 13, 14, 15};
constexpr unsigned kInstructionPointer = 16;

struct Registers {
  uint64_t value[kRegisterCount] = {};
  uint32_t known = 0;  // one bit per register

  bool get(unsigned number, uint64_t& out) const {
    if (number >= kRegisterCount || !(known & (1u << number))) return false;
    out = value[number];
    return true;
  }
};

bool registers_of_context(const void* machine_context, Registers& out) {
#if defined(__x86_64__)
  if (!machine_context) return false;
  const mcontext_t& m = static_cast<const ucontext_t*>(machine_context)->uc_mcontext;
  const int order[kRegisterCount] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                                     REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                     REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
  for (int i = 0; i < kRegisterCount; ++i) out.value[i] = static_cast<uint64_t>(m.gregs[order[i]]);
  out.known = (1u << kRegisterCount) - 1;
  return true;
#else
  (void)machine_context;
  (void)out;
  return false;
#endif
}

// Only the modules' own debug information: a crash log never asks a
// debuginfod server on the network, nor waits for one.
int find_no_separate_debuginfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*,
                               const char*, GElf_Word, char**) {
  return -1;
}

char* g_no_debuginfo_path = nullptr;

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    find_no_separate_debuginfo,
    nullptr,
    &g_no_debuginfo_path,
};

// ---- the unwinder over this process's own memory ---------------------------------

struct UnwoundFrame {
  uintptr_t pc = 0;
  Registers registers;
};

struct UnwindState {
  pid_t tid = 0;
  Registers initial;
  std::vector<UnwoundFrame>* out = nullptr;
  size_t limit = 0;
};

pid_t next_thread(Dwfl*, void* dwfl_arg, void** thread_argp) {
  if (*thread_argp != nullptr) return 0;
  *thread_argp = dwfl_arg;
  return static_cast<UnwindState*>(dwfl_arg)->tid;
}

bool read_word(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void*) {
  return crash::read_memory(static_cast<uintptr_t>(address), result, sizeof *result);
}

bool set_initial_registers(Dwfl_Thread* thread, void* thread_arg) {
  const UnwindState& state = *static_cast<const UnwindState*>(thread_arg);
  Dwarf_Word words[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) words[i] = state.initial.value[i];
  return dwfl_thread_state_registers(thread, 0, kRegisterCount, words);
}

const Dwfl_Thread_Callbacks kThreadCallbacks = {
    next_thread, nullptr, read_word, set_initial_registers, nullptr, nullptr,
};

int record_frame(Dwfl_Frame* frame, void* arg) {
  UnwindState& state = *static_cast<UnwindState*>(arg);
  UnwoundFrame out;
  Dwarf_Addr pc = 0;
  if (!dwfl_frame_pc(frame, &pc, nullptr)) return DWARF_CB_ABORT;
  out.pc = static_cast<uintptr_t>(pc);
  for (unsigned i = 0; i < kRegisterCount; ++i) {
    Dwarf_Word value = 0;
    if (dwfl_frame_reg(frame, i, &value) == 0) {
      out.registers.value[i] = value;
      out.registers.known |= 1u << i;
    }
  }
  state.out->push_back(out);
  return state.out->size() >= state.limit ? DWARF_CB_ABORT : DWARF_CB_OK;
}

// ---- location expressions -------------------------------------------------------

// What a frame offers a location expression.
struct FrameContext {
  uintptr_t cfa = 0;  // 0: unknown
  const Registers* registers = nullptr;
  bool has_frame_base = false;
  uintptr_t frame_base = 0;
  Dwarf_Addr bias = 0;  // load address minus the debug information's addresses
};

bool get_register(const FrameContext& frame, unsigned number, uint64_t& out) {
  return frame.registers && frame.registers->get(number, out);
}

// Evaluates the operations that a compiler uses to place a parameter; any
// other operation (entry values, pieces, typed stacks) makes it unknown.
Location evaluate(const Dwarf_Op* ops, size_t count, const FrameContext& frame) {
  Location unknown;
  if (count == 0) return unknown;
  // A register location: the value is the register's contents.
  if (count == 1) {
    const uint8_t op = ops[0].atom;
    unsigned number = 0;
    bool is_register = true;
    if (op >= DW_OP_reg0 && op <= DW_OP_reg31)
      number = op - DW_OP_reg0;
    else if (op == DW_OP_regx)
      number = static_cast<unsigned>(ops[0].number);
    else
      is_register = false;
    if (is_register) {
      Location in_register;
      if (!get_register(frame, number, in_register.value)) return unknown;
      in_register.where = Where::value;
      return in_register;
    }
  }

  uint64_t stack[32];
  size_t depth = 0;
  auto push = [&](uint64_t value) {
    if (depth == sizeof stack / sizeof stack[0]) return false;
    stack[depth++] = value;
    return true;
  };
  for (size_t i = 0; i < count; ++i) {
    const Dwarf_Op& op = ops[i];
    const uint8_t atom = op.atom;
    bool ok = true;
    uint64_t value = 0;
    if (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) {
      ok = push(atom - DW_OP_lit0);
    } else if (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) {
      ok = get_register(frame, atom - DW_OP_breg0, value) &&
           push(value + static_cast<uint64_t>(static_cast<int64_t>(op.number)));
    } else {
      switch (atom) {
        case DW_OP_addr:
          ok = push(op.number + frame.bias);
          break;
        case DW_OP_const1u:
        case DW_OP_const2u:
        case DW_OP_const4u:
        case DW_OP_const8u:
        case DW_OP_constu:
        case DW_OP_const1s:
        case DW_OP_const2s:
        case DW_OP_const4s:
        case DW_OP_const8s:
        case DW_OP_consts:
          ok = push(op.number);
          break;
        case DW_OP_bregx:
          ok = get_register(frame, static_cast<unsigned>(op.number), value) &&
               push(value + static_cast<uint64_t>(static_cast<int64_t>(op.number2)));
          break;
        case DW_OP_fbreg:
          ok = frame.has_frame_base &&
               push(frame.frame_base + static_cast<uint64_t>(static_cast<int64_t>(op.number)));
          break;
        case DW_OP_call_frame_cfa:
          ok = frame.cfa != 0 && push(frame.cfa);
          break;
        case DW_OP_deref:
        case DW_OP_deref_size: {
          const size_t size = atom == DW_OP_deref ? 8 : static_cast<size_t>(op.number);
          ok = depth > 0 && size >= 1 && size <= 8 &&
               crash::read_memory(static_cast<uintptr_t>(stack[depth - 1]), &value, size);
          if (ok) stack[depth - 1] = value;
          break;
        }
        case DW_OP_plus_uconst:
          ok = depth > 0;
          if (ok) stack[depth - 1] += op.number;
          break;
        case DW_OP_plus:
        case DW_OP_minus:
          ok = depth > 1;
          if (ok) {
            const uint64_t top = stack[--depth];
            stack[depth - 1] = atom == DW_OP_plus ? stack[depth - 1] + top : stack[depth - 1] - top;
          }
          break;
        case DW_OP_stack_value: {
          // The value itself, not where it lives; it ends the expression.
          if (depth == 0 || i + 1 != count) return unknown;
          Location held;
          held.where = Where::value;
          held.value = stack[depth - 1];
          return held;
        }
        default:
          ok = false;
      }
    }
    if (!ok) return unknown;
  }
  if (depth == 0) return unknown;
  Location in_memory;
  in_memory.where = Where::memory;
  in_memory.address = static_cast<uintptr_t>(stack[depth - 1]);
  return in_memory;
}

// The location list entry (or single expression) of `attribute` at `pc`.
Location locate(Dwarf_Attribute* attribute, Dwarf_Addr pc, const FrameContext& frame) {
  Dwarf_Op* ops = nullptr;
  size_t count = 0;
  if (dwarf_getlocation_addr(attribute, pc, &ops, &count, 1) != 1) return Location();
  return evaluate(ops, count, frame);
}

// The compilation unit whose code holds `address`, found by walking every
// unit: the address index (.debug_aranges) that dwfl_module_addrdie reads is
// not written by every compiler (clang leaves it out by default).
Dwarf_Die* unit_holding(Dwfl_Module* module, Dwarf_Addr address, Dwarf_Addr* bias,
                        Dwarf_Die* out) {
  Dwarf* dwarf = dwfl_module_getdwarf(module, bias);
  if (!dwarf) return nullptr;
  Dwarf_CU* unit = nullptr;
  Dwarf_CU* next = nullptr;
  uint8_t unit_type = 0;
  Dwarf_Die die;
  while (dwarf_get_units(dwarf, unit, &next, nullptr, &unit_type, &die, nullptr) == 0) {
    unit = next;
    if (dwarf_haspc(&die, address - *bias) == 1) {
      *out = die;
      return out;
    }
  }
  return nullptr;
}

// The function whose code holds `pc`, searched below `parent` through
// namespaces and classes. dwarf_getscopes gives up on a whole unit at the
// first entry whose address it cannot read (as clang's labels and call sites
// can be); this walk passes such entries by.
bool function_holding(Dwarf_Die* parent, Dwarf_Addr pc, Dwarf_Die* out) {
  Dwarf_Die child;
  if (dwarf_child(parent, &child) != 0) return false;
  do {
    switch (dwarf_tag(&child)) {
      case DW_TAG_subprogram:
        if (dwarf_haspc(&child, pc) == 1) {
          *out = child;
          return true;
        }
        break;
      case DW_TAG_namespace:
      case DW_TAG_class_type:
      case DW_TAG_structure_type:
      case DW_TAG_union_type:
        if (function_holding(&child, pc, out)) return true;
        break;
      default:
        break;
    }
  } while (dwarf_siblingof(&child, &child) == 0);
  return false;
}

// ---- types --------------------------------------------------------------------------

// The type `die` names (through `attribute`), or false for none (void).
bool type_of(Dwarf_Die* die, Dwarf_Die* out) {
  Dwarf_Attribute attribute;
  return dwarf_attr_integrate(die, DW_AT_type, &attribute) != nullptr &&
         dwarf_formref_die(&attribute, out) != nullptr;
}

// Leaves out qualifiers and typedefs; false when that reaches void.
bool strip(Dwarf_Die* type) {
  for (int guard = 0; guard < 64; ++guard) {
    switch (dwarf_tag(type)) {
      case DW_TAG_const_type:
      case DW_TAG_volatile_type:
      case DW_TAG_restrict_type:
      case DW_TAG_atomic_type:
      case DW_TAG_typedef: {
        Dwarf_Die next;
        if (!type_of(type, &next)) return false;
        *type = next;
        break;
      }
      default:
        return true;
    }
  }
  return false;
}

TypeTag tag_of(Dwarf_Die* type) {
  switch (dwarf_tag(type)) {
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type:
      return TypeTag::pointer;
    case DW_TAG_base_type:
      return TypeTag::base;
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type:
      return TypeTag::user_defined;
    default:
      return TypeTag::other;
  }
}

const char* name_of(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  if (!dwarf_attr_integrate(die, DW_AT_name, &attribute)) return nullptr;
  return dwarf_formstring(&attribute);
}

// The name with its enclosing namespaces and classes, as C++ spells it.
std::string qualified_name(Dwarf_Die* type) {
  const char* own = name_of(type);
  std::string name = own ? own : "";
  Dwarf_Die* scopes = nullptr;
  const int count = dwarf_getscopes_die(type, &scopes);
  // scopes[0] is the type itself, the last one its compilation unit.
  for (int i = 1; i < count - 1; ++i) {
    const int tag = dwarf_tag(&scopes[i]);
    std::string scope;
    if (tag == DW_TAG_namespace) {
      const char* text = name_of(&scopes[i]);
      scope = text ? text : "(anonymous namespace)";
    } else if (tag == DW_TAG_structure_type || tag == DW_TAG_class_type ||
               tag == DW_TAG_union_type) {
      const char* text = name_of(&scopes[i]);
      if (!text) continue;
      scope = text;
    } else {
      continue;
    }
    name = scope + "::" + name;
  }
  std::free(scopes);
  return name;
}

BaseKind base_kind(Dwarf_Die* type, int size) {
  Dwarf_Attribute attribute;
  Dwarf_Word encoding = 0;
  if (!dwarf_attr_integrate(type, DW_AT_encoding, &attribute) ||
      dwarf_formudata(&attribute, &encoding) != 0)
    return BaseKind::other;
  switch (encoding) {
    case DW_ATE_signed_char:
    case DW_ATE_unsigned_char:
      return BaseKind::character;
    case DW_ATE_UTF:
      return size == 1 ? BaseKind::character : BaseKind::wide_character;
    case DW_ATE_signed: {
      // wchar_t is described as a signed integer with its own name.
      const char* name = name_of(type);
      if (name && std::strcmp(name, "wchar_t") == 0) return BaseKind::wide_character;
      return BaseKind::signed_integer;
    }
    case DW_ATE_unsigned:
      return BaseKind::unsigned_integer;
    case DW_ATE_float:
      return BaseKind::floating;
    case DW_ATE_boolean:
      return BaseKind::boolean;
    default:
      return BaseKind::other;
  }
}

void describe_innermost(Dwarf_Die* type, bool is_void, Type& out) {
  if (is_void) {
    out.inner_tag = TypeTag::base;
    out.base = BaseKind::void_type;
    out.name = "void";
    return;
  }
  out.inner_tag = tag_of(type);
  const int size = dwarf_bytesize(type);
  out.size = size > 0 ? size : 0;
  if (out.inner_tag == TypeTag::base) {
    const char* name = name_of(type);
    out.name = name ? name : "";
    out.base = base_kind(type, out.size);
  } else if (out.inner_tag == TypeTag::user_defined) {
    out.name = qualified_name(type);
  } else {
    out.inner_tag = TypeTag::other;
  }
}

Type describe_type(Dwarf_Die* parameter) {
  Type out;
  Dwarf_Die type;
  bool is_void = !type_of(parameter, &type) || !strip(&type);
  out.tag = is_void ? TypeTag::base : tag_of(&type);
  while (!is_void && tag_of(&type) == TypeTag::pointer && out.pointer_levels < 64) {
    ++out.pointer_levels;
    Dwarf_Die next;
    is_void = !type_of(&type, &next);
    if (!is_void) {
      type = next;
      is_void = !strip(&type);
    }
  }
  describe_innermost(&type, is_void, out);
  return out;
}

Location constant_of(Dwarf_Attribute* attribute) {
  Location out;
  if (dwarf_whatform(attribute) == DW_FORM_sdata) {
    Dwarf_Sword value = 0;
    if (dwarf_formsdata(attribute, &value) != 0) return out;
    out.value = static_cast<uint64_t>(value);
  } else {
    Dwarf_Word value = 0;
    if (dwarf_formudata(attribute, &value) != 0) return out;
    out.value = value;
  }
  out.where = Where::value;
  return out;
}

}  // namespace

struct StackInfo::Impl {
  Dwfl* dwfl = nullptr;
  std::vector<crash::Frame> frames;
  // Registers of each frame, where the unwind from the fault found it.
  std::vector<UnwoundFrame> unwound;
  std::vector<int> unwound_of;  // per frame: index into `unwound`, or -1

  void unwind(const void* machine_context);

  // A frame's canonical frame address is its caller's stack pointer: what
  // the unwinder recorded with the next frame, or that frame's unwound
  // stack pointer register.
  uintptr_t cfa_of(size_t index) const {
    if (index + 1 >= frames.size()) return 0;
    const int caller = unwound_of[index + 1];
    uint64_t sp = 0;
    if (caller >= 0 && unwound[static_cast<size_t>(caller)].registers.get(kStackPointer, sp))
      return static_cast<uintptr_t>(sp);
    return frames[index + 1].frame;
  }
};

void StackInfo::Impl::unwind(const void* machine_context) {
  UnwindState state;
  if (!registers_of_context(machine_context, state.initial)) return;
  state.tid = getpid();
  state.out = &unwound;
  // A few more than the captured frames: the two walks may differ in a
  // frame or two where a frame has no unwind information.
  state.limit = frames.size() + 16;
  if (!dwfl_attach_state(dwfl, nullptr, state.tid, &kThreadCallbacks, &state)) return;
  dwfl_getthread_frames(dwfl, state.tid, &record_frame, &state);
  // In a caller's frame, only what the calls below it had to preserve is
  // known: a register the callee must hand back and whose saving its unwind
  // information does not record was never changed by it (the unwinder
  // leaves rbx unknown there), and a scratch register holds whatever the
  // callee left in it, not the caller's value.
  for (size_t j = 1; j < unwound.size(); ++j) {
    Registers& registers = unwound[j].registers;
    uint32_t kept = (1u << kStackPointer) | (1u << kInstructionPointer);
    for (unsigned r : kCalleeSaved) {
      kept |= 1u << r;
      uint64_t value = 0;
      if (!(registers.known & (1u << r)) && unwound[j - 1].registers.get(r, value)) {
        registers.value[r] = value;
        registers.known |= 1u << r;
      }
    }
    registers.known &= kept;
  }

  // The captured frames and the unwound ones meet where their program
  // counters agree.
  size_t next = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    for (size_t j = next; j < unwound.size() && j < next + 8; ++j) {
      if (unwound[j].pc == frames[i].pc) {
        unwound_of[i] = static_cast<int>(j);
        next = j + 1;
        break;
      }
    }
  }
}

StackInfo::StackInfo(const crash::Frame* frames, int count, const void* machine_context)
    : impl_(new Impl) {
  if (frames && count > 0) impl_->frames.assign(frames, frames + count);
  impl_->unwound_of.assign(impl_->frames.size(), -1);
  impl_->dwfl = dwfl_begin(&kCallbacks);
  if (!impl_->dwfl) return;
  dwfl_report_begin(impl_->dwfl);
  const int reported = dwfl_linux_proc_report(impl_->dwfl, getpid());
  if (dwfl_report_end(impl_->dwfl, nullptr, nullptr) != 0 || reported != 0) {
    dwfl_end(impl_->dwfl);
    impl_->dwfl = nullptr;
    return;
  }
  impl_->unwind(machine_context);
}

StackInfo::~StackInfo() {
  if (impl_->dwfl) dwfl_end(impl_->dwfl);
}

std::vector<Parameter> StackInfo::parameters(int index) const {
  std::vector<Parameter> out;
  if (!impl_->dwfl || index < 0 || index >= static_cast<int>(impl_->frames.size())) return out;
  const crash::Frame& frame = impl_->frames[static_cast<size_t>(index)];
  const uintptr_t address = crash::lookup_address(frame);
  Dwfl_Module* module = address ? dwfl_addrmodule(impl_->dwfl, address) : nullptr;
  if (!module) return out;
  Dwarf_Addr bias = 0;
  Dwarf_Die scanned;
  Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
  if (!unit) unit = unit_holding(module, address, &bias, &scanned);
  if (!unit) return out;
  const Dwarf_Addr pc = address - bias;

  Dwarf_Die* scopes = nullptr;
  const int count = dwarf_getscopes(unit, pc, &scopes);
  // Scopes run from the innermost (inlined code, blocks) outwards; the
  // function of the frame is the first one that was not inlined.
  Dwarf_Die function;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) {
      function = scopes[i];
      found = true;
    }
  }
  std::free(scopes);
  if (!found) found = function_holding(unit, pc, &function);
  if (!found) return out;

  FrameContext context;
  context.cfa = impl_->cfa_of(static_cast<size_t>(index));
  context.bias = bias;
  const int unwound = impl_->unwound_of[static_cast<size_t>(index)];
  if (unwound >= 0) context.registers = &impl_->unwound[static_cast<size_t>(unwound)].registers;
  Dwarf_Attribute attribute;
  if (dwarf_attr_integrate(&function, DW_AT_frame_base, &attribute)) {
    const Location base = locate(&attribute, pc, context);
    if (base.where != Where::unknown) {
      context.has_frame_base = true;
      // A frame base in a register is that register's contents.
      context.frame_base =
          base.where == Where::memory ? base.address : static_cast<uintptr_t>(base.value);
    }
  }

  Dwarf_Die child;
  if (dwarf_child(&function, &child) != 0) return out;
  do {
    if (dwarf_tag(&child) != DW_TAG_formal_parameter) continue;
    Parameter parameter;
    const char* name = name_of(&child);
    parameter.name = name ? name : "";
    parameter.type = describe_type(&child);
    if (dwarf_attr(&child, DW_AT_location, &attribute))
      parameter.location = locate(&attribute, pc, context);
    else if (dwarf_attr(&child, DW_AT_const_value, &attribute))
      parameter.location = constant_of(&attribute);
    out.push_back(std::move(parameter));
  } while (dwarf_siblingof(&child, &child) == 0);
  return out;
}

std::string StackInfo::symbol_name(int index) const {
  if (!impl_->dwfl || index < 0 || index >= static_cast<int>(impl_->frames.size())) return {};
  const uintptr_t address = crash::lookup_address(impl_->frames[static_cast<size_t>(index)]);
  Dwfl_Module* module = address ? dwfl_addrmodule(impl_->dwfl, address) : nullptr;
  const char* name = module ? dwfl_module_addrname(module, address) : nullptr;
  return name ? name : "";
}

}  // namespace platform::debug_info
