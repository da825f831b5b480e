// The log configuration: tokens, values, their effect on the records, and
// loading the file at the first log line.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/Exception.h"
#include "halvo/Log.h"
#include "halvo/LogConfig.h"
#include "core/log_test_support.h"

namespace {

using Token = halvo::LogConfigToken;

// ---- tokens ---------------------------------------------------------------------

std::string describe(Token::Type type) {
  switch (type) {
    case Token::end:
      return "end";
    case Token::section:
      return "section";
    case Token::key_error:
      return "key_error";
    case Token::key_warning:
      return "key_warning";
    case Token::key_info:
      return "key_info";
    case Token::value:
      return "value";
    case Token::comment:
      return "comment";
    case Token::directive:
      return "directive";
    case Token::stray:
      return "stray";
  }
  return "?";
}

// Reads with one reused Token until end and renders each token as type and text joined by a colon,
// the form the table below expects. The guard stops after 100 tokens, so a tokenizer that makes no
// progress ends in a failed comparison instead of a hang.
std::vector<std::string> tokens_of(const std::string& text) {
  std::istringstream in(text);
  Token token;
  std::vector<std::string> out;
  for (int guard = 0; guard < 100; ++guard) {
    const Token::Type type = token.next(in);
    if (type == Token::end) break;
    out.push_back(describe(type) + ":" + token.text);
  }
  return out;
}

struct TokenCase {
  const char* input;
  std::vector<std::string> tokens;
};

// gtest finds this overload by argument-dependent lookup and prints the escaped input as the
// parameter of a failing case.
void PrintTo(const TokenCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.input));
}

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, FirstCharacterDecides) {
  EXPECT_EQ(tokens_of(GetParam().input), GetParam().tokens) << GetParam().input;
}

// In these rows a bare digit is a stray of one character, so 5:X gives three tokens, while a digit
// after a sign or an equals sign joins the value. An equals sign drops a following plus with
// nothing behind it, so =+ reads as +*. A quoted section name ends at its mark, and the next
// character that is not white space is consumed with it: in the row "mark" x] that is the x, which
// leaves the bracket as a stray.
INSTANTIATE_TEST_SUITE_P(
    Table, Tokens,
    ::testing::Values(
        TokenCase{"", {}}, TokenCase{" \t\r\n\v\f", {}},
        // sections
        TokenCase{"[halvo.io]", {"section:halvo.io"}},
        TokenCase{"[  halvo.io ]", {"section:halvo.io "}},
        TokenCase{"[]5", {"section:", "stray:5"}},
        TokenCase{"[\"quoted name\" ] *", {"section:quoted name", "value:+*"}},
        TokenCase{"[ 'single' ]", {"section:single"}},
        TokenCase{"[\"mark\" x]",
                  {"section:mark", "stray:]"}},  // one character after the mark is taken
        TokenCase{"[\"cut]*", {"section:cut", "value:+*"}},
        TokenCase{"[\"line\\nfeed\"]", {"section:line\nfeed"}},
        TokenCase{"[a\\]b]", {"section:a]b"}},
        TokenCase{"[\\a\\b\\f\\n\\r\\t\\v\\q\\\\]", {"section:\a\b\f\n\r\t\vq\\"}},
        TokenCase{"[open", {"section:open"}},
        // keys
        TokenCase{"error", {"key_error:"}}, TokenCase{"warnings", {"key_warning:"}},
        TokenCase{"info:", {"key_info:", "stray::"}}, TokenCase{"e5", {"key_error:", "stray:5"}},
        TokenCase{"Error",
                  {"stray:E", "stray:r", "stray:r", "stray:o", "stray:r"}},  // keys are lower case
        // signs
        TokenCase{"+5", {"value:+5"}}, TokenCase{"- 12", {"value:-12"}},
        TokenCase{"+*", {"value:+*"}}, TokenCase{"- *", {"value:-*"}},
        TokenCase{"+x", {"value:+*", "stray:x"}}, TokenCase{"-\n", {"stray:"}},
        TokenCase{"+007", {"value:+007"}},
        // equals
        TokenCase{"=5", {"value:5"}}, TokenCase{"= - 3", {"value:-3"}},
        TokenCase{"=*", {"value:+*"}}, TokenCase{"=-*", {"value:-*"}},
        TokenCase{"=+", {"value:+*"}}, TokenCase{"=x", {"value:*", "stray:x"}},
        TokenCase{"=- x", {"value:-*", "stray:x"}}, TokenCase{"=", {"value:*"}},
        // star, comments, directives, strays
        TokenCase{"*", {"value:+*"}}, TokenCase{"; note * 5\n*", {"comment: note * 5", "value:+*"}},
        TokenCase{"// note\n5", {"comment: note", "stray:5"}},
        TokenCase{"/x*", {"stray:", "value:+*"}},
        TokenCase{"#include a b\n*", {"directive:a b", "value:+*"}},
        TokenCase{"#\nskipped -*\n*", {"directive:skipped -*", "value:+*"}},
        TokenCase{"5:X", {"stray:5", "stray::", "stray:X"}}));

