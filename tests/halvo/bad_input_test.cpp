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
#include <new>
#include <set>
#include <string>
#include <vector>

#include "halvo/Allocator.h"
#include "halvo/Log.h"
#include "halvo/RefsIo.h"
#include "halvo/stream_test_support.h"
#include "support/AllocationWatch.h"

// The fuzz target's checks and its seed corpus (fuzz/fuzz_object_stream.cpp).
namespace fuzz_object_stream {
bool check_input(const std::string& bytes);
std::vector<std::pair<std::string, std::string>> object_stream_seeds();
}  // namespace fuzz_object_stream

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
  }
  void TearDown() override {
    EXPECT_EQ(live_parts, 0);
    EXPECT_LT(allocations.peak(), allocation_limit);
  }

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
  // ids go wrong; any outcome but a crash or a loss is fine.
  for (const auto& [name, bytes] : fuzz_object_stream::object_stream_seeds()) {
    SCOPED_TRACE(name);
    for (size_t at = 0; at < bytes.size(); ++at) {
      for (unsigned char value : {0x00, 0x01, 0x02, 0x05, 0x7f, 0x80, 0xfe, 0xff}) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(value);
        fuzz_object_stream::check_input(damaged);
      }
    }
  }
}

// ---- the fuzz target's seed corpus ------------------------------------------------------

TEST(FuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  namespace fs = std::filesystem;
  const fs::path folder = HALVO_FUZZ_OBJECT_STREAM_CORPUS;
  const char* rewrite = std::getenv("HALVO_WRITE_FUZZ_SEEDS");
  const auto seeds = fuzz_object_stream::object_stream_seeds();
  if (rewrite && std::string(rewrite) == "1") {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::set<std::string> expected;
  for (const auto& [name, bytes] : seeds) {
    expected.insert(name);
    std::ifstream file(folder / name, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name << ": regenerate the corpus (see fuzz/fuzz_object_stream.cpp)";
    EXPECT_LT(bytes.size(), 1024u) << name;
  }
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(folder))
    present.insert(entry.path().filename().string());
  EXPECT_EQ(present, expected);
}

}  // namespace
