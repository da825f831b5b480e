// File object streams and the allocator.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "halvo/Allocator.h"
#include "halvo/FileStream.h"
#include "core/log_test_support.h"
#include "core/stream_test_support.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

using namespace halvo_test;
using halvo::io::Failure;
using halvo::io::IFStream;
using halvo::io::OFStream;
namespace state = halvo::io::state;

// GoogleTest builds a new fixture for each test. The dir member outlives the streams a test body
// declares, so they are gone before it is destroyed.
class FileStreams : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir.file(name); }
  test_support::TempDir dir;
};

TEST_F(FileStreams, MissingFileRaisesAFailureNamingTheFile) {
  const std::string name = path("missing.sav");
  try {
    IFStream in(name.c_str());
    FAIL() << "opened a missing file";
  } catch (const Failure& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find(" ('" + name + "')"), std::string::npos) << message;
  }
}

TEST_F(FileStreams, MissingFileWithoutExceptionsLeavesTheStreamFailed) {
  IFStream in;
  // The last argument is the exception mask. With 0 a failed open is only recorded in state();
  // with 13, the default, it raises Failure.
  in.open(path("missing.sav").c_str(), std::ios_base::in, 0);
  EXPECT_EQ(in.state(), state::failed);
  EXPECT_FALSE(in.is_open());
  // Both start values are unusual ones, so a destination left alone (value) can be told from one
  // that was emptied (text).
  int32_t value = 5;
  std::string text = "kept";
  EXPECT_NO_THROW(in >> value >> text);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(text, "");  // the reader empties it before the refused length
  EXPECT_FALSE(in.good());
}

TEST_F(FileStreams, DefaultStreamIsClosedAndReady) {
  IFStream in;
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.state(), 0);
  EXPECT_EQ(in.exceptions(), 13);
  EXPECT_EQ(in.flags(), 2);
  EXPECT_EQ(in.buffer(), static_cast<std::streambuf*>(&in.file_buffer()));
  EXPECT_NE(in.buffer_extension(), nullptr);
}

TEST_F(FileStreams, OutputFileBeginsWithTheHeaderEvenWhenNothingElseIsWritten) {
  const std::string name = path("empty.sav");
  {
    // No value is written and close() isn't called: opening has to produce the header, and the
    // destructor has to bring it to the file before it is read below.
    OFStream out(name.c_str());
    EXPECT_TRUE(out.is_open());
  }
  EXPECT_EQ(hex(dir.read("empty.sav")), hex(header()));

  // A second open truncates.
  dir.write("old.sav", std::string(100, 'x'));
  OFStream out;
  // The 100 old bytes outnumber the 21 of the header, so without truncation a tail of x would
  // remain and the comparison would fail.
  out.open(path("old.sav").c_str(), std::ios_base::out | std::ios_base::trunc, 13);
  out.close();
  EXPECT_EQ(dir.read("old.sav"), header());
}

TEST_F(FileStreams, ValuesAndObjectsRoundTripThroughAFile) {
  const std::string name = path("game.sav");
  {
    OFStream out(name.c_str());
    Leaf leaf(42);
    out << std::string("player") << &leaf << int32_t{-3};
    out.close();
    EXPECT_EQ(out.state(), 0);
  }
  // After the header come the string as length 6 and its bytes, then the object: tag 2, its type
  // name, body size 4 and body 42. The last word is the plain value -3, which has neither tag nor
  // size.
  EXPECT_EQ(hex(dir.read("game.sav")), hex(header() + i32(6) + "player" + i32(2) +
                                           new_name(names::leaf) + i32(4) + i32(42) + i32(-3)));

  IFStream in(name.c_str());
  EXPECT_EQ(in.header_length(), 21);
  std::string text;
  Leaf* leaf = nullptr;
  int32_t last = 0;
  in >> text >> leaf >> last;
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(text, "player");
  EXPECT_EQ(leaf->value, 42);
  EXPECT_EQ(last, -3);
  // An object read into a raw pointer belongs to the caller.
  delete leaf;
}

TEST_F(FileStreams, FileWithoutHeaderIsReadAsALegacyStream) {
  // Legacy factory references: a new name is its length and bytes, a known
  // one is 0 and its id; bodies carry no size.
  dir.write("old.dat", i32(2) + i32(static_cast<int32_t>(std::string(names::leaf).size())) +
                           names::leaf + i32(11) + i32(3) + i32(0) + i32(1) + i32(12) + i32(2));
  IFStream in(path("old.dat").c_str());
  EXPECT_NE(in.legacy_registry(), nullptr);
  EXPECT_EQ(in.header_length(), 0);
  // The words above read as tag 2, Leaf's name and body 11 for a; tag 3, then 0 and id 1 for the
  // known name, and body 12 for b; then tag 2 alone, which refers back to a.
  Leaf *a = nullptr, *b = nullptr, *c = nullptr;
  in >> a >> b >> c;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->value, 11);
  EXPECT_EQ(b->value, 12);
  EXPECT_EQ(c, a);
  EXPECT_EQ(in.state(), 0);
  // c is the same object as a, so it must not be deleted too.
  delete a;
  delete b;
}

