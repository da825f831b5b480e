#include "halvo/mobrin_game/actions/NamedProperties.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "halvo/stream.h"

namespace halvo::mobrin_game {

namespace {

// The blanks the C library skips before a number.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(std::string_view text, size_t& at) {
  while (at < text.size() && is_blank(text[at])) ++at;
}

// An optional sign, then decimal digits as far as they go, clamped to the
// range of int. False when no digit follows (nothing is consumed then).
bool read_int(std::string_view text, size_t& at, int& out) {
  size_t i = at;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !is_digit(text[i])) return false;
  // Accumulated past the limit only until it is passed, so this cannot overflow.
  constexpr int64_t limit = int64_t{std::numeric_limits<int>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (magnitude <= limit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max())
    out = std::numeric_limits<int>::max();
  else if (value < std::numeric_limits<int>::min())
    out = std::numeric_limits<int>::min();
  else
    out = static_cast<int>(value);
  at = i;
  return true;
}

// Whether a number that lies beyond float's range is too big (rather than
// too small): where its first significant digit stands, moved by its
// exponent. The text is one from_chars matched, without its sign.
bool beyond_float_is_large(std::string_view number) {
  size_t i = 0;
  int64_t whole_digits = 0, leading_zeros = 0;
  bool significant = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    significant = significant || number[i] != '0';
    whole_digits += significant ? 1 : 0;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      significant = significant || number[i] != '0';
      leading_zeros += significant ? 0 : 1;
    }
  }
  int64_t place = whole_digits > 0 ? whole_digits : -leading_zeros;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    int64_t exponent = 0;
    for (; i < number.size() && is_digit(number[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    place += negative ? -exponent : exponent;
  }
  return place > 0;
}

// As the C library reads a float, but with '.' whatever the locale: blanks,
// an optional sign, then as much as reads as a number; no number gives 0.
// Beyond the range of float: infinity when too big, 0 when too small.
float parse_float(std::string_view text) {
  size_t at = 0;
  skip_blanks(text, at);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // from_chars takes a '-' but no '+'; the sign was taken above, so a
  // second one ("--5") is no number, as for the C library.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) return 0.0f;
  const char* first = text.data() + at;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error == std::errc::invalid_argument) return 0.0f;
  if (error == std::errc::result_out_of_range) {
    value = beyond_float_is_large(std::string_view(first, static_cast<size_t>(end - first)))
                ? std::numeric_limits<float>::infinity()
                : 0.0f;
  }
  return negative ? -value : value;
}

template <class Pair>
bool parse_pair(std::string_view text, Pair& out) {
  int values[2] = {0, 0};
  size_t at = 0;
  for (int& value : values) {
    skip_blanks(text, at);
    if (!read_int(text, at, value)) return false;
    // Exactly one separator character, whatever it is; the text may end
    // after the last number.
    skip_blanks(text, at);
    if (at < text.size()) ++at;
  }
  out.x = values[0];
  out.y = values[1];
  return true;
}

}  // namespace

void NamedProperties::set(const std::string& key, const std::string& value) {
  properties_[key] = value;
}

void NamedProperties::set(const std::string& key, const char* value) { properties_[key] = value; }

void NamedProperties::set(const std::string& key, int value) {
  properties_[key] = std::to_string(value);
}

void NamedProperties::set(const std::string& key, float value) {
  // "%0.2f", but never with the locale's decimal comma: these texts are read
  // back on other machines.
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  // 64 characters hold every float in fixed notation (at most 39 digits).
  properties_[key] = error == std::errc() ? std::string(text, end) : std::string();
}

void NamedProperties::set(const std::string& key, bool value) {
  properties_[key] = value ? "true" : "false";
}

bool NamedProperties::get_string(const std::string& key, std::string& out) const {
  const auto found = properties_.find(key);
  if (found == properties_.end()) return false;
  out = found->second;
  return true;
}

bool NamedProperties::get_float(const std::string& key, float& out) const {
  const auto found = properties_.find(key);
  if (found == properties_.end()) return false;
  out = parse_float(found->second);
  return true;
}

bool NamedProperties::get_int(const std::string& key, int& out) const {
  const auto found = properties_.find(key);
  if (found == properties_.end()) return false;
  const std::string_view text = found->second;
  size_t at = 0;
  skip_blanks(text, at);
  int value = 0;
  out = read_int(text, at, value) ? value : 0;
  return true;
}

bool NamedProperties::get_bool(const std::string& key, bool& out) const {
  const auto found = properties_.find(key);
  if (found == properties_.end()) return false;
  out = found->second == "true";
  return true;
}

bool NamedProperties::get_point(const std::string& key, math::Point2<int>& out) const {
  const auto found = properties_.find(key);
  return found != properties_.end() && parse_pair(found->second, out);
}

bool NamedProperties::get_vector(const std::string& key, math::Vector2<int>& out) const {
  const auto found = properties_.find(key);
  return found != properties_.end() && parse_pair(found->second, out);
}

io::OStream& operator<<(io::OStream& out, const NamedProperties& properties) {
  return out << int32_t{0} << properties.name() << properties.properties();
}

io::IStream& operator>>(io::IStream& in, NamedProperties& properties) {
  int32_t version = 0;
  std::string name;
  in >> version >> name;
  properties.set_name(std::move(name));
  // The map reader clears the map, bounds the count by the bytes that remain
  // and keeps the pairs read before a failure.
  return in >> properties.properties();
}

}  // namespace halvo::mobrin_game
