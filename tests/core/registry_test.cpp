// Object references and factory references: the wire forms of both
// registries, identities, factory ids, and the checks of names and ids read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "halvo/Allocator.h"
#include "halvo/Registry.h"
#include "core/log_test_support.h"
#include "core/stream_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace registry_test {

namespace {

using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace io = halvo::io;

// The literal names of this file's classes.
namespace names {
// The same literal registers a factory and is passed to write_object, so the name in the stream
// leads back to the right class when it is read.
constexpr const char* point = "class registry_test::Point";
constexpr const char* self_ref = "class registry_test::SelfRef";
}  // namespace names

class Point : public io::Object {
 public:
  // The body is one int32_t, hence the size prefix of 4 in the expected bytes.
  void write(io::OStream& out) const override { out << x; }
  void read(io::IStream& in) override { in >> x; }
  int32_t x = 0;
};

// Refers to itself (or another) by a pointer it does not own.
class SelfRef : public io::Object {
 public:
  // The object has its identity before its body is written, so a pointer to itself goes out as
  // that number and does not recurse.
  void write(io::OStream& out) const override { out << value << self; }
  // The fields are read in the order they were written. The pointer may name an object whose body
  // is still being read, so it must not be followed here.
  void read(io::IStream& in) override { in >> value >> self; }
  int32_t value = 0;
  SelfRef* self = nullptr;
};

// The factories live at namespace scope, so they exist for the whole run and reads can find them
// by name without any set-up in the tests.
halvo::Factory<Point, 3> point_factory{names::point};
halvo::Factory<SelfRef, 3> self_ref_factory{names::self_ref};

// The string is built from a range, not from a C string, so zero bytes inside the list are kept.
std::string bytes_of(std::initializer_list<unsigned char> list) {
  return std::string(list.begin(), list.end());
}

// A stream over memory, without header; the given registry or Registry2.
struct Out {
  // With a null registry the stream makes its own default one when it first needs it, and that is
  // a Registry2.
  explicit Out(io::Registry* registry = nullptr) : out(&buffer, registry) {}
  std::string bytes() const { return buffer.str(); }
  std::stringbuf buffer{std::ios_base::in | std::ios_base::out | std::ios_base::binary};
  // Declared after buffer, so the buffer is constructed before the stream that points at it and
  // destroyed after it.
  io::OStream out;
};

struct In {
  // The mask 13 is the streams' default and makes failures throw. Passing 0 leaves them to be seen
  // in the state alone.
  explicit In(const std::string& bytes, io::Registry* registry = nullptr, int32_t exceptions = 13)
      : buffer(bytes, std::ios_base::in | std::ios_base::binary), in(&buffer, registry) {
    in.set_exceptions(exceptions);
  }
  io::BasicRegistry* registry() {
    // A stream that has read no reference yet may have no registry. Creating it here lets a test
    // ask for counts at any point, even after a null reference.
    if (!in.registry()) in.create_default_registry();
    return dynamic_cast<io::BasicRegistry*>(in.registry());
  }
  // sgetc looks at the next byte without consuming it, so the check does not move the stream.
  bool at_end() { return buffer.sgetc() == std::char_traits<char>::eof(); }
  std::stringbuf buffer;
  io::IStream in;
};

// Gives plain storage read without factory back to the allocator.
struct Storage {
  ~Storage() {
    // Each block is given back once, when the test ends; until then a pointer read earlier can
    // still be compared with a later one.
    for (void* p : blocks) halvo::Allocator::free(p);
  }
  int32_t value(void* p) {
    // A repeated reference yields the same pointer, so it is recorded only once; a second entry
    // would free it twice.
    if (std::find(blocks.begin(), blocks.end(), p) == blocks.end()) blocks.push_back(p);
    int32_t v;
    // The storage is raw bytes from the allocator, so the value is copied out instead of being
    // read through a cast pointer.
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  std::vector<void*> blocks;
};

// Accepts `capacity` bytes, then writes short.
class LimitedBuf : public std::streambuf {
 public:
  explicit LimitedBuf(size_t capacity) : capacity_(capacity) {}
  const std::string& written() const { return written_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // written_ never grows past capacity_, so this unsigned subtraction cannot wrap.
    const size_t room = capacity_ - written_.size();
    // What fits is kept and the smaller count is returned. With capacity 8, two 4-byte words fit
    // and a third write returns 0.
    const size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    written_.append(s, take);
    return static_cast<std::streamsize>(take);
  }
  // Single characters are refused outright, so bytes enter only through xsputn and its limit.
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  size_t capacity_;
  std::string written_;
};

class RegistryLog : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    ProcessLogTest::SetUp();
    // The tests look for lines of halvo.io and exception, so both are named here, after the base
    // class has done its own set-up.
    write_config("[!] *\n[halvo.io] *\n[exception] *\n");
  }
};

