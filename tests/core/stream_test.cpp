// The stream classes: state and failures, guards, raw transfers and
// positions, the header, and how object bodies are framed.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "halvo/Allocator.h"
#include "halvo/Registry.h"
#include "core/log_test_support.h"
#include "halvo/stream.h"
#include "core/stream_test_support.h"

namespace {

using namespace halvo_test;
using halvo::io::Failure;
namespace state = halvo::io::state;
namespace flags = halvo::io::flags;

// No factory is registered under this name, so objects stored with it can only be skipped.
const std::string unknown_name = "class halvo_test::Unknown";

// A buffer that takes only so many bytes.
class LimitedBuf : public std::streambuf {
 public:
  // There is no put area, so the standard xsputn passes each character to overflow. A long write
  // therefore keeps its first bytes and comes back short.
  explicit LimitedBuf(size_t room) : room_(room) {}
  std::string written;

 protected:
  int_type overflow(int_type c) override {
    // An end-of-file argument carries no character to store; answering with another value reports
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (written.size() >= room_) return traits_type::eof();
    written += traits_type::to_char_type(c);
    return c;
  }

 private:
  size_t room_;
};

// A buffer whose every read throws.
class ThrowingBuf : public std::streambuf {
 protected:
  // The default bulk read comes here when its get area is empty, so even the first byte requested
  // throws.
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

class Thrower : public Object {
 public:
  // The exception is not a stream Failure, so it shows how the stream treats errors raised by an
  // object's own code.
  void write(OStream&) const override { throw std::runtime_error("cannot write"); }
};

// Streams whose owner names them.
class NamedIStream : public IStream {
 public:
  // The name set here is what failure messages quote instead of the buffer's type.
  NamedIStream(std::streambuf* buffer, const char* text) : IStream(buffer) { name_ = text; }
};

// ---- State, guards and failures ------------------------------------------------------------

TEST(StreamState, InitialisationSetsStateExceptionsAndFlags) {
  std::stringbuf buffer;
  IStream with_buffer(&buffer);
  EXPECT_EQ(with_buffer.state(), 0);
  // 13 is 8 + 4 + 1, so a short transfer alone, which is bit 2, raises nothing.
  EXPECT_EQ(with_buffer.exceptions(), 13);
  EXPECT_EQ(with_buffer.flags(), flags::size_prefixes);
  EXPECT_EQ(with_buffer.registry(), nullptr);

  IStream without(nullptr);
  EXPECT_EQ(without.state(), state::no_buffer);
  // good() stays true although there is nothing to read from, so it does not tell whether a
  // transfer can succeed.
  EXPECT_TRUE(without.good());
}

TEST(StreamState, InputWithoutBufferFailsAndRaises) {
  IStream in(nullptr);
  int32_t value = 3;
  // The input guard adds the failed bit and raises, before the value is touched.
  EXPECT_THROW(in >> value, Failure);
  EXPECT_EQ(in.state(), state::no_buffer | state::failed);
  EXPECT_EQ(value, 3);
}

TEST(StreamState, OutputGuardRefusesAFailedStreamWithoutTouchingIt) {
  // The output guard differs from the input one: it skips the transfer and neither raises nor adds
  // a bit.
  OStream out(nullptr);
  // Bit 1 is already set: the guard refuses quietly.
  EXPECT_NO_THROW(out << int32_t{1});
  EXPECT_EQ(out.state(), state::no_buffer);

  std::stringbuf buffer;
  OStream failed(&buffer);
  failed.set_state(state::short_transfer);
  EXPECT_NO_THROW(failed << int32_t{1});
  EXPECT_EQ(failed.state(), state::short_transfer);
  EXPECT_EQ(buffer.str(), "");
}

TEST(StreamState, PositionBitAloneDoesNotStopTransfers) {
  // The second argument keeps Reading from reading a header first, as these bytes have none.
  Reading r(i32(5), false);
  r.in.set_state(state::position);
  int32_t value = 0;
  r.in >> value;
  EXPECT_EQ(value, 5);
  EXPECT_EQ(r.in.state(), state::position);
}

TEST(StreamState, WithExceptionsZeroAFailingStreamNeverThrowsAndRefusesLaterReads) {
  // The first read takes 4 bytes and the second finds 2 of the 4 it needs. That fails the stream,
  // so the third never reaches the buffer and its value stays.
  Reading r(i32(5) + "ab", false, 0);
  int32_t first = 0, second = 0, third = 78;
  EXPECT_NO_THROW(r.in >> first >> second >> third);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(third, 78);  // refused
  EXPECT_EQ(r.in.state(), state::short_transfer | state::failed);
}

TEST(StreamState, ShortWriteAddsSixAndRaises) {
  // The header needs 17 + 4 = 21 bytes, so 10 bytes of room cut it off inside the magic.
  LimitedBuf small(10);
  OStream out(&small);
  EXPECT_THROW(out.write_header(), Failure);
  EXPECT_EQ(out.state(), state::short_transfer | state::failed);

  LimitedBuf quiet(10);
  OStream unmasked(&quiet);
  unmasked.set_exceptions(0);
  // With the mask at 0 the second transfer of the header is attempted too and has to be stopped by
  // the guard.
  unmasked.write_header();
  EXPECT_EQ(unmasked.state(), state::short_transfer | state::failed);
  EXPECT_EQ(quiet.written, "halvo::io:");  // the flags word was refused
}

TEST(StreamState, ReadSomeReportsPartialAndEmptyReads) {
  Reading r("abc", false, 0);
  char bytes[8] = {};
  // Getting 3 of 5 bytes is a partial success: the count is returned and only the short_transfer
  // bit is set.
  EXPECT_EQ(r.in.read_some(bytes, 5), 3);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  EXPECT_EQ(r.in.state(), state::short_transfer);
  EXPECT_TRUE(r.in.good());
  // The next guarded transfer fails.
  EXPECT_EQ(r.in.read_some(bytes, 5), 0);
  EXPECT_EQ(r.in.state(), state::short_transfer | state::failed);

  Reading empty("", false, 0);
  // A read that gets nothing at all fails at once, without needing a second call.
  EXPECT_EQ(empty.in.read_some(bytes, 2), 0);
  EXPECT_EQ(empty.in.state(), state::short_transfer | state::failed);
}

TEST(StreamState, AThrowingBufferMarksTheStreamBeforeTheExceptionGoesOn) {
  ThrowingBuf buffer;
  IStream in(&buffer);
  // The mask governs only the stream's own failures. An exception from the buffer passes through
  // even at 0, so the state has to be set on the way.
  in.set_exceptions(0);
  int32_t value = 0;
  EXPECT_THROW(in >> value, std::runtime_error);
  EXPECT_EQ(in.state(), state::no_buffer | state::failed);
}

TEST(StreamState, AnObjectWhoseWriteThrowsMarksTheStream) {
  Written w;
  Thrower thrower;
  EXPECT_THROW(w.out << &thrower, std::runtime_error);
  // The state is masked because only these two bits matter here; others may be set as well.
  EXPECT_EQ(w.out.state() & (state::no_buffer | state::failed), state::no_buffer | state::failed);
}

TEST(StreamFailure, DefaultMessageIsIoError) { EXPECT_STREQ(Failure().what(), "i/o error"); }

TEST(StreamFailure, MessageNamesTheBufferOrTheStream) {
  Reading r("", false);
  int32_t value = 0;
  // A stream without a name is described by the type of its buffer.
  EXPECT_EQ(failure_text([&] { r.in >> value; }),
            "i/o error ('" + halvo::readable_type_name(typeid(std::stringbuf)) + "')");

  // The stream has a name and no buffer, so the text can come only from the name.
  NamedIStream named(nullptr, "the player list");
  EXPECT_EQ(failure_text([&] { named >> value; }), "i/o error ('the player list')");

  // A detail with its own context keeps it.
  std::stringbuf buffer;
  // The detail's own context wins over the buffer's type, which would otherwise have been added.
  IStream in(&buffer);
  halvo::TextualErrorInfo detail("Bad thing.", "ctx");
  EXPECT_EQ(failure_text([&] { in.fail(state::failed, &detail); }), "Bad thing. ('ctx')");
}

class StreamLog : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    ProcessLogTest::SetUp();
    // The failure report goes to exception and the skipping messages to halvo.io, so both are
    // named here.
    write_config("[!] *\n[*] *\n[halvo.io] *\n[exception] *\n");
  }
};

