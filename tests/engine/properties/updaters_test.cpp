// Property value updaters: the text conversions of every kind, through both
// the storing updater and the setter updater, and the calling rules around
// them (change callback, ignored texts, empty setters).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "halvo/math/Conversions.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using halvo::properties::make_property_value_updater;
using halvo::properties::make_value_updater;
using halvo::properties::PropertyValueUpdaterBase;

// Runs text through a storing updater (starting from `initial`) and reports
// what the variable holds and whether the change callback ran.
template <class T>
struct Stored {
  // Starts as the caller's initial value, so an ignored text shows up as that same value.
  T value;
  // Counts calls for a single update: 1 when the text was applied, 0 when it was ignored.
  int callbacks;
};
// Pass an initial value that differs from the expected one; otherwise an updater that stores
// nothing would look the same as one that works.
template <class T>
Stored<T> store(const std::string& text, T initial) {
  Stored<T> result{initial, 0};
  // The updater writes through the address of result.value and the lambda counts through a
  // reference to result, so both must be used while result is alive. The single update below
  // happens before the return.
  auto updater = make_value_updater(&result.value, [&] { ++result.callbacks; });
  updater->update(text);
  return result;
}

// Runs text through a setter updater with parameter type P and reports the
// values the setter received.
template <class P>
std::vector<std::remove_cvref_t<P>> pass(const std::string& text) {
  // P may be a const reference, which a vector cannot hold, so the element type drops the
  // reference and const and each received value is copied.
  std::vector<std::remove_cvref_t<P>> received;
  // P is named explicitly because it selects the setter's parameter type, and so lets one text be
  // tried by value and by reference. The lambda copies during the call, so a reference argument
  // need not outlive update().
  auto updater = make_property_value_updater<P>(
      std::function<void(P)>([&](P value) { received.push_back(value); }));
  updater->update(text);
  // An empty result means the setter was not called; one element means it was called exactly once.
  return received;
}

// ---------------------------------------------------------------- scalars

struct ScalarCase {
  const char* text;
  bool as_bool;
  int as_int;
  // Follows from as_int, not from the text directly: -7 becomes 4294967296 - 7 = 4294967289.
  unsigned as_unsigned;
  // Read from the text on its own rather than from as_int: "1e3" is 1 as an int, which stops at
  // the letter, but 1000 as a float.
  float as_float;
};

// Carries no state of its own; it gives the test below its table row through GetParam().
class ScalarConversion : public testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarConversion, BothKindsAlwaysApplyTheSameValue) {
  const ScalarCase& c = GetParam();
  // Scalar kinds always store, even over a different earlier value, and
  // call the change callback.
  const auto b = store<bool>(c.text, !c.as_bool);
  // The variable started as the opposite of the expected flag, so equality proves that a store
  // took place, for false as well as for true.
  EXPECT_EQ(b.value, c.as_bool);
  EXPECT_EQ(b.callbacks, 1);
  // 12345 is no expected result in the table, so a variable left untouched fails the comparison.
  const auto i = store<int>(c.text, 12345);
  EXPECT_EQ(i.value, c.as_int);
  EXPECT_EQ(i.callbacks, 1);
  const auto u = store<unsigned>(c.text, 12345u);
  EXPECT_EQ(u.value, c.as_unsigned);
  const auto f = store<float>(c.text, 12345.0f);
  // The comparison is exact. It holds for 4294967295 too, since the literal and the converted text
  // both round to the nearest float, 4294967296.
  EXPECT_EQ(f.value, c.as_float);
  EXPECT_EQ(f.callbacks, 1);

  // Comparing with a one-element vector checks the value and the number of setter calls together.
  EXPECT_EQ(pass<bool>(c.text), std::vector<bool>{c.as_bool});
  EXPECT_EQ(pass<int>(c.text), std::vector<int>{c.as_int});
  EXPECT_EQ(pass<unsigned>(c.text), std::vector<unsigned>{c.as_unsigned});
  EXPECT_EQ(pass<float>(c.text), std::vector<float>{c.as_float});
}

