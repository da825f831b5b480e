// Counted references through object streams: their bytes, sharing of object
// and count block on reading, the live count kept while writing, the
// factory that makes count blocks, and references that do not fit together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "halvo/RefsIo.h"
#include "core/stream_test_support.h"

namespace {

using halvo::Refs;
using halvo_test::header;
using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;
using halvo_test::Reading;
using halvo_test::Written;
using ::testing::StartsWith;
namespace io = halvo::io;

// The literal names of this file's classes.
namespace names {
constexpr const char* leaf = "class refs_io_test::Leaf";
constexpr const char* special = "class refs_io_test::Special";
constexpr const char* link = "class refs_io_test::Link";
constexpr const char* knot = "class refs_io_test::Knot";
}  // namespace names

int live = 0;  // objects of this file alive

class Leaf : public io::Object {
 public:
  Leaf() { ++live; }
  explicit Leaf(int32_t v) : value(v) { ++live; }
  ~Leaf() override { --live; }
  void write(io::OStream& out) const override { out << value; }
  void read(io::IStream& in) override { in >> value; }
  int32_t value = 0;
};

class Special : public Leaf {
 public:
  Special() = default;
  explicit Special(int32_t v) : Leaf(v) {}
};

// A value and a counted reference to another link (or to itself).
class Link : public io::Object {
 public:
  Link() { ++live; }
  ~Link() override { --live; }
  void write(io::OStream& out) const override { out << value << next; }
  void read(io::IStream& in) override { in >> value >> next; }
  int32_t value = 0;
  Refs<Link> next;
};

// A counted reference, then a trailing value.
class Knot : public io::Object {
 public:
  Knot() { ++live; }
  ~Knot() override { --live; }
  void write(io::OStream& out) const override { out << self << tail; }
  void read(io::IStream& in) override { in >> self >> tail; }
  Refs<Knot> self;
  int32_t tail = 0;
};

halvo::Factory<Leaf, 3> leaf_factory{names::leaf};
halvo::Factory<Knot, 3> knot_factory{names::knot};
halvo::Factory<Special, 3> special_factory{names::special};
halvo::Factory<Link, 3> link_factory{names::link};

// The object reference of a new Leaf with its value (size prefix 4).
std::string leaf_body(int32_t tag, int32_t value) {
  return i32(tag) + new_name(names::leaf) + i32(4) + i32(value);
}
// The count block reference written the first time: identity, "long"
// (a new name, or the id given), size 4, the use count 0.
std::string new_block(int32_t tag, int32_t long_id = 0, int32_t stored = 0) {
  return i32(tag) + (long_id ? i32(long_id) : new_name("long")) + i32(4) + i32(stored);
}

class RefsIo : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(live, 0) << "objects leaked or destroyed twice"; }
};

// ---- writing and reading ----------------------------------------------------------------

TEST_F(RefsIo, AnEmptyReferenceWritesTwoZeroTagsAndReadsBackEmpty) {
  Written w;
  w.out << Refs<Leaf>();
  EXPECT_EQ(hex(w.bytes()), hex(header() + i32(0) + i32(0)));

  Reading r(w.bytes());
  Refs<Leaf> target(new Leaf(1));
  r.in >> target;
  EXPECT_EQ(target.get(), nullptr);
  EXPECT_EQ(target.block(), nullptr);
  EXPECT_TRUE(r.at_end());
}

TEST_F(RefsIo, TwoCopiesWriteOneBodyAndOneBlockAndShareBothOnReading) {
  Refs<Leaf> first(new Leaf(5));
  Refs<Leaf> second(first);
  Written w;
  w.out << first << second;
  const std::string expected = header() +
                               leaf_body(2, 5)     // the object: identity 2, its factory, its body
                               + new_block(3)      // the block: identity 3, "long", 4 bytes of 0
                               + i32(2) + i32(3);  // the copy: both identities again
  EXPECT_EQ(hex(w.bytes()), hex(expected));

  Refs<Leaf> a, b;
  {
    Reading r(w.bytes());
    r.in >> a >> b;
    EXPECT_TRUE(r.at_end());
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(a->value, 5);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.block(), b.block());
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(a.block()->weak_count, 2);
  }
  // The stream held no count of its own.
  EXPECT_EQ(a.use_count(), 2);
  EXPECT_EQ(a.block()->weak_count, 2);
  a.reset();
  EXPECT_EQ(live, 2);  // the written one and the one read
  b.reset();
  EXPECT_EQ(live, 1);
}

TEST_F(RefsIo, TheBlockIsWrittenWithZeroAndKeepsItsLiveCount) {
  Refs<Leaf> one(new Leaf(7));
  Refs<Leaf> copies[4] = {one, one, one, one};
  ASSERT_EQ(one.use_count(), 5);
  Written w;
  w.out << one;
  EXPECT_EQ(w.bytes().substr(w.bytes().size() - 4), i32(0));
  EXPECT_EQ(one.use_count(), 5);
}