TEST_F(StreamLog, FailureIsReportedAtTheStreamsLocation) {
  Reading r("", false);
  int32_t value = 0;
  EXPECT_THROW(r.in >> value, Failure);
  const std::string text = log_text();
  EXPECT_NE(text.find("[exception] error: class halvo::io::Failure"), std::string::npos) << text;
  // The location is a fixed text in the output, backslashes included, so it reads the same on each
  // platform.
  EXPECT_NE(text.find("..\\src\\halvo\\stream(75) : halvo::io::Stream::throw_failure_ : "),
            std::string::npos)
      << text;
}

// ---- Positions -----------------------------------------------------------------------------

TEST(StreamPositions, SeekFromTheBeginningCountsFromTheEndOfTheHeader) {
  // The header takes 17 + 4 = 21 bytes and the two values follow at 21 and 25.
  Reading r(header() + i32(5) + i32(6));
  EXPECT_EQ(r.in.header_length(), 21);
  EXPECT_EQ(r.in.tell(), 21);
  // The offset is counted from the end of the header, but the result is the absolute position: 21
  // + 4 = 25.
  EXPECT_EQ(r.in.seek(4, std::ios_base::beg), 25);
  int32_t value = 0;
  r.in >> value;
  EXPECT_EQ(value, 6);
  // The read moved the position to 29, and going back 4 gives 25 with no header length added.
  EXPECT_EQ(r.in.seek(-4, std::ios_base::cur), 25);
}

