// Damaged object streams: huge and negative counts and lengths, bad factory
// names and block sizes, and streams cut at every byte. Each ends in the
// stream's failure, without crash, leak or allocation sized by the damage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/Allocator.h"
#include "halvo/Log.h"
#include "halvo/RefsIo.h"
#include "core/stream_test_support.h"
#include "support/AllocationWatch.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

// The fuzz target's checks and its seed corpus (fuzz/fuzz_object_stream.cpp).
namespace fuzz_object_stream {
enum class BufferKind : uint8_t { seekable, sequential, file, package };
struct Mode {
  BufferKind kind = BufferKind::seekable;
  bool exceptions = true;
  bool two_roots = false;
};
struct Outcome {
  bool read = false;
  bool raised = false;
  bool round_trip = true;
  size_t left_alive = 0;
};
Outcome read_through(const std::string& bytes, const Mode& mode);
bool check_input(const std::string& bytes);
void use_scratch_folder(const std::string& folder);
std::vector<std::pair<std::string, std::string>> object_stream_seeds();
const std::vector<std::string>& kept_seed_names();
}  // namespace fuzz_object_stream

// Its own namespace: the program compiles its test files a few to a unit.
namespace bad_input_test {

namespace {

using halvo::Refs;
using halvo_test::header;
using halvo_test::i32;
using halvo_test::new_name;
using halvo_test::SequentialBuf;
namespace io = halvo::io;

constexpr size_t allocation_limit = 1 << 20;  // nothing here needs more than this

// The literal names of this file's classes.
namespace names {
constexpr const char* part = "class bad_input_test::Part";
constexpr const char* dropper = "class bad_input_test::Dropper";
}  // namespace names

int live_parts = 0;

class Part : public io::Object {
 public:
  Part() { ++live_parts; }
  ~Part() override { --live_parts; }
  void write(io::OStream& out) const override { out << value; }
  void read(io::IStream& in) override { in >> value; }
  int32_t value = 0;
};

halvo::Factory<Part, 3> part_factory{names::part};

// What a case reads from the stream after its header.
using Reader = std::function<void(io::IStream&)>;

template <class T>
Reader read_a() {
  return [](io::IStream& in) {
    T value{};
    in >> value;
  };
}

Reader read_block() {
  return [](io::IStream& in) {
    if (void* storage = in.read_block(nullptr)) halvo::Allocator::free(storage);
  };
}

Reader read_refs() {
  return [](io::IStream& in) {
    Refs<Part> part;
    in >> part;
  };
}

Reader read_object() {
  return [](io::IStream& in) { delete in.read_object(nullptr); };
}

struct BadCase {
  const char* what;
  std::string bytes;  // after the header
  Reader read;
  const char* message;      // how the failure's message begins
  bool positioned = false;  // only meaningful where positions can be told
};

const int32_t huge = 0x7fffffff;

std::vector<BadCase> bad_cases() {
  const std::string block = i32(2) + new_name("long");  // a shared plain value's reference
  const std::string part = i32(2) + new_name(names::part);
  const std::string unknown = i32(2) + new_name("class bad_input_test::Unknown");
  return {
      {"string length huge", i32(huge) + "abc", read_a<std::string>(), ""},
      {"string length negative", i32(-2) + "abc", read_a<std::string>(), ""},
      {"string length min", i32(int32_t(0x80000000)), read_a<std::string>(), ""},
      {"wide string length huge", i32(huge) + "abcd", read_a<std::wstring>(), ""},
      {"wide string length negative", i32(-7), read_a<std::wstring>(), ""},
      {"vector count huge", i32(huge) + i32(1), read_a<std::vector<int32_t>>(), ""},
      {"vector count negative", i32(-1) + i32(1), read_a<std::vector<int32_t>>(), ""},
      {"vector count after marker huge", i32(-2) + i32(huge), read_a<std::vector<int32_t>>(), ""},
      {"vector count after marker marker", i32(-2) + i32(-2), read_a<std::vector<int32_t>>(), ""},
      {"string vector count huge", i32(huge) + i32(0), read_a<std::vector<std::string>>(), ""},
      {"list count huge", i32(huge) + i32(1), read_a<std::list<int32_t>>(), ""},
      {"set count huge", i32(huge) + i32(1), read_a<std::set<int32_t>>(), ""},
      {"set count negative", i32(-3), read_a<std::set<int32_t>>(), ""},
      {"map count huge", i32(huge) + i32(1) + i32(2), read_a<std::map<int32_t, std::string>>(), ""},
      {"map count negative", i32(-1), read_a<std::map<int32_t, int32_t>>(), ""},
      {"factory name length huge", i32(2) + i32(0) + i32(huge), read_block(),
       "Invalid factory name length (2147483647)."},
      {"factory name length -1", i32(2) + i32(0) + i32(-1), read_block(),
       "Invalid factory name length (-1)."},
      {"factory name length 0", i32(2) + i32(0) + i32(0), read_block(),
       "Invalid factory name length (0)."},
      {"factory name length 4097", i32(2) + i32(0) + i32(4097), read_block(),
       "Invalid factory name length (4097)."},
      {"factory id huge", i32(2) + i32(huge), read_block(),
       "Invalid factory id (2147483647) while loading object. There are 0 factories loaded at this "
       "time."},
      {"factory id negative", i32(2) + i32(-4), read_block(),
       "Invalid factory id (-4) while loading object. There are 0 factories loaded at this time."},
      {"block size huge", block + i32(huge) + i32(0), read_block(), ""},
      {"block size negative", block + i32(-4) + i32(0), read_block(), ""},
      {"count block size 9",
       part + i32(4) + i32(1) + i32(3) + new_name("long") + i32(9) + std::string(9, '\0'),
       read_refs(), "", true},
      {"count block size huge", part + i32(4) + i32(1) + i32(3) + new_name("long") + i32(huge),
       read_refs(), "", true},
      {"count block size negative", part + i32(4) + i32(1) + i32(3) + new_name("long") + i32(-1),
       read_refs(), "", true},
      {"object size prefix huge", part + i32(huge) + i32(1), read_object(), "", true},
      {"object size prefix negative", part + i32(-8) + i32(1), read_object(), "", true},
      {"unknown object size huge", unknown + i32(huge) + i32(1), read_object(), "", true},
      {"unknown object size -1", unknown + i32(-1) + i32(1), read_object(), "", true},
      {"unknown object size negative", unknown + i32(-12) + i32(1), read_object(), "", true},
      {"tag without factory reference", i32(huge), read_object(), ""},
  };
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failures go to the log; this test does not look at it.
    halvo::set_log_limit(7, -2147483647);
    // The fuzz target's file and package streams read their input from here.
    fuzz_object_stream::use_scratch_folder(scratch.path());
  }
  void TearDown() override {
    fuzz_object_stream::use_scratch_folder("");
    EXPECT_EQ(live_parts, 0);
    EXPECT_LT(allocations.peak(), allocation_limit);
  }