TEST_F(RefsIo, TheLiveCountIsRestoredWhenTheBlockWriteThrows) {
  // Room for the header, the object and the block's tag and name, not its value.
  class Limited : public std::streambuf {
   public:
    explicit Limited(size_t room) : room_(room) {}

   protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
      const auto take = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
      room_ -= static_cast<size_t>(take);
      return take;
    }
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override {
      return -1;
    }

   private:
    size_t room_;
  };
  Refs<Leaf> one(new Leaf(7));
  Refs<Leaf> copies[4] = {one, one, one, one};
  // Without positions no size prefixes: 4 + 4 + 4 + 24 + 4 for the object,
  // then 4 + 4 + 4 + 4 for the block's tag and name; its size word fails.
  Limited buffer(21 + 40 + 16 + 2);
  io::OStream out(&buffer);
  out.write_header();
  EXPECT_THROW(out << one, io::Failure);
  EXPECT_EQ(one.use_count(), 5);
}

TEST_F(RefsIo, AReferenceToAnObjectReadEarlierGivesThatObject) {
  Refs<Leaf> shared(new Leaf(9));
  Refs<Special> special(new Special(4));
  Refs<Leaf> as_base(special);
  Written w;
  // The object first travels by plain pointer, then counted.
  w.out << static_cast<Leaf*>(shared.get()) << shared << special << as_base;

  Reading r(w.bytes());
  Leaf* plain = nullptr;
  Refs<Leaf> counted, base;
  Refs<Special> derived;
  r.in >> plain >> counted >> derived >> base;
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(counted.get(), plain);
  EXPECT_EQ(counted.use_count(), 1);  // the plain pointer holds no count
  EXPECT_EQ(base.get(), derived.get());
  EXPECT_EQ(base.block(), derived.block());
  EXPECT_EQ(derived->value, 4);
}

TEST_F(RefsIo, ACycleThroughItsOwnBodyReadsBackAsOneObjectAndOneBlock) {
  auto* link = new Link;
  link->value = 3;
  Refs<Link> head(link);
  link->next = head;  // a cycle: the object holds itself
  Written w;
  w.out << head;
  // The inner reference is written first with the block; the outer one then
  // finds both known.
  const std::string body = i32(3) + i32(2) + new_block(3);  // value, the link itself
  const std::string expected = header() + i32(2) + new_name(names::link) +
                               i32(static_cast<int32_t>(body.size())) + body + i32(3);
  EXPECT_EQ(hex(w.bytes()), hex(expected));

  Reading r(w.bytes());
  Refs<Link> read;
  r.in >> read;
  ASSERT_NE(read.get(), nullptr);
  EXPECT_EQ(read->next.get(), read.get());
  EXPECT_EQ(read.use_count(), 2);
  // Break both cycles.
  read->next.reset();
  link->next.reset();
}

TEST_F(RefsIo, AStoredCountOtherThanZeroIsNotTakenOver) {
  Reading r(header() + leaf_body(2, 1) + new_block(3, 0, 5));
  Refs<Leaf> read;
  r.in >> read;
  EXPECT_EQ(read.use_count(), 1);
  EXPECT_EQ(read.block()->weak_count, 1);
}

// ---- the count block factory -----------------------------------------------------------

TEST_F(RefsIo, TheCountBlockFactoryMakesBlocksThatOwnItsObject) {
  auto* leaf = new Leaf(2);
  halvo::RefsIoFactory<Leaf> factory(leaf);
  EXPECT_TRUE(factory.name().empty());
  EXPECT_EQ(halvo::find_factory(""), nullptr);
  EXPECT_EQ(factory.value_capacity(), 8);
  auto* data = static_cast<halvo::PtrRefsData*>(factory.create_obj());
  EXPECT_EQ(data->use_count, 0);
  EXPECT_EQ(data->weak_count, 0);
  // Releasing it once as a Refs would: below 0, so the object goes with it.
  factory.delete_obj(data);
  EXPECT_EQ(live, 0);
  factory.delete_obj(nullptr);
  try {
    char storage[64];
    factory.uninitialized_copy(storage, data);
    ADD_FAILURE() << "copied";
  } catch (const halvo::FactoryExc& failure) {
    EXPECT_STREQ(failure.what(),
                 "Factory<h::Factory::uninitialized_copy(): The factory does not support this "
                 "method.> not found");
  }
}

// ---- counted references that do not fit together ---------------------------------------

struct Mismatch {
  const char* what;
  std::string bytes;  // after the header
  int reads;          // counted references read; the last one fails
};

void PrintTo(const Mismatch& c, std::ostream* out) { *out << c.what; }