TEST(StreamPositions, FailedStreamTellsNothing) {
  Reading r("", false, 0);
  int32_t value = 0;
  r.in >> value;
  // A failed stream answers -1 for both calls, so the result must be checked before it is used as
  // a position.
  EXPECT_EQ(r.in.tell(), -1);
  EXPECT_EQ(r.in.seek(0, std::ios_base::beg), -1);
}

TEST(StreamPositions, RemainingInputIsKnownOnlyWhereBuffersCanTell) {
  Reading r(header() + "12345678");
  // The input holds 29 bytes and the header used 21. Finding the end must not move the reader, as
  // the next check shows.
  EXPECT_EQ(r.in.remaining_input(), 8);
  EXPECT_EQ(r.in.tell(), 21);  // the position is kept

  SequentialBuf pipe("12345678");
  IStream in(&pipe);
  // Here -1 means that the amount is unknown, not that the input is empty.
  EXPECT_EQ(in.remaining_input(), -1);
}

// ---- The header ------------------------------------------------------------------------------

TEST(StreamHeader, HeaderIsTheMagicThenTheFlags) {
  // Written puts the header out by itself, so its bytes are there before any object is written.
  Written w;
  // "halvo::io::Stream" (17 bytes) and flags 2 as an int32.
  EXPECT_EQ(hex(w.bytes()), "68 61 6c 76 6f 3a 3a 69 6f 3a 3a 53 74 72 65 61 6d 02 00 00 00");
}

TEST(StreamHeader, BufferThatCannotTellGetsNoSizePrefixes) {
  SequentialBuf pipe;
  OStream out(&pipe);
  out.write_header();
  // A size is filled in by going back after the body, which this buffer cannot do. The flag is
  // dropped before the header is stored, so a reader learns that no sizes follow.
  EXPECT_EQ(out.flags() & flags::size_prefixes, 0);
  Leaf leaf(7);
  out << &leaf;
  // Header with flags 0; tag 2, new name, the body without size.
  EXPECT_EQ(hex(pipe.written()), hex(header(0) + i32(2) + new_name(names::leaf) + i32(7)));

  // Read back through a buffer that cannot tell either.
  SequentialBuf back(pipe.written());
  IStream in(&back);
  in.read_header();
  EXPECT_EQ(in.flags() & flags::size_prefixes, 0);
  // Without a position to ask for, the header length stays 0 although the header was read.
  EXPECT_EQ(in.header_length(), 0);
  Leaf* read = nullptr;
  in >> read;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->value, 7);
  delete read;
}

struct HeaderFlagsCase {
  // The flags word in the header; before and after are the stream's own flags around read_header.
  int32_t stored;
  int32_t before;
  int32_t after;
};

class StreamHeaderFlags : public ::testing::TestWithParam<HeaderFlagsCase> {};

