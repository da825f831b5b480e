#pragma once
// One parameter of a frame in the call-stack log: its declaration ("char**
// names", "Vector3F direction") and its value texts, outermost first, read
// from the crashed process's memory without ever faulting.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "halvo/Refs.h"

namespace platform::debug_info {
struct Parameter;
}

namespace halvo {

// Type names as the debug information spells them, and the short names the
// log shows for them.
using PrintableTypes = std::map<std::string, std::string>;
void register_printable_types(PrintableTypes& types);

// The basic types of the declarations (the debug-help numbers).
enum BasicType : int {
  kBasicNoType = 0,
  kBasicVoid = 1,
  kBasicChar = 2,
  kBasicWChar = 3,
  kBasicInt = 6,
  kBasicUInt = 7,
  kBasicFloat = 8,
  kBasicBcd = 9,
  kBasicBool = 10,
  kBasicLong = 13,
  kBasicULong = 14,
  kBasicCurrency = 25,
  kBasicDate = 26,
  kBasicVariant = 27,
  kBasicComplex = 28,
  kBasicBit = 29,
  kBasicBstr = 30,
  kBasicHresult = 31,
  // A base type none of the above stands for (128-bit integers, complex
  // and decimal numbers): named "unknown_type", shown without a value.
  kBasicUnknown = 0x7FFF,
};

// "int", "UINT", ...; "unknown_type" for a number without a name.
const char* basic_type_name(int basic_type);

// Longest string shown: the rest is left out.
constexpr size_t kMaxValueStringLength = 1024;

class TypeAndValue {
 public:
  // Tags of the parameter's type (the debug-help numbers).
  enum Tag : int { kTagOther = 0, kTagUserDefined = 11, kTagPointer = 14, kTagBase = 16 };

  struct Impl {
    std::string declaration;  // empty when the type cannot be described
    std::string type_name;    // the innermost type's name
    std::string display_name;
    std::string symbol_name;
    int pointer_levels = 0;
    // Where the parameter lives: an address, or its value held whole (a
    // register's contents); neither when it is optimised out.
    bool in_memory = false;
    bool held = false;
    uintptr_t value_address = 0;
    uint64_t held_value = 0;
    int symbol_tag = kTagOther;
    int basic_type = kBasicNoType;  // of the innermost type
    int value_size = 0;             // bytes of the innermost type
    std::vector<std::string> values;
  };

  TypeAndValue(const platform::debug_info::Parameter& parameter, const PrintableTypes& printable);

  const Impl& impl() const { return *impl_; }
  const std::string& declaration() const { return impl_->declaration; }
  const std::vector<std::string>& values() const { return impl_->values; }

  // The declaration, then " = " and the first value, and the second value
  // in parentheses: "int* p = 0x00000000(<bad ptr>)".
  void write(std::ostream& out) const;
  std::string text() const;

 private:
  Refs<Impl> impl_;
};

}  // namespace halvo
