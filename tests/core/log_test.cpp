// Log channels, filter records, admission and the log file sink.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halvo/File.h"
#include "halvo/Log.h"
#include "core/log_test_support.h"
#include "support/TempDir.h"

namespace {

using halvo::LogFilter;

// ---- the sink, on a file of its own ---------------------------------------------

class SinkTest : public ::testing::Test {
 protected:
  // The stream is built on the buffer and on a path in the temporary folder, so both members must
  // be declared before it. Destruction runs in reverse and ends the stream while they still exist.
  SinkTest() : stream(&buffer, dir.file("sink.log").c_str(), halvo::open_mode::trunc) {}
  void SetUp() override { halvo::detail::reset_logging_for_tests(); }
  void TearDown() override {
    halvo::detail::reset_logging_for_tests();
    // Reset leaves the records open. This lowers the three kinds in master and default to
    // INT32_MIN, one below the given number, so later tests start from a silent log again.
    halvo::set_log_limit(7, -2147483647);
  }

  // Flushes first, because the text stays in the buffer, and the file may not even be open, until
  // a flush happens.
  std::string text() {
    stream.flush();
    return dir.read("sink.log");
  }
  // Writes one complete entry. begin_entry supplies name and kind, where 0 is error, 1 is warning
  // and 2 is info, and the flush sends the text to the file, so consecutive calls do not merge.
  void entry(const char* name, int kind, const std::string& body) {
    buffer.begin_entry(name, kind, 0);
    stream << body << std::flush;
  }

