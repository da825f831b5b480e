/*
 * Turns one described parameter into a declaration text and a list of value texts. The constructor
 * does all the work: it names the type, then follows the pointers from the parameter's location
 * inwards, reading through a Cell, and adds one text for each step. A read that fails becomes a
 * placeholder text and ends the walk instead of raising an error. write and text only join the
 * stored strings, so they read none of the parameter's memory again.
 */
#include "halvo/TypeAndValue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <locale>
#include <ostream>
#include <sstream>

#include "platform/crash.h"
#include "platform/debug_info.h"
#include "platform/text.h"

namespace halvo {

namespace {

namespace info = platform::debug_info;

constexpr char kBadPtr[] = "<bad ptr>";
constexpr char kBadString[] = "<bad string>";
constexpr char kOptimizedOut[] = "optimized out";

// libstdc++'s string (the C++11 ABI): the data pointer, then the length.
constexpr char kStdString[] =
    "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";

// The size decides along with the kind: a signed integer of 8 bytes is kBasicLong, one of 1, 2 or
// 4 bytes is kBasicInt, and one of 16 bytes is kBasicUnknown, for which basic_value adds no text
// once the bytes are readable.
int basic_type_of(info::BaseKind kind, int size) {
  switch (kind) {
    case info::BaseKind::void_type:
      return kBasicVoid;
    case info::BaseKind::character:
      return kBasicChar;
    case info::BaseKind::wide_character:
      return kBasicWChar;
    case info::BaseKind::signed_integer:
      return size == 8                             ? kBasicLong
             : size == 1 || size == 2 || size == 4 ? kBasicInt
                                                   : kBasicUnknown;
    case info::BaseKind::unsigned_integer:
      return size == 8                             ? kBasicULong
             : size == 1 || size == 2 || size == 4 ? kBasicUInt
                                                   : kBasicUnknown;
    case info::BaseKind::floating:
      return size == 4 || size == 8 || size == sizeof(long double) ? kBasicFloat : kBasicUnknown;
    case info::BaseKind::boolean:
      return kBasicBool;
    default:
      return kBasicUnknown;
  }
}

// kTagOther makes the constructor skip the naming step, so such a parameter gets no type name or
// declaration there.
int tag_of(info::TypeTag tag) {
  switch (tag) {
    case info::TypeTag::base:
      return TypeAndValue::kTagBase;
    case info::TypeTag::pointer:
      return TypeAndValue::kTagPointer;
    case info::TypeTag::user_defined:
      return TypeAndValue::kTagUserDefined;
    default:
      return TypeAndValue::kTagOther;
  }
}

// Where the next value is read: memory, or the value held whole.
struct Cell {
  bool held = false;
  uintptr_t address = 0;
  uint64_t value = 0;