// Limiting to the int range comes before the change to unsigned: "4294967295" becomes INT_MAX and
// then 2147483647u, although the text itself would fit an unsigned. In "- 7" the space after the
// sign ends the number before any digit, which gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScalarConversion,
    testing::Values(
        // Only the exact text "true" is true.
        ScalarCase{"true", true, 0, 0u, 0.0f}, ScalarCase{"True", false, 0, 0u, 0.0f},
        ScalarCase{"TRUE", false, 0, 0u, 0.0f}, ScalarCase{"true ", false, 0, 0u, 0.0f},
        ScalarCase{"1", false, 1, 1u, 1.0f}, ScalarCase{"yes", false, 0, 0u, 0.0f},
        ScalarCase{"", false, 0, 0u, 0.0f},
        // The leading number counts; the rest is dropped.
        ScalarCase{"12abc", false, 12, 12u, 12.0f}, ScalarCase{"abc", false, 0, 0u, 0.0f},
        ScalarCase{"  +42", false, 42, 42u, 42.0f},
        ScalarCase{"\t\n-7x", false, -7, 4294967289u, -7.0f}, ScalarCase{"- 7", false, 0, 0u, 0.0f},
        ScalarCase{"12 34", false, 12, 12u, 12.0f}, ScalarCase{"2.75", false, 2, 2u, 2.75f},
        ScalarCase{"-0.5", false, 0, 0u, -0.5f}, ScalarCase{"1e3", false, 1, 1u, 1000.0f},
        ScalarCase{".5", false, 0, 0u, 0.5f},
        // An unsigned takes the int's bit pattern.
        ScalarCase{"-1", false, -1, 4294967295u, -1.0f},
        ScalarCase{"-2147483648", false, INT_MIN, 2147483648u, -2147483648.0f},
        // Beyond the int range the nearest limit is taken.
        ScalarCase{"4294967295", false, INT_MAX, 2147483647u, 4294967295.0f},
        ScalarCase{"-99999999999999999999999", false, INT_MIN, 2147483648u,
                   static_cast<float>(-1e23)}));

// 1e300 fits a double but lies far beyond the largest float, about 3.4e38, so infinity arises in
// the narrowing step and keeps the sign.
TEST(FloatConversion, FloatTextBeyondTheFloatRangeGivesInfinity) {
  EXPECT_EQ(pass<float>("1e300"), std::vector<float>{std::numeric_limits<float>::infinity()});
  EXPECT_EQ(pass<float>("-1e300"), std::vector<float>{-std::numeric_limits<float>::infinity()});
}

TEST(FloatConversion, FloatIsTheDoubleNarrowed) {
  // atof reads a double; narrowing rounds it once.
  EXPECT_EQ(pass<float>("0.1"), std::vector<float>{static_cast<float>(0.1)});
}

// ---------------------------------------------------------------- strings

TEST(StringConversion, TextPassesUnchangedByValueAndByReference) {
  // The last text needs its explicit length of 3, because construction from a plain literal would
  // stop at the zero byte. The empty text counts as a value here and is applied, unlike in the
  // two-number and colour conversions.
  for (const std::string& text : {std::string(), std::string("  spaced  "), std::string("true"),
                                  std::string("12; 34"), std::string("a\0b", 3)}) {
    // The type is spelled out because the literal "earlier" would otherwise be deduced as a
    // character pointer.
    const auto stored = store<std::string>(text, "earlier");
    EXPECT_EQ(stored.value, text);
    EXPECT_EQ(stored.callbacks, 1);
    EXPECT_EQ(pass<std::string>(text), std::vector<std::string>{text});
    EXPECT_EQ(pass<const std::string&>(text), std::vector<std::string>{text});
  }
}

TEST(StringConversion, ByValueSetterGetsItsOwnCopy) {
  std::string text = "original";
  std::string received;
  auto updater = make_property_value_updater<std::string>(
      std::function<void(std::string)>([&](std::string value) {
        value += "!";  // changing the copy must not reach the caller's text
        received = value;
      }));
  updater->update(text);
  EXPECT_EQ(text, "original");
  EXPECT_EQ(received, "original!");
}

// ---------------------------------------------------------------- two-int values

struct PairCase {
  const char* text;
  std::optional<std::pair<int, int>> expected;  // empty: the text is ignored
};

class TwoIntConversion : public testing::TestWithParam<PairCase> {};