  test_support::TempDir dir;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream;
};

TEST_F(SinkTest, StreamAddsTheOutputBitToTheMode) {
  EXPECT_EQ(buffer.file_name(), dir.file("sink.log"));
  EXPECT_EQ(buffer.open_mode(), halvo::open_mode::out | halvo::open_mode::trunc);
  // Without a file name the mode is dropped too: an empty or null name leaves it at 0, even though
  // an output mode was passed.
  buffer.set_file("", halvo::open_mode::out);
  EXPECT_EQ(buffer.file_name(), "");
  EXPECT_EQ(buffer.open_mode(), 0);
  buffer.set_file(nullptr, halvo::open_mode::out);
  EXPECT_EQ(buffer.open_mode(), 0);
}

// A null name and an empty name differ: the empty one still prints its brackets, the null one
// prints none. Info adds no kind word, so a null name with kind 2 has an empty prefix and no
// indentation.
struct PrefixCase {
  const char* name;
  int kind;
  const char* prefix;
};

void PrintTo(const PrefixCase& c, std::ostream* out) { *out << '"' << c.prefix << '"'; }

class SinkPrefix : public SinkTest, public ::testing::WithParamInterface<PrefixCase> {};

// The pad is derived from the expected prefix, so one body serves every row. The empty third line
// is padded as well, but nothing is written after the final line feed until more text arrives.
TEST_P(SinkPrefix, ContinuationLinesAreIndentedByThePrefixWidth) {
  const PrefixCase& c = GetParam();
  entry(c.name, c.kind, "first\nsecond\n\nfourth\n");
  const std::string pad(std::string(c.prefix).size(), ' ');
  EXPECT_EQ(text(),
            std::string(c.prefix) + "first\n" + pad + "second\n" + pad + "\n" + pad + "fourth\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SinkPrefix,
                         ::testing::Values(PrefixCase{"halvo.io", 0, "[halvo.io] error: "},
                                           PrefixCase{"halvo.io", 1, "[halvo.io] warning: "},
                                           PrefixCase{"ScreenSystem", 2, "[ScreenSystem] "},
                                           PrefixCase{"", 0, "[] error: "},
                                           PrefixCase{"", 2, "[] "},
                                           PrefixCase{nullptr, 1, "warning: "},
                                           PrefixCase{nullptr, 2, ""}));

// States the width as a plain number: 10 for the bracketed name, a space, 6 for "error:" and
// another space make 18.
TEST_F(SinkTest, HalvoIoErrorPrefixIs18Characters) {
  entry("halvo.io", 0, "flush failed: x\nsecond\n");
  EXPECT_EQ(text(), "[halvo.io] error: flush failed: x\n" + std::string(18, ' ') + "second\n");
}

// The second begin_entry finds the same name and kind still pending and continues that entry.
// "two" therefore gets 4 spaces, the width of "[c] ", instead of a prefix of its own.
TEST_F(SinkTest, UnflushedEntryOfTheSameNameAndKindJoinsTheNext) {
  buffer.begin_entry("c", 2, 0);
  stream << "one\n";
  buffer.begin_entry("c", 2, 0);
  stream << "two\n" << std::flush;
  EXPECT_EQ(text(), "[c] one\n    two\n");
}

// A prefix belongs to the whole pending entry, so the old text must go out before name or kind
// changes. The second switch keeps the name d and changes only the kind, which is enough to force
// the flush.
TEST_F(SinkTest, UnflushedEntryOfAnotherNameOrKindIsFlushedFirst) {
  buffer.begin_entry("c", 2, 0);
  stream << "one\n";
  buffer.begin_entry("d", 2, 0);
  stream << "two\n";
  buffer.begin_entry("d", 0, 0);
  stream << "three\n" << std::flush;
  EXPECT_EQ(text(), "[c] one\n[d] two\n[d] error: three\n");
}

// The sink remembers across flushes whether it stands in the middle of a line. "def" is appended
// directly to "abc", "ghi" gets the 4 columns of "[x] ", and the lone line feed at the end adds no
// padding.
TEST_F(SinkTest, TextWithoutLineFeedContinuesAfterAFlush) {
  entry("x", 2, "abc");
  stream << "def\nghi" << std::flush;
  stream << "\n" << std::flush;
  EXPECT_EQ(text(), "[x] abcdef\n    ghi\n");
}

TEST_F(SinkTest, EntriesLongerThanThePageKeepTheirIndentation) {
  // Lines of varied lengths so that the page boundaries fall everywhere:
  // right after a line feed, in the middle of a line, on its first character.
  std::string body;
  // This prefix is 7 characters wide, which is where the 7 spaces before each later line come
  // from.
  std::string expected = "[long] ";
  for (int i = 0; i < 2000; ++i) {
    // The number of dots runs from 0 to 36 and starts over, so line ends drift against the page
    // size.
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.') + "\n";
    body += line;
    expected += (i ? std::string(7, ' ') : std::string()) + line;
  }
  // Guards the purpose of the test: with a smaller body the buffer might not fill up often enough
  // to exercise the page boundaries.
  ASSERT_GT(body.size(), 3 * halvo::page_size());
  buffer.begin_entry("long", 2, 0);
  for (char c : body) stream.put(c);  // one character at a time through overflow
  stream.flush();
  EXPECT_EQ(text(), expected);

  // And in one write, as an inserter does it.
  test_support::TempDir other;
  // A second buffer with a file of its own repeats the entry from a clean state, so both ways of
  // writing are compared with the same expected text.
  halvo::LogFileBuf buffer2;
  halvo::LogStream stream2(&buffer2, other.file("b.log").c_str(), 0);
  buffer2.begin_entry("long", 2, 0);
  stream2 << body << std::flush;
  EXPECT_EQ(other.read("b.log"), expected);
}

TEST_F(SinkTest, FileIsOpenedAtTheFirstFlushAndTruncated) {
  dir.write("sink.log", "old content of the previous run\n");
  buffer.begin_entry("x", 2, 0);
  stream << "new";
  EXPECT_EQ(dir.read("sink.log"), "old content of the previous run\n");  // not opened yet
  // endl is the first flush. It opens the file, and the content found there is kept under the
  // .prev name instead of being lost.
  stream << std::endl;
  EXPECT_EQ(text(), "[x] new\n");
  EXPECT_EQ(dir.read("sink.prev.log"), "old content of the previous run\n");
}

// The insertion only fills the buffer. The failure appears when endl flushes and the buffer has
// nowhere to write, which sets badbit on the stream.
TEST(LogFileBuf, WithoutFileOrOutputModeEveryWriteFails) {
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer);
  buffer.begin_entry("x", 0, 0);
  stream << "nowhere" << std::endl;
  EXPECT_TRUE(stream.bad());
}

// ---- the debugger output ------------------------------------------------------

std::atomic<bool> fake_debugger{false};
// The hooks are plain functions without an object, so the text they collect lives in a variable of
// this file and must be cleared before each test.
std::string debugger_text;
bool fake_attached() { return fake_debugger.load(); }
void fake_output(std::string_view text) { debugger_text += text; }

class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    debugger_text.clear();
    halvo::detail::set_debugger_hooks_for_tests(&fake_attached, &fake_output);
  }
  // Flag and hooks are shared by the whole process, so a later test would otherwise still see a
  // debugger attached.
  void TearDown() override {
    fake_debugger = false;
    halvo::detail::set_debugger_hooks_for_tests(nullptr, nullptr);
  }
};