// White space between the sign and the equals sign is skipped, line feeds included, so the third
// text throws as well. FAIL sits inside the try block because it is reached only when next returns
// without throwing.
TEST(Tokens, SignFollowedByEqualsIsNotImplemented) {
  for (const char* text : {"+=", "- =5", "+\n="}) {
    std::istringstream in(text);
    Token token;
    try {
      token.next(in);
      FAIL() << text;
    } catch (const halvo::Exception& e) {
      EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
  }
}

// 100000 digits must not grow the token text, yet the shortened text still has to convert to the
// saturated value. If digits were left in the stream, the second call would return strays instead
// of the star.
TEST(Tokens, LongDigitRunsStayShort) {
  const std::string digits(100000, '7');
  std::istringstream in("+" + digits + " *");
  Token token;
  EXPECT_EQ(token.next(in), Token::value);
  EXPECT_LT(token.text.size(), 20u);
  EXPECT_EQ(halvo::log_config_value(token.text), INT32_MAX);
  EXPECT_EQ(token.next(in), Token::value);  // the digits were all consumed
  EXPECT_EQ(token.text, "+*");
}

// A star with a sign stands for 2147483647 in either direction, so -* is one above INT32_MIN. A
// lone star and the empty text give 0. Digits outside the 32-bit range saturate at the nearer end
// instead of wrapping.
TEST(Values, TextToNumber) {
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {{"+*", 2147483647},
               {"-*", -2147483647},
               {"*", 0},
               {"5", 5},
               {"+5", 5},
               {"-5", -5},
               {"+0", 0},
               {"", 0},
               {"2147483647", INT32_MAX},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN},
               {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(halvo::log_config_value(c.text), c.number) << c.text;
}

// ---- effect on the records ----------------------------------------------------------

constexpr int32_t S = INT32_MIN;  // the silenced start
// A limit is the highest verbosity that a kind still admits, so INT32_MAX leaves the kind fully
// open.
constexpr int32_t M = INT32_MAX;

struct Limits {
  int32_t error, warning, info;
  bool operator==(const Limits&) const = default;
};

// Leaves suspend_count out, so a test that cares about the count has to check it separately.
Limits limits_of(const halvo::LogFilter& f) {
  return {f.error_limit, f.warning_limit, f.info_limit};
}

std::ostream& operator<<(std::ostream& out, const Limits& l) {
  return out << "{" << l.error << ", " << l.warning << ", " << l.info << "}";
}

struct RecordCheck {
  const char* name;  // "!", "*" or a channel name
  Limits limits;
};

// silenced_start picks the direction a case can show. From INT32_MIN a raise becomes visible, from
// INT32_MAX a lowering does, and a value that must have no effect is run from the end where an
// effect would show.
struct ParseCase {
  const char* what;
  const char* config;
  bool silenced_start;
  std::vector<RecordCheck> checks;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.what; }

class Parse : public ::testing::TestWithParam<ParseCase> {
 protected:
  void SetUp() override { halvo::detail::reset_logging_for_tests(); }
  // The records belong to the process, not to the fixture. The reset opens them, and the call
  // after it silences master and default again for whatever test runs next.
  void TearDown() override {
    halvo::detail::reset_logging_for_tests();
    // The mask 7 covers the three kinds, and the limit becomes one below the given number:
    // -2147483647 - 1 is INT32_MIN.
    halvo::set_log_limit(7, -2147483647);
  }
};

TEST_P(Parse, AppliesToTheRecords) {
  const ParseCase& c = GetParam();
  // Must run before parsing, because a named record copies the default record at the moment the
  // section creates it.
  if (c.silenced_start) halvo::set_log_limit(7, -2147483647);
  std::istringstream in(c.config);
  halvo::parse_log_config(in);
  for (const RecordCheck& check : c.checks) {
    const std::string name = check.name;
    // Named records are looked up with the find function, which creates nothing. A section that
    // failed to make its record is therefore caught by the assertion below instead of being hidden
    // by a fresh copy of the default.
    const halvo::LogFilter* record = name == "!"   ? &halvo::master_log_filter()
                                     : name == "*" ? &halvo::default_log_filter()
                                                   : halvo::find_named_log_filter(name);
    ASSERT_NE(record, nullptr) << c.what << ": no record " << name;
    EXPECT_EQ(limits_of(*record), check.limits) << c.what << ": record " << name;
  }
}

// Plus or equals with digits can only raise a limit to n, minus with digits can only lower it to n
// - 1, and zero sets it exactly. For example, "* -5" goes from INT32_MAX to 4. A key narrows the
// values after it to one kind until another key, a stray word or a directive replaces or clears
// it: in "error +5 x +6" the x clears the key, so 6 reaches all three limits. A value under [*]
// changes the default record and then copies the whole record over the named ones, which undoes
// their earlier settings.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"master opened", "[!] *", true, {{"!", {M, M, M}}, {"*", {S, S, S}}}},
        ParseCase{"master section only touches the master",
                  "[a] +3\n[!] +5",
                  true,
                  {{"!", {5, 5, 5}}, {"a", {3, 3, 3}}, {"*", {S, S, S}}}},
        ParseCase{"plus digits raise", "[a] +5", true, {{"a", {5, 5, 5}}}},
        ParseCase{"plus digits never lower", "[a] +5", false, {{"a", {M, M, M}}}},
        ParseCase{"key error", "[a] error +5", true, {{"a", {5, S, S}}}},
        ParseCase{"key warning with equals", "[a] warning=5", true, {{"a", {S, 5, S}}}},
        ParseCase{"key info with spaced sign", "[a] info = +5", true, {{"a", {S, S, 5}}}},
        ParseCase{"colon between key and value", "[a] error: +3", true, {{"a", {3, 3, 3}}}},
        ParseCase{
            "other word between key and value", "[a] error +5 x +6", true, {{"a", {6, 6, 6}}}},
        ParseCase{"key closes one kind", "[a] * error -*", true, {{"a", {-1, M, M}}}},
        ParseCase{"minus digits lower", "[a] * -5", true, {{"a", {4, 4, 4}}}},
        ParseCase{"minus digits never raise", "[a] -5", true, {{"a", {S, S, S}}}},
        ParseCase{"zero sets exactly", "[a] * =0", true, {{"a", {0, 0, 0}}}},
        ParseCase{"zero also raises", "[a] -0 +7", true, {{"a", {7, 7, 7}}}},
        ParseCase{"equals digits only raise", "[a] * =3", true, {{"a", {M, M, M}}}},
        ParseCase{"equals minus star closes", "[a] =-*", false, {{"a", {-1, -1, -1}}}},
        ParseCase{"minus star closes", "[a] -*", false, {{"a", {-1, -1, -1}}}},
        ParseCase{"last key counts", "[a] * error info -3", true, {{"a", {M, M, 2}}}},
        ParseCase{"comment keeps the key", "[a] * error ; note\n -*", true, {{"a", {-1, M, M}}}},
        ParseCase{"directive clears the key", "[a] * error #x y\n-*", true, {{"a", {-1, -1, -1}}}},
        ParseCase{"bare directive skips the next line",
                  "[a] * error #\nskipped -*\n",
                  true,
                  {{"a", {M, M, M}}}},
        ParseCase{"key across lines", "[a] * warning\n\n = - *", true, {{"a", {M, -1, M}}}},
        ParseCase{"values before a section", "-5\ne -*", false, {{"", {-1, 4, 4}}}},
        ParseCase{"bare digits are strays", "[a] error 5", true, {{"a", {S, S, S}}}},
        ParseCase{"section makes the record", "[made]", true, {{"made", {S, S, S}}}},
        ParseCase{"default section copies over named records",
                  "[a] +9\n[b] error=2\n[*] +5",
                  true,
                  {{"*", {5, 5, 5}}, {"a", {5, 5, 5}}, {"b", {5, 5, 5}}}},
        ParseCase{"later default section loses the closing of halvo.io",
                  "[halvo.io] info -*\n[*] error +*",
                  false,
                  {{"halvo.io", {M, M, M}}, {"*", {M, M, M}}}},
        ParseCase{"default section with a key",
                  "[a] * [*] error +*",
                  true,
                  {{"*", {M, S, S}}, {"a", {M, S, S}}}},
        ParseCase{"quoted section with escapes", "[\"a\\nb\"] =5", true, {{"a\nb", {5, 5, 5}}}},
        ParseCase{
            "star in the master", "[!]\n*\n[*]\n*", true, {{"!", {M, M, M}}, {"*", {M, M, M}}}}));

