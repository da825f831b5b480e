// The list value selecters: splitting a ";"-separated text into items, the
// option answers and item access.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halvo/properties/PropertyValueSelecter.h"

namespace {

using halvo::properties::make_strings_selecter;
using halvo::properties::StringListPropertyValueSelecter;

// Copies each item into a string of its own, so item(i) must be non-null for each index below
// count(): a std::string cannot be built from null.
std::vector<std::string> items_of(StringListPropertyValueSelecter& selecter) {
  std::vector<std::string> items;
  for (int i = 0; i < selecter.count(); ++i) items.emplace_back(selecter.item(i));
  return items;
}

TEST(StringsSelecter, SplitsAtEverySemicolonAndTrimsTheItems) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // The number of items is the number of semicolons plus one: "a;;b;" has three and gives four
  // items, two of them empty, and the empty text gives one empty item.
  const Case cases[] = {
      {"left; center ;right", {"left", "center", "right"}},
      {"a;;b;", {"a", "", "b", ""}},
      {"", {""}},
      {"one", {"one"}},
      {";", {"", ""}},
      {" \t spaced out \r\n", {"spaced out"}},
      {"image; material; item_by_name", {"image", "material", "item_by_name"}},
      // Bytes above 0x7F are no white space (Cyrillic "Да" in windows-1251).
      {" \xC4\xE0 ;\xA0", {"\xC4\xE0", "\xA0"}},
  };
  for (const Case& c : cases) {
    // A std::string is split here; the other tests pass a vector, whose items are already
    // separate.
    const auto selecter = make_strings_selecter(std::string(c.text), true, false, false);
    EXPECT_EQ(items_of(*selecter), c.items) << '"' << c.text << '"';
  }
}

TEST(StringsSelecter, AnswersItsOptionsAndGuardsItsIndex) {
  const auto selecter =
      make_strings_selecter(std::vector<std::string>{"x", "y"}, false, true, true);
  StringListPropertyValueSelecter& list = *selecter;
  // The three flags answer the first three options in order; the fourth takes no flag and is true.
  EXPECT_FALSE(list.first_option());
  EXPECT_TRUE(list.second_option());
  EXPECT_TRUE(list.third_option());
  EXPECT_TRUE(list.fourth_option());
  EXPECT_EQ(list.count(), 2);
  EXPECT_STREQ(list.item(1), "y");
  // Valid indexes run from 0 to count() - 1, so with two items 2 is the first that answers null.
  EXPECT_EQ(list.item(2), nullptr);
  EXPECT_EQ(list.item(-1), nullptr);
  // The item texts stay where they are while the selecter lives.
  const char* first = list.item(0);
  list.count();
  // EXPECT_EQ compares the two addresses, not the texts as EXPECT_STREQ would.
  EXPECT_EQ(list.item(0), first);
}

TEST(StringsSelecter, HoldsACopyOfTheItems) {
  std::vector<std::string> items{"a", "b"};
  const auto selecter = make_strings_selecter(items, false, false, false);
  // Changing an element and then clearing the vector would both show if the selecter still
  // referred to the caller's items.
  items[0] = "changed";
  items.clear();
  EXPECT_EQ(selecter->items(), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListSelecter, TheBaseAnswersFalseToTheOptionsAndTrueToTheFourth) {
  // Overrides only count() and item(), so the option answers come from the base class.
  class Empty : public StringListPropertyValueSelecter {
   public:
    int count() override { return 0; }
    const char* item(int) override { return nullptr; }
  };
  Empty empty;
  EXPECT_FALSE(empty.first_option());
  EXPECT_FALSE(empty.second_option());
  EXPECT_FALSE(empty.third_option());
  EXPECT_TRUE(empty.fourth_option());
}

}  // namespace