class RefsIoMismatch : public RefsIo, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(RefsIoMismatch, FailsTheStreamAndLeavesTheTargetEmpty) {
  for (int32_t exceptions : {13, 0}) {
    SCOPED_TRACE(exceptions);
    std::vector<Refs<Leaf>> read(static_cast<size_t>(GetParam().reads));
    {
      Reading r(header() + GetParam().bytes, true, exceptions);
      for (size_t i = 0; i + 1 < read.size(); ++i) r.in >> read[i];
      ASSERT_TRUE(r.in.good());
      Refs<Leaf>& last = read.back();
      last.reset(new Leaf(0));
      if (exceptions) {
        EXPECT_THROW(r.in >> last, io::Failure);
      } else {
        r.in >> last;
        EXPECT_FALSE(r.in.good());
      }
      EXPECT_EQ(last.get(), nullptr);
      for (size_t i = 0; i + 1 < read.size(); ++i) {
        ASSERT_NE(read[i].get(), nullptr);
        EXPECT_EQ(read[i].use_count(), 1);
      }
    }
    read.clear();
    EXPECT_EQ(live, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RefsIoMismatch,
    ::testing::Values(
        // A new object whose block tag is 0.
        Mismatch{"object without block", leaf_body(2, 1) + i32(0), 1},
        // No object, but a new block.
        Mismatch{"block without object", i32(0) + new_block(2), 1},
        // The block's stored value holds more than the two counts.
        Mismatch{"block value of 9 bytes",
                 leaf_body(2, 1) + i32(3) + new_name("long") + i32(9) + std::string(9, '\0'), 1},
        // A negative block size.
        Mismatch{"block size -1", leaf_body(2, 1) + i32(3) + new_name("long") + i32(-1), 1},
        // The stream ends inside the block.
        Mismatch{"truncated block", leaf_body(2, 1) + i32(3) + new_name("long") + i32(4) + "\0\0",
                 1},
        Mismatch{"truncated block tag", leaf_body(2, 1) + "\3\0", 1},
        // A second object joined to the first one's block.
        Mismatch{"block of another object",
                 leaf_body(2, 1) + new_block(3) + i32(4) + i32(1) + i32(4) + i32(2) + i32(3), 2},
        // The first object again, with a second block.
        Mismatch{"second block for an object",
                 leaf_body(2, 1) + new_block(3) + i32(2) + new_block(4, 2), 2},
        // The block's identity used for the object.
        Mismatch{"block tag as object", leaf_body(2, 1) + new_block(3) + i32(3) + i32(3), 2},
        // The object's identity used for the block.
        Mismatch{"object tag as block", leaf_body(2, 1) + i32(2), 1}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// ---- failures inside a body that holds a reference to itself ------------------------------

// A Knot whose body refers to the Knot itself, then goes wrong: the block
// made inside the body must not destroy the object a second time when the
// stream destroys the object.
std::string knot_referring_to_itself(int32_t size_prefix, const std::string& rest) {
  return header() + i32(2) + new_name(names::knot) + i32(size_prefix) + i32(2) + new_block(3) +
         rest;
}
constexpr int32_t self_reference_size = 4 + 24;  // the object's tag, the new block

TEST_F(RefsIo, AnObjectWhoseBodyFailsAfterReferringToItselfIsDestroyedOnce) {
  // The body ends inside its trailing value.
  Reading r(knot_referring_to_itself(self_reference_size + 4, "\1\0"));
  Refs<Knot> read;
  EXPECT_THROW(r.in >> read, io::Failure);
  EXPECT_EQ(read.get(), nullptr);
}

TEST_F(RefsIo, AnObjectThatReadsLessThanItsSizeAfterReferringToItselfIsDestroyedOnce) {
  // The body reads fewer bytes than its size prefix says; the stream forgets
  // the object's tag before it destroys the object, so the block made for it
  // in its body leaves it to the stream.
  Reading r(knot_referring_to_itself(self_reference_size + 8, i32(7) + i32(0)));
  Refs<Knot> read;
  EXPECT_THROW(r.in >> read, io::Failure);
  EXPECT_EQ(read.get(), nullptr);
}

// ---- Refs itself ----------------------------------------------------------------------------

TEST_F(RefsIo, AssigningAReferenceHeldInsideTheReleasedObjectKeepsItValid) {
  Refs<Link> head(new Link);
  head->next.reset(new Link);
  head->next->value = 8;
  // The source lives in the object the assignment releases.
  head = head->next;
  ASSERT_NE(head.get(), nullptr);
  EXPECT_EQ(head->value, 8);
  EXPECT_EQ(head.use_count(), 1);
  EXPECT_EQ(live, 1);
  head.reset(head->next.get(), head->next.block());  // empty next: clears
  EXPECT_EQ(live, 0);
}

}  // namespace