TEST_F(DebuggerTest, ErrorsAndWarningsGoToADebuggerAttachedAtConstruction) {
  // Must be set before the buffer is constructed, because that is when the sink looks for a
  // debugger.
  fake_debugger = true;
  test_support::TempDir dir;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, dir.file("d.log").c_str(), 0);
  buffer.begin_entry("a", 0, 0);
  stream << "broken\nreally\n" << std::flush;
  buffer.begin_entry("a", 1, 0);
  stream << "odd\n" << std::flush;
  buffer.begin_entry("a", 2, 0);
  stream << "fine\n" << std::flush;
  // The debugger gets the same text as the file, indentation included: 11 spaces for "[a] error:
  // ". The info entry is missing here and appears in the file only.
  EXPECT_EQ(debugger_text, "[a] error: broken\n           really\n[a] warning: odd\n");
  EXPECT_EQ(dir.read("d.log"),
            "[a] error: broken\n           really\n[a] warning: odd\n[a] fine\n");
  EXPECT_TRUE(stream.good());
}

// Every folder of the search points below a temporary folder, so that a
// failing search leaves nothing behind anywhere else.
class UnopenableLog : public DebuggerTest {
 protected:
  // Redirects the places that the file search could fall back to: two data folders from the
  // environment, the working directory and the folder of the executable. The old environment
  // values and working directory are saved before they are replaced.
  void SetUp() override {
    DebuggerTest::SetUp();
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(var);
      saved_env.emplace_back(var, value ? std::optional<std::string>(value) : std::nullopt);
      setenv(var, dir.path().c_str(), 1);
    }
    saved_cwd = platform::fs::current_directory();
    platform::fs::set_current_directory(dir.path());
    platform::fs::set_module_path_for_tests(dir.file("prog"));
  }
  void TearDown() override {
    // The working directory moves back here because the temporary folder is a member, destroyed
    // only after TearDown, and the process should not be standing in it by then.
    platform::fs::set_current_directory(saved_cwd);
    for (auto& [var, value] : saved_env) {
      // A variable that was not set before is removed again, since setting it to an empty string
      // would be a different state.
      if (value)
        setenv(var.c_str(), value->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
    DebuggerTest::TearDown();
  }

  // The file layer refuses this mode in every folder.
  static constexpr int unopenable =
      halvo::open_mode::out | halvo::open_mode::app | halvo::open_mode::trunc;

  test_support::TempDir dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
  std::string saved_cwd;
};

// The failed open clears the file name but does not fail the stream, since the error text reached
// the debugger. The info entry goes neither to a file nor to the debugger, and the stream still
// stays good.
TEST_F(UnopenableLog, OnlyTheDebuggerGetsTextAndTheNameIsCleared) {
  fake_debugger = true;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, dir.file("x.log").c_str(), unopenable);
  buffer.begin_entry("a", 0, 0);
  stream << "lost\n" << std::flush;
  EXPECT_EQ(buffer.file_name(), "");
  EXPECT_TRUE(stream.good());  // the debugger took it
  buffer.begin_entry("a", 2, 0);
  stream << "info\n" << std::flush;
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(debugger_text, "[a] error: lost\n");
}

