#include "framework/base/Color.h"

#include <type_traits>

namespace Kovra {

// Colours are copied by value everywhere and packed only at the edges; keep
// the type a plain four-int record.
static_assert(sizeof(Color) == 16);
static_assert(std::is_trivially_copyable_v<Color>);
static_assert(&Color::White == &Color::OpaqueWhite);

}  // namespace Kovra