TEST_P(TwoIntConversion, PointVectorAndDimensionsReadExactlyTwoNumbers) {
  const PairCase& c = GetParam();
  // Neither number is an expected result in the table, so a kept value cannot be mistaken for a
  // converted one.
  const Point2<int> before_point(-100, -200);
  const auto point = store(c.text, before_point);
  const auto vector = store(c.text, Vector2<int>(-100, -200));
  const auto size = store(c.text, Dimensions2<int>(-100, -200));
  const auto passed_point = pass<const Point2<int>&>(c.text);
  const auto passed_vector = pass<const Vector2<int>&>(c.text);
  const auto passed_size = pass<const Dimensions2<int>&>(c.text);
  if (c.expected) {
    const auto [first, second] = *c.expected;
    EXPECT_EQ(point.value, Point2<int>(first, second));
    EXPECT_EQ(point.callbacks, 1);
    EXPECT_EQ(vector.value, Vector2<int>(first, second));
    EXPECT_EQ(size.value, Dimensions2<int>(first, second));
    // One element is expected: a complete pair reaches the setter in a single call, not one call
    // per number.
    EXPECT_EQ(passed_point, std::vector<Point2<int>>{Point2<int>(first, second)});
    EXPECT_EQ(passed_vector, std::vector<Vector2<int>>{Vector2<int>(first, second)});
    EXPECT_EQ(passed_size, std::vector<Dimensions2<int>>{Dimensions2<int>(first, second)});
  } else {
    // Ignored: the variable keeps its value, no callback, no setter call.
    EXPECT_EQ(point.value, before_point);
    // The callback reports a change, so it must stay silent when the text does not yield exactly
    // two numbers.
    EXPECT_EQ(point.callbacks, 0);
    EXPECT_EQ(vector.value, Vector2<int>(-100, -200));
    EXPECT_EQ(vector.callbacks, 0);
    EXPECT_EQ(size.value, Dimensions2<int>(-100, -200));
    EXPECT_EQ(size.callbacks, 0);
    EXPECT_TRUE(passed_point.empty());
    EXPECT_TRUE(passed_vector.empty());
    EXPECT_TRUE(passed_size.empty());
  }
}

// Blanks before the separator are skipped, then one character is dropped whatever it is. In "12
// 34" that character is the 3, which leaves 4; in "1;;2" the second semicolon stands where a
// number is due, so the list ends with one entry and the text is ignored. "1,2abc" passes because
// the list ends after two numbers, while "7; 8; 9" yields three and is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, TwoIntConversion,
    testing::Values(PairCase{"12; 34", std::pair(12, 34)}, PairCase{"12;34", std::pair(12, 34)},
                    PairCase{"0; -7", std::pair(0, -7)}, PairCase{"-7 ;8", std::pair(-7, 8)},
                    PairCase{"  -7 ;  +8  ", std::pair(-7, 8)},
                    // Any one character separates, a digit included.
                    PairCase{"12 34", std::pair(12, 4)}, PairCase{"1x2", std::pair(1, 2)},
                    PairCase{"1,2abc", std::pair(1, 2)}, PairCase{"7", std::nullopt},
                    PairCase{"7;", std::nullopt}, PairCase{"7; 8; 9", std::nullopt},
                    PairCase{"", std::nullopt}, PairCase{"abc", std::nullopt},
                    PairCase{"1;;2", std::nullopt},
                    // A number that does not fit an int ends the list.
                    PairCase{"99999999999; 1", std::nullopt},
                    PairCase{"1; 99999999999", std::nullopt}));

// ---------------------------------------------------------------- colours

struct ColorCase {
  const char* text;
  // The two expectations are separate because the kinds differ on a fifth number: "1; 2; 3; 4; 5"
  // leaves a stored colour alone but passes the first four to a setter.
  std::optional<Kovra::Color> stored;  // through ValueUpdater
  std::optional<Kovra::Color> passed;  // through PropertyValueUpdater
};