// Values take effect while the stream is read, and nothing is rolled back when a token throws. The
// record b exists because its section header came before the bad token, whereas [c] was never
// reached.
TEST_F(Parse, SettingsBeforeTheBadTokenStay) {
  halvo::set_log_limit(7, -2147483647);
  std::istringstream in("[!] *\n[a] +4\n[b] +=5\n[c] +7\n");
  EXPECT_THROW(halvo::parse_log_config(in), halvo::Exception);
  EXPECT_EQ(limits_of(halvo::master_log_filter()), (Limits{M, M, M}));
  EXPECT_EQ(limits_of(halvo::named_log_filter("a")), (Limits{4, 4, 4}));
  EXPECT_NE(halvo::find_named_log_filter("b"), nullptr);
  EXPECT_EQ(halvo::find_named_log_filter("c"), nullptr);
}

// ---- the file, read at the first line ----------------------------------------------

class LoadConfig : public log_test::ProcessLogTest {};

TEST_F(LoadConfig, ZeroAdmitsVerbosityZeroOnly) {
  // The master has to be opened first, since a line needs the consent of both the master and its
  // own record. In cfg.closed the star opens the three kinds and -* then puts info alone at -1.
  write_config("[!] *\n[cfg.zero] =0\n[cfg.closed] * info -*\n");
  halvo::LogChannel zero("cfg.zero", halvo::log_kind::info, 0);
  halvo::LogChannel closed("cfg.closed", halvo::log_kind::info, 0);
  halvo::LogChannel closed_error("cfg.closed", halvo::log_kind::error, 0);
  EXPECT_TRUE(zero.line(0));
  EXPECT_TRUE(zero.line(-4));
  EXPECT_FALSE(zero.line(1));
  EXPECT_FALSE(closed.line(0));
  // A closed kind has limit -1, so a verbosity of -1 is still within it.
  EXPECT_TRUE(closed.line(-1));
  EXPECT_TRUE(closed_error.line(100));
}