// Same failed open as above, but no output accepts the text, so the flush reports failure and the
// stream goes bad.
TEST_F(UnopenableLog, WithoutDebuggerTheStreamFails) {
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, dir.file("x.log").c_str(), unopenable);
  buffer.begin_entry("a", 0, 0);
  stream << "lost\n" << std::flush;
  EXPECT_EQ(buffer.file_name(), "");
  EXPECT_TRUE(stream.bad());
  EXPECT_EQ(debugger_text, "");
}

TEST_F(DebuggerTest, DebuggerAttachedLaterReceivesNothing) {
  test_support::TempDir dir;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, dir.file("d.log").c_str(), 0);
  // Too late for this buffer, which was constructed two lines earlier and keeps the answer it got
  // then.
  fake_debugger = true;
  buffer.begin_entry("a", 0, 0);
  stream << "broken\n" << std::flush;
  EXPECT_EQ(debugger_text, "");
  EXPECT_EQ(dir.read("d.log"), "[a] error: broken\n");
}

// ---- records and admission --------------------------------------------------------

class Records : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    // The base fixture starts its tests with a silenced log, so the reset has to follow it.
    ProcessLogTest::SetUp();
    halvo::detail::reset_logging_for_tests();  // everything open again
  }
};

TEST_F(Records, NewRecordsAreOpenAndNamedOnesCopyTheDefault) {
  const LogFilter fresh;
  EXPECT_EQ(fresh.suspend_count, 0);
  EXPECT_EQ(fresh.error_limit, INT32_MAX);
  EXPECT_EQ(fresh.warning_limit, INT32_MAX);
  EXPECT_EQ(fresh.info_limit, INT32_MAX);

  // Changed before the named record exists, so the copy made on creation carries the 5.
  halvo::default_log_filter().warning_limit = 5;
  EXPECT_EQ(halvo::find_named_log_filter("made.later"), nullptr);
  LogFilter& made = halvo::named_log_filter("made.later");
  EXPECT_EQ(made.warning_limit, 5);
  EXPECT_EQ(made.info_limit, INT32_MAX);
  EXPECT_EQ(halvo::find_named_log_filter("made.later"), &made);
  EXPECT_EQ(halvo::find_named_log_filter("Made.Later"), nullptr);  // case-sensitive

  // Addresses stay while many more records are made.
  for (int i = 0; i < 5000; ++i) halvo::named_log_filter("r" + std::to_string(i));
  // Callers may keep a reference to a record, so growth of the table must not move it.
  EXPECT_EQ(&halvo::named_log_filter("made.later"), &made);
}

TEST_F(Records, SetLogLimitLowersMasterAndDefaultOnly) {
  LogFilter& named = halvo::named_log_filter("n");
  halvo::master_log_filter().warning_limit = 3;
  // The kinds are bits and can be combined. 10 means that verbosity 10 and above is refused, so
  // the stored limit is 9. The master's warning limit of 3 is already lower and stays, and the
  // named record is not touched at all.
  halvo::set_log_limit(halvo::log_kind::error | halvo::log_kind::warning, 10);
  EXPECT_EQ(halvo::master_log_filter().error_limit, 9);
  EXPECT_EQ(halvo::master_log_filter().warning_limit, 3);  // never raised
  EXPECT_EQ(halvo::master_log_filter().info_limit, INT32_MAX);
  EXPECT_EQ(halvo::default_log_filter().error_limit, 9);
  EXPECT_EQ(halvo::default_log_filter().warning_limit, 9);
  EXPECT_EQ(named.error_limit, INT32_MAX);

  halvo::set_log_limit(7, -2147483647);
  EXPECT_EQ(halvo::master_log_filter().info_limit, INT32_MIN);
  // One below INT32_MIN cannot be represented, so the limit has to stop at the minimum instead of
  // wrapping round to fully open.
  halvo::set_log_limit(7, INT32_MIN);  // no overflow below the minimum
  EXPECT_EQ(halvo::default_log_filter().error_limit, INT32_MIN);
}