// ---- references ---------------------------------------------------------------------

TEST(References, NullIsFourZeroBytesAndReadsBackWithoutTouchingTheRegistry) {
  Out w;
  // A null object needs no factory, so the name passed here leaves no trace in the bytes.
  w.out.write_object(nullptr, names::point, false);
  EXPECT_EQ(w.bytes(), i32(0));

  In r(w.bytes());
  EXPECT_EQ(r.in.read_object(nullptr), nullptr);
  // The helper creates the registry if the read did not; the count of 0 shows that no factory name
  // was taken in.
  EXPECT_EQ(r.registry()->factories_read(), 0u);
  EXPECT_TRUE(r.at_end());
}

TEST(References, AnObjectWrittenTwiceHasOneBodyAndItsSelfReferenceResolves) {
  SelfRef object;
  object.value = 5;
  object.self = &object;
  Out w;
  w.out.write_object(&object, names::self_ref, false);
  w.out.write_object(&object, names::self_ref, false);
  // The tag 2 appears three times: before the full form, inside the body as the self reference,
  // and alone for the second write.
  const std::string expected = i32(2) + new_name(names::self_ref)  // identity 2, first factory name
                               + i32(8)           // size prefix: the body's 8 bytes
                               + i32(5) + i32(2)  // value, then the reference to itself
                               + i32(2);          // the second occurrence: its identity only
  EXPECT_EQ(hex(w.bytes()), hex(expected));

  In r(w.bytes());
  auto* first = dynamic_cast<SelfRef*>(r.in.read_object(nullptr));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 5);
  // This holds only if the new object is recorded under its identity before its body is read.
  EXPECT_EQ(first->self, first);
  EXPECT_EQ(r.in.read_object(nullptr), first);
  EXPECT_TRUE(r.at_end());
  // All the pointers read are one object, so it is deleted once.
  delete first;
}

TEST(References, IdentitiesComeFromACounterNotFromAddresses) {
  // Two graphs of equal content at different addresses write equal bytes.
  auto write_points = [](int spread) {
    // The points stay alive until everything is written, so no address is reused for a second
    // object.
    std::vector<std::unique_ptr<Point>> points;
    std::vector<std::unique_ptr<char[]>> padding;
    for (int i = 0; i < 3; ++i) {
      // Blocks of growing size between the points move their addresses: 16, 32 and 48 bytes in one
      // run, 4000, 8000 and 12000 in the other.
      padding.emplace_back(new char[static_cast<size_t>(spread * (i + 1))]);
      points.emplace_back(new Point);
      points.back()->x = i;
    }
    Out w;
    // The order 0, 1, 2, 1, 0 gives three first occurrences and then two repeats in reverse, so a
    // repeat cannot be mistaken for the next counter value.
    for (int i : {0, 1, 2, 1, 0})
      w.out.write_object(points[static_cast<size_t>(i)].get(), names::point, false);
    return w.bytes();
  };
  const std::string bytes = write_points(16);
  EXPECT_EQ(bytes, write_points(4000));
  // The first thing gets 2, the next ones 3 and 4; the repeats their numbers.
  const std::string expected = i32(2) + new_name(names::point) + i32(4) + i32(0) +  //
                               i32(3) + i32(1) + i32(4) + i32(1) +                  //
                               i32(4) + i32(1) + i32(4) + i32(2) +                  //
                               i32(3) + i32(2);
  EXPECT_EQ(hex(bytes), hex(expected));
}