class ColorConversion : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorConversion, StoredTakesThreeOrFourPassedTakesThreeOrMore) {
  const ColorCase& c = GetParam();
  // No row expects this colour, so it marks a variable that was not written.
  const Kovra::Color before(9, 9, 9, 9);
  const auto stored = store(c.text, before);
  // For a row without a stored colour the expected value falls back to the earlier one, which
  // checks that an ignored text changes nothing.
  EXPECT_EQ(stored.value, c.stored.value_or(before));
  EXPECT_EQ(stored.callbacks, c.stored ? 1 : 0);
  const auto passed = pass<const Kovra::Color&>(c.text);
  if (c.passed) {
    EXPECT_EQ(passed, std::vector<Kovra::Color>{*c.passed});
  } else {
    EXPECT_TRUE(passed.empty());
  }
}

// With three numbers the fourth component becomes 255; with four it is taken from the text. Values
// such as 300 and -5 are kept without being limited to 0..255.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorConversion,
    testing::Values(ColorCase{"1; 2; 3", Kovra::Color(1, 2, 3, 255), Kovra::Color(1, 2, 3, 255)},
                    ColorCase{"255; 128; 0; 255", Kovra::Color(255, 128, 0, 255),
                              Kovra::Color(255, 128, 0, 255)},
                    ColorCase{"1; 2; 3; 4", Kovra::Color(1, 2, 3, 4), Kovra::Color(1, 2, 3, 4)},
                    ColorCase{"1; 2; 3; 4; 5", std::nullopt, Kovra::Color(1, 2, 3, 4)},
                    // Components are taken as they are.
                    ColorCase{"300; -5; 0", Kovra::Color(300, -5, 0, 255),
                              Kovra::Color(300, -5, 0, 255)},
                    ColorCase{"1; 2", std::nullopt, std::nullopt},
                    ColorCase{"", std::nullopt, std::nullopt},
                    ColorCase{"red", std::nullopt, std::nullopt}));

// ---------------------------------------------------------------- integer lists

TEST(ReadIntList, ReadsUntilTheFirstNonNumberAndEmptiesFirst) {
  struct Case {
    const char* text;
    std::vector<int> expected;
  };
  // The two-number and colour rows above follow the same reading rules. A number that overflows
  // stops the list and is not stored: 2147483647 is read, 2147483648 leaves the list empty. A
  // trailing separator or blank adds no entry.
  const Case cases[] = {
      {"12; 34", {12, 34}},
      {"12;34", {12, 34}},
      {"12 34", {12, 4}},
      {"", {}},
      {"   ", {}},
      {"x1", {}},
      {"1; 2; 3; 4; 5", {1, 2, 3, 4, 5}},
      {"5;", {5}},
      {"5;x", {5}},
      {"-1;-2", {-1, -2}},
      {"1;2;3 ", {1, 2, 3}},
      {"2147483647; -2147483648", {2147483647, -2147483648}},
      {"2147483648", {}},
  };
  for (const Case& c : cases) {
    // The old entries must vanish even for a text without numbers, so the list starts filled;
    // leftovers would show up in the comparison.
    std::vector<int> values{99, 98};
    halvo::properties::read_int_list(c.text, values);
    EXPECT_EQ(values, c.expected) << "text: \"" << c.text << "\"";
  }
}

// ---------------------------------------------------------------- calling rules

TEST(ValueUpdaterCalls, CallbackRunsAfterTheValueIsStored) {
  Point2<int> position(1, 1);
  Point2<int> seen_in_callback;
  // The callback copies the variable at the moment it runs. Were it called before the store, it
  // would see (1, 1) instead of (5, 6).
  auto updater = make_value_updater(&position, [&] { seen_in_callback = position; });
  updater->update("5; 6");
  EXPECT_EQ(seen_in_callback, Point2<int>(5, 6));
}

TEST(ValueUpdaterCalls, WithoutCallbackStoresOnly) {
  int number = 0;
  // The callback argument may be left out; the update must then store without trying to call
  // anything.
  auto updater = make_value_updater(&number);
  updater->update("17");
  EXPECT_EQ(number, 17);
  Kovra::Color color;
  auto color_updater = make_value_updater(&color);
  color_updater->update("4; 5; 6");
  EXPECT_EQ(color, Kovra::Color(4, 5, 6, 255));
}

TEST(ValueUpdaterCalls, EveryUpdateApplies) {
  // The property decides when to call; an updater never skips a repeated text.
  int calls = 0;
  float value = 0;
  auto updater = make_value_updater(&value, [&] { ++calls; });
  updater->update("1.5");
  updater->update("1.5");
  EXPECT_EQ(calls, 2);
  // 1.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(value, 1.5f);
}

