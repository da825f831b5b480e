#pragma once
// The log configuration "<base>.log.ini": sections name records ("!" the
// master, "*" the default, anything else a channel name), keys pick a kind
// for the value that directly follows them, values raise, lower or set
// limits. Every token is recognised by its first character.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace halvo {

class LogConfigToken {
 public:
  enum Type { end, section, key_error, key_warning, key_info, value, comment, directive, stray };

  // Skips white space and reads one token. A sign followed by "=" throws
  // halvo::Exception("NOT IMPLEMENTED").
  Type next(std::istream& in);

  Type type = end;
  std::string text;  // section name, value text, comment or directive line
};

// A value text as a number: "+*" (or any sign and "*") 2147483647, "-*"
// -2147483647, otherwise a decimal integer with optional sign (0 without
// digits), clamped to 32 bits.
int32_t log_config_value(const std::string& text);

// Applies every token of the stream to the log records, until the end or a
// failure of the stream. Exceptions of the tokenizer propagate; the settings
// applied before them stay.
void parse_log_config(std::istream& in);

// Reads and applies the configuration file (declared in Log.h as well).
void load_log_config();

}  // namespace halvo