TEST(References, ClearingStartsIdentitiesAndFactoryIdsAfresh) {
  Point point;
  Out w;
  w.out.write_object(&point, names::point, false);
  const std::string first = w.bytes();
  // The first write made the default registry, so the pointer is not null here. Clearing it
  // forgets both the objects and the names written.
  w.out.registry()->clear();
  w.out.write_object(&point, names::point, false);
  // The second half has identity 2 and the full name again, where an uncleared registry would have
  // written only the identity.
  EXPECT_EQ(w.bytes(), first + first);
}

TEST(References, SkipReferenceReadsTheTagAndTheFactoryReferenceOnly) {
  // Four parts: tag 2 with a new name, a null tag, and tag 2 once more. No size or value follows
  // the name, because skip_reference does not read them.
  In r(i32(2) + new_name("long") + i32(0) + i32(2));
  // True means that a non-null reference was passed over; a null one gives false.
  EXPECT_TRUE(r.registry()->skip_reference(r.in));
  EXPECT_EQ(r.registry()->factories_read(), 1u);
  EXPECT_FALSE(r.registry()->skip_reference(r.in));  // tag 0
  // Tag 2 was never recorded, so its factory reference is read again: no
  // bytes are left.
  EXPECT_THROW(r.registry()->skip_reference(r.in), io::Failure);
}

// ---- factory references --------------------------------------------------------------

// Three shared plain values: "long", "short", "long" again, and the first
// value once more.
std::string write_three_values(io::Registry* registry) {
  // Values are told apart by address, so three separate variables get three identities and writing
  // a again gives only its number.
  static int32_t a = 7, b = 8, c = 9;
  Out w(registry);
  w.out.write_block(&a, 4, "long", false);
  // The name is just a label to the registry: a 4-byte value goes out under "short" unchanged.
  w.out.write_block(&b, 4, "short", false);
  w.out.write_block(&c, 4, "long", false);
  w.out.write_block(&a, 4, "long", false);
  return w.bytes();
}

TEST_F(RegistryLog, Registry2NamesEachNewFactoryOnceAndThenByItsId) {
  // In this layout the word after the identity decides: 0 announces a new name, anything else is
  // the id of a known one. "long" takes id 1 and "short" id 2.
  const std::string expected = bytes_of({
      2, 0, 0, 0,                                  // identity 2
      0, 0, 0, 0, 4, 0, 0, 0, 'l', 'o', 'n', 'g',  // new name: 0, length, bytes
      4, 0, 0, 0, 7, 0, 0, 0,                      // size, value
      3, 0, 0, 0,                                  // identity 3
      0, 0, 0, 0, 5, 0, 0, 0, 's', 'h', 'o', 'r', 't', 4, 0, 0, 0, 8, 0, 0, 0,  //
      4, 0, 0, 0,                                                               // identity 4
      1, 0, 0, 0,              // "long" again: id 1
      4, 0, 0, 0, 9, 0, 0, 0,  //
      2, 0, 0, 0,              // the first value again: identity only
  });
  // The null registry selects the stream's default.
  const std::string bytes = write_three_values(nullptr);
  ASSERT_EQ(hex(bytes), hex(expected));

  // Read without factories: the values come from the allocator; the repeat
  // gives the same storage; "long" takes an id although no factory answers
  // it, and its second use by id warns no more.
  In r(bytes);
  Storage storage;
  void* first = r.in.read_block(nullptr);
  EXPECT_EQ(storage.value(first), 7);
  EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 8);
  EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 9);
  EXPECT_EQ(r.in.read_block(nullptr), first);
  EXPECT_TRUE(r.at_end());
  // Four references were read, but only two names, and the count follows the names.
  EXPECT_EQ(r.registry()->factories_read(), 2u);
  // The whole log is compared, so a third warning for the later use of "long" would fail here.
  EXPECT_EQ(log_text(),
            "[halvo.io] warning: `long' factory not found.\n"
            "[halvo.io] warning: `short' factory not found.\n");
}