TEST_F(LoadConfig, MissingFileChangesNothing) {
  // This first line triggers the attempt to load. It is refused because the silenced start remains
  // in force.
  EXPECT_FALSE(halvo::log_channels::io_info().line());
  // A count above 0 refuses every line, so one left behind by the load would silence the whole
  // log.
  EXPECT_EQ(halvo::master_log_filter().suspend_count, 0);
  EXPECT_EQ(limits_of(halvo::master_log_filter()), (Limits{S, S, S}));
  EXPECT_FALSE(log_exists());
}

TEST_F(LoadConfig, TextModeJoinsLineBreaksAndEndsAtCtrlZ) {
  // The carriage returns go away, so the section name contains a bare line feed. The character
  // 0x1a ends the input, and the star behind it never opens the default record. The hex escape
  // stops at the bracket because that is no hex digit; a digit or a letter from a to f there would
  // become part of the escape.
  write_config("[!] *\r\n[two\r\nlines] +5\r\n[*] error=3\x1a[*] *\r\n");
  EXPECT_FALSE(halvo::log_channels::info().line());
  EXPECT_NE(halvo::find_named_log_filter("two\nlines"), nullptr);
  EXPECT_EQ(halvo::find_named_log_filter("two\r\nlines"), nullptr);
  EXPECT_EQ(limits_of(halvo::default_log_filter()), (Limits{3, S, S}));
}