TEST(PropertyValueUpdaterCalls, EmptySetterThrowsOnlyWhenAValueApplies) {
  // The std::function is empty on purpose: calling it throws bad_function_call, which reveals
  // whether the updater got as far as the setter. A text that is not a point is dropped before
  // that call.
  auto point_updater =
      make_property_value_updater<const Point2<int>&>(std::function<void(const Point2<int>&)>());
  EXPECT_NO_THROW(point_updater->update("not a point"));
  EXPECT_THROW(point_updater->update("1; 2"), std::bad_function_call);
  auto int_updater = make_property_value_updater<int>(std::function<void(int)>());
  // Even "abc" throws here, because a scalar text without a number still converts to 0 and is
  // applied.
  EXPECT_THROW(int_updater->update("abc"), std::bad_function_call);
  // The base applies no text at all.
  PropertyValueUpdaterBase base;
  EXPECT_NO_THROW(base.update("1; 2"));
}

class Holder {
 public:
  void set_position(const Point2<int>& position) { position_ = position; }
  void set_count(int count) { count_ = count; }
  void set_flag(bool flag) { flag_ = flag; }
  Point2<int> position_;
  int count_ = 0;
  // Starts as true so that the false stored by the test below is a visible change.
  bool flag_ = true;
};

TEST(PropertyValueUpdaterCalls, CallableFormTakesBoundOperations) {
  Holder holder;
  using std::placeholders::_1;
  // std::bind keeps a pointer to holder, not a copy, so holder must outlive the updaters. The
  // parameter type has to be given explicitly, as a bind result has no single signature to deduce
  // it from.
  auto position = make_property_value_updater<const Point2<int>&>(
      std::bind(&Holder::set_position, &holder, _1));
  auto count = make_property_value_updater<int>(std::bind(&Holder::set_count, &holder, _1));
  auto flag = make_property_value_updater<bool>([&holder](bool value) { holder.set_flag(value); });
  position->update("-3; 4");
  count->update("42");
  flag->update("True");
  EXPECT_EQ(holder.position_, Point2<int>(-3, 4));
  EXPECT_EQ(holder.count_, 42);
  // "True" differs from the exact text "true" in its first letter, so the setter receives false.
  EXPECT_FALSE(holder.flag_);
}

TEST(PropertyValueUpdaterCalls, UpdaterOutlivesTheMakerAsSharedPointer) {
  // Held through the base type, which is enough to call update() without knowing the value type.
  std::shared_ptr<PropertyValueUpdaterBase> kept;
  // Declared outside the inner block because the lambda keeps a reference to it and runs after
  // that block has ended.
  int received = 0;
  {
    auto updater = make_property_value_updater<int>([&received](int value) { received = value; });
    kept = updater;  // the property's copy
  }
  // The local pointer is gone by now; the shared ownership taken by kept is what keeps the updater
  // and its lambda alive.
  kept->update("8");
  EXPECT_EQ(received, 8);
}

// ---------------------------------------------------------------- text forms written by the system

TEST(WrittenForms, ReadBackToTheSameValues) {
  EXPECT_EQ(halvo::to_string(true), "true");
  EXPECT_EQ(halvo::to_string(false), "false");
  for (bool flag : {true, false})
    EXPECT_EQ(pass<bool>(halvo::to_string(flag)), std::vector<bool>{flag});

  // The rows cover a negative number and both int limits, where one step further would end the
  // list and make the updater ignore the text.
  for (const Point2<int> point :
       {Point2<int>(0, -7), Point2<int>(12, 34), Point2<int>(INT_MIN, INT_MAX)}) {
    EXPECT_EQ(pass<const Point2<int>&>(halvo::math::to_string(point)),
              std::vector<Point2<int>>{point});
  }
  const Dimensions2<int> size(640, 480);
  EXPECT_EQ(pass<const Dimensions2<int>&>(halvo::math::to_string(size)),
            std::vector<Dimensions2<int>>{size});
  const Vector2<int> offset(-3, 5);
  // This one goes through the storing updater, so the written form is checked against both kinds.
  EXPECT_EQ(store(halvo::math::to_string(offset), Vector2<int>()).value, offset);
}

}  // namespace