TEST(FactoryReferences, Registry1WritesLengthAndBytesAndRepeatsAsZeroAndId) {
  // Here the length itself announces a new name and 0 announces an id. A new name is therefore one
  // word shorter than in Registry2, and a repeated one is a word longer.
  const std::string expected = bytes_of({
      2, 0, 0, 0,                                                   // identity 2
      4, 0, 0, 0, 'l', 'o', 'n', 'g',                               // new name: length, bytes
      4, 0, 0, 0, 7,   0,   0,   0,                                 // size, value
      3, 0, 0, 0,                                                   // identity 3
      5, 0, 0, 0, 's', 'h', 'o', 'r', 't', 4, 0, 0, 0, 8, 0, 0, 0,  //
      4, 0, 0, 0,                                                   // identity 4
      0, 0, 0, 0, 1,   0,   0,   0,                                 // "long" again: 0, id 1
      4, 0, 0, 0, 9,   0,   0,   0,                                 //
      2, 0, 0, 0,                                                   // identity only
  });
  io::Registry1 writer;
  const std::string bytes = write_three_values(&writer);
  ASSERT_EQ(hex(bytes), hex(expected));

  // The reader has a registry of its own, so it must learn names and identities from the bytes
  // alone.
  io::Registry1 reader;
  In r(bytes, &reader);
  Storage storage;
  void* first = r.in.read_block(nullptr);
  EXPECT_EQ(storage.value(first), 7);
  EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 8);
  EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 9);
  EXPECT_EQ(r.in.read_block(nullptr), first);
  EXPECT_TRUE(r.at_end());
}

TEST(FactoryReferences, ObjectsReadBackThroughTheirRegisteredFactory) {
  Point point;
  point.x = 41;
  for (bool legacy : {false, true}) {
    // Both registries are declared before the streams that may point at them, so they outlive
    // them; in the default round they stay unused.
    io::Registry1 writer, reader;
    Out w(legacy ? &writer : nullptr);
    w.out.write_object(&point, names::point, false);
    In r(w.bytes(), legacy ? &reader : nullptr);
    // The reader hands over the new object, and the unique_ptr deletes it even if the assertion
    // below leaves the test.
    std::unique_ptr<io::Object> read(r.in.read_object(nullptr));
    auto* copy = dynamic_cast<Point*>(read.get());
    ASSERT_NE(copy, nullptr) << legacy;
    EXPECT_EQ(copy->x, 41);
  }
}

// ---- bad names and ids ------------------------------------------------------------------