// The braces in the table fill a LogFilter in the order suspend count, error limit, warning limit,
// info limit.
struct AdmissionCase {
  const char* what;
  LogFilter master;
  LogFilter own;
  int32_t verbosity;
  bool admitted;
};

void PrintTo(const AdmissionCase& c, std::ostream* out) { *out << c.what; }

class Admission : public Records, public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(Admission, MasterAndOwnRecordDecide) {
  const AdmissionCase& c = GetParam();
  // One channel of kind warning serves all cases and is kept until the process ends. Both records
  // are overwritten for each case, so no limit carries over from the one before.
  static halvo::LogChannel& channel =
      *new halvo::LogChannel("admission.test", halvo::log_kind::warning, 0);
  halvo::master_log_filter() = c.master;
  *channel.filter() = c.own;
  EXPECT_EQ(static_cast<bool>(channel.line(c.verbosity)), c.admitted) << c.what;
}

// A line is admitted when neither record is suspended and the verbosity is at or below the warning
// limit of both. With a master limit of 4, verbosity 4 passes and 5 does not. A suspend count
// below 0 does not suspend, and a limit of -1 still lets verbosity -1 through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Admission,
    ::testing::Values(
        AdmissionCase{"all open", {}, {}, 1000, true},
        AdmissionCase{"master suspended", {1, INT32_MAX, INT32_MAX, INT32_MAX}, {}, 0, false},
        AdmissionCase{"master suspend below 0", {-3, INT32_MAX, INT32_MAX, INT32_MAX}, {}, 0, true},
        AdmissionCase{"own suspended", {}, {2, INT32_MAX, INT32_MAX, INT32_MAX}, 0, false},
        AdmissionCase{"at the master limit", {0, 0, 4, 0}, {}, 4, true},
        AdmissionCase{"above the master limit", {0, 99, 4, 99}, {}, 5, false},
        AdmissionCase{"above the own limit", {}, {0, 99, 4, 99}, 5, false},
        AdmissionCase{
            "other kinds' limits do not matter", {0, -5, INT32_MAX, -5}, {0, -5, 7, -5}, 7, true},
        AdmissionCase{"negative verbosity under a closed kind", {}, {0, 0, -1, 0}, -1, true},
        AdmissionCase{"closed kind", {}, {0, 0, -1, 0}, 0, false}));

TEST_F(Records, ChannelWithoutRecordUsesTheDefaultRecord) {
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer);
  // Built from a stream instead of a name, so it has no record. The default record is consulted at
  // each line, which is why the changes below take effect at once.
  halvo::LogChannel bound(&stream, halvo::log_kind::info, 0);
  EXPECT_EQ(bound.filter(), nullptr);
  EXPECT_TRUE(bound.line(3));
  halvo::default_log_filter().info_limit = 2;
  EXPECT_FALSE(bound.line(3));
  EXPECT_TRUE(bound.line(2));
  halvo::default_log_filter().suspend_count = 1;
  EXPECT_FALSE(bound.line(0));
}

// The given name selects the record and also appears in the entry. ScreenSystem has its own record
// at -1 and is refused at verbosity 0. Unknown has none and falls back to the default limit of 3,
// so 4 is refused and 3 is written, and still no record is created.
TEST_F(Records, LineForUsesTheGivenNamesRecordWithoutMakingOne) {
  test_support::TempDir other;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, other.file("s.log").c_str(), 0);
  halvo::LogChannel bound(&stream, halvo::log_kind::info, 0);
  halvo::named_log_filter("ScreenSystem").info_limit = -1;
  halvo::default_log_filter().info_limit = 3;

  EXPECT_FALSE(bound.line_for("ScreenSystem"));
  EXPECT_FALSE(bound.line_for("Unknown", 4));
  bound.line_for("Unknown", 3) << "pushed" << std::endl;
  EXPECT_EQ(halvo::find_named_log_filter("Unknown"), nullptr);
  EXPECT_EQ(other.read("s.log"), "[Unknown] pushed\n");
}

