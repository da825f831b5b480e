#include "framework/fonts/FontHost.h"

namespace Kovra {

FontHost* gFontHost = nullptr;

}  // namespace Kovra