struct NameLengthCase {
  bool legacy;
  // The length as stored in the stream, which need not match the bytes that follow.
  int32_t length;
  bool accepted;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter when a
// case fails.
void PrintTo(const NameLengthCase& c, std::ostream* out) {
  *out << (c.legacy ? "Registry1" : "Registry2") << ", length " << c.length;
}

class FactoryNameLength : public RegistryLog,
                          public ::testing::WithParamInterface<NameLengthCase> {};

TEST_P(FactoryNameLength, IsCheckedBeforeTheNameIsRead) {
  const NameLengthCase c = GetParam();
  // Only an accepted length gets real name bytes. For a refused one, such as 0x7fffffff, none are
  // supplied, so the refusal has to come from the number alone.
  const std::string name(c.accepted ? static_cast<size_t>(c.length) : 0, 'x');
  // After identity 2 come the factory reference in the chosen layout, the size 4 and the value 7.
  const std::string bytes =
      i32(2) + (c.legacy ? "" : i32(0)) + i32(c.length) + name + i32(4) + i32(7);
  std::string text = "Invalid factory name length (" + std::to_string(c.length) + ").";

  // Each case runs twice: with the default mask a bad length throws, and with 0 it must show only
  // in the state and a null result.
  for (int32_t exceptions : {13, 0}) {
    io::Registry1 legacy;
    In r(bytes, c.legacy ? &legacy : nullptr, exceptions);
    Storage storage;
    if (c.accepted) {
      // No factory has a name made of x characters, so the value lands in plain storage.
      EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 7);
      EXPECT_EQ(r.registry()->factories_read(), 1u);
      EXPECT_TRUE(r.at_end());
    } else if (exceptions) {
      try {
        r.in.read_block(nullptr);
        ADD_FAILURE() << "no failure for length " << c.length;
      } catch (const io::Failure& failure) {
        // Only the start is compared, because a stream failure may add its own context after the
        // text.
        EXPECT_THAT(failure.what(), StartsWith(text));
      }
    } else {
      EXPECT_EQ(r.in.read_block(nullptr), nullptr);
      EXPECT_EQ(r.in.state() & io::state::failed, io::state::failed);
      EXPECT_EQ(r.registry()->factories_read(), 0u);  // nothing added for a bad name
    }
  }
  const std::string log = log_text();
  // The log covers both rounds, so an accepted length must have stayed silent in each.
  if (c.accepted) {
    EXPECT_THAT(log, ::testing::Not(HasSubstr("Invalid factory name length")));
  } else {
    EXPECT_THAT(log, HasSubstr("[halvo.io] error: " + text + "\n"));
  }
}

// 4096 is the longest name accepted and 4097 the first refused. Length 0 is tried for Registry2
// only, since in Registry1 a zero in that place introduces an id. 0x80000000 becomes the most
// negative int32_t.
INSTANTIATE_TEST_SUITE_P(
    Registries, FactoryNameLength,
    ::testing::Values(NameLengthCase{false, 4096, true}, NameLengthCase{false, 4097, false},
                      NameLengthCase{false, -1, false}, NameLengthCase{false, 0, false},
                      NameLengthCase{false, 0x7fffffff, false},
                      NameLengthCase{false, int32_t(0x80000000), false},
                      NameLengthCase{true, 4096, true}, NameLengthCase{true, 4097, false},
                      NameLengthCase{true, -1, false}));

struct IdCase {
  bool legacy;
  int32_t id;  // used for the third value, after two names were read
  bool accepted;
};

void PrintTo(const IdCase& c, std::ostream* out) {
  *out << (c.legacy ? "Registry1" : "Registry2") << ", id " << c.id;
}

class FactoryId : public RegistryLog, public ::testing::WithParamInterface<IdCase> {};

TEST_P(FactoryId, MustLieWithinTheNamesReadSoFar) {
  const IdCase c = GetParam();
  // Builds a new name in the layout under test; Registry1 has no 0 in front of the length.
  auto name = [&](const char* text) {
    return c.legacy ? i32(static_cast<int32_t>(std::strlen(text))) + text : new_name(text);
  };
  // Registry1 marks an id with a preceding 0, while Registry2 stores the id alone.
  const std::string id = c.legacy ? i32(0) + i32(c.id) : i32(c.id);
  // Three values, 1, 2 and 3, under identities 2, 3 and 4. The third names its factory by the id
  // being tested.
  const std::string bytes = i32(2) + name("long") + i32(4) + i32(1) +   //
                            i32(3) + name("short") + i32(4) + i32(2) +  //
                            i32(4) + id + i32(4) + i32(3);
  io::Registry1 legacy;
  In r(bytes, c.legacy ? &legacy : nullptr);
  Storage storage;
  EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 1);
  EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 2);
  if (c.accepted) {
    EXPECT_EQ(storage.value(r.in.read_block(nullptr)), 3);
    // The checks below concern the failure only, so an accepted id ends the test here.
    return;
  }
  try {
    r.in.read_block(nullptr);
    ADD_FAILURE() << "no failure for id " << c.id;
  } catch (const io::Failure& failure) {
    // The exception ends with "at this time" and the log line below with "at the time". Both
    // wordings are checked, so neither can be changed to match the other.
    EXPECT_THAT(failure.what(),
                StartsWith("Invalid factory id (" + std::to_string(c.id) +
                           ") while loading object. There are 2 factories loaded at this time."));
  }
  EXPECT_THAT(log_text(),
              HasSubstr("[halvo.io] error: Invalid factory id (" + std::to_string(c.id) +
                        ") while loading object. There are 2 factories loaded at the time.\n"));
}