// Each temporary string dies at the end of its statement, while the first entry is still
// unflushed. The sink must recognise the second call as the same name by its characters. The
// entries then join, and "two" is indented by the 15 columns of "[ScreenSystem] ".
TEST_F(Records, EntryNameOfLineForMayBeATemporary) {
  test_support::TempDir other;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, other.file("s.log").c_str(), 0);
  halvo::LogChannel bound(&stream, halvo::log_kind::info, 0);
  bound.line_for(std::string("Screen").append("System").c_str()) << "one\n";
  bound.line_for(std::string("ScreenSystem").c_str()) << "two" << std::endl;
  EXPECT_EQ(other.read("s.log"), "[ScreenSystem] one\n               two\n");
}

TEST_F(Records, LogWritesTheTextOnADefaultLine) {
  test_support::TempDir other;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, other.file("s.log").c_str(), 0);
  halvo::LogChannel bound(&stream, halvo::log_kind::error, 0);
  halvo::log(bound, "out of memory") << std::endl;
  // A null text counts as empty: the prefix and the line feed are still written.
  halvo::log(bound, nullptr) << std::endl;
  EXPECT_EQ(other.read("s.log"), "[] error: out of memory\n[] error: \n");
}

TEST_F(Records, DiscardChannelWritesNowhere) {
  halvo::LogLine line = halvo::log_channels::discard().line();
  line << "trace" << std::endl;
  // Forces out anything that might have strayed into the process's stream before the file is
  // looked for.
  halvo::default_log_stream()->flush();
  EXPECT_FALSE(log_exists());
}

// ---- the process's log ----------------------------------------------------------

using ProcessLog = log_test::ProcessLogTest;

// The first six channels carry names and have records of their own. The last two have none and
// depend on the default record, a difference the tests below rely on.
std::vector<halvo::LogChannel*> core_channels() {
  namespace c = halvo::log_channels;
  return {&c::exception(),       &c::io_info(),        &c::io_warning(), &c::io_error(),
          &c::assertion_error(), &c::assertion_info(), &c::error(),      &c::info()};
}

TEST_F(ProcessLog, SilencedStartWithoutConfigurationWritesNoFile) {
  for (halvo::LogChannel* channel : core_channels()) {
    // The lowest value is one above INT32_MIN. A silenced limit is INT32_MIN itself, and a
    // verbosity equal to the limit would be admitted.
    for (int32_t verbosity : {-2147483647, -1, 0, 1, INT32_MAX}) {
      halvo::LogLine line = channel->line(verbosity);
      EXPECT_FALSE(line);
      // Code may write to a refused line without testing it first; the text must simply vanish.
      line << "text" << std::endl;
      EXPECT_FALSE(channel->line_for("exception", verbosity));
    }
  }
  halvo::default_log_stream()->flush();
  EXPECT_FALSE(log_exists());
}

// Silencing the start lowers only the master and the default record, while the named channels' own
// records stay open. Opening the master is therefore enough for them. Channels and names without a
// record still meet the silenced default.
TEST_F(ProcessLog, MasterSectionAloneOpensTheStaticNamedChannelsOnly) {
  write_config("[!]\n*\n");
  namespace c = halvo::log_channels;
  for (halvo::LogChannel* channel : {&c::exception(), &c::io_info(), &c::io_warning(),
                                     &c::io_error(), &c::assertion_error(), &c::assertion_info()}) {
    for (int32_t verbosity : {0, 1, 1000, INT32_MAX})
      EXPECT_TRUE(channel->line(verbosity)) << channel->name();
  }
  EXPECT_FALSE(c::error().line());
  EXPECT_FALSE(c::info().line());
  EXPECT_FALSE(c::info().line_for("ScreenSystem"));
  EXPECT_FALSE(c::io_info().line_for("not.a.channel"));
  EXPECT_TRUE(c::info().line_for("halvo.io"));  // a name with a record of its own

  c::io_error().line() << "flush failed: "
                       << "disk full" << std::endl;
  EXPECT_EQ(log_text(), "[halvo.io] error: flush failed: disk full\n");
}

