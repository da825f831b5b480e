// Value and container encodings, the bounds on stored counts, and shared and
// weak pointers through the stream's bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "support/AllocationWatch.h"

namespace {

using namespace halvo_test;
using halvo::io::Failure;
namespace state = halvo::io::state;

// Stored counts must never turn into allocations the data cannot back.
using Watch = test_support::AllocationWatch;

// Writes the value alone (no header), checks the bytes, reads it back.
template <class T>
void round_trip(const T& value, const std::string& expected) {
  // Works for a type that can be value-initialised, compared and streamed both ways. A reader that
  // took too few bytes is caught by the at_end check even where the value equals a default one, as
  // with an empty vector.
  std::stringbuf buffer;
  OStream out(&buffer);
  out << value;
  // Both sides go through hex so that zero and unprintable bytes show up readably when they
  // differ.
  EXPECT_EQ(hex(buffer.str()), hex(expected)) << ::testing::PrintToString(value);
  // The false tells Reading that the bytes carry no stream header, since the value was written on
  // its own.
  Reading r(buffer.str(), false);
  T back{};
  r.in >> back;
  EXPECT_EQ(back, value);
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.in.state(), 0);
}

// The fixed int32_t base gives the enumeration a four-byte form, so red is stored as 05 00 00 00.
enum class Colour : int32_t { red = 5 };

// ---- Golden values ---------------------------------------------------------------------------

TEST(StreamValues, ScalarsAreTheirRawLittleEndianBytes) {
  round_trip(true, "\x01");
  round_trip('A', "A");
  round_trip(int16_t{-2}, "\xfe\xff");
  round_trip(uint16_t{0x1234}, "\x34\x12");
  round_trip(int32_t{0x01020304}, "\x04\x03\x02\x01");
  round_trip(uint32_t{0xA0B0C0D0}, "\xd0\xc0\xb0\xa0");
  // Written as a long long literal because int64_t is long on this platform and does not stream.
  round_trip(-2LL, "\xfe\xff\xff\xff\xff\xff\xff\xff");
  round_trip(0x0102030405060708ULL, "\x08\x07\x06\x05\x04\x03\x02\x01");
  // The length is passed because the bytes start with zeros; built from the literal alone, the
  // string would end at the first zero and be empty.
  round_trip(1.0f, std::string("\x00\x00\x80\x3f", 4));
  round_trip(1.0, std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));
  round_trip(Colour::red, i32(5));
  // The members follow each other without the padding the pair has in memory: two bytes for 7 and
  // one for true, three in all.
  round_trip(std::pair<int16_t, bool>{7, true}, i16(7) + "\x01");
}

TEST(StreamValues, AnyByteOtherThanZeroReadsAsTrue) {
  for (const char stored : {'\x00', '\x01', '\x02', '\xff'}) {
    Reading r(std::string(1, stored), false);
    // Starts as the opposite of the expected result, so a read that left the variable untouched
    // would fail the check below.
    bool read = stored == 0;  // overwritten either way
    r.in >> read;
    EXPECT_EQ(read, stored != 0) << int(stored);
    EXPECT_EQ(r.in.state(), 0);
    // Written back, it is the byte a bool always writes.
    std::stringbuf buffer;
    OStream out(&buffer);
    out << read;
    // The original byte is not kept: 02 and ff both read as true and are written back as 01.
    EXPECT_EQ(buffer.str(), std::string(1, stored ? '\x01' : '\x00'));
  }
}

// long is 8 bytes here, where a "long" of the formats is 4: it does not
// stream at all, in either direction, nor do the types that are long here
// (int64_t, size_t) or enumerations over it. 64-bit values are long long.
template <class T>
concept Writable = requires(OStream& out, const T& value) {
  // An expression that does not compile makes the concept false instead of stopping the build,
  // which is what lets the assertions below state that a type does not stream.
  out << value;
};
// Takes a non-const reference, since extraction has to store into the value.
template <class T>
concept Readable = requires(IStream& in, T& value) {
  in >> value;
};
enum class LongEnum : long { x };
// An unscoped enumeration converts implicitly to integers, so it could slip into another integer
// overload unless it is refused too; the scoped one above has no such conversion.
enum UnscopedLongEnum : unsigned long { y };

