#include "halvo/LogConfig.h"

#include <atomic>
#include <istream>
#include <mutex>
#include <optional>

#include "halvo/Exception.h"
#include "halvo/File.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/io/FileBuf.h"

namespace halvo {

namespace {

using traits = std::char_traits<char>;
constexpr int eof = traits::eof();

// The C locale's white space, whatever the stream's locale says.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_space(std::istream& in) {
  while (is_space(in.peek())) in.get();
}

void skip_letters(std::istream& in) {
  while (is_letter(in.peek())) in.get();
}

// The rest of the line, its line feed consumed and not kept.
void read_line(std::istream& in, std::string& text) {
  for (int c = in.get(); c != eof && c != '\n'; c = in.get()) text += static_cast<char>(c);
}

// A run of decimal digits. Digits beyond what a 32-bit number can use are
// consumed but not kept, so that a long run never makes a long text.
void read_digits(std::istream& in, std::string& text) {
  constexpr size_t max_digits = 12;
  size_t kept = 0;
  while (is_digit(in.peek())) {
    const char digit = static_cast<char>(in.get());
    if (kept < max_digits) {
      text += digit;
      ++kept;
    } else {
      text.back() = '9';  // any longer run is out of range anyway
    }
  }
}

char escaped(int c) {
  switch (c) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return static_cast<char>(c);
  }
}

// Reads name characters until one of the stops (consumed, returned) or the
// end of input (eof returned); a backslash takes the next character literally.
int read_name(std::istream& in, std::string& name, int stop1, int stop2) {
  for (;;) {
    int c = in.get();
    if (c == eof || c == stop1 || c == stop2) return c;
    if (c == '\\') {
      c = in.get();
      if (c == eof) return eof;
      name += escaped(c);
    } else {
      name += static_cast<char>(c);
    }
  }
}

void read_section(std::istream& in, std::string& name) {
  skip_space(in);
  const int first = in.peek();
  if (first == '"' || first == '\'') {
    in.get();
    const int end = read_name(in, name, first, ']');
    // After the closing mark comes the closing bracket. A name cut short by
    // "]" has already consumed it.
    if (end == first) {
      skip_space(in);
      in.get();
    }
    return;
  }
  read_name(in, name, ']', ']');
}

LogFilter& record_for(const std::string& section) {
  if (section == "!") return master_log_filter();
  if (section == "*") return default_log_filter();
  return named_log_filter(section);
}

void apply_value(LogFilter& record, int kinds, int32_t n) {
  for (int kind = 0; kind < 3; ++kind) {
    if (!(kinds & (1 << kind))) continue;
    int32_t& limit = log_limit(record, kind);
    if (n > 0) {
      if (limit < n) limit = n;
    } else if (n == -2147483647) {
      if (limit > -1) limit = -1;
    } else if (n < 0) {
      const int64_t lowered = -static_cast<int64_t>(n) - 1;
      if (limit > lowered) limit = static_cast<int32_t>(lowered);
    } else {
      limit = 0;
    }
  }
}

}  // namespace

LogConfigToken::Type LogConfigToken::next(std::istream& in) {
  text.clear();
  skip_space(in);
  const int c = in.get();
  switch (c) {
    case eof:
      type = end;
      break;
    case '[':
      read_section(in, text);
      type = section;
      break;
    case 'e':
      skip_letters(in);
      type = key_error;
      break;
    case 'w':
      skip_letters(in);
      type = key_warning;
      break;
    case 'i':
      skip_letters(in);
      type = key_info;
      break;
    case '+':
    case '-': {
      skip_space(in);
      const int after = in.peek();
      if (after == '=') throw_exception("NOT IMPLEMENTED");
      if (after == eof) {
        type = stray;
        break;
      }
      text += static_cast<char>(c);
      skip_space(in);
      const int magnitude = in.peek();
      if (magnitude == '*') {
        in.get();
        text += '*';
      } else if (is_digit(magnitude)) {
        read_digits(in, text);
      } else {
        text += '*';  // the character stays for the next token
      }
      type = value;
      break;
    }
    case '=': {
      skip_space(in);
      int sign = in.peek();
      if (sign == '+' || sign == '-')
        in.get();
      else
        sign = 0;
      skip_space(in);
      const int magnitude = in.peek();
      if (magnitude == '*') {
        in.get();
        text = sign == '-' ? "-*" : "+*";
      } else {
        if (sign) text += static_cast<char>(sign);
        if (is_digit(magnitude))
          read_digits(in, text);
        else
          text += '*';
      }
      type = value;
      break;
    }
    case '*':
      text = "+*";
      type = value;
      break;
    case ';':
      read_line(in, text);
      type = comment;
      break;
    case '/':
      if (in.get() == '/') {
        read_line(in, text);
        type = comment;
      } else {
        type = stray;
      }
      break;
    case '#':
      skip_letters(in);
      skip_space(in);
      read_line(in, text);
      type = directive;
      break;
    default:
      text += static_cast<char>(c);
      type = stray;
      break;
  }
  return type;
}

int32_t log_config_value(const std::string& text) {
  if (text.size() == 2 && text[1] == '*') return text[0] == '-' ? -2147483647 : 2147483647;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t number = 0;
  for (; i < text.size() && is_digit(static_cast<unsigned char>(text[i])); ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > 2147483648LL) number = 2147483648LL;
  }
  if (negative) number = -number;
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  return static_cast<int32_t>(number);
}

void parse_log_config(std::istream& in) {
  // Records are made and copied under the global log lock, like every other
  // change of them; nothing in here logs.
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  std::string section;
  LogConfigToken::Type pending = LogConfigToken::end;
  LogConfigToken token;
  while (in) {
    const LogConfigToken::Type type = token.next(in);
    if (type == LogConfigToken::end) break;
    if (type == LogConfigToken::section) {
      section = token.text;
      if (section != "*" && section != "!") named_log_filter(section);
    } else if (type == LogConfigToken::value) {
      int kinds = log_kind::error | log_kind::warning | log_kind::info;
      if (pending == LogConfigToken::key_error)
        kinds = log_kind::error;
      else if (pending == LogConfigToken::key_warning)
        kinds = log_kind::warning;
      else if (pending == LogConfigToken::key_info)
        kinds = log_kind::info;
      apply_value(record_for(section), kinds, log_config_value(token.text));
      if (section == "*") detail::copy_default_log_filter_to_named();
    }
    if (type != LogConfigToken::comment) pending = type;
  }
}

void load_log_config() {
  // A broken configuration must not end a program that merely opened a log
  // line: its failure is kept, the suspension is lifted, and only then is it
  // reported (the configuration is no longer pending, so this cannot recurse).
  std::optional<Exception> failure;
  {
    struct Suspend {
      Suspend() { std::atomic_ref<int32_t>(master_log_filter().suspend_count).fetch_add(1); }
      ~Suspend() { std::atomic_ref<int32_t>(master_log_filter().suspend_count).fetch_sub(1); }
    } suspend;
    try {
      File file;
      if (open_file(file, log_config_name().c_str(), open_mode::in)) {
        io::FileBuf buffer(file.handle(), open_mode::in);
        std::istream in(&buffer);
        parse_log_config(in);
      }
    } catch (const Exception& error) {
      failure.emplace(error);
    } catch (const std::exception& error) {
      failure.emplace(error.what());
    }
  }
  if (failure) report_failure(HALVO_SOURCE_LOCATION, *failure);
}

}  // namespace halvo
