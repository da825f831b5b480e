#include "halvo/mobrin_game/utils/NumberSuffix.h"

#include <climits>
#include <cstdint>

namespace halvo::mobrin_game {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the "_" of a number suffix stands, or npos.
size_t suffix_start(std::string_view text) {
  size_t digits = text.size();
  while (digits > 0 && is_digit(text[digits - 1])) --digits;
  // At least one digit, and an "_" before them that is not the whole rest.
  if (digits == text.size() || digits == 0 || text[digits - 1] != '_')
    return std::string_view::npos;
  return digits - 1;
}

}  // namespace

bool parse_number_suffix(std::string_view text, int* number) {
  const size_t start = suffix_start(text);
  if (start == std::string_view::npos) return false;
  if (number != nullptr) {
    int64_t value = 0;
    for (size_t i = start + 1; i < text.size(); ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > INT_MAX) {
        value = INT_MAX;
        break;
      }
    }
    *number = static_cast<int>(value);
  }
  return true;
}

void strip_number_suffix(std::string& text) {
  const size_t start = suffix_start(text);
  if (start != std::string::npos) text.erase(start);
}

}  // namespace halvo::mobrin_game