TEST_F(ProcessLog, ConfigurationIsReadOnlyOnceByTheFirstLine) {
  write_config("[!] * [*] *\n");
  EXPECT_TRUE(halvo::log_channels::info().line());
  // This file would close the master, so an admitted second line proves that it was not read.
  write_config("[!] -*\n");
  EXPECT_TRUE(halvo::log_channels::info().line());
}

TEST_F(ProcessLog, PreviousLogBecomesThePrevFile) {
  dir.write("prog.log", "last run\n");
  // Both sections are needed here, because the info channel has no record and must pass the
  // default as well as the master.
  write_config("[!] * [*] *\n");
  halvo::log_channels::info().line() << "this run" << std::endl;
  EXPECT_EQ(log_text(), "[] this run\n");
  EXPECT_EQ(dir.read("prog.prev.log"), "last run\n");
}

TEST_F(ProcessLog, LogNamesFollowTheExecutable) {
  EXPECT_EQ(halvo::log_file_name(), "prog.log");
  EXPECT_EQ(halvo::log_config_name(), "prog.log.ini");
  // Only the last extension is replaced, so the dot inside the name survives.
  platform::fs::set_module_path_for_tests(dir.file("Game.Main.exe"));
  // The reset comes after the new module path, so that the names are derived from it and not from
  // state kept from before.
  halvo::detail::reset_logging_for_tests();
  EXPECT_EQ(halvo::log_file_name(), "Game.Main.log");
  EXPECT_EQ(halvo::log_config_name(), "Game.Main.log.ini");
}

// ---- threads ------------------------------------------------------------------

TEST_F(Records, EntriesOfSeveralThreadsNeverInterleave) {
  test_support::TempDir other;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, other.file("t.log").c_str(), 0);
  halvo::LogChannel channel(&stream, halvo::log_kind::warning, 0);
  constexpr int threads = 6, entries = 150, lines = 4;
  EXPECT_TRUE(channel.line());  // the configuration is loaded before the threads start
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int e = 0; e < entries; ++e) {
        // The line holds the sink's lock for as long as it lives, here one pass of the loop, so
        // its four text lines go out as one block. The yield in the middle invites the other
        // threads to break in.
        halvo::LogLine line = channel.line();
        for (int l = 0; l < lines; ++l) {
          line << "t" << t << " e" << e << " l" << l;
          std::this_thread::yield();
          // The last part gets no line feed because endl supplies it together with the flush.
          line << (l + 1 < lines ? "\n" : "");
        }
        line << std::endl;
      }
    });
  }
  for (auto& w : workers) w.join();

  const std::string prefix = "[] warning: ";
  const std::string pad(prefix.size(), ' ');
  std::istringstream in(other.read("t.log"));
  std::string text;
  std::map<int, int> next_entry;
  int count = 0;
  while (std::getline(in, text)) {
    // A hard stop: once a block does not start with its prefix, the lines after it can no longer
    // be assigned to entries.
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << "entry does not start with its prefix: " << text;
    int t = -1, e = -1, l = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + prefix.size(), "t%d e%d l%d", &t, &e, &l), 3) << text;
    ASSERT_EQ(l, 0);
    // The map starts each thread at 0, so this demands the numbers 0, 1, 2 and so on for each
    // thread, however the threads mix.
    EXPECT_EQ(e, next_entry[t]++) << "entries of one thread out of order";
    for (int k = 1; k < lines; ++k) {
      ASSERT_TRUE(std::getline(in, text));
      EXPECT_EQ(text, pad + "t" + std::to_string(t) + " e" + std::to_string(e) + " l" +
                          std::to_string(k));
    }
    ++count;
  }
  // 6 threads with 150 entries make 900 blocks. A smaller count would mean lost entries.
  EXPECT_EQ(count, threads * entries);
}