static_assert(Writable<int32_t> && Readable<int32_t>);
static_assert(Writable<uint32_t> && Readable<uint32_t>);
static_assert(Writable<long long> && Readable<long long>);
static_assert(Writable<unsigned long long> && Readable<unsigned long long>);
static_assert(Writable<Colour> && Readable<Colour>);
static_assert(!Writable<long> && !Readable<long>);
static_assert(!Writable<unsigned long> && !Readable<unsigned long>);
// Depends on the platform defining int64_t as long. Where it is long long, this would contradict
// the assertion above that long long streams.
static_assert(!Writable<int64_t> && !Readable<int64_t>);
static_assert(!Writable<size_t> && !Readable<size_t>);
static_assert(!Writable<LongEnum> && !Readable<LongEnum>);
static_assert(!Writable<UnscopedLongEnum> && !Readable<UnscopedLongEnum>);

TEST(StreamValues, PlainStructuresTravelAsTheirBytes) {
  struct Vec3 {
    float x, y, z;
  };
  std::stringbuf buffer;
  OStream out(&buffer);
  // Three floats without padding give exactly 12 bytes, with no count or size in front.
  halvo::io::write_plain(out, Vec3{1.0f, 0.0f, -2.0f});
  EXPECT_EQ(hex(buffer.str()), "00 00 80 3f 00 00 00 00 00 00 00 c0");
  Reading r(buffer.str(), false);
  Vec3 back{};
  halvo::io::read_plain(r.in, back);
  // The last member is the telling one: a read that stopped early would leave it at the zero it
  // was initialised with.
  EXPECT_EQ(back.z, -2.0f);
}

TEST(StreamValues, StringsAreALengthThenTheCharacters) {
  round_trip(std::string("abc"), i32(3) + "abc");
  round_trip(std::string(), i32(0));
  // The embedded zero shows that the stored count, not a terminator, decides where the string
  // ends.
  round_trip(std::string("a\0b", 3), i32(3) + std::string("a\0b", 3));
  // UTF-16 units, two bytes each.
  round_trip(std::wstring(L"H\u00e9\u4e2d"),
             i32(3) + "H" + std::string("\0", 1) + "\xe9" + std::string("\0", 1) + "\x2d\x4e");
  round_trip(std::wstring(), i32(0));
}