// Ids start at 1, so after two names 2 is the last valid one and 3 the first beyond it. Id 0 is
// tried for Registry1 only, because in Registry2 a 0 means that a new name follows.
INSTANTIATE_TEST_SUITE_P(Registries, FactoryId,
                         ::testing::Values(IdCase{false, 2, true}, IdCase{false, 3, false},
                                           IdCase{false, -1, false},
                                           IdCase{false, 0x7fffffff, false}, IdCase{true, 2, true},
                                           IdCase{true, 3, false}, IdCase{true, 0, false}));

// ---- writing names ---------------------------------------------------------------------

TEST_F(RegistryLog, AnEmptyNewNameIsRefusedByBothRegistries) {
  Point point;
  {
    Out w;
    try {
      w.out.write_object(&point, "", false);
      ADD_FAILURE() << "Registry2 wrote an empty name";
    } catch (const io::Failure&) {
      ADD_FAILURE() << "Registry2 raises the core exception, not a stream failure";
    } catch (const halvo::Exception& failure) {
      // The text is compared whole: nothing about the stream is added to it.
      EXPECT_STREQ(failure.what(), "Invalid attempt to store empty factory name.");
    }
  }
  {
    io::Registry1 legacy;
    Out w(&legacy);
    try {
      w.out.write_object(&point, "", false);
      ADD_FAILURE() << "Registry1 wrote an empty name";
    } catch (const io::Failure& failure) {
      // Registry1 raises the same text as a stream failure, so a caller that catches only
      // io::Failure would miss the refusal from Registry2.
      EXPECT_STREQ(failure.what(), "Invalid attempt to store empty factory name.");
    }
  }
  const std::string log = log_text();
  // Each registry's refusal is logged with its own location, so both lines must be present.
  EXPECT_THAT(
      log, HasSubstr("..\\src\\halvo\\Registry2(45) : halvo::io::Registry2::write_factory : \n"));
  EXPECT_THAT(
      log, HasSubstr("..\\src\\halvo\\Registry1(43) : halvo::io::Registry1::write_factory : \n"));
}

TEST_F(RegistryLog, AFailedWriteOfANameOrIdIsLoggedAndWritesNoBody) {
  int32_t a = 7, b = 8;
  {
    // Room for the tag and the 0 only: the length fails.
    LimitedBuf buffer(8);
    io::OStream out(&buffer);
    // With the mask at 0 the failed write returns normally and the buffer can be examined
    // afterwards.
    out.set_exceptions(0);
    out.write_block(&a, 4, "long", false);
    EXPECT_EQ(buffer.written(), i32(2) + i32(0));
  }
  {
    // Room for the first value and the second tag: its id fails.
    LimitedBuf buffer(24 + 4);
    // The first value takes 24 bytes: tag, 0, length, four letters, size and value. The second tag
    // brings it to 28, and nothing is left for the id.
    io::OStream out(&buffer);
    out.set_exceptions(0);
    out.write_block(&a, 4, "long", false);
    out.write_block(&b, 4, "long", false);
    // The size and value of the second block would have followed the id, so 28 bytes show that its
    // body was not attempted.
    EXPECT_EQ(buffer.written().size(), 28u);
    EXPECT_FALSE(out.good());
  }
  EXPECT_THAT(log_text(), HasSubstr("[halvo.io] error: Failed to write factory name.\n"));
  EXPECT_THAT(log_text(), HasSubstr("[halvo.io] error: Failed to write factory id.\n"));
}

