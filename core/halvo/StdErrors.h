#pragma once
// Standard exceptions with the core library's failure report in front.
#include "halvo/Exception.h"

namespace halvo {

// Each reports an exception of its type with the message (report_failure),
// then throws a new one with the same message. A null message counts as empty.
[[noreturn]] void throw_logic_error(const SourceLocation& location, const char* message);
[[noreturn]] void throw_domain_error(const SourceLocation& location, const char* message);
[[noreturn]] void throw_runtime_error(const SourceLocation& location, const char* message);

}  // namespace halvo
