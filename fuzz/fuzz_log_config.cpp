// The log configuration parser on arbitrary bytes: it may throw the core
// library's exception ("NOT IMPLEMENTED"), nothing else, and never crashes,
// hangs or grows without bound.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "halvo/Exception.h"
#include "halvo/Log.h"
#include "halvo/LogConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    halvo::parse_log_config(in);
  } catch (const halvo::Exception&) {
  }
  // Records made by one input must not pile up over millions of them.
  halvo::detail::reset_logging_for_tests();
  return 0;
}
