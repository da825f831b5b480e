// A system font. Its metrics are measured when the font back-end opens the
// face; until then height and ascent are 0.
#include "framework/fonts/SysFont.h"

namespace Kovra {

SysFont::SysFont(KovraAppBase* application, const std::string& face, int points, int characterSet,
                 bool isBold, bool isItalic, bool isUnderlined)
    : app(application),
      faceName(face),
      pointSize(points),
      charSet(characterSet),
      bold(isBold),
      italics(isItalic),
      underline(isUnderlined) {}

SysFont::~SysFont() = default;

}  // namespace Kovra