TEST(StreamValues, CharactersBeyondU0000FFFFAreWrittenAsSurrogatePairs) {
  // A count, then little-endian UTF-16 units.
  const auto stored = [](std::initializer_list<uint16_t> units) {
    // The count is in UTF-16 units, not characters: the single character 0x10000 is stored with a
    // count of 2.
    std::string bytes = i32(static_cast<int32_t>(units.size()));
    // The cast keeps the bit pattern: 0xD83D becomes a negative int16_t, but its bytes are still
    // 3d d8.
    for (uint16_t unit : units) bytes += i16(static_cast<int16_t>(unit));
    return bytes;
  };
  struct Case {
    const char* what;
    std::wstring text;
    std::string bytes;
    // Kept apart from text because the reader does not join pairs: one wchar_t 0x1F600 goes out
    // and two come back, 0xD83D and 0xDE00.
    std::wstring read_back;  // the UTF-16 units
  };
  // For 0x1F600, subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, are added to 0xD800
  // and its lower ten, 0x200, to 0xDC00, which gives D83D DE00. The lowest and highest cases pin
  // both ends of that range, and the last one is the largest value that still fits a single unit.
  const Case cases[] = {
      {"lowest",
       std::wstring(1, wchar_t(0x10000)),
       stored({0xD800, 0xDC00}),
       {wchar_t(0xD800), wchar_t(0xDC00)}},
      {"between others",
       L"a" + std::wstring(1, wchar_t(0x1F600)) + L"b",
       stored({'a', 0xD83D, 0xDE00, 'b'}),
       {L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'}},
      {"highest",
       std::wstring(1, wchar_t(0x10FFFF)),
       stored({0xDBFF, 0xDFFF}),
       {wchar_t(0xDBFF), wchar_t(0xDFFF)}},
      // Units that are UTF-16 already go as they are.
      {"pair as units",
       {wchar_t(0xD83D), wchar_t(0xDE00)},
       stored({0xD83D, 0xDE00}),
       {wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"last below", std::wstring(1, wchar_t(0xFFFF)), stored({0xFFFF}), {wchar_t(0xFFFF)}},
  };
  // The pair of the middle case, spelled out byte for byte.
  EXPECT_EQ(hex(cases[1].bytes), "04 00 00 00 61 00 3d d8 00 de 62 00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::stringbuf buffer;
    OStream out(&buffer);
    out << c.text;
    EXPECT_EQ(hex(buffer.str()), hex(c.bytes));
    EXPECT_EQ(out.state(), 0);
    Reading r(buffer.str(), false);
    std::wstring back;
    r.in >> back;
    EXPECT_EQ(back, c.read_back);
    EXPECT_TRUE(r.at_end());
  }
}

TEST(StreamValues, WideCharacterWithoutAUtf16FormFailsInsteadOfBeingLost) {
  // The first value is one past the highest code point. The second is negative where wchar_t is
  // signed and huge where it is not, so a check of the upper bound on a signed value would miss
  // it.
  for (const wchar_t bad : {wchar_t(0x110000), wchar_t(-1)}) {
    // A good character comes first, to show that the text is checked before its count or any unit
    // goes out.
    const std::wstring text = L"a" + std::wstring(1, bad);
    {
      std::stringbuf buffer;
      OStream out(&buffer);
      // Finding the text at position 0 is a prefix test, so whatever the message adds after it
      // does not matter.
      EXPECT_EQ(failure_text([&] { out << text; }).rfind("Invalid character in a wide string.", 0),
                0u);
      EXPECT_EQ(buffer.str(), "");
    }
    std::stringbuf buffer;
    OStream out(&buffer);
    out.set_exceptions(0);
    // The integer is valid by itself, yet it must not appear in the buffer: once the stream has
    // failed, later writes are dropped too.
    out << text << int32_t{7};
    EXPECT_EQ(out.state(), state::failed);
    EXPECT_EQ(buffer.str(), "");
  }
}

TEST(StreamValues, StoredLengthMinusOneReadsEmpty) {
  // Each -1 takes just its own four bytes, so the 9 behind them must still be read correctly.
  // Other negative lengths, such as -5 in the bounds test below, are errors.
  Reading r(i32(-1) + i32(-1) + i32(9), false);
  std::string text = "old";
  std::wstring wide = L"old";
  int32_t after = 0;
  r.in >> text >> wide >> after;
  EXPECT_EQ(text, "");
  EXPECT_EQ(wide, L"");
  EXPECT_EQ(after, 9);
  EXPECT_EQ(r.in.state(), 0);
}

TEST(StreamValues, ContainersAreACountThenTheElements) {
  round_trip(std::vector<int32_t>{1, 2}, i32(2) + i32(1) + i32(2));
  round_trip(std::vector<int32_t>{}, i32(0));
  round_trip(std::list<int16_t>{5, -1}, i32(2) + i16(5) + i16(-1));
  round_trip(std::vector<std::string>{"x", ""}, i32(2) + i32(1) + "x" + i32(0));
  // Ascending order.
  round_trip(std::set<int32_t>{3, 1, 2}, i32(3) + i32(1) + i32(2) + i32(3));
  // The entries are given in descending order to show that they are written by ascending key, each
  // key directly followed by its value.
  round_trip(std::map<int32_t, std::string>{{2, "b"}, {1, "a"}},
             i32(2) + i32(1) + i32(1) + "a" + i32(2) + i32(1) + "b");
  round_trip(std::map<std::string, std::vector<int16_t>>{{"k", {4}}},
             i32(1) + i32(1) + "k" + i32(1) + i16(4));
}

// ---- Readers beyond the layout ------------------------------------------------------------------

TEST(StreamContainers, SequenceMarkerIsFollowedByTheCount) {
  // The marker -2 stands where the count would be, and the real count, 3, comes after it.
  const std::string bytes = i32(-2) + i32(3) + i32(7) + i32(8) + i32(9);
  {
    Reading r(bytes, false);
    // Holds an element beforehand to show that reading replaces the contents instead of appending
    // to them.
    std::vector<int32_t> values{1};
    r.in >> values;
    EXPECT_EQ(values, (std::vector<int32_t>{7, 8, 9}));
  }
  {
    Reading r(bytes, false);
    std::list<int32_t> values;
    r.in >> values;
    EXPECT_EQ(values, (std::list<int32_t>{7, 8, 9}));
  }
}

TEST(StreamContainers, SecondMarkerOrMissingCountEndsCleanly) {
  {
    Reading r(i32(-2) + i32(-2) + i32(1), false);
    std::vector<int32_t> values;
    // The marker is accepted once; the second -2 is taken as the count and refused for being
    // negative.
    EXPECT_EQ(failure_text([&] { r.in >> values; }).rfind("Invalid element count (-2).", 0), 0u);
    EXPECT_TRUE(values.empty());
  }
  // The second input ends two bytes into the count. The 0 passed to Reading turns exceptions off,
  // so the failure shows in the stream's state alone.
  for (const std::string& bytes :
       {i32(-2) + i32(-2) + i32(1), i32(-2) + std::string("\x01\x02", 2)}) {
    Reading r(bytes, false, 0);
    std::list<int32_t> values;
    r.in >> values;
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(r.in.good());
  }
}

TEST(StreamContainers, OrderedContainersKnowNoMarker) {
  Reading r(i32(-2) + i32(1) + i32(2), false);
  std::set<int32_t> values;
  // For a set the -2 is simply a negative count, although the sequences above accept it.
  EXPECT_THROW(r.in >> values, Failure);
  EXPECT_TRUE(values.empty());
}

TEST(StreamContainers, RepeatedMapKeyKeepsTheLastValue) {
  Reading r(i32(2) + i32(1) + i32(1) + "a" + i32(1) + i32(1) + "b", false);
  std::map<int32_t, std::string> values;
  r.in >> values;
  // Two entries are read but one remains. A plain insert would have kept "a", so the later value
  // has to overwrite the earlier one.
  EXPECT_EQ(values, (std::map<int32_t, std::string>{{1, "b"}}));
}

TEST(StreamContainers, ReadingStopsAtTheFirstFailedElement) {
  // Three elements are promised, but after the 7 there are two bytes left, half of what the next
  // int32 needs.
  Reading r(i32(3) + i32(7) + "xy", false, 0);
  std::vector<int32_t> values;
  r.in >> values;
  // The half-read element is not appended, while the complete one before it stays.
  EXPECT_EQ(values, std::vector<int32_t>{7});
  EXPECT_EQ(r.in.state(), state::short_transfer | state::failed);

  Reading m(i32(2) + i32(1) + i32(5) + i32(2), false, 0);
  std::map<int32_t, int32_t> entries;
  m.in >> entries;
  // The second entry has a key but no value, and it is dropped whole instead of being stored under
  // key 2 with a default value.
  EXPECT_EQ(entries, (std::map<int32_t, int32_t>{{1, 5}}));
}

// ---- Untrusted counts and lengths ------------------------------------------------------------

struct BadCount {
  const char* what;
  // Reads into a fresh container. When the stream throws, the size check after the extraction is
  // skipped, so those checks count in the runs with exceptions off.
  std::function<void(IStream&)> read;
  // Selects the expected message: strings report an invalid length, containers an invalid element
  // count.
  bool is_string;
};

const BadCount readers[] = {
    {"string",
     [](IStream& in) {
       std::string v;
       in >> v;
       EXPECT_TRUE(v.empty());
     },
     true},
    {"wstring",
     [](IStream& in) {
       std::wstring v;
       in >> v;
       EXPECT_TRUE(v.empty());
     },
     true},
    {"vector<int32>",
     [](IStream& in) {
       std::vector<int32_t> v;
       in >> v;
       // The eight bytes behind the count hold two int32 values at most; the limits of the other
       // readers follow from the same eight bytes.
       EXPECT_LE(v.size(), 2u);
     },
     false},
    {"vector<string>",
     [](IStream& in) {
       std::vector<std::string> v;
       in >> v;
       EXPECT_LE(v.size(), 2u);
     },
     false},
    {"vector<big>",
     [](IStream& in) {
       // An empty map takes four stored bytes but far more in memory, so reserving 100000 of them
       // on the word of the count would break the 1 MiB limit.
       std::vector<std::map<int32_t, int32_t>> v;
       in >> v;
     },
     false},
    {"list<int16>",
     [](IStream& in) {
       std::list<int16_t> v;
       in >> v;
       // Eight bytes make four elements of two bytes each.
       EXPECT_LE(v.size(), 4u);
     },
     false},
    {"set<int32>",
     [](IStream& in) {
       std::set<int32_t> v;
       in >> v;
       EXPECT_LE(v.size(), 2u);
     },
     false},
    {"map<int32,string>",
     [](IStream& in) {
       std::map<int32_t, std::string> v;
       in >> v;
     },
     false},
};

TEST(StreamBounds, HugeOrNegativeCountsFailCleanlyWithoutGiantAllocations) {
  // 8 bytes of data follow every count.
  const int32_t counts[] = {0x7fffffff, 0x40000000, 100000, -5, INT32_MIN};
  for (const auto& reader : readers) {
    // The count 0x40000000 times four bytes is 2^32, which wraps to 0 in 32 bits, so a size check
    // done in 32-bit arithmetic would let it through.
    for (int32_t count : counts) {
      for (bool seekable : {true, false}) {
        for (int32_t exceptions : {13, 0}) {
          SCOPED_TRACE(std::string(reader.what) + " count " + std::to_string(count) +
                       (seekable ? " seekable" : " sequential") + " exceptions " +
                       std::to_string(exceptions));
          const std::string bytes = i32(count) + i32(1) + i32(2);
          std::stringbuf memory(bytes, std::ios_base::in | std::ios_base::binary);
          SequentialBuf pipe(bytes);
          // The two buffer types are related only through std::streambuf, so one branch needs the
          // cast to give the conditional a common type.
          IStream in(seekable ? static_cast<std::streambuf*>(&memory) : &pipe);
          in.set_exceptions(exceptions);
          // Starts after the input and the stream are built, so that the peak reflects the read
          // and not the setup.
          Watch watch;
          std::string message = "(no failure)";
          try {
            reader.read(in);
          } catch (const Failure& failure) {
            message = failure.what();
          }
          // Taken before the checks below, which may allocate strings of their own.
          const size_t peak = watch.peak();
          EXPECT_LT(peak, 1u << 20);
          EXPECT_FALSE(in.good());
          if (exceptions == 0) {
            EXPECT_EQ(message, "(no failure)");
            continue;
          }
          // Negative counts, and counts the remaining bytes cannot hold, are
          // format errors; a buffer that cannot tell fails at the first read
          // past its end.
          const bool format_error = count < 0 || seekable;
          if (format_error) {
            const std::string expected =
                reader.is_string ? "Invalid length (" + std::to_string(count) + ")."
                                 : "Invalid element count (" + std::to_string(count) + ").";
            EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
          } else {
            // With a count of 100000 strings, for example, the first has length 1 and takes one
            // byte, and the next length then finds three bytes where it needs four.
            EXPECT_EQ(message.rfind("i/o error", 0), 0u) << message;
          }
        }
      }
    }
  }
}

TEST(StreamBounds, LongStringThroughABufferThatCannotTellGrowsAsDataArrives) {
  const std::string text(300000, 'q');
  SequentialBuf pipe(i32(static_cast<int32_t>(text.size())) + text);
  IStream in(&pipe);
  std::string back;
  in >> back;
  EXPECT_EQ(back, text);
  EXPECT_EQ(in.state(), 0);

  // Claimed far longer than what comes: storage stays near what arrived.
  SequentialBuf short_pipe(i32(0x7ffffff0) + text);
  IStream short_in(&short_pipe);
  short_in.set_exceptions(0);
  Watch watch;
  short_in >> back;
  // The claimed length is close to 2 GiB, while the limit here is 600000 bytes, twice what really
  // arrives.
  EXPECT_LT(watch.peak(), 2 * text.size());
  // The string still held the text of the first read, so a failed read must clear it and also
  // discard the 300000 characters that did arrive.
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(short_in.good());
}

TEST(StreamBounds, PlainValueSizesAreBounded) {
  for (int32_t size : {-1, 0x7fffffff, 100000}) {
    for (bool seekable : {true, false}) {
      // A plain value in its stored form: identity, factory name, size, then four bytes of body.
      // None of the sizes tried matches those four bytes.
      const std::string bytes = i32(2) + new_name("long") + i32(size) + i32(0);
      std::stringbuf memory(bytes, std::ios_base::in | std::ios_base::binary);
      SequentialBuf pipe(bytes);
      IStream in(seekable ? static_cast<std::streambuf*>(&memory) : &pipe);
      in.set_flags(0);
      in.set_exceptions(0);
      Watch watch;
      void* value = in.read_block(nullptr);
      EXPECT_EQ(value, nullptr);
      EXPECT_FALSE(in.good());
      EXPECT_LT(watch.peak(), 1u << 20) << size;
    }
  }
}

// ---- Shared and weak pointers
// ---------------------------------------------------------------------

// The bytes of a new Leaf through a shared pointer: the object (identity 2,
// new factory name, size, body), then its count block as the plain value
// "long" (identity 3, new factory name, size 4, a use count of 0).
std::string shared_leaf_bytes(int32_t value) {
  // The identities 2 and 3 matter to the tests below: a later pointer to the same object is
  // written as just these two tags.
  return i32(2) + new_name(names::leaf) + i32(4) + i32(value) + i32(3) + new_name("long") + i32(4) +
         i32(0);
}

TEST(StreamSharedPointers, TwoPointersToOneObjectWriteOneBody) {
  auto leaf = std::make_shared<Leaf>(7);
  auto copy = leaf;
  Written w;
  w.out << leaf << copy;
  EXPECT_EQ(hex(w.bytes()), hex(header() + shared_leaf_bytes(7) + i32(2) + i32(3)));
  EXPECT_EQ(leaf.use_count(), 3);  // the stream's bridge keeps one

  std::shared_ptr<Leaf> a, b;
  {
    // The inner scope destroys the stream before the use count is checked, because the stream
    // holds a share of its own while it lives.
    Reading r(w.bytes());
    r.in >> a >> b;
    EXPECT_TRUE(r.at_end());
  }
  ASSERT_TRUE(a);
  // Equal addresses do not prove shared ownership: two count blocks over one object would compare
  // equal as well, and each would delete it. The owner_before check below rules that out.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->value, 7);
  // One ownership, and the stream gave its share back.
  EXPECT_FALSE(a.owner_before(b) || b.owner_before(a));
  EXPECT_EQ(a.use_count(), 2);
}

TEST(StreamSharedPointers, EmptyPointerIsTwoZeroTags) {
  Written w;
  // One zero stands for the object and one for its count block.
  w.out << std::shared_ptr<Leaf>();
  EXPECT_EQ(w.bytes(), header() + i32(0) + i32(0));
  Reading r(w.bytes());
  // Starts out owning an object, so the read has to clear it.
  auto back = std::make_shared<Leaf>(1);
  r.in >> back;
  EXPECT_FALSE(back);
  EXPECT_EQ(r.in.state(), 0);
}

TEST(StreamSharedPointers, ExpiredWeakPointerIsWrittenAsEmpty) {
  // Declared outside the block so that it outlives the only owner and has expired by the time it
  // is written.
  std::weak_ptr<Leaf> weak;
  {
    auto leaf = std::make_shared<Leaf>(1);
    weak = leaf;
  }
  Written w;
  w.out << weak;
  EXPECT_EQ(w.bytes(), header() + i32(0) + i32(0));
}

TEST(StreamSharedPointers, WeakPointerIsWrittenAsTheSharedOne) {
  auto leaf = std::make_shared<Leaf>(7);
  std::weak_ptr<Leaf> weak = leaf;
  Written w;
  // The weak pointer comes first, so it is the one that writes the full body and count block; the
  // shared one follows as two tags.
  w.out << weak << leaf;
  EXPECT_EQ(hex(w.bytes()), hex(header() + shared_leaf_bytes(7) + i32(2) + i32(3)));
}

TEST(StreamSharedPointers, ObjectReadOnlyThroughWeakPointersLivesAsLongAsTheStream) {
  auto leaf = std::make_shared<Leaf>(7);
  Written w;
  w.out << std::weak_ptr<Leaf>(leaf);

  std::weak_ptr<Leaf> weak;
  {
    Reading r(w.bytes());
    r.in >> weak;
    // No shared pointer was read, so the stream's own share is what keeps the object alive until
    // the reset below.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->value, 7);
    r.in.reset();
    EXPECT_TRUE(weak.expired());
  }

  // A shared pointer read elsewhere keeps it.
  Written both;
  both.out << std::weak_ptr<Leaf>(leaf) << leaf;
  // Declared outside the block, so it still owns the object after the stream and its share are
  // gone.
  std::shared_ptr<Leaf> keeper;
  {
    Reading r(both.bytes());
    r.in >> weak >> keeper;
  }
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(weak.lock(), keeper);
}

TEST(StreamSharedPointers, SharedPointersOfABaseAndItsClassMeetAtOneObject) {
  auto leaf = std::make_shared<Leaf>(3);
  std::shared_ptr<Object> base = leaf;
  Written w;
  w.out << leaf << base;
  std::shared_ptr<Leaf> a;
  std::shared_ptr<Object> b;
  {
    Reading r(w.bytes());
    r.in >> a >> b;
  }
  ASSERT_TRUE(a);
  // The pointers are compared as Object, the type both can be converted to.
  EXPECT_EQ(static_cast<Object*>(a.get()), b.get());
  // Reading through two different pointer types must still end in one count block, or the Leaf
  // would be deleted twice.
  EXPECT_FALSE(a.owner_before(b) || b.owner_before(a));
}

}  // namespace
