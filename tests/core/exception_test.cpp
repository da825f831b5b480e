// Exceptions, chains of error details, failure reports and the standard-error
// raising functions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "halvo/Exception.h"
#include "halvo/StdErrors.h"
#include "core/log_test_support.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

// Adds nothing but the inherited constructors, so its type name is the one thing that sets it
// apart from the base. A text naming Derived therefore proves that the dynamic type was read.
// Several tests spell out "(anonymous namespace)::Derived", so renaming or moving it breaks them.
struct Derived : halvo::Exception {
  using halvo::Exception::Exception;
};

// The buffer has one byte more than format is told about, all '#'. If format left out the
// terminator, strlen would run on into the '#' bytes and no longer equal the returned count.
std::string formatted(const halvo::ErrorInfo& chain, int size = 256) {
  std::string buffer(static_cast<size_t>(size) + 1, '#');
  const int written = chain.format(buffer.data(), size);
  EXPECT_EQ(written, static_cast<int>(std::strlen(buffer.c_str())));
  // Going through c_str() cuts the result at the first terminator and drops the '#' bytes behind
  // it.
  return buffer.c_str();
}

// ---- Exception ----------------------------------------------------------------

TEST(Exception, EmptyMessageReportsTheDynamicTypeAndKeepsIt) {
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    const halvo::Exception base(text);
    EXPECT_STREQ(base.what(), "class halvo::Exception");
    // The second call must return the same pointer: the type name is filled in once and then kept
    // in the exception.
    const char* first = base.what();
    EXPECT_EQ(base.what(), first);
    EXPECT_STREQ(first, "class halvo::Exception");
  }
  const Derived derived;
  // Read through the standard base class, the way a general catch block would see it.
  const std::exception& as_std = derived;
  EXPECT_STREQ(as_std.what(), "class (anonymous namespace)::Derived");
}

TEST(Exception, LongTextIsCutTo2047Characters) {
  // With the terminator, 2047 characters take up 2048 bytes; the other 953 of the 3000 are dropped
  // without an error.
  const std::string text(3000, 'x');
  const halvo::Exception e(text.c_str());
  EXPECT_EQ(std::strlen(e.what()), 2047u);
  EXPECT_EQ(std::string(e.what()), text.substr(0, 2047));

  // The boundary itself: a text of exactly the longest length loses nothing.
  const std::string exact(2047, 'y');
  EXPECT_EQ(std::string(halvo::Exception(exact.c_str()).what()), exact);
}

TEST(Exception, CopyKeepsTheWholeMessage) {
  // The longest message, and copies that outlive their original: each copy
  // holds the whole buffer itself.
  const std::string longest(2047, 'm');
  // Held by pointer so that the original can be destroyed before the copies are read.
  auto original = std::make_unique<halvo::Exception>(longest.c_str());
  halvo::Exception copy(*original);
  // Starts with a text of its own, so the assignment has to replace a message and not just fill an
  // empty one.
  halvo::Exception assigned("an older, different message");
  assigned = *original;
  original.reset();
  EXPECT_EQ(std::string(copy.what()), longest);
  EXPECT_EQ(std::string(assigned.what()), longest);

  // A message not filled yet is filled from the copy's own dynamic type.
  const Derived unfilled;
  const Derived copied(unfilled);
  EXPECT_STREQ(copied.what(), "class (anonymous namespace)::Derived");
}

TEST(Exception, BuiltFromAChainFormatsItAtOnce) {
  // The chain links point at this string's characters. Changing it after construction would show
  // up in what() if the exception formatted the chain only when asked.
  std::string context = "save.dat";
  halvo::TextualErrorInfo text("i/o error");
  halvo::ErrorInfo outer(context.c_str(), &text);
  const halvo::Exception e(outer);
  context = "changed";  // the chain need not outlive the exception
  EXPECT_STREQ(e.what(), "i/o error ('save.dat')");
}

