/*
 * Metrics come from stored fields, while both character widths go through the virtual StringWidth,
 * so a kind that replaces only that method changes them too.
 */
#include "framework/graphics/Font.h"

namespace Kovra {

Font::~Font() = default;

int Font::GetAscent() { return ascent; }

int Font::GetAscentPadding() { return ascentPadding; }

// Derived on each call from two fields: height 20 and ascent 15 give 5.
int Font::GetDescent() { return height - ascent; }

int Font::GetHeight() { return height; }

int Font::GetLineSpacingOffset() { return lineSpacingOffset; }

// A negative offset makes this smaller than the height.
int Font::GetLineSpacing() { return height + lineSpacingOffset; }

int Font::StringWidth(const std::wstring&) { return 0; }

int Font::CharWidth(wchar_t c) { return StringWidth(std::wstring(1, c)); }

int Font::CharWidthKerned(wchar_t c, wchar_t) { return CharWidth(c); }

void Font::DrawString(Graphics*, int, int, const std::wstring&, const Color&, const Rect&) {}

}  // namespace Kovra