TEST_F(RegistryLog, EachLayoutLogsTheFactoryReferenceWriteThatFailed) {
  // "long" written twice into a buffer that takes `room` bytes: what came
  // out, and the one line logged.
  struct Case {
    const char* what;
    bool legacy;
    // Chosen so that the buffer is full exactly where the part named in what begins.
    size_t room;
    std::string written;
    std::string logged;
  };
  const std::string name_failed = "[halvo.io] error: Failed to write factory name.\n";
  const std::string id_failed = "[halvo.io] error: Failed to write factory id.\n";
  // The first value takes 20 bytes in the legacy layout and 24 with the leading 0. Adding the
  // second tag gives 24 and 28, the rooms at which the reference by id fails.
  const std::string first_legacy = i32(2) + i32(4) + "long" + i32(4) + i32(7);
  const std::string first_headed = i32(2) + new_name("long") + i32(4) + i32(7);
  const Case cases[] = {
      {"legacy length", true, 4, i32(2), name_failed},
      {"legacy name bytes", true, 8, i32(2) + i32(4), name_failed},
      {"legacy zero before the id", true, 24, first_legacy + i32(3), id_failed},
      {"legacy id", true, 28, first_legacy + i32(3) + i32(0), id_failed},
      {"headed zero before the name", false, 4, i32(2), name_failed},
      {"headed length", false, 8, i32(2) + i32(0), name_failed},
      {"headed name bytes", false, 12, i32(2) + i32(0) + i32(4), name_failed},
      {"headed id", false, 28, first_headed + i32(3), id_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rounds share one log, so its size is taken first and only the text added after it is
    // compared.
    const size_t logged_before = log_text().size();
    io::Registry1 legacy;
    LimitedBuf buffer(c.room);
    io::OStream out(&buffer, c.legacy ? &legacy : nullptr);
    out.set_exceptions(0);
    int32_t a = 7, b = 8;
    out.write_block(&a, 4, "long", false);
    // When the first write has already failed, this one must be refused without a log line of its
    // own; otherwise it is the write that fails at the id.
    out.write_block(&b, 4, "long", false);
    EXPECT_EQ(hex(buffer.written()), hex(c.written));
    EXPECT_FALSE(out.good());
    EXPECT_EQ(log_text().substr(logged_before), c.logged);
  }
}

// ---- the names-written map ---------------------------------------------------------------

TEST(NamesWritten, HashIsThirtyTwoBitFnv1WithSignExtendedBytes) {
  // An empty name runs no step of the hash and yields the starting basis.
  EXPECT_EQ(io::BasicRegistry::name_hash("", 0), 2166136261u);
  // FNV-1 of "a": (basis * prime) xor 0x61.
  EXPECT_EQ(io::BasicRegistry::name_hash("a", 1), 0x050c5d7eu);
  // A byte above 0x7f is sign-extended before the xor.
  EXPECT_EQ(io::BasicRegistry::name_hash("\x80", 1), (2166136261u * 16777619u) ^ 0xffffff80u);
}

TEST(NamesWritten, NamesAreComparedByContent) {
  // The same name in two different buffers is one name.
  std::string one = "long", two = "lon";
  two += 'g';
  int32_t a = 1, b = 2;
  Out w;
  w.out.write_block(&a, 4, one.c_str(), false);
  w.out.write_block(&b, 4, two.c_str(), false);
  // The first value fills 24 bytes. What follows is identity 3, id 1 for the known name, size 4
  // and value 2; a comparison by address would have written the name again.
  EXPECT_EQ(w.bytes().substr(24), i32(3) + i32(1) + i32(4) + i32(2));
}

}  // namespace

}  // namespace registry_test