TEST(Exception, ThrowExceptionThrowsTheMessage) {
  try {
    halvo::throw_exception("NOT IMPLEMENTED");
    FAIL() << "no throw";
  } catch (const halvo::Exception& e) {
    EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
  }
}

TEST(ReadableTypeName, ClassesCarryTheClassWord) {
  // Class types get the word "class" in front, while a built-in type such as int keeps its bare
  // name.
  EXPECT_EQ(halvo::readable_type_name(typeid(halvo::Exception)), "class halvo::Exception");
  EXPECT_EQ(halvo::readable_type_name(typeid(std::runtime_error)), "class std::runtime_error");
  EXPECT_EQ(halvo::readable_type_name(typeid(int)), "int");
  char small[8];
  // The size includes the terminator, so 8 bytes hold 7 characters. The result is the count
  // written, not the length of the whole name.
  EXPECT_EQ(halvo::readable_type_name(typeid(halvo::Exception), small, sizeof small), 7);
  EXPECT_STREQ(small, "class h");
}

// ---- chains ---------------------------------------------------------------------

TEST(ErrorInfo, ChainsFormatInnerTextThenOwnContext) {
  halvo::TextualErrorInfo inner("inner", "in.ctx");
  // Each link writes its own text, then the link inside it, then its own context: "outer: ", then
  // "inner ('in.ctx')", then " ('out.ctx')".
  halvo::TextualErrorInfo outer("outer: ", "out.ctx", &inner);
  EXPECT_EQ(formatted(outer), "outer: inner ('in.ctx') ('out.ctx')");

  // A link without text or inner link still writes the space before its bracket. A null text, as
  // below, counts as no text.
  halvo::ErrorInfo plain("only");
  EXPECT_EQ(formatted(plain), " ('only')");
  halvo::TextualErrorInfo null_text(nullptr, "ctx");
  EXPECT_EQ(formatted(null_text), " ('ctx')");
}

TEST(ErrorInfo, EmptyContextAddsNothing) {
  halvo::TextualErrorInfo text("abc", "");
  EXPECT_EQ(formatted(text), "abc");
  // An empty context leaves out the brackets as well, so this link passes on just the inner text.
  halvo::ErrorInfo empty("", &text);
  EXPECT_EQ(formatted(empty), "abc");
}

TEST(ErrorInfo, SizeZeroOrNullBufferWritesNothing) {
  halvo::TextualErrorInfo text("abc", "ctx");
  halvo::SystemErrorInfo system(ENOENT, "ctx", &text);
  char buffer[4] = {'#', '#', '#', '#'};
  for (const halvo::ErrorInfo* link : {static_cast<const halvo::ErrorInfo*>(&text),
                                       static_cast<const halvo::ErrorInfo*>(&system)}) {
    EXPECT_EQ(link->format(buffer, 0), 0);
    // With size zero not even a terminator may be written, as there is no room for one.
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(link->format(nullptr, 10), 0);
  }
}

TEST(ErrorInfo, TextsAreCutToTheBuffer) {
  halvo::TextualErrorInfo text("abcdef", "context");
  // The size counts the terminator: 4 leaves room for "abc", and 7 is the smallest size that holds
  // "abcdef" whole.
  EXPECT_EQ(formatted(text, 4), "abc");
  EXPECT_EQ(formatted(text, 7), "abcdef");
  EXPECT_EQ(formatted(text, 10), "abcdef ('");
  halvo::ErrorInfo outer("outer", &text);
  // The outer link shares the one buffer with its inner link. The inner text and context use up
  // all 11 characters, so "outer" gets no room.
  EXPECT_EQ(formatted(outer, 12), "abcdef ('co");
  EXPECT_EQ(formatted(outer, 1), "");
}

TEST(ErrorInfo, StreamOutputWritesTheChain) {
  halvo::TextualErrorInfo text("bad header", "level.xml");
  std::ostringstream out;
  out << text;
  EXPECT_EQ(out.str(), "bad header ('level.xml')");
}

