/*
 * Builds the lists of texts that a property can be chosen from. Both make_strings_selecter
 * overloads end in the container's constructor: the text form splits and trims its argument and
 * hands the pieces to the vector form, which copies them into a new selecter.
 */
#include "halvo/properties/PropertyValueSelecter.h"

#include <algorithm>
#include <locale>
#include <utility>

namespace halvo::properties {

PropertyValueSelecter::~PropertyValueSelecter() = default;

bool StringListPropertyValueSelecter::first_option() { return false; }
bool StringListPropertyValueSelecter::second_option() { return false; }
bool StringListPropertyValueSelecter::third_option() { return false; }
bool StringListPropertyValueSelecter::fourth_option() { return true; }

StringsContainerPropertyValueSelecter::StringsContainerPropertyValueSelecter(
    std::vector<std::string> items, bool first_option, bool second_option, bool third_option)
    : items_(std::move(items)),
      first_option_(first_option),
      second_option_(second_option),
      third_option_(third_option) {}

const char* StringsContainerPropertyValueSelecter::item(int index) {
  // With 3 items, 0 to 2 give a text while -1 and 3 give null, so a caller may pass an index it
  // has not checked.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(index)].c_str();
}

std::shared_ptr<StringsContainerPropertyValueSelecter> make_strings_selecter(
    const std::vector<std::string>& items, bool first_option, bool second_option,
    bool third_option) {
  return std::make_shared<StringsContainerPropertyValueSelecter>(items, first_option, second_option,
                                                                 third_option);
}

std::shared_ptr<StringsContainerPropertyValueSelecter> make_strings_selecter(
    const std::string& text, bool first_option, bool second_option, bool third_option) {
  // Copies the global locale as it is at this call, so that locale decides which characters are
  // trimmed.
  const std::locale locale;
  const auto blank = [&locale](char c) { return std::isspace(c, locale); };
  std::vector<std::string> items;
  size_t begin = 0;
  for (;;) {
    // Without a further separator find gives npos, which min turns into the text's size, the mark
    // of the last piece. "a; b ;" gives "a", "b" and an empty item.
    const size_t end = std::min(text.find(';', begin), text.size());
    size_t first = begin, last = end;
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    items.emplace_back(text, first, last - first);
    if (end == text.size()) break;
    begin = end + 1;
  }
  return make_strings_selecter(items, first_option, second_option, third_option);
}

}  // namespace halvo::properties
