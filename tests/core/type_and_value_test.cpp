// halvo::TypeAndValue over memory the test lays out itself: the declaration
// and the value texts of every kind of parameter, and the reads that must
// not fault (unreadable cells, strings and objects).
#include "halvo/TypeAndValue.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "halvo/math/Point3.h"
#include "halvo/math/Vector3.h"
#include "platform/debug_info.h"

namespace {

namespace info = platform::debug_info;

// An address no program maps.
constexpr uintptr_t kUnmapped = 16;

// Builds the description of a built-in type. With levels above 0 only the outer tag turns into
// pointer: inner_tag, kind, size and name still describe what lies behind the last level, so
// Base(K::signed_integer, 4, "int", 2) is an int** whose size of 4 is that of the int, not of a
// pointer.
info::Type Base(info::BaseKind kind, int size, const char* name, int levels = 0) {
  info::Type type;
  type.tag = levels > 0 ? info::TypeTag::pointer : info::TypeTag::base;
  type.pointer_levels = levels;
  type.inner_tag = info::TypeTag::base;
  type.base = kind;
  type.size = size;
  type.name = name;
  return type;
}

// The class counterpart of Base. It leaves the base kind at its default, so the full type name is
// what tells one class from another in the expected texts.
info::Type UserDefined(const char* name, int size, int levels = 0) {
  info::Type type;
  type.tag = levels > 0 ? info::TypeTag::pointer : info::TypeTag::user_defined;
  type.pointer_levels = levels;
  type.inner_tag = info::TypeTag::user_defined;
  type.size = size;
  type.name = name;
  return type;
}

// The address is that of the cell holding the parameter. For a pointer parameter, pass the address
// of the pointer variable, not the pointer itself, or the pointee's bytes would be taken for an
// address. The cell must stay alive until Text has run.
info::Parameter InMemory(const char* name, const info::Type& type, const void* address) {
  info::Parameter parameter;
  parameter.name = name;
  parameter.type = type;
  parameter.location.where = info::Where::memory;
  parameter.location.address = reinterpret_cast<uintptr_t>(address);
  return parameter;
}

// Places the value in the parameter itself, so there is no cell to read. For a pointer type the
// value is the pointer, and only what it points to is still read from memory.
info::Parameter Held(const char* name, const info::Type& type, uint64_t value) {
  info::Parameter parameter;
  parameter.name = name;
  parameter.type = type;
  parameter.location.where = info::Where::value;
  parameter.location.value = value;
  return parameter;
}

// Registers the printable types afresh on each call, so no case depends on an earlier one. The
// table is a named local because it has to outlive the TypeAndValue built from it.
std::string Text(const info::Parameter& parameter) {
  halvo::PrintableTypes printable;
  halvo::register_printable_types(printable);
  return halvo::TypeAndValue(parameter, printable).text();
}

// Gives the address form the expected texts use: upper-case digits, padded to at least eight and
// longer when the address needs it. 16 gives 0x00000010 and a null pointer 0x00000000.
std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

const void* Unmapped() { return reinterpret_cast<const void*>(kUnmapped); }

// The short type name follows the kind and the size, not the name given: "short int" is declared
// as int and "double" as float, while the 4 and 8 byte integers differ as int and long, or UINT
// and ULONG.
TEST(TypeAndValueTest, BasicValuesAreReadAtTheirOwnSize) {
  const int32_t int_value = -42;
  const int16_t short_value = -7;
  // Outside the 32-bit range: cut to its low 4 bytes it would read as -705032704.
  const int64_t long_value = -5000000000;
  // Above the largest int32_t, so a signed read would show -294967296 instead.
  const uint32_t uint_value = 4000000000u;
  const uint64_t ulong_value = 18000000000000000000ull;
  const uint8_t uchar_value = 200;  // an unsigned byte shown as its character
  const float float_value = 1.5f;
  // Has no exact binary form. The expected "0.1" holds only with short formatting; 17 significant
  // digits would give 0.10000000000000001.
  const double double_value = 0.1;
  const unsigned char bool_value = 2;  // any byte but 0 is true
  const unsigned char false_value = 0;
  const char char_value = 'x';
  // A single wide character is shown as its number, 0x0416 = 1046, unlike the wide strings of the
  // pointer test, which are shown as text.
  const char16_t wchar16_value = u'\u0416';
  const wchar_t wchar32_value = L'\u0416';
  // Readable memory of the full 16 bytes, so the missing value comes from the type and not from a
  // failed read.
  const unsigned char sixteen_bytes[16] = {};
  using K = info::BaseKind;
  struct Case {
    info::Parameter parameter;
    std::string expected;
  };
  const Case cases[] = {
      {InMemory("a", Base(K::signed_integer, 4, "int"), &int_value), "int a = -42"},
      {InMemory("a", Base(K::signed_integer, 2, "short int"), &short_value), "int a = -7"},
      // A 64-bit long whole, not cut to 32 bits.
      {InMemory("a", Base(K::signed_integer, 8, "long int"), &long_value), "long a = -5000000000"},
      {InMemory("a", Base(K::unsigned_integer, 4, "unsigned int"), &uint_value),
       "UINT a = 4000000000"},
      {InMemory("a", Base(K::unsigned_integer, 8, "long unsigned int"), &ulong_value),
       "ULONG a = 18000000000000000000"},
      {InMemory("a", Base(K::character, 1, "unsigned char"), &uchar_value),
       std::string("char a = '") + static_cast<char>(200) + "'"},
      {InMemory("a", Base(K::floating, 4, "float"), &float_value), "float a = 1.5"},
      {InMemory("a", Base(K::floating, 8, "double"), &double_value), "float a = 0.1"},
      {InMemory("a", Base(K::boolean, 1, "bool"), &bool_value), "bool a = true"},
      {InMemory("a", Base(K::boolean, 1, "bool"), &false_value), "bool a = false"},
      {InMemory("a", Base(K::character, 1, "char"), &char_value), "char a = 'x'"},
      {InMemory("a", Base(K::wide_character, 2, "char16_t"), &wchar16_value), "WCHAR a = 1046"},
      {InMemory("a", Base(K::wide_character, 4, "wchar_t"), &wchar32_value), "WCHAR a = 1046"},
      // void and the types without a name: declared, never valued.
      {InMemory("a", Base(K::void_type, 0, "void"), &int_value), "void a"},
      {InMemory("a", Base(K::signed_integer, 16, "__int128"), sixteen_bytes), "unknown_type a"},
      {InMemory("a", Base(K::other, 8, "complex float"), &ulong_value), "unknown_type a"},
      // A held value (a register's contents) gives its low bytes.
      {Held("a", Base(K::signed_integer, 4, "int"), 0xFFFFFFFBull), "int a = -5"},
      {Held("a", Base(K::signed_integer, 8, "long int"), 0x123456789ull), "long a = 4886718345"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing case.
  for (const Case& c : cases) EXPECT_EQ(Text(c.parameter), c.expected);
}

// The declaration is still written when the value can't be had. An unreadable address is reported
// even for void, which shows no value at all when its address is readable.
TEST(TypeAndValueTest, UnreadableOrUnknownValues) {
  using K = info::BaseKind;
  // Its location is left as constructed, neither memory nor value, and that is what yields
  // "optimized out".
  info::Parameter optimised;
  optimised.name = "gone";
  optimised.type = Base(K::signed_integer, 4, "int");
  struct Case {
    info::Parameter parameter;
    const char* expected;
  };
  const Case cases[] = {
      {optimised, "int gone = optimized out"},
      {InMemory("a", Base(K::signed_integer, 4, "int"), Unmapped()), "int a = <bad ptr>"},
      {InMemory("a", Base(K::void_type, 0, "void"), Unmapped()), "void a = <bad ptr>"},
      {InMemory("v", UserDefined("halvo::math::Vector3<int>", 12), Unmapped()),
       "Vector3I v = <bad ptr>"},
      {InMemory("s",
                UserDefined("std::__cxx11::basic_string<char, std::char_traits<char>, "
                            "std::allocator<char> >",
                            32),
                Unmapped()),
       "string s = <bad ptr>"},
      // A pointer cell that cannot be read stops at once.
      {InMemory("p", Base(K::signed_integer, 4, "int", 2), Unmapped()), "int** p = <bad ptr>"},
      {InMemory("p", Base(K::character, 1, "char", 1), Unmapped()), "char* p = <bad ptr>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.parameter), c.expected);
}

// A text shows at most two values. An int* gives its address and the int, an int** its two
// addresses without the int. A char* shows just its string, and a char** its address and then the
// string.
TEST(TypeAndValueTest, PointersShowEachLevelAndTheValueBehind) {
  using K = info::BaseKind;
  const int32_t target = 17;
  const int32_t* to_target = &target;
  const int32_t* const* to_to_target = &to_target;
  // The cell itself is readable and holds 0, so the address is printed and only the read through
  // it fails.
  const int32_t* null_int = nullptr;
  char text[] = "first";
  char* names[] = {text, nullptr};
  // An array has no pointer cell of its own, so this variable supplies the char** whose address
  // InMemory needs.
  char** to_names = names;
  const char* unreadable_text = static_cast<const char*>(Unmapped());
  const char* null_text = nullptr;
  // A readable cell holding the address 16: the first level prints as 0x00000010 and the second
  // read fails with <bad ptr>. A char* holding the same address gives <bad string> instead.
  char** bad_names = reinterpret_cast<char**>(kUnmapped);
  const char16_t wide16[] = u"\u0416\u0443\u043A";
  const char16_t* to_wide16 = wide16;
  // Four bytes per character here against two in wide16. The added '!' shows that an ASCII
  // character passes through the conversion unchanged.
  const wchar_t wide32[] = L"\u0416\u0443\u043A!";
  const wchar_t* to_wide32 = wide32;
  const void* to_void = &target;

  struct Case {
    info::Parameter parameter;
    std::string expected;
  };
  const Case cases[] = {
      {InMemory("p", Base(K::signed_integer, 4, "int", 1), &to_target),
       "int* p = " + Hex(&target) + "(17)"},
      {InMemory("p", Base(K::signed_integer, 4, "int", 1), &null_int),
       "int* p = 0x00000000(<bad ptr>)"},
      // Three values: only the first two are written.
      {InMemory("p", Base(K::signed_integer, 4, "int", 2), &to_to_target),
       "int** p = " + Hex(to_to_target) + "(" + Hex(&target) + ")"},
      {InMemory("s", Base(K::character, 1, "char", 1), &names[0]), "char* s = \"first\""},
      {InMemory("names", Base(K::character, 1, "char", 2), &to_names),
       "char** names = " + Hex(names) + "(\"first\")"},
      {InMemory("s", Base(K::character, 1, "char", 1), &unreadable_text), "char* s = <bad string>"},
      {InMemory("s", Base(K::character, 1, "char", 1), &null_text), "char* s = <bad string>"},
      {InMemory("names", Base(K::character, 1, "char", 2), &bad_names),
       "char** names = 0x00000010(<bad ptr>)"},
      // Wide strings in the system's 8-bit code page (Windows-1251).
      {InMemory("w", Base(K::wide_character, 2, "char16_t", 1), &to_wide16),
       "WCHAR* w = \"\xC6\xF3\xEA\""},
      {InMemory("w", Base(K::wide_character, 4, "wchar_t", 1), &to_wide32),
       "WCHAR* w = \"\xC6\xF3\xEA!\""},
      // A pointer held in a register, its string in memory.
      {Held("s", Base(K::character, 1, "char", 1), reinterpret_cast<uintptr_t>(text)),
       "char* s = \"first\""},
      {InMemory("v", Base(K::void_type, 0, "void", 1), &to_void), "void* v = " + Hex(&target)},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.parameter), c.expected);
}

TEST(TypeAndValueTest, PrintableTypesByShortNameAndOthersByTheirName) {
  // The fractions are exact in binary, so the expected digits don't depend on rounding.
  const halvo::math::Vector3<float> direction{0.5f, -1.0f, 2.25f};
  const halvo::math::Vector3<int> cell{1, -2, 3};
  const halvo::math::Point3<float> at{0.25f, 4.0f, -8.0f};
  const halvo::math::Point3<int> tile{7, 8, 9};
  const halvo::math::Vector3<float>* to_direction = &direction;
  // Short enough for libstdc++ to keep inside the string object, so together with long_text both
  // places for the characters are read.
  const std::string short_text = "short";
  const std::string long_text(40, 'z');  // on the heap, not in the object
  // The explicit length keeps the zero byte, where a plain literal would end at "a". The expected
  // text needs one too: 12 characters up to the opening quote, 3 of content and the closing quote
  // make 16.
  const std::string with_zero("a\0b", 3);
  const char* kString =
      "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
  const std::string* to_short = &short_text;
  // Readable memory behind the Widget case, so its missing value is due to the type not being
  // registered.
  const int other = 5;

  struct Case {
    info::Parameter parameter;
    std::string expected;
  };
  const Case cases[] = {
      {InMemory("d", UserDefined("halvo::math::Vector3<float>", 12), &direction),
       "Vector3F d = {0.5, -1, 2.25}"},
      {InMemory("c", UserDefined("halvo::math::Vector3<int>", 12), &cell),
       "Vector3I c = {1, -2, 3}"},
      {InMemory("a", UserDefined("halvo::math::Point3<float>", 12), &at),
       "Point3F a = {0.25, 4, -8}"},
      {InMemory("t", UserDefined("halvo::math::Point3<int>", 12), &tile), "Point3I t = {7, 8, 9}"},
      {InMemory("d", UserDefined("halvo::math::Vector3<float>", 12, 1), &to_direction),
       "Vector3F* d = " + Hex(&direction) + "({0.5, -1, 2.25})"},
      {InMemory("s", UserDefined(kString, 32), &short_text), "string s = \"short\""},
      {InMemory("s", UserDefined(kString, 32), &long_text),
       "string s = \"" + std::string(40, 'z') + "\""},
      {InMemory("s", UserDefined(kString, 32), &with_zero), std::string("string s = \"a\0b\"", 16)},
      {InMemory("s", UserDefined(kString, 32, 1), &to_short),
       "string* s = " + Hex(&short_text) + "(\"short\")"},
      // Not printable: named in full, no value.
      {InMemory("w", UserDefined("game::(anonymous namespace)::Widget", 4), &other),
       "game::(anonymous namespace)::Widget w"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.parameter), c.expected);

  // A string object whose characters cannot be read.
  const uint64_t bad_object[4] = {kUnmapped, 3, 0, 0};
  // In the libstdc++ layout the first word is the character pointer, here 16, and the second the
  // length, 3. The object itself can be read, hence <bad string> and not the <bad ptr> of an
  // unreadable object.
  EXPECT_EQ(Text(InMemory("s", UserDefined(kString, 32), bad_object)), "string s = <bad string>");
}

// A type that is neither basic nor a class gives an empty text. A pointer to one still shows its
// star and address, with no type name before and no value behind.
TEST(TypeAndValueTest, OtherTypesAreNotDescribed) {
  const int value = 3;
  const int* to_value = &value;
  info::Parameter enumeration = InMemory("e", info::Type(), &value);  // tag and inner tag other
  EXPECT_EQ(Text(enumeration), "");
  info::Type to_other;
  to_other.tag = info::TypeTag::pointer;
  to_other.pointer_levels = 1;
  EXPECT_EQ(Text(InMemory("e", to_other, &to_value)), "* e = " + Hex(&value));
}

// Strings are read up to the page that cannot be read, never across it,
// and are cut after kMaxValueStringLength characters.
TEST(TypeAndValueTest, StringsEndingAtAnUnreadablePage) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Both pages come from one mapping, so the page after the first is certain to be the one
  // protected below, not some unrelated readable memory.
  void* mapping =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* base = static_cast<char*>(mapping);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  using K = info::BaseKind;
  const info::Type char_pointer = Base(K::character, 1, "char", 1);

  // Four bytes before the boundary: "abc" and its terminator fill them exactly, so the string is
  // whole although the next byte can't be read.
  const char* ends_at_page = base + page - 4;
  std::memcpy(base + page - 4, "abc", 4);
  EXPECT_EQ(Text(InMemory("s", char_pointer, &ends_at_page)), "char* s = \"abc\"");

  // The same pointer now runs into the protected page. The four readable characters are not shown
  // as a partial string; the whole value becomes <bad string>.
  std::memset(base + page - 4, 'x', 4);  // no terminator before the page
  EXPECT_EQ(Text(InMemory("s", char_pointer, &ends_at_page)), "char* s = <bad string>");

  // Fills the readable page without a terminator. The text is good only because the length limit
  // is reached before the page ends, so the limit has to stay within one page.
  std::memset(base, 'y', page);
  const char* long_text = base;
  EXPECT_EQ(Text(InMemory("s", char_pointer, &long_text)),
            "char* s = \"" + std::string(halvo::kMaxValueStringLength, 'y') + "\"");
  munmap(mapping, 2 * page);
}

// Number 0 has a name of its own, no_type, while 4, 32 and kBasicUnknown all give unknown_type.
TEST(TypeAndValueTest, BasicTypeNames) {
  const std::pair<int, const char*> names[] = {
      {0, "no_type"},   {1, "void"},          {2, "char"},
      {3, "WCHAR"},     {4, "unknown_type"},  {6, "int"},
      {7, "UINT"},      {8, "float"},         {9, "BCD"},
      {10, "bool"},     {13, "long"},         {14, "ULONG"},
      {25, "currency"}, {26, "date"},         {27, "variant"},
      {28, "complex"},  {29, "bit"},          {30, "BSTR"},
      {31, "HRESULT"},  {32, "unknown_type"}, {halvo::kBasicUnknown, "unknown_type"},
  };
  // Compares the characters; EXPECT_EQ on two const char* would compare the addresses.
  for (const auto& [number, name] : names) EXPECT_STREQ(halvo::basic_type_name(number), name);
}

}  // namespace