// The stored word decides bit 2 in both directions, its bit 1 is ignored, and the other bits of
// the stream stay.
TEST_P(StreamHeaderFlags, StoredFlagsJoinTheStreamsOwnWithoutBitOne) {
  const auto& c = GetParam();
  std::stringbuf buffer(header(c.stored), std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  in.set_flags(c.before);
  in.read_header();
  EXPECT_EQ(in.flags(), c.after);
  EXPECT_EQ(in.header_length(), 21);
  EXPECT_EQ(in.legacy_registry(), nullptr);
}

// Stored 0 with own 6 gives 4, because bit 2 is taken away. Stored 2 with own 5 gives 7: bit 2 is
// added and the stream's own bit 1 survives. Stored 1 with own 0 gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, StreamHeaderFlags,
                         ::testing::Values(HeaderFlagsCase{2, 2, 2}, HeaderFlagsCase{0, 2, 0},
                                           HeaderFlagsCase{3, 2, 2}, HeaderFlagsCase{1, 0, 0},
                                           HeaderFlagsCase{0, 6, 4}, HeaderFlagsCase{2, 5, 7}));

class StreamLegacyHeader : public ::testing::TestWithParam<std::string> {};

// Input that does not begin with the whole magic is taken for a stream without header, so what was
// read in looking for it is given back.
TEST_P(StreamLegacyHeader, IsReadAsALegacyStreamFromItsFirstByte) {
  std::stringbuf buffer(GetParam(), std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  in.read_header();
  // The short reads of the first words leave no state bits behind.
  EXPECT_EQ(in.state(), 0);
  EXPECT_EQ(in.flags() & flags::size_prefixes, 0);
  EXPECT_NE(in.legacy_registry(), nullptr);
  // The legacy registry is also put into use, so references that follow are read in its layout.
  EXPECT_EQ(in.registry(), in.legacy_registry());
  EXPECT_EQ(in.header_length(), 0);
  EXPECT_EQ(in.tell(), 0);
}

// The cases stop at different points of the comparison: empty input, less than one word, a wrong
// first word, a right beginning with a wrong rest, and the magic cut short, down to its last
// missing letter.
INSTANTIATE_TEST_SUITE_P(Cases, StreamLegacyHeader,
                         ::testing::Values(std::string(), std::string("ab"), std::string("abc"),
                                           std::string("abcdefgh"),
                                           std::string("halvXXXXXXXXXXXXX1234"),
                                           std::string("halvo::"),
                                           std::string("halvo::io::Strea")));

TEST(StreamHeader, MagicWithoutItsFlagsWordRaises) {
  // All 17 characters came: the missing flags word is an ordinary short read.
  Reading r("halvo::io::Stream", false);
  EXPECT_THROW(r.in.read_header(), Failure);
}

TEST(StreamHeader, LegacyStreamThatCannotSeekBackRaises) {
  SequentialBuf pipe("abcdefgh");
  IStream in(&pipe);
  // A legacy stream has to be read again from its first byte, and this buffer cannot go back.
  // Reading on would lose the start, so the open fails.
  EXPECT_EQ(failure_text([&] { in.read_header(); }),
            "Failed to open legacy stream. ('" + halvo::readable_type_name(typeid(pipe)) + "')");
  EXPECT_EQ(in.state(), state::failed);
}

TEST(StreamHeader, NextHeaderStartsWithAFreshRegistry) {
  // Four legacy bytes come first, so the real header begins at position 4.
  std::stringbuf buffer("xyzw" + header() + i32(0), std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  in.read_header();
  ASSERT_NE(in.legacy_registry(), nullptr);
  // The legacy part has header length 0, so this offset is the plain position 4.
  in.seek(4, std::ios_base::beg);
  in.read_header();
  EXPECT_EQ(in.legacy_registry(), nullptr);
  // The first part's registry is gone from both places; a leftover one would read the next names
  // and ids in the wrong layout.
  EXPECT_EQ(in.registry(), nullptr);
  // This is the length of the header alone; the position behind it is 25.
  EXPECT_EQ(in.header_length(), 21);
}

// ---- Object bodies -----------------------------------------------------------------------------

TEST(StreamObjects, BodiesAreFramedByTheirSize) {
  Written w;
  Leaf leaf(7);
  Leaf other(9);
  Empty empty;
  // The second write of leaf gives only its identity, so four writes make three bodies.
  w.out << &leaf << &leaf << &empty << &other;
  EXPECT_EQ(hex(w.bytes()), hex(header() +
                                // first occurrence: identity 2, new factory name, size 4, body
                                i32(2) + new_name(names::leaf) + i32(4) + i32(7) +
                                // later occurrence: the identity alone
                                i32(2) +
                                // nothing written: framed by the size 0
                                i32(3) + new_name(names::empty) + i32(0) +
                                // a known factory name: its id
                                i32(4) + i32(1) + i32(4) + i32(9)));

  Reading r(w.bytes());
  Leaf *a = nullptr, *b = nullptr, *d = nullptr;
  Empty* c = nullptr;
  r.in >> a >> b >> c >> d;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->value, 7);
  EXPECT_NE(c, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->value, 9);
  EXPECT_TRUE(r.at_end());
  // a and b are one object, so three deletes release everything read.
  delete a;
  delete c;
  delete d;
}

TEST(StreamObjects, NullIsFourZeroBytes) {
  Written w;
  Leaf* none = nullptr;
  w.out << none;
  EXPECT_EQ(w.bytes(), header() + i32(0));
  Reading r(w.bytes());
  // The pointer starts as some non-null address that is never followed, so the null below must
  // have been stored by the read.
  Leaf* read = reinterpret_cast<Leaf*>(&w);
  r.in >> read;
  EXPECT_EQ(read, nullptr);
}

TEST(StreamObjects, BodyThatCannotBeSizedKeepsThePlaceholder) {
  SequentialBuf pipe;
  OStream out(&pipe);
  out.set_flags(flags::size_prefixes);  // as if told so, but nothing can seek back
  Leaf leaf(7);
  // The body goes out, but its size cannot be filled in afterwards. That sets the position bit, 8,
  // which the default mask 13 includes.
  EXPECT_THROW(out << &leaf, Failure);
  EXPECT_EQ(out.state(), state::position);

  SequentialBuf quiet_pipe;
  OStream quiet(&quiet_pipe);
  quiet.set_exceptions(0);
  quiet.set_flags(flags::size_prefixes);
  quiet << &leaf;
  EXPECT_EQ(quiet.state(), state::position);
  // The -1 put in front of the body stays as written, and the value follows it in full.
  EXPECT_EQ(hex(quiet_pipe.written()), hex(i32(2) + new_name(names::leaf) + i32(-1) + i32(7)));
}

TEST(StreamObjects, ObjectOfTheWrongClassIsRefused) {
  // A Holder whose Leaf slot holds an Empty.
  const std::string inner = i32(3) + new_name(names::empty) + i32(0);
  Reading r(header() + i32(2) + new_name(names::holder) + i32(static_cast<int32_t>(inner.size())) +
            inner);
  Holder* holder = nullptr;
  EXPECT_EQ(
      failure_text([&] { r.in >> holder; }),
      "Object of unexpected class. ('" + halvo::readable_type_name(typeid(std::stringbuf)) + "')");
  // The failure inside the body reaches the outer read before the caller's pointer is set, so no
  // half-read Holder is handed out.
  EXPECT_EQ(holder, nullptr);
}

TEST(StreamObjects, ObjectReferenceToAPlainValueIsRefused) {
  // A plain value "long" with tag 2, then tag 2 read as an object.
  Reading r(header() + i32(2) + new_name("long") + i32(4) + i32(0) + i32(2), true, 0);
  void* value = r.in.read_block(nullptr);
  ASSERT_NE(value, nullptr);
  Leaf* leaf = nullptr;
  r.in >> leaf;
  EXPECT_EQ(leaf, nullptr);
  EXPECT_FALSE(r.in.good());
  // No factory answers "long", so the value came from the allocator and goes back to it.
  halvo::Allocator::free(value);
}

TEST(StreamObjects, DeepNestingFailsCleanly) {
  // A chain deeper than a stream reads; writing has no such limit.
  Chain top;
  Chain* last = &top;
  // Ten links more than the reader allows, so the limit is passed while the input itself is well
  // formed.
  for (int i = 0; i < halvo::io::IStream::max_object_depth + 10; ++i)
    last = last->child = new Chain;
  Written w;
  w.out << &top;

  Reading r(w.bytes());
  Chain* read = nullptr;
  // Searching backwards from position 0 tests only whether the text begins this way; the stream's
  // context may follow.
  EXPECT_EQ(failure_text([&] { r.in >> read; }).rfind("Objects nested too deeply.", 0), 0u);
  EXPECT_EQ(read, nullptr);

  Reading quiet(w.bytes(), true, 0);
  quiet.in >> read;
  EXPECT_FALSE(quiet.in.good());
  // Without exceptions the outer part of the chain may have been handed over, so it is deleted;
  // for null this does nothing.
  delete read;
}

// ---- Bodies that do not fit, skipped bodies
// --------------------------------------------------------

class StreamObjectLog : public StreamLog {};

TEST_F(StreamObjectLog, BodyThatReadsLessThanItsSizeIsReported) {
  // An Empty stored with a 4-byte body.
  Reading r(header() + i32(2) + new_name(names::empty) + i32(4) + i32(9));
  Empty* empty = nullptr;
  EXPECT_THROW(r.in >> empty, Failure);
  // With the default mask the raise comes before the caller's pointer is set.
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(r.in.state() & 5, 5);
  const std::string text = log_text();
  EXPECT_NE(text.find("Object: class halvo_test::Empty - loaded less than must"), std::string::npos)
      << text;
}

TEST_F(StreamObjectLog, BodyThatReadsMoreThanItsSizeIsReported) {
  // The opposite case: the size says 0 and Leaf reads 4 bytes, running past its body.
  Reading r(header() + i32(2) + new_name(names::leaf) + i32(0) + i32(9), true, 0);
  Leaf* leaf = nullptr;
  r.in >> leaf;
  ASSERT_NE(leaf, nullptr);  // without exceptions the object is kept
  EXPECT_EQ(r.in.state() & 5, 5);
  const std::string text = log_text();
  EXPECT_NE(text.find("Object: class halvo_test::Leaf - loaded more than must"), std::string::npos)
      << text;
  delete leaf;
}

TEST_F(StreamObjectLog, UnknownClassIsSkippedBySizeAndLaterReferencesReadNull) {
  // After the unknown object come a second reference to it and the plain value 5. The 5 is read
  // correctly only if exactly the 4 bytes of the body were skipped.
  const std::string bytes =
      header() + i32(2) + new_name(unknown_name) + i32(4) + i32(7) + i32(2) + i32(5);
  Reading quiet(bytes, true, 0);
  // Both pointers start non-null, so the nulls below come from the reads.
  Leaf* first = reinterpret_cast<Leaf*>(this);
  Leaf* second = first;
  int32_t after = 0;
  quiet.in >> first >> second >> after;
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(after, 5);  // bit 8 alone does not stop transfers
  EXPECT_EQ(quiet.in.state(), state::position);
  std::string text = log_text();
  EXPECT_NE(text.find("`class halvo_test::Unknown' factory not found."), std::string::npos) << text;
  EXPECT_NE(text.find("[halvo.io] warning: Object skipped."), std::string::npos) << text;
  EXPECT_EQ(text.find("factory not found."), text.rfind("factory not found."));  // warned once

  Reading r(bytes);
  // The skip sets bit 8, which the default mask includes, so the same input raises here.
  EXPECT_THROW(r.in >> first, Failure);
}

TEST_F(StreamObjectLog, SkippingAPlaceholderBodyReportsTheMissingLength) {
  // A size of -1 is the placeholder left by a writer that could not go back, so the reader cannot
  // tell where the body ends.
  Reading r(header() + i32(2) + new_name(unknown_name) + i32(-1) + i32(7));
  Leaf* leaf = nullptr;
  EXPECT_THROW(r.in >> leaf, Failure);
  const std::string text = log_text();
  EXPECT_NE(text.find("[halvo.io] error: Data length is not available for skipping."),
            std::string::npos)
      << text;
}

TEST_F(StreamObjectLog, SkippingReportsWhatStopsIt) {
  struct Case {
    std::string bytes;
    int32_t flags;
    const char* message;
  };
  // Flags 0 means that no size is stored at all. With sizes in use, 400 points far beyond the 4
  // bytes left, and -8 is negative without being the placeholder -1.
  const Case cases[] = {
      {i32(2) + new_name(unknown_name) + i32(4) + i32(7), 0, "Failed to skip object."},
      {i32(2) + new_name(unknown_name) + i32(400) + i32(7), 2, "Seek failed while skipping data."},
      {i32(2) + new_name(unknown_name) + i32(-8) + i32(7), 2, "Seek failed while skipping data."},
  };
  for (const auto& c : cases) {
    std::stringbuf buffer(c.bytes, std::ios_base::in | std::ios_base::binary);
    IStream in(&buffer);
    // These inputs have no header to set the flags, so each case sets them by hand before the
    // read.
    in.set_flags(c.flags);
    in.set_exceptions(0);
    Leaf* leaf = nullptr;
    in >> leaf;
    EXPECT_EQ(leaf, nullptr);
    EXPECT_FALSE(in.good());
    const std::string text = log_text();
    EXPECT_NE(text.find(std::string("[halvo.io] error: ") + c.message), std::string::npos) << text;
  }
}

}  // namespace