TEST_F(FileStreams, ReopeningReadsTheSameObjectsAsNewObjects) {
  const std::string name = path("shared.sav");
  {
    auto leaf = std::make_shared<Leaf>(5);
    OFStream out(name.c_str());
    out << leaf << leaf;
  }
  IFStream in(name.c_str());
  std::shared_ptr<Leaf> a, b, c, d;
  in >> a >> b;
  // Closing has to drop the stream's record of objects already read; otherwise the same tag would
  // give a again instead of a new object.
  in.close();
  in.open(name.c_str());
  in >> c;
  // Opening again without closing closes first.
  in.open(name.c_str());
  in >> d;
  ASSERT_TRUE(a && c && d);
  EXPECT_EQ(a, b);
  // a, c and d are all still held here, so no address can have been reused and different pointers
  // mean different objects.
  EXPECT_NE(a, c);
  EXPECT_NE(c, d);
  EXPECT_EQ(c->value, 5);
  EXPECT_EQ(d->value, 5);
}

TEST_F(FileStreams, OpeningAgainClearsAFailedState) {
  dir.write("good.sav", header() + i32(8));
  IFStream in;
  in.open(path("missing.sav").c_str(), std::ios_base::in, 0);
  EXPECT_EQ(in.state(), state::failed);
  in.open(path("good.sav").c_str(), std::ios_base::in, 13);
  EXPECT_EQ(in.state(), 0);
  EXPECT_EQ(in.exceptions(), 13);
  int32_t value = 0;
  in >> value;
  EXPECT_EQ(value, 8);
}

TEST_F(FileStreams, OutputThatCannotBeWrittenOutFailsOnClose) {
  // The device that is always full: writes are buffered, the loss shows
  // when they are written out.
  if (!platform::fs::attributes("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OFStream out;
  out.set_exceptions(0);
  out.open("/dev/full", std::ios_base::out, 0);
  if (!out.is_open()) GTEST_SKIP() << "cannot open /dev/full";
  out << std::string(100, 'x');
  out.close();
  EXPECT_FALSE(out.good());

  // The same loss with the mask at 13: close() must raise instead of leaving a failed state to be
  // asked for.
  OFStream raising;
  raising.open("/dev/full", std::ios_base::out, 13);
  if (!raising.is_open()) GTEST_SKIP();
  raising << int32_t{1};
  try {
    raising.close();
    FAIL() << "a lost write was reported as done";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find(" ('/dev/full')"), std::string::npos)
        << failure.what();
  }
}

TEST_F(FileStreams, OutputIntoAMissingFolderFails) {
  const std::string name = path("no/such/folder.sav");
  EXPECT_THROW(OFStream out(name.c_str()), Failure);
}

// ---- The allocator
// ---------------------------------------------------------------------------------

class CountingAllocator : public halvo::Allocator {
 public:
  int allocations = 0;
  int frees = 0;

 protected:
  void* do_allocate(size_t size) override {
    ++allocations;
    // The qualified call runs the base version directly; an unqualified one would come back to
    // this override without end.
    return Allocator::do_allocate(size);
  }
  void do_free(void* pointer) override {
    ++frees;
    Allocator::do_free(pointer);
  }
};

class NullAllocator : public halvo::Allocator {
 protected:
  void* do_allocate(size_t) override { return nullptr; }
};

TEST(Allocator, NestedAllocatorsRestoreTheOneBefore) {
  halvo::Allocator& before = halvo::Allocator::current();
  {
    // Constructing an allocator makes it current and destroying it restores the one before, so
    // allocators must be destroyed in reverse order of creation, as nested scopes do.
    CountingAllocator outer;
    EXPECT_EQ(&halvo::Allocator::current(), &outer);
    EXPECT_EQ(outer.previous(), &before);
    {
      CountingAllocator inner;
      EXPECT_EQ(&halvo::Allocator::current(), &inner);
      void* p = halvo::Allocator::allocate(16);
      halvo::Allocator::free(p);
      EXPECT_EQ(inner.allocations, 1);
      EXPECT_EQ(inner.frees, 1);
      // The base do_allocate doesn't pass the request on to the previous allocator.
      EXPECT_EQ(outer.allocations, 0);
    }
    EXPECT_EQ(&halvo::Allocator::current(), &outer);
  }
  EXPECT_EQ(&halvo::Allocator::current(), &before);
  // The default is its own predecessor and never gives way.
  EXPECT_EQ(before.previous(), &before);
}

TEST(Allocator, PlainValuesReadWithoutFactoryComeFromTheCurrentAllocator) {
  CountingAllocator counting;
  // Tag 2, the name long, size 4 and value 77; the second tag 2 refers back to that block.
  Reading r(header() + i32(2) + new_name("long") + i32(4) + i32(77) + i32(2));
  void* first = r.in.read_block(nullptr);
  void* again = r.in.read_block(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_EQ(*static_cast<int32_t*>(first), 77);
  // Two reads but one allocation, since the second returns the block already made.
  EXPECT_EQ(counting.allocations, 1);
  halvo::Allocator::free(first);
  EXPECT_EQ(counting.frees, 1);
}

class AllocatorLog : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, which therefore has to be called by hand, before the
    // configuration is written.
    ProcessLogTest::SetUp();
    write_config("[!] *\n[exception] *\n");
  }
};

TEST_F(AllocatorLog, NullAllocationIsReportedAndThrown) {
  NullAllocator failing;
  try {
    halvo::Allocator::allocate(8);
    FAIL() << "no exception";
  } catch (const halvo::Exception& failure) {
    EXPECT_STREQ(failure.what(), "Allocator: Memory allocation failed.");
  }
  const std::string text = log_text();
  EXPECT_NE(text.find("..\\src\\halvo\\Allocator(25) : halvo::Allocator::allocate : "),
            std::string::npos)
      << text;
}

}  // namespace
