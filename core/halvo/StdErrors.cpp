/*
 * The three throwers share one template and differ only in the exception type they pass to it.
 */
#include "halvo/StdErrors.h"

#include <stdexcept>

namespace halvo {

namespace {

template <class E>
[[noreturn]] void report_and_throw(const SourceLocation& location, const char* message) {
  // A standard exception must not be built from a null character pointer, so null is replaced
  // before either object is made.
  const char* text = message ? message : "";
  {
    const E reported(text);
    report_failure(location, reported);
  }
  throw E(text);
}

}  // namespace

void throw_logic_error(const SourceLocation& location, const char* message) {
  report_and_throw<std::logic_error>(location, message);
}

void throw_domain_error(const SourceLocation& location, const char* message) {
  report_and_throw<std::domain_error>(location, message);
}

void throw_runtime_error(const SourceLocation& location, const char* message) {
  report_and_throw<std::runtime_error>(location, message);
}

}  // namespace halvo