TEST(SystemErrorInfo, GivenCodeGivesTheSystemSentence) {
  halvo::SystemErrorInfo info(ENOENT, "missing.txt");
  EXPECT_EQ(info.code(), static_cast<uint32_t>(ENOENT));
  const std::string sentence = platform::error_text(ENOENT);
  // An empty sentence would let the comparison below pass without showing that any system text was
  // written.
  ASSERT_FALSE(sentence.empty());
  EXPECT_EQ(formatted(info), sentence + " ('missing.txt')");
  EXPECT_EQ(sentence.find('\n'), std::string::npos);
}

TEST(SystemErrorInfo, CodeZeroReadsTheLastErrorAtConstruction) {
  test_support::TempDir dir;
  // Opening a file that does not exist is there only to set the last error to ENOENT, which the
  // assertions confirm before it is used.
  const auto handle =
      platform::fs::open(dir.file("missing"), platform::fs::access_read, platform::fs::share_read,
                         platform::fs::Disposition::open_existing);
  ASSERT_EQ(handle, platform::fs::invalid_handle);
  ASSERT_EQ(platform::last_error(), ENOENT);
  halvo::SystemErrorInfo info;       // right after the failed call
  platform::set_last_error(EACCES);  // other calls fail before it is formatted
  EXPECT_EQ(info.code(), static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(formatted(info), platform::error_text(ENOENT));

  // Setting zero reads the last error again at this moment, which is EACCES by now. A code other
  // than zero is stored as given.
  info.set_code(0);
  EXPECT_EQ(info.code(), static_cast<uint32_t>(EACCES));
  info.set_code(EEXIST);
  EXPECT_EQ(info.code(), static_cast<uint32_t>(EEXIST));
}

TEST(SystemErrorInfo, CodeWithoutTextIsEmpty) {
  // Code zero means "read the last error", so that must be cleared first or a value left by an
  // earlier call would be picked up.
  platform::set_last_error(0);
  halvo::SystemErrorInfo info(0, "ctx");
  EXPECT_EQ(info.code(), 0u);
  EXPECT_EQ(formatted(info), " ('ctx')");
}

// ---- failure reports --------------------------------------------------------------

class FailureReport : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    ProcessLogTest::SetUp();
    // Turns the exception channel on for all tests of this fixture; a test that needs other
    // filtering writes its own configuration over it.
    write_config("[!] *\n[exception] *\n");
  }
};

// The width of "[exception] error: " is 19 characters, and four more are added, so continuation
// lines start with 23 spaces.
const std::string indent(19 + 4, ' ');

TEST_F(FailureReport, WritesTypeLocationAndMessageAsThreeLines) {
  const halvo::SourceLocation where{"..\\src\\halvo\\io\\Stream.cpp", 42,
                                    "halvo::io::Stream::throw_failure_"};
  EXPECT_FALSE(halvo::report_failure(where, Derived("read past the end")));
  EXPECT_EQ(log_text(),
            "[exception] error: class (anonymous namespace)::Derived\n" + indent +
                "..\\src\\halvo\\io\\Stream.cpp(42) : halvo::io::Stream::throw_failure_ : \n" +
                indent + "read past the end\n");
}

TEST_F(FailureReport, EmptyLocationLeavesOnlyTheIndentation) {
  // Without a file the line number 7 is not printed either. The location line stays, holding just
  // its indentation, so a report keeps its three lines.
  EXPECT_FALSE(
      halvo::report_failure(halvo::SourceLocation{"", 7, nullptr}, std::runtime_error("x")));
  EXPECT_EQ(log_text(),
            "[exception] error: class std::runtime_error\n" + indent + "\n" + indent + "x\n");
}

TEST_F(FailureReport, MissingFileStillNamesTheFunction) {
  // The exception has no message, so its type name appears twice: once as the type and once as the
  // text from what().
  halvo::report_failure(halvo::SourceLocation{nullptr, 7, "f"}, halvo::Exception());
  EXPECT_EQ(log_text(), "[exception] error: class halvo::Exception\n" + indent + "f : \n" + indent +
                            "class halvo::Exception\n");
}

