#pragma once
// The empty text an inventory object names when it has no scene or type.
#include <string>

namespace halvo::orlen_vale {

inline const std::string& empty_text() {
  static const std::string empty;
  return empty;
}

}  // namespace halvo::orlen_vale