  test_support::TempDir scratch;

  // Every allocation while the test runs: nothing may be sized by a count
  // read from the stream.
  test_support::AllocationWatch allocations;
};

TEST_F(BadInput, EndsInTheStreamsFailure) {
  for (const BadCase& c : bad_cases()) {
    SCOPED_TRACE(c.what);
    std::stringbuf buffer(header() + c.bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream in(&buffer);
    in.read_header();
    try {
      c.read(in);
      ADD_FAILURE() << "read without failure";
    } catch (const halvo::Exception& failure) {
      if (*c.message) {
        EXPECT_THAT(failure.what(), ::testing::StartsWith(c.message));
      }
    }
    EXPECT_LT(allocations.peak(), allocation_limit);
  }
}

TEST_F(BadInput, WithoutExceptionsTheStreamIsLeftFailed) {
  for (const BadCase& c : bad_cases()) {
    SCOPED_TRACE(c.what);
    std::stringbuf buffer(header() + c.bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream in(&buffer);
    in.read_header();
    in.set_exceptions(0);
    c.read(in);
    EXPECT_NE(in.state(), 0);
    if (in.state() & ~io::state::position) {
      // Failed: nothing is read any more.
      int32_t after = 5;
      in >> after;
      EXPECT_EQ(after, 5);
    }
  }
}

TEST_F(BadInput, ABufferThatCannotTellWhatRemainsGrowsOnlyAsDataArrives) {
  for (const BadCase& c : bad_cases()) {
    if (c.positioned) continue;  // without positions there are no size prefixes
    SCOPED_TRACE(c.what);
    SequentialBuf buffer(header() + c.bytes);
    io::IStream in(&buffer);
    in.read_header();
    EXPECT_THROW(c.read(in), halvo::Exception);
    EXPECT_LT(allocations.peak(), allocation_limit);
  }
}

// ---- streams cut short ------------------------------------------------------------------

TEST_F(BadInput, EveryProperPrefixOfAWrittenStreamFailsCleanly) {
  // check_input aborts on anything lost, destroyed twice or read back
  // differently; the prefixes must all fail and the whole streams read.
  for (const auto& [name, bytes] : fuzz_object_stream::object_stream_seeds()) {
    SCOPED_TRACE(name);
    for (size_t size = 0; size < bytes.size(); ++size) {
      EXPECT_FALSE(fuzz_object_stream::check_input(bytes.substr(0, size))) << size;
    }
    EXPECT_TRUE(fuzz_object_stream::check_input(bytes));
  }
}

TEST_F(BadInput, EveryDamagedByteOfAWrittenStreamFailsOrReadsCleanly) {
  // Each byte in turn replaced by values that make counts, lengths, tags and
  // ids go wrong; any outcome but a crash or a loss is fine. Seeds that hold
  // the same stream for several ways of reading it (buffer kind, exception
  // mask) are damaged once, each damaged copy read the next of those ways:
  // every way meets every kind of damage without reading each copy in all.
  std::map<std::string, std::vector<char>> ways;  // stream -> selectors
  std::vector<std::string> order;
  for (const auto& [name, bytes] : fuzz_object_stream::object_stream_seeds()) {
    const std::string stream = bytes.substr(1);
    if (ways.find(stream) == ways.end()) order.push_back(stream);
    ways[stream].push_back(bytes[0]);
  }
  const unsigned char values[] = {0x00, 0x01, 0x02, 0x05, 0x7f, 0x80, 0xfe, 0xff};
  for (size_t s = 0; s < order.size(); ++s) {
    SCOPED_TRACE(s);
    const std::string& stream = order[s];
    const std::vector<char>& selectors = ways[stream];
    size_t turn = 0;
    for (size_t at = 0; at < stream.size(); ++at) {
      for (unsigned char value : values) {
        std::string damaged = selectors[turn++ % selectors.size()] + stream;
        damaged[at + 1] = static_cast<char>(value);
        fuzz_object_stream::check_input(damaged);
      }
    }
  }
}

// ---- counted references dropped while a read is open ----------------------------------

namespace leaves {
// The fuzz target's leaf classes and the bodies it reads for them: a Leaf
// is an int32 value, a vector of words and a counted peer; a Sprout adds a
// list of notes, a three-float tip and a weak owner.
constexpr const char* leaf = "class fuzz_object_stream::Leaf";
constexpr const char* sprout = "class fuzz_object_stream::Sprout";

// A counted reference's count block on its first occurrence ("long" named
// anew, or by the id given).
std::string new_block(int32_t tag, int32_t long_id = 0) {
  return i32(tag) + (long_id ? i32(long_id) : new_name("long")) + i32(4) + i32(0);
}
// A new object: its tag, its factory reference and its size-prefixed body.
std::string new_object(int32_t tag, const std::string& factory, const std::string& body) {
  return i32(tag) + factory + i32(static_cast<int32_t>(body.size())) + body;
}
std::string leaf_body(int32_t value, const std::string& peer = i32(0) + i32(0)) {
  return i32(value) + i32(0) + peer;
}
// The shared root and the counted one, both empty.
const std::string no_first_roots = i32(0) + i32(0) + i32(0) + i32(0);

// A stream of the fuzz target's corpus, without its selector byte.
std::string kept_stream(const std::string& name) {
  std::ifstream file(std::filesystem::path(HALVO_FUZZ_OBJECT_STREAM_CORPUS) / name,
                     std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return bytes.empty() ? bytes : bytes.substr(1);
}
}  // namespace leaves

struct LeafCase {
  const char* what;
  std::string stream;  // header included
  bool two_roots;      // only the shared and the counted root
  bool sound;          // reads in full; otherwise refused
};

std::vector<LeafCase> leaf_cases() {
  using namespace leaves;
  // A counted root leaf (tag 2) whose peer is a new leaf (tag 3) that
  // refers back to the root through a new block (tag 4) and then fails:
  // destroying the peer releases the only count of the root while the root
  // is still being read.
  const std::string back_to_root = i32(2) + new_block(4);
  auto root_with_peer = [](const std::string& peer_and_rest) {
    return header() + i32(0) + i32(0) + i32(2) + new_name(leaf) +
           i32(static_cast<int32_t>(8 + peer_and_rest.size())) + i32(0) + i32(0) + peer_and_rest;
  };
  // Two leaves (tags 2 and 4, blocks 3 and 5) under one key of the keyed
  // root: the second replaces the first, whose only count goes with it.
  const std::string first = new_object(2, new_name(leaf), leaf_body(10)) + new_block(3);
  const std::string second = new_object(4, i32(1), leaf_body(11)) + new_block(5, 2);
  const std::string one_key_twice = i32(1) + first + i32(1) + second;
  return {
      {"found: the peer's size prefix is too large", kept_stream("ancestor-freed.bin"), true,
       false},
      {"found: the peer's size prefix is too large, its block's name damaged",
       kept_stream("ancestor-freed-2.bin"), true, false},
      {"found: two leaves that refer to each other", kept_stream("mutual-leaves-sound.bin"), true,
       true},
      {"the peer's body fails after it refers back",
       root_with_peer(
           new_object(3, new_name(sprout), leaf_body(0, back_to_root) + i32(1) + i32(100) + "ab")),
       true, false},
      {"the peer's own count block is refused",
       root_with_peer(new_object(3, i32(1), leaf_body(0, back_to_root)) + i32(5) + i32(2) + i32(9) +
                      std::string(9, '\0')),
       true, false},
      {"a key twice, then a later root refers to the value replaced",
       header() + no_first_roots + i32(2) + one_key_twice + i32(1) + i32(2) + i32(3) + i32(0),
       false, false},
      {"a key twice, then a later value of the map refers to the value replaced",
       header() + no_first_roots + i32(3) + one_key_twice + i32(2) + i32(2) + i32(3) + i32(0) +
           i32(0),
       false, true},
  };
}

TEST_F(BadInput, CountedReferencesDroppedDuringAReadStayValidUntilItEnds) {
  using fuzz_object_stream::BufferKind;
  for (const LeafCase& c : leaf_cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.stream.size(), header().size()) << "missing from the corpus folder";
    for (const BufferKind kind :
         {BufferKind::seekable, BufferKind::sequential, BufferKind::file, BufferKind::package}) {
      for (const bool exceptions : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "buffer kind " << static_cast<int>(kind)
                                          << (exceptions ? ", exceptions on" : ", masked off"));
        const auto outcome =
            fuzz_object_stream::read_through(c.stream, {kind, exceptions, c.two_roots});
        EXPECT_EQ(outcome.read, c.sound);
        // Refused with the stream's failure: raised, or masked off only a state.
        EXPECT_EQ(outcome.raised, !c.sound && exceptions);
        EXPECT_TRUE(outcome.round_trip);
        EXPECT_EQ(outcome.left_alive, 0u) << "objects lost";
      }
    }
  }
}

// Reads a counted Part it does not keep (a field of an older version), then
// one it keeps.
class Dropper : public io::Object {
 public:
  void write(io::OStream& out) const override { out << Refs<Part>() << kept; }
  void read(io::IStream& in) override {
    {
      Refs<Part> dropped;
      in >> dropped;
    }  // let go before the rest is read
    in >> kept;
  }
  Refs<Part> kept;
};

halvo::Factory<Dropper, 3> dropper_factory{names::dropper};

TEST_F(BadInput, ACountedReferenceAClassDropsLivesUntilTheReadEndsAndIsThenGone) {
  // A Dropper (tag 2) whose dropped reference is a new Part (tag 3, block 4).
  const std::string dropped_part = i32(3) + new_name(names::part) + i32(4) + i32(7) + i32(4) +
                                   new_name("long") + i32(4) + i32(0);
  auto dropper = [&](const std::string& kept) {
    const std::string body = dropped_part + kept;
    return header() + i32(2) + new_name(names::dropper) + i32(static_cast<int32_t>(body.size())) +
           body;
  };
  struct Case {
    const char* what;
    std::string stream;
    bool kept;   // the Dropper keeps the Part
    bool later;  // a later read refers to the Part (and fails)
  };
  const Case cases[] = {
      {"kept within the same read", dropper(i32(3) + i32(4)), true, false},
      {"referred to by a later read", dropper(i32(0) + i32(0)) + i32(3) + i32(4), false, true},
      {"its block joined by a later read",
       dropper(i32(0) + i32(0)) + i32(5) + i32(2) + i32(4) + i32(8) + i32(4), false, true},
  };
  for (const Case& c : cases) {
    for (const bool sequential : {false, true}) {
      for (const int32_t exceptions : {13, 0}) {
        SCOPED_TRACE(::testing::Message() << c.what << (sequential ? ", sequential" : "")
                                          << ", exceptions " << exceptions);
        std::stringbuf seekable(c.stream, std::ios_base::in | std::ios_base::binary);
        SequentialBuf pipe(c.stream);
        io::IStream in(sequential ? static_cast<std::streambuf*>(&pipe) : &seekable);
        in.set_exceptions(exceptions);
        in.read_header();
        std::unique_ptr<io::Object> root(in.read_object(nullptr));
        auto* read = dynamic_cast<Dropper*>(root.get());
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(in.good());
        EXPECT_EQ(read->kept.get() != nullptr, c.kept);
        if (c.kept) {
          EXPECT_EQ(read->kept->value, 7);
        }
        // Dropped, the Part is gone once the read has ended.
        EXPECT_EQ(live_parts, c.kept ? 1 : 0);
        if (!c.later) continue;
        Refs<Part> later;
        bool raised = false;
        try {
          in >> later;
        } catch (const halvo::Exception&) {
          raised = true;
        }
        EXPECT_EQ(raised, exceptions != 0);
        EXPECT_FALSE(in.good());
        EXPECT_EQ(later.get(), nullptr);
      }
    }
  }
}

// ---- the fuzz target's seed corpus ------------------------------------------------------

TEST(FuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  const std::string folder = HALVO_FUZZ_OBJECT_STREAM_CORPUS;
  const std::vector<std::string> kept = fuzz_object_stream::kept_seed_names();
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(
      folder, fuzz_object_stream::object_stream_seeds(), 1024, kept);
  // Streams kept as they were found: the selector byte of the two-root
  // layout, then a stream with its header.
  const std::string magic = "halvo::io::Stream";
  for (const std::string& name : kept) {
    const std::string stored = test_support::ReadFileBytes(folder + "/" + name);
    ASSERT_GT(stored.size(), magic.size()) << name;
    EXPECT_EQ(stored[0], '\x08') << name;
    EXPECT_EQ(stored.compare(1, magic.size(), magic), 0) << name;
  }
}

}  // namespace

}  // namespace bad_input_test