TEST_F(Records, LineWaitsUntilTheLastCopyOfAnotherThreadsLineIsReleased) {
  test_support::TempDir other;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, other.file("w.log").c_str(), 0);
  halvo::LogChannel channel(&stream, halvo::log_kind::info, 0);

  halvo::LogLine held = channel.line();
  held << "first";
  halvo::LogLine copy = held;
  // Assigning an empty line gives up one of the two holders.
  held = halvo::LogLine();  // one copy still holds the lock

  std::atomic<bool> trying{false};
  std::atomic<bool> opened{false};
  std::atomic<bool> released{false};
  // A plain bool is enough, since it is written by the waiter and read only after join.
  bool releasedWhenOpened = false;
  std::thread waiter([&] {
    trying = true;
    trying.notify_all();
    halvo::LogLine line = channel.line();
    opened = true;
    // Read right after the lock was obtained. This is the decisive check, because the value can be
    // true only if the main thread had already finished with its copy.
    releasedWhenOpened = released.load();
    line << "second" << std::endl;
  });
  // Waits until the other thread has started. It may not have reached the lock yet, so the next
  // check alone could pass without any blocking.
  trying.wait(false);
  EXPECT_FALSE(opened.load());
  copy << " still first" << std::endl;
  // Set before the copy lets go of the lock, so a waiter that was held back properly finds it
  // true.
  released = true;
  copy = halvo::LogLine();
  waiter.join();
  EXPECT_TRUE(opened.load());
  EXPECT_TRUE(releasedWhenOpened) << "the line opened while another thread's copy held the lock";
  EXPECT_EQ(other.read("w.log"), "[] first still first\n[] second\n");
}

// The lock must let its owning thread in a second time, or the inner line would wait for the outer
// one for ever. It must also stay held until both lines are gone, while another thread keeps
// competing for the same sink.
TEST_F(Records, ALineOpenedWhileHoldingOneDoesNotDeadlockWithAnotherThread) {
  test_support::TempDir other;
  halvo::LogFileBuf buffer;
  halvo::LogStream stream(&buffer, other.file("n.log").c_str(), 0);
  halvo::LogChannel a(&stream, halvo::log_kind::info, 0);
  halvo::LogChannel b(&stream, halvo::log_kind::error, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> others{0};
  std::thread other_thread([&] {
    // The body runs before the stop flag is tested, so at least one entry is written and the wait
    // below can end.
    do {
      b.line() << "other" << std::endl;
      others.fetch_add(1);
      others.notify_all();
    } while (!stop);
  });
  others.wait(0);  // the other thread writes before and while this one does
  for (int i = 0; i < 200; ++i) {
    halvo::LogLine outer = a.line();
    outer << "outer\n";
    // Opening an entry of another kind flushes the pending outer text first, so both texts end up
    // on lines with their own prefix.
    halvo::LogLine inner = b.line();  // same thread, same sink
    inner << "inner" << std::endl;
  }
  stop = true;
  // Joining first makes the counter and the file final before they are compared.
  other_thread.join();
  // Every entry arrived whole.
  std::map<std::string, int> lines;
  std::istringstream in(other.read("n.log"));
  // Counts identical lines. A torn or mixed line would show up as an extra key or a wrong count,
  // so comparing the whole map covers both.
  for (std::string text; std::getline(in, text);) ++lines[text];
  EXPECT_EQ(lines,
            (std::map<std::string, int>{
                {"[] outer", 200}, {"[] error: inner", 200}, {"[] error: other", others.load()}}));
}

}  // namespace
