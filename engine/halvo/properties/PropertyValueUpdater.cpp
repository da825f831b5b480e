/*
 * Turns property text into the typed values the updaters pass on. Pairs and colours go through
 * read_int_list and are then accepted or refused by how many numbers came out. A false return
 * makes the updater leave its target alone; the bool, number and string overloads always return
 * true, so text without a number still arrives, as 0.
 */
#include "halvo/properties/PropertyValueUpdater.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

namespace halvo {

std::string to_string(bool value) { return value ? "true" : "false"; }

}  // namespace halvo

namespace halvo::properties {

PropertyValueUpdaterBase::~PropertyValueUpdaterBase() = default;

void PropertyValueUpdaterBase::update(const std::string&) {}

void read_int_list(const std::string& text, std::vector<int>& values) {
  values.clear();
  std::istringstream stream(text);
  // Keeps the global locale's digit grouping out: with commas as group marks "1,234" would be read
  // as one number instead of 1 and 234.
  stream.imbue(std::locale::classic());
  for (;;) {
    int value;
    // A number beyond the int range fails here too and ends the list: "1;99999999999;3" gives only
    // 1.
    if (!(stream >> value)) return;
    values.push_back(value);
    char separator;
    // Skips white space before the separator, so "12 ; 34" gives both numbers. A trailing
    // separator adds nothing to the list.
    if (!(stream >> separator)) return;
  }
}

namespace conversion {
namespace {

// atoi's reading (leading white space, optional sign, decimal digits up to
// the first other character, 0 without digits), but a number beyond the int
// range gives the nearest limit instead of undefined behaviour.
int text_to_int(const std::string& text) {
  // strtoll stops at the long long limits, so even longer digit strings end up clamped below.
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool two_ints(const std::string& text, int& first, int& second) {
  std::vector<int> numbers;
  read_int_list(text, numbers);
  // Tested before either output is written: "5" or "1;2;3" leaves both as they were.
  if (numbers.size() != 2) return false;
  first = numbers[0];
  second = numbers[1];
  return true;
}

bool color_from(const std::vector<int>& numbers, Kovra::Color& value) {
  // Indexes without a check; both callers make sure of at least three numbers.
  value = Kovra::Color(numbers[0], numbers[1], numbers[2], numbers.size() >= 4 ? numbers[3] : 255);
  return true;
}

}  // namespace

bool parse(const std::string& text, bool& value) {
  value = text == "true";
  return true;
}

bool parse(const std::string& text, int& value) {
  value = text_to_int(text);
  return true;
}

bool parse(const std::string& text, unsigned int& value) {
  // With a 32-bit int "-1" becomes 4294967295, while "3000000000" is clamped to 2147483647 first.
  value = static_cast<unsigned int>(text_to_int(text));
  return true;
}

bool parse(const std::string& text, float& value) {
  const double number = std::strtod(text.c_str(), nullptr);
  // Narrowing a finite double beyond the float range is undefined; give the
  // infinity the hardware conversion would.
  if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
    value = number > 0 ? std::numeric_limits<float>::infinity()
                       : -std::numeric_limits<float>::infinity();
  } else {
    value = static_cast<float>(number);
  }
  return true;
}

bool parse(const std::string& text, std::string& value) {
  value = text;
  return true;
}

bool parse(const std::string& text, math::Point2<int>& value) {
  return two_ints(text, value.x, value.y);
}

bool parse(const std::string& text, math::Vector2<int>& value) {
  return two_ints(text, value.x, value.y);
}

bool parse(const std::string& text, math::Dimensions2<int>& value) {
  return two_ints(text, value.width, value.height);
}

bool parse_stored_color(const std::string& text, Kovra::Color& value) {
  std::vector<int> numbers;
  read_int_list(text, numbers);
  if (numbers.size() != 3 && numbers.size() != 4) return false;
  return color_from(numbers, value);
}

bool parse_passed_color(const std::string& text, Kovra::Color& value) {
  std::vector<int> numbers;
  read_int_list(text, numbers);
  if (numbers.size() < 3) return false;
  return color_from(numbers, value);
}

}  // namespace conversion
}  // namespace halvo::properties
