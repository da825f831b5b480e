/*
 * Turns error details into bounded, terminated text and uses it as exception messages and log
 * lines. A chain is formatted recursively: each link appends after what its inner links wrote, and
 * derived links put their own sentence in front. Character counts returned by one step give the
 * next step its offset and remaining room, so they must stay below the buffer size. An exception
 * formats its chain at construction, whereas an empty message is filled in on the first request
 * for it.
 */
#include "halvo/Exception.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "halvo/Log.h"
#include "platform/system.h"

namespace halvo {

namespace {

// Copies at most size - 1 characters of text (null counts as empty) and
// terminates; returns the characters copied.
int copy_cut(char* buffer, int size, const char* text) {
  if (!buffer || size <= 0) return 0;
  size_t length = text ? std::strlen(text) : 0;
  // One character is reserved for the terminator: with size 8, a text of 10 characters is cut to 7
  // and the zero goes to index 7. Size 1 gives an empty string.
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  if (length) std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return static_cast<int>(length);
}

}  // namespace

// ---- ErrorInfo ----------------------------------------------------------------

ErrorInfo::ErrorInfo(const char* context_text, ErrorInfo* next_link)
    : context(context_text), next(next_link) {}

ErrorInfo::~ErrorInfo() = default;

int ErrorInfo::format(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  int position = 0;
  if (next) {
    position = next->format(buffer, size);
    // A link may report what it wanted to write; never go past the buffer.
    if (position < 0) position = 0;
    // Keeps room at 1 or more below, so the terminator has a place and the unsigned size passed to
    // snprintf cannot wrap.
    if (position > size - 1) position = size - 1;
  }
  if (context && *context) {
    const int room = size - position;
    const int wanted =
        std::snprintf(buffer + position, static_cast<size_t>(room), " ('%s')", context);
    // snprintf returns the length it wanted, not what fitted. With size 10 and position 6, room is
    // 4; context "abc" wants 8 characters, so 3 are counted and position ends at 9, on the
    // terminator.
    if (wanted > 0) position += wanted < room ? wanted : room - 1;
  }
  return position;
}

TextualErrorInfo::TextualErrorInfo(const char* text_value, const char* context_text,
                                   ErrorInfo* next_link)
    : ErrorInfo(context_text, next_link), text(text_value) {}

int TextualErrorInfo::format(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  const int written = copy_cut(buffer, size, text);
  // The base call starts on the terminator just written and overwrites it, which joins the two
  // parts. At least one character of room is left because copy_cut stops at size - 1.
  return written + ErrorInfo::format(buffer + written, size - written);
}

SystemErrorInfo::SystemErrorInfo(uint32_t code_value, const char* context_text,
                                 ErrorInfo* next_link)
    : ErrorInfo(context_text, next_link), code_(0) {
  set_code(code_value);
}

void SystemErrorInfo::set_code(uint32_t code_value) {
  // When the last error is 0 as well, the code stays 0 and format writes no sentence, only the
  // links and context.
  code_ = code_value ? code_value : static_cast<uint32_t>(platform::last_error());
}

int SystemErrorInfo::format(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  const std::string sentence =
      code_ ? platform::error_text(static_cast<int>(code_)) : std::string();
  int written = copy_cut(buffer, size, sentence.c_str());
  // The system's sentences may end in a line break; keep at least the first
  // character.
  while (written > 1 && (buffer[written - 1] == '\r' || buffer[written - 1] == '\n'))
    buffer[--written] = 0;
  return written + ErrorInfo::format(buffer + written, size - written);
}

std::ostream& operator<<(std::ostream& out, const ErrorInfo& chain) {
  char text[4096];
  chain.format(text, sizeof text);
  return out << text;
}

std::ostream& operator<<(std::ostream& out, const SourceLocation& location) {
  if (location.file && *location.file) out << location.file << '(' << location.line << ") : ";
  if (location.function && *location.function) out << location.function << " : ";
  return out;
}

// ---- type names ---------------------------------------------------------------

int readable_type_name(const std::type_info& type, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // In the Itanium C++ ABI, type information of class types derives from __class_type_info.
  // Demangled names carry no keyword, so the prefix is added here; structs get "class " too.
  const bool is_class = dynamic_cast<const abi::__class_type_info*>(&type) != nullptr;
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const char* name = (status == 0 && demangled) ? demangled : type.name();
  int written = 0;
  if (is_class) written = copy_cut(buffer, size, "class ");
  written += copy_cut(buffer + written, size - written, name);
  // Freed only after the copy, since name may point into it; null is accepted when demangling
  // failed.
  std::free(demangled);
  return written;
}

std::string readable_type_name(const std::type_info& type) {
  char name[1024];
  readable_type_name(type, name, sizeof name);
  return name;
}

// ---- Exception ----------------------------------------------------------------

Exception::Exception() { message_[0] = 0; }

Exception::Exception(const char* message) { copy_cut(message_, message_size, message); }

Exception::Exception(const ErrorInfo& chain) {
  message_[0] = 0;
  chain.format(message_, message_size);
  // A link's format override may leave the buffer unterminated, so the end is forced.
  message_[message_size - 1] = 0;
}

Exception::Exception(const Exception& other) : std::exception(other) {
  std::memcpy(message_, other.message_, sizeof message_);
}

Exception& Exception::operator=(const Exception& other) {
  std::exception::operator=(other);
  std::memcpy(message_, other.message_, sizeof message_);
  return *this;
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
  if (!message_[0]) {
    // Deferred until here because typeid and the virtual call see the derived class only once
    // construction has finished.
    fill_message(message_);
    message_[message_size - 1] = 0;
  }
  return message_;
}

void Exception::fill_message(char* buffer) const {
  readable_type_name(typeid(*this), buffer, message_size);
}

// ---- reporting ----------------------------------------------------------------

bool report_failure(const SourceLocation& location, const std::exception& failure) {
  LogLine line = log_channels::exception().line();
  // A line that tests false skips the formatting, including the call to what().
  if (line) {
    line << readable_type_name(typeid(failure)) << "\n    " << location << "\n    "
         << failure.what() << std::endl;
  }
  return false;
}

void throw_exception(const char* message) { throw Exception(message); }

}  // namespace halvo