// The exception is raised inside the first line call, caught there and written through the
// exception channel. The caller still gets its line, and its text follows the report.
TEST_F(LoadConfig, BadTokenDoesNotEscapeTheFirstLine) {
  write_config("[!] *\n[*] *\n[a] error -4\n[b] +=5\n[c] +7\n");
  EXPECT_NO_THROW(halvo::log_channels::info().line() << "after" << std::endl);
  EXPECT_EQ(halvo::master_log_filter().suspend_count, 0);
  EXPECT_EQ(limits_of(halvo::master_log_filter()), (Limits{M, M, M}));
  // [a] is created after [*] has opened the default, so it starts at INT32_MAX in the three kinds.
  // The value -4 then lowers error to 3.
  EXPECT_EQ(limits_of(halvo::named_log_filter("a")), (Limits{3, M, M}));
  EXPECT_EQ(halvo::find_named_log_filter("c"), nullptr);

  // The failure is reported once, then the line that loaded the file follows.
  const std::string text = log_text();
  // The prefix "[exception] error: " takes 19 columns, and the message's own indentation adds 4.
  const std::string pad(23, ' ');
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("[exception] error: class halvo::Exception\n" + pad, 0), 0u) << text;
  EXPECT_NE(text.find("LogConfig.cpp("), std::string::npos) << text;
  const std::string tail = "\n" + pad + "NOT IMPLEMENTED\n[] after\n";
  // Without this check a shorter text would make the subtraction wrap around, and substr would
  // throw instead of reporting a failure.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  // First and last occurrence coincide only if the message was written once.
  EXPECT_EQ(text.find("NOT IMPLEMENTED"), text.rfind("NOT IMPLEMENTED"));
}

TEST_F(LoadConfig, BadTokenRestoresTheSuspendCountExactly) {
  write_config("[!] * [a] -= 3");
  // Starts from a count other than 0 to tell restoring the old value apart from merely clearing
  // it.
  halvo::master_log_filter().suspend_count = 2;
  EXPECT_NO_THROW(halvo::load_log_config());
  EXPECT_EQ(halvo::master_log_filter().suspend_count, 2);
  // The master record outlives this test, so the count is put back by hand.
  halvo::master_log_filter().suspend_count = 0;
}

TEST_F(LoadConfig, BadTokenOfAClosedLogWritesNothing) {
  // No [!] section opens the master, so the report about the bad token is itself refused, and so
  // is the line that caused the load.
  write_config("[x] 1 -=");
  EXPECT_NO_THROW(halvo::log_channels::exception().line() << "x" << std::endl);
  EXPECT_EQ(halvo::master_log_filter().suspend_count, 0);
  // Pushes out any text still in the buffer, which would create the file that the next check looks
  // for.
  halvo::default_log_stream()->flush();
  EXPECT_FALSE(log_exists());
}

TEST_F(LoadConfig, LineForLoadsTheConfigurationToo) {
  write_config("[!] * [ScreenSystem] info=2");
  halvo::LogChannel channel("cfg.other", halvo::log_kind::info, 0);
  // No plain line call comes before this one, so the limit of 2 can only come from a load started
  // by line_for.
  EXPECT_TRUE(channel.line_for("ScreenSystem", 2));
  EXPECT_FALSE(channel.line_for("ScreenSystem", 3));
}

}  // namespace
