// The record of a script action: values stored as text in forms that do not
// depend on the locale, read back leniently, and its stream form.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/stream.h"
#include "support/AllocationWatch.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace named_properties_test {

namespace {

using halvo::mobrin_game::NamedProperties;

// Gives the four bytes of a number, lowest byte first: 7 becomes 07 00 00 00 and -1 becomes FF FF
// FF FF.
std::string i32(int32_t value) {
  std::string bytes(4, '\0');
  // The shifts work on the unsigned form, so a negative number gives its two's complement bits
  // without sign extension.
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * i));
  return bytes;
}
// A text in the stream is its length as an i32 and then its bytes, with no terminator: "door"
// takes 4 + 4 = 8 bytes.
std::string str(const std::string& text) { return i32(static_cast<int32_t>(text.size())) + text; }

// A missing key is reported with its name but does not stop the test; the caller then compares an
// empty text.
std::string stored(const NamedProperties& properties, const std::string& key) {
  std::string text;
  EXPECT_TRUE(properties.get_string(key, text)) << key;
  return text;
}

// A decimal comma in the C++ global locale.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

// Puts the C and C++ locales back as they were.
class LocaleScope {
 public:
  // setlocale with a null name only asks for the current setting. Its result may be overwritten by
  // a later setlocale call, so it is copied into a string.
  LocaleScope() : cpp_(std::locale()), c_(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleScope() {
    // The C++ locale goes first because setting a named one also sets the C locale; the setlocale
    // call after it then has the last word.
    std::locale::global(cpp_);
    std::setlocale(LC_ALL, c_.c_str());
  }
  // A copy would put the saved locales back a second time, at the end of its own life.
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::locale cpp_;
  std::string c_;
};

// One locale the process may run in: switches to it, or gives the reason it
// cannot be had on this machine.
struct LocaleRow {
  const char* what;
  std::string (*switch_locale)();  // empty = switched
};

const LocaleRow locale_rows[] = {
    {"C", [] { return std::string(); }},
    {"CommaInTheCppGlobalLocale",
     [] {
       // The new locale owns the facet and deletes it when no locale uses it any more, so there is
       // no delete here.
       std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
       return std::string();
     }},
    {"de_DE_UTF8",
     [] {
       // A null result means the C locale was not changed. The reason is returned before
       // std::locale is built by name, which throws for a name it does not know.
       if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
         return std::string("the locale de_DE.UTF-8 is not installed on this machine");
       std::locale::global(std::locale("de_DE.UTF-8"));
       char probe[16];
       std::snprintf(probe, sizeof probe, "%0.1f", 1.5);
       EXPECT_STREQ(probe, "1,5");  // the C library really writes a comma now
       return std::string();
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const LocaleRow& row, std::ostream* out) { *out << row.what; }

class NamedPropertiesInLocale : public testing::TestWithParam<LocaleRow> {};

TEST_P(NamedPropertiesInLocale, FloatsAreTwoDecimalsWithAPoint) {
  // The values include a negative zero, which prints as "-0.00", and cases near a rounding edge:
  // 2.675f is really a little below 2.675 and gives "2.67", and 0.005f gives "0.00".
  const float values[] = {0.0f, -0.0f, 1.5f, 0.125f, 2.675f, -3.14159f, 0.005f, 1e7f, 123456.789f};
  // The expected text is printf's "%0.2f" in the C locale.
  std::vector<std::string> expected;
  // snprintf follows the C locale, so the expected texts must be made before the row switches it.
  for (const float value : values) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(value));
    expected.emplace_back(text);
  }
  // Stops the test if the process already ran with a decimal comma, since "1,50" would make the
  // expected texts useless.
  ASSERT_EQ(expected[2], "1.50");

  // Opened before the switch, so the old locales come back on each way out, including the return
  // inside GTEST_SKIP.
  LocaleScope scope;
  const std::string reason = GetParam().switch_locale();
  if (!reason.empty()) GTEST_SKIP() << reason;
  NamedProperties properties("set");
  for (size_t i = 0; i < std::size(values); ++i) {
    properties.set("v", values[i]);
    EXPECT_EQ(stored(properties, "v"), expected[i]) << values[i];
  }
  // Reading takes the point too.
  properties.set("v", "1.75");
  // If the reader followed a comma locale, it would stop at the point and give 1 instead of 1.75.
  float read = 0;
  ASSERT_TRUE(properties.get_float("v", read));
  EXPECT_EQ(read, 1.75f);
}

INSTANTIATE_TEST_SUITE_P(Locales, NamedPropertiesInLocale, testing::ValuesIn(locale_rows),
                         [](const testing::TestParamInfo<LocaleRow>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, hence de_DE_UTF8 in the table rather than the spelling given
                           // to setlocale.
                           return std::string(info.param.what);
                         });

TEST(NamedProperties, SetStoresTheTextOfEachType) {
  NamedProperties properties;
  properties.set("text", std::string("a; b"));
  properties.set("literal", "hello");  // a text, not the bool of a pointer
  properties.set("int", -12);
  properties.set("yes", true);
  properties.set("no", false);
  properties.set("replaced", 1);
  properties.set("replaced", "again");
  // The whole map is compared, so a leftover or extra entry fails too. "replaced" was first an int
  // and ends as the later text.
  const NamedProperties::Map expected = {{"int", "-12"},   {"literal", "hello"},
                                         {"no", "false"},  {"replaced", "again"},
                                         {"text", "a; b"}, {"yes", "true"}};
  EXPECT_EQ(properties.properties(), expected);
}

TEST(NamedProperties, GettersConvertTheText) {
  const float inf = std::numeric_limits<float>::infinity();
  // The three getters read the same text by different rules. Only the exact text "true" is true. A
  // float takes the longest leading number, so "1e3" is 1000, while an int stops at the first
  // non-digit and gives 1. Out of range, a float becomes infinite and an int is held at its limit:
  // 99999999999 reads as 2147483647.
  const struct {
    const char* text;
    bool as_bool;
    float as_float;
    int as_int;
  } rows[] = {
      {"true", true, 0.0f, 0},
      {"True", false, 0.0f, 0},
      {"TRUE", false, 0.0f, 0},
      {" true", false, 0.0f, 0},
      {"1", false, 1.0f, 1},
      {"", false, 0.0f, 0},
      {"1.5", false, 1.5f, 1},
      {"  -2.25 apples", false, -2.25f, -2},
      {"\t+3", false, 3.0f, 3},
      {".5", false, 0.5f, 0},
      {"1e3", false, 1000.0f, 1},
      {"1e", false, 1.0f, 1},
      {"1,5", false, 1.0f, 1},
      {"--5", false, 0.0f, 0},
      {"- 5", false, 0.0f, 0},
      {"x5", false, 0.0f, 0},
      {"1e40", false, inf, 1},
      {"-1e40", false, -inf, -1},
      {"1e-50", false, 0.0f, 1},
      {"0.0000000000000000000000000000000000000000000000001", false, 0.0f, 0},
      {"99999999999", false, 99999999999.0f, std::numeric_limits<int>::max()},
      {"-99999999999", false, -99999999999.0f, std::numeric_limits<int>::min()},
      {"2147483647", false, 2147483647.0f, 2147483647},
      {"-2147483648", false, -2147483648.0f, std::numeric_limits<int>::min()},
  };
  for (const auto& row : rows) {
    NamedProperties properties;
    properties.set("k", row.text);
    // Each output starts at a value the row does not expect, so a getter that returns true without
    // writing is noticed.
    bool as_bool = !row.as_bool;
    float as_float = -99;
    int as_int = -99;
    // The result tells that the key exists, not that its text made sense: "x5" still returns true
    // and reads as 0.
    EXPECT_TRUE(properties.get_bool("k", as_bool));
    EXPECT_TRUE(properties.get_float("k", as_float));
    EXPECT_TRUE(properties.get_int("k", as_int));
    EXPECT_EQ(as_bool, row.as_bool) << '"' << row.text << '"';
    EXPECT_EQ(as_float, row.as_float) << '"' << row.text << '"';
    EXPECT_EQ(as_int, row.as_int) << '"' << row.text << '"';
  }
}

// The separator can be any one non-blank character, and blanks before it are skipped. "5x7" gives
// 5 and 7. In "5;;7" the first semicolon is the separator and the second is not a number, so
// nothing is found. What follows the second number is ignored, as the 9 in "5;7;9".
TEST(NamedProperties, PointsAndVectorsAreTwoIntegersEachFollowedByOneSeparator) {
  const struct {
    const char* text;
    bool found;
    int x, y;
  } rows[] = {
      {"5; 7", true, 5, 7},  {"5,7", true, 5, 7},  {" -3 ;  +4", true, -3, 4},
      {"5;7;9", true, 5, 7}, {"5x7", true, 5, 7},  {"5", false, 0, 0},
      {"5;", false, 0, 0},   {"5 7", false, 0, 0},  // the blank is skipped, the 7 is the separator
      {"5;;7", false, 0, 0}, {"a;b", false, 0, 0}, {"", false, 0, 0},
  };
  for (const auto& row : rows) {
    NamedProperties properties;
    properties.set("k", row.text);
    // No row expects -1, so this value shows whether an output was written.
    halvo::math::Point2<int> point(-1, -1);
    halvo::math::Vector2<int> vector(-1, -1);
    EXPECT_EQ(properties.get_point("k", point), row.found) << row.text;
    EXPECT_EQ(properties.get_vector("k", vector), row.found) << row.text;
    if (row.found) {
      EXPECT_EQ(point, halvo::math::Point2<int>(row.x, row.y)) << row.text;
      EXPECT_EQ(vector.x, row.x) << row.text;
      EXPECT_EQ(vector.y, row.y) << row.text;
    } else {
      EXPECT_EQ(point, halvo::math::Point2<int>(-1, -1)) << row.text;  // left alone
    }
  }
}

TEST(NamedProperties, AMissingKeyLeavesEveryOutputAlone) {
  NamedProperties properties("execute");
  properties.set("present", "1; 2");
  // The outputs start at values other than empty, zero and false, so a getter that cleared its
  // output on a missing key would be seen.
  std::string text = "kept";
  float number = 4.5f;
  int integer = 9;
  bool flag = true;
  halvo::math::Point2<int> point(3, 4);
  halvo::math::Vector2<int> vector(5, 6);
  EXPECT_FALSE(properties.get_string("absent", text));
  EXPECT_FALSE(properties.get_float("absent", number));
  EXPECT_FALSE(properties.get_int("absent", integer));
  EXPECT_FALSE(properties.get_bool("absent", flag));
  EXPECT_FALSE(properties.get_point("absent", point));
  EXPECT_FALSE(properties.get_vector("absent", vector));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(number, 4.5f);
  EXPECT_EQ(integer, 9);
  EXPECT_TRUE(flag);
  EXPECT_EQ(point, halvo::math::Point2<int>(3, 4));
  EXPECT_EQ(vector.x, 5);
}

// ---- Stream form ---------------------------------------------------------------------

std::string write(const NamedProperties& properties) {
  std::stringbuf buffer;
  halvo::io::OStream out(&buffer);
  out << properties;
  EXPECT_TRUE(out.good());
  return buffer.str();
}

// A buffer that cannot tell what remains, as a pipe.
class SequentialBuf : public std::streambuf {
 public:
  // The pointers are taken from the member after the move, because a short string's characters may
  // live inside the string object. The whole text is the read area, and as underflow is not
  // overridden, reading past it reports the end of the data. Seeking keeps the base class
  // behaviour, which is to fail.
  explicit SequentialBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 private:
  std::string data_;
};

TEST(NamedProperties, StreamFormIsGolden) {
  // The pairs are set in the reverse of key order, so the expected bytes, delay before target,
  // show that the order of the set calls does not matter. The delay is stored as the text "0.50",
  // hence a length of 4.
  NamedProperties record("execute");
  record.set("target", "door");
  record.set("delay", 0.5f);
  NamedProperties empty("set_global_mark");
  const struct {
    const char* what;
    const NamedProperties& record;
    std::string bytes;
  } rows[] = {
      // Version 0, the name, the count, then the pairs in key order.
      {"two pairs", record,
       i32(0) + str("execute") + i32(2) + str("delay") + str("0.50") + str("target") + str("door")},
      {"an empty map", empty, i32(0) + str("set_global_mark") + i32(0)},
  };
  for (const auto& row : rows) {
    // Writing and reading are both checked against the fixed bytes. Feeding the written output
    // back to the reader would let the same mistake on both sides cancel out.
    EXPECT_EQ(write(row.record), row.bytes) << row.what;
    // Read into a record that holds other pairs: they go.
    NamedProperties read("old");
    read.set("stale", 1);
    std::stringbuf buffer(row.bytes);
    halvo::io::IStream in(&buffer);
    in >> read;
    EXPECT_TRUE(in.good()) << row.what;
    EXPECT_EQ(read, row.record) << row.what;
  }
}

TEST(NamedProperties, AReadFailingPartWayKeepsThePairsBeforeIt) {
  // The version and name are complete in each row, so the name is expected to be read even though
  // the rest fails.
  const std::string head = i32(0) + str("execute");
  // A pair is kept only once both its texts are complete. In the row with the missing value the
  // count promises 3 pairs; a and b arrive whole and stay, while c has a key only and is dropped.
  const struct {
    const char* what;
    std::string bytes;
    NamedProperties::Map kept;
  } rows[] = {
      {"the count is missing", head, {}},
      {"a key ends early", head + i32(3) + str("a") + str("1") + i32(9) + "b", {{"a", "1"}}},
      {"a value is missing",
       head + i32(3) + str("a") + str("1") + str("b") + str("2") + str("c"),
       {{"a", "1"}, {"b", "2"}}},
      {"a negative count", head + i32(-1) + str("a") + str("1"), {}},
      {"a negative key length", head + i32(2) + str("a") + str("1") + i32(-7), {{"a", "1"}}},
  };
  // A new stream throws on failure, and set_exceptions(0) makes it only record the error. What is
  // left in the record must be the same both ways.
  for (const bool exceptions : {false, true}) {
    for (const auto& row : rows) {
      std::stringbuf buffer(row.bytes);
      halvo::io::IStream in(&buffer);
      if (!exceptions) in.set_exceptions(0);
      NamedProperties read;
      // This pair must be gone even in the rows that fail before the first new pair is read.
      read.set("stale", 1);
      if (exceptions) {
        EXPECT_THROW(in >> read, halvo::io::Failure) << row.what;
      } else {
        in >> read;
        EXPECT_FALSE(in.good()) << row.what;
      }
      EXPECT_EQ(read.name(), "execute") << row.what;
      EXPECT_EQ(read.properties(), row.kept) << row.what << (exceptions ? ", throwing" : "");
    }
  }
}

TEST(NamedProperties, AHugeCountFailsWithoutAHugeAllocation) {
  // The count claims 2147483647 pairs, but one whole pair follows, and then key b with a value
  // length of 2147483632 and no bytes behind it. Both the count and the length could thus cause a
  // huge allocation.
  const std::string bytes =
      i32(0) + str("execute") + i32(0x7fffffff) + str("a") + str("1") + str("b") + i32(0x7ffffff0);
  for (const bool seekable : {true, false}) {
    // Declared before the stream that uses it, so it is destroyed after that stream.
    std::unique_ptr<std::streambuf> buffer;
    if (seekable)
      buffer = std::make_unique<std::stringbuf>(bytes);
    else
      buffer = std::make_unique<SequentialBuf>(bytes);
    halvo::io::IStream in(buffer.get());
    in.set_exceptions(0);
    NamedProperties read;
    // Started once the buffer, stream and record exist, so it covers the read alone. The limit
    // below is 1 MiB, sixteen of the 64 KiB steps.
    test_support::AllocationWatch watch;
    in >> read;
    // Text arrives in steps of 64 KiB; the count asked for about 4 GiB.
    EXPECT_LT(watch.peak(), 1u << 20) << (seekable ? "seekable" : "sequential");
    EXPECT_FALSE(in.good());
    // A seekable buffer refuses the count at once; a sequential one reads
    // until the data runs out.
    EXPECT_EQ(read.properties().size(), seekable ? 0u : 1u);
  }
}

}  // namespace

}  // namespace named_properties_test