  // A held value has only 8 bytes, so a larger request fails and is shown as "<bad ptr>". A
  // smaller one takes the low bytes: 0x1234 read as one byte gives 0x34.
  bool read(void* out, size_t size) const {
    if (!held) return platform::crash::read_memory(address, out, size);
    if (size > sizeof value) return false;
    std::memcpy(out, &value, size);  // little-endian: the low bytes first
    return true;
  }
};

// Pads to at least eight digits but never cuts: 0x1F becomes 0x0000001F, while a 12-digit address
// is written whole.
std::string pointer_text(uint64_t pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(pointer));
  return text;
}

template <class T>
std::string number_text(T value) {
  std::ostringstream out;
  // The classic locale keeps digit grouping and a local decimal sign out of the text, whatever the
  // global locale is.
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

// Units of `unit_size` bytes from `address` up to the terminating zero, at
// most kMaxValueStringLength of them. False when any of them (or the
// terminator within the bound) cannot be read. One unit at a time: nothing
// past the terminator is touched, so a string that ends just before an
// unreadable page is read whole.
bool read_units(uintptr_t address, size_t unit_size, std::vector<uint32_t>& units) {
  units.clear();
  while (units.size() < kMaxValueStringLength) {
    unsigned char bytes[4] = {};
    if (!platform::crash::read_memory(address, bytes, unit_size)) return false;
    uint32_t unit = 0;
    // Starts at the last byte, so the bytes 41 04 give 0x04, then 0x0441.
    for (size_t i = unit_size; i-- > 0;) unit = unit << 8 | bytes[i];  // little-endian
    if (unit == 0) return true;
    units.push_back(unit);
    address += unit_size;
  }
  // The bound was reached without a terminator: the string is cut there and still counts as read.
  return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The characters of a string at `address`, quoted, or "<bad string>".
std::string string_text(uintptr_t address, int basic_type, int unit_size) {
  // Only a wide character type with 2 or 4 byte units is read as wide; everything else is read
  // byte by byte.
  const size_t size = basic_type == kBasicWChar && (unit_size == 2 || unit_size == 4)
                          ? static_cast<size_t>(unit_size)
                          : 1;
  std::vector<uint32_t> units;
  // Units collected before the failure are dropped, so a partly readable string shows no fragment.
  if (!read_units(address, size, units)) return kBadString;
  if (size == 1) return quoted(std::string(units.begin(), units.end()));
  std::wstring wide(units.begin(), units.end());
  return quoted(platform::utf16_to_cp1251(wide));
}

// Levels 0, a basic type: false when no value is added.
bool basic_value(const Cell& cell, int basic_type, int size, std::string& out) {
  unsigned char bytes[16] = {};
  // void has no size: its address is tested with one byte.
  const size_t probe = size > 0 ? static_cast<size_t>(size) : 1;
  // A size above the 16-byte buffer is refused before the read, which would otherwise run past it.
  // The test comes before the type is looked at, so an unreadable void or unknown value also gives
  // "<bad ptr>".
  if (probe > sizeof bytes || !cell.read(bytes, probe)) {
    out = kBadPtr;
    return true;
  }
  // Copies over a zeroed value, so the bytes above a short type stay 0.
  auto unsigned_value = [&]() {
    uint64_t value = 0;
    std::memcpy(&value, bytes, size < 8 ? static_cast<size_t>(size) : 8);
    return value;
  };
  auto signed_value = [&]() {
    const uint64_t value = unsigned_value();
    if (size >= 8) return static_cast<int64_t>(value);
    // Moves the type's sign bit to bit 63, and the shift back spreads it. For size 1 and byte 0xFF
    // the shift is 56, and the result is -1 rather than 255. Sizes of 8 and more have returned
    // already, so the shift stays above 0.
    const int shift = 64 - 8 * size;
    return static_cast<int64_t>(value << shift) >> shift;
  };
  switch (basic_type) {
    case kBasicChar:
      out = std::string("'") + static_cast<char>(bytes[0]) + "'";
      return true;
    case kBasicWChar:
    case kBasicUInt:
    case kBasicULong:
      out = number_text(unsigned_value());
      return true;
    case kBasicInt:
    case kBasicLong:
    case kBasicHresult:
      out = number_text(signed_value());
      return true;
    case kBasicFloat:
      if (size == 4) {
        float value;
        std::memcpy(&value, bytes, 4);
        out = number_text(value);
      } else if (size == 8) {
        double value;
        std::memcpy(&value, bytes, 8);
        out = number_text(value);
      } else {
        long double value;
        std::memcpy(&value, bytes, sizeof value);
        out = number_text(value);
      }
      return true;
    case kBasicBool:
      out = bytes[0] ? "true" : "false";
      return true;
    default:
      return false;
  }
}

// Expects three values of T next to each other, 12 bytes for the types used here. They are copied
// out because the byte buffer need not be aligned for T. The floats 1, 2.5 and 3 give {1, 2.5, 3}.
template <class T>
std::string braced(const unsigned char* bytes) {
  T x, y, z;
  std::memcpy(&x, bytes, sizeof x);
  std::memcpy(&y, bytes + sizeof x, sizeof y);
  std::memcpy(&z, bytes + 2 * sizeof x, sizeof z);
  return "{" + number_text(x) + ", " + number_text(y) + ", " + number_text(z) + "}";
}

// Levels 0, a user-defined type: false when no value is added.
bool user_defined_value(const Cell& cell, const std::string& display_name, std::string& out) {
  // The choice rests on the display name, so these literals must stay equal to the names
  // register_printable_types assigns. A type missing from that table keeps its own name and
  // matches only if that name is the same.
  const bool floats = display_name == "Vector3F" || display_name == "Point3F";
  const bool ints = display_name == "Vector3I" || display_name == "Point3I";
  if (floats || ints) {
    static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);
    unsigned char bytes[12];
    if (!cell.read(bytes, sizeof bytes))
      out = kBadPtr;
    else
      out = floats ? braced<float>(bytes) : braced<int32_t>(bytes);
    return true;
  }
  if (display_name == "string") {
    uint64_t fields[2];  // data pointer, length
    if (cell.held || !cell.read(fields, sizeof fields)) {
      out = kBadPtr;
      return true;
    }
    // The stored length comes from the inspected memory and may be damaged, so it is limited
    // before it sizes the buffer.
    const size_t length =
        fields[1] < kMaxValueStringLength ? static_cast<size_t>(fields[1]) : kMaxValueStringLength;
    std::string text(length, '\0');
    uintptr_t address = static_cast<uintptr_t>(fields[0]);
    for (size_t done = 0; done < length;) {
      // Up to the page end each time: read_memory takes at most a page.
      const size_t room = std::min<size_t>(length - done, 4096 - address % 4096);
      // One unreadable piece discards the pieces already copied.
      if (!platform::crash::read_memory(address, &text[done], room)) {
        out = kBadString;
        return true;
      }
      done += room;
      address += room;
    }
    out = quoted(text);
    return true;
  }
  return false;
}

}  // namespace

// The keys must match the type names from the debug information character by character, spaces
// included. A new display name changes only the declaration unless user_defined_value also has a
// branch for it.
void register_printable_types(PrintableTypes& types) {
  types["_STL::basic_string<char,_STL::char_traits<char>,_STL::allocator<char> >"] = "string";
  types[kStdString] = "string";
  types["halvo::math::Vector3<float>"] = "Vector3F";
  types["halvo::math::Vector3<int>"] = "Vector3I";
  types["halvo::math::Point3<float>"] = "Point3F";
  types["halvo::math::Point3<int>"] = "Point3I";
}

// The result is also the key the constructor looks up in the printable types, so an entry there
// can rename a basic type.
const char* basic_type_name(int basic_type) {
  switch (basic_type) {
    case kBasicNoType:
      return "no_type";
    case kBasicVoid:
      return "void";
    case kBasicChar:
      return "char";
    case kBasicWChar:
      return "WCHAR";
    case kBasicInt:
      return "int";
    case kBasicUInt:
      return "UINT";
    case kBasicFloat:
      return "float";
    case kBasicBcd:
      return "BCD";
    case kBasicBool:
      return "bool";
    case kBasicLong:
      return "long";
    case kBasicULong:
      return "ULONG";
    case kBasicCurrency:
      return "currency";
    case kBasicDate:
      return "date";
    case kBasicVariant:
      return "variant";
    case kBasicComplex:
      return "complex";
    case kBasicBit:
      return "bit";
    case kBasicBstr:
      return "BSTR";
    case kBasicHresult:
      return "HRESULT";
    default:
      return "unknown_type";
  }
}

TypeAndValue::TypeAndValue(const info::Parameter& parameter, const PrintableTypes& printable)
    : impl_(new Impl) {
  Impl& impl = *impl_;
  const info::Type& type = parameter.type;
  impl.symbol_name = parameter.name;
  impl.pointer_levels = type.pointer_levels;
  impl.symbol_tag = tag_of(type.tag);
  impl.value_size = type.size;
  // The size belongs to the innermost type, not to the pointer: basic_value and string_text later
  // use it as the width of the value pointed at.
  if (type.inner_tag == info::TypeTag::base) impl.basic_type = basic_type_of(type.base, type.size);

  // The type's name: a user-defined type by its own name, a basic type by
  // the table; behind pointers anything else has no name.
  if (impl.symbol_tag != kTagOther) {
    if (type.inner_tag == info::TypeTag::user_defined)
      impl.type_name = type.name;
    else if (type.inner_tag == info::TypeTag::base)
      impl.type_name = basic_type_name(impl.basic_type);
    const auto known = printable.find(impl.type_name);
    impl.display_name = known != printable.end() ? known->second : impl.type_name;
    // A type shown as int with two pointer levels and the symbol p gives "int** p".
    impl.declaration = impl.display_name +
                       std::string(static_cast<size_t>(impl.pointer_levels), '*') + " " +
                       impl.symbol_name;
  }

  const info::Location& location = parameter.location;
  // Without a location there is nothing to read, so the placeholder is the only value; the
  // declaration is already complete.
  if (location.where == info::Where::unknown) {
    impl.values.push_back(kOptimizedOut);
    return;
  }
  Cell cell;
  if (location.where == info::Where::memory) {
    impl.in_memory = true;
    impl.value_address = location.address;
    cell.address = location.address;
  } else {
    impl.held = true;
    impl.held_value = location.value;
    cell.held = true;
    cell.value = location.value;
  }

  // The value texts for (levels, cell): every pointer on the way gives its
  // value, then the innermost value its own text.
  for (int levels = impl.pointer_levels;; --levels) {
    std::string text;
    // The last pointer to characters ends the walk one level early: its string is added in place
    // of its address. A char* gives one text, a char** an address and then the string.
    if (levels == 1 && (impl.basic_type == kBasicChar || impl.basic_type == kBasicWChar)) {
      uint64_t pointer = 0;
      impl.values.push_back(
          cell.read(&pointer, sizeof pointer)
              ? string_text(static_cast<uintptr_t>(pointer), impl.basic_type, impl.value_size)
              : std::string(kBadPtr));
      return;
    }
    if (levels <= 0) {
      // A basic type is formatted by its code, anything else by its display name. When neither
      // knows the type, the list keeps only the pointer texts gathered so far.
      const bool added = impl.basic_type != kBasicNoType
                             ? basic_value(cell, impl.basic_type, impl.value_size, text)
                             : user_defined_value(cell, impl.display_name, text);
      if (added) impl.values.push_back(text);
      return;
    }
    uint64_t pointer = 0;
    // The texts of the outer pointers stay in the list; the placeholder marks the level where the
    // chain broke.
    if (!cell.read(&pointer, sizeof pointer)) {
      impl.values.push_back(kBadPtr);
      return;
    }
    impl.values.push_back(pointer_text(pointer));
    // A fresh Cell clears held: even when the pointer itself came from a held value, what it
    // points at is read from memory.
    cell = Cell();
    cell.address = static_cast<uintptr_t>(pointer);
  }
}

// Shows two values at most. For an int** the texts are two addresses and the number, and the
// output ends after the second address in brackets; the number stays only in the list.
void TypeAndValue::write(std::ostream& out) const {
  out << impl_->declaration;
  const std::vector<std::string>& values = impl_->values;
  if (values.empty()) return;
  out << " = " << values[0];
  if (values.size() > 1) out << "(" << values[1] << ")";
}

std::string TypeAndValue::text() const {
  std::ostringstream out;
  write(out);
  return out.str();
}

}  // namespace halvo