TEST_F(FailureReport, FilteredReportWritesNothingAndStillReturnsFalse) {
  write_config("[!] *\n[exception] error -*\n");
  EXPECT_FALSE(halvo::report_failure(HALVO_SOURCE_LOCATION, halvo::Exception("quiet")));
  // Without the flush, a report still waiting in the buffer could be missed by the check that no
  // log file exists.
  halvo::default_log_stream()->flush();
  EXPECT_FALSE(log_exists());
}

TEST_F(FailureReport, ThrowMacroReportsBeforeItThrows) {
  int line = 0;
  try {
    // This must stay directly above the throwing line, since the expected number is this line's
    // plus one.
    line = __LINE__ + 1;
    HALVO_THROW(Derived("bad factory"));
  } catch (const Derived& e) {
    EXPECT_STREQ(e.what(), "bad factory");
  }
  const std::string text = log_text();
  // Searching backwards from position 0 can match only at the start, so this tests that the log
  // begins with the report.
  EXPECT_EQ(text.rfind("[exception] error: class (anonymous namespace)::Derived\n", 0), 0u) << text;
  // Just the end of the path is searched for, because the folder in front depends on how the
  // compiler was called.
  EXPECT_NE(text.find("exception_test.cpp(" + std::to_string(line) + ") : "), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n" + indent + "bad factory\n"), std::string::npos) << text;
}

TEST_F(FailureReport, ThrowExceptionReportsNothing) {
  EXPECT_THROW(halvo::throw_exception("NOT IMPLEMENTED"), halvo::Exception);
  halvo::default_log_stream()->flush();
  EXPECT_FALSE(log_exists());
}

// ---- standard errors ----------------------------------------------------------------

struct StdErrorCase {
  void (*raise)(const halvo::SourceLocation&, const char*);
  const char* type_name;
  bool (*is_expected_type)(const std::exception&);
};

// GoogleTest finds this by argument type and prints the type name for a parameter, where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const StdErrorCase& c, std::ostream* out) { *out << c.type_name; }

template <class E>
bool is_exactly(const std::exception& e) {
  // Compares exact types on purpose: std::domain_error derives from std::logic_error, so a cast or
  // a catch would accept one for the other.
  return typeid(e) == typeid(E);
}

class StdErrors : public FailureReport, public ::testing::WithParamInterface<StdErrorCase> {};

TEST_P(StdErrors, CaughtAndReportedMessagesEqualTheGivenOne) {
  const StdErrorCase& c = GetParam();
  try {
    c.raise(halvo::SourceLocation{"cfg.cpp", 3, "load"}, "value 'abc' is not a number");
    FAIL() << "no throw";
  } catch (const std::exception& e) {
    EXPECT_TRUE(c.is_expected_type(e)) << typeid(e).name();
    EXPECT_STREQ(e.what(), "value 'abc' is not a number");
  }
  EXPECT_EQ(log_text(), std::string("[exception] error: ") + c.type_name + "\n" + indent +
                            "cfg.cpp(3) : load : \n" + indent + "value 'abc' is not a number\n");
}

TEST_P(StdErrors, NullMessageCountsAsEmpty) {
  try {
    // A standard exception must not be built from a null C string, so the raising function has to
    // turn null into an empty text first.
    GetParam().raise(halvo::SourceLocation{"", 0, ""}, nullptr);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

// Each row ties a raising function to the name expected in the log and to the exact type expected
// in the catch block.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StdErrors,
    ::testing::Values(StdErrorCase{&halvo::throw_logic_error, "class std::logic_error",
                                   &is_exactly<std::logic_error>},
                      StdErrorCase{&halvo::throw_domain_error, "class std::domain_error",
                                   &is_exactly<std::domain_error>},
                      StdErrorCase{&halvo::throw_runtime_error, "class std::runtime_error",
                                   &is_exactly<std::runtime_error>}));

}  // namespace
