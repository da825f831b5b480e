// Text of the drawing context: colour codes, justification and word wrap.
#include <algorithm>
#include <cstdint>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"

namespace Kovra {

namespace {

constexpr wchar_t kCaret = L'^';
constexpr int kCodeLength = 8;  // caret, six characters, closing character

// A hexadecimal digit; any other character counts as 0.
uint32_t HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return static_cast<uint32_t>(c - L'0');
  if (c >= L'A' && c <= L'F') return static_cast<uint32_t>(c - L'A' + 10);
  if (c >= L'a' && c <= L'f') return static_cast<uint32_t>(c - L'a' + 10);
  return 0;
}

// The colour of the code whose caret is at `p` (eight characters available).
uint32_t CodeColor(const std::wstring& text, size_t p, uint32_t oldColor) {
  if (text[p + 1] == L'o') return text.compare(p + 1, 6, L"oldclr") == 0 ? oldColor : 0;
  uint32_t value = 0;
  for (size_t i = 1; i <= 6; ++i) value = (value << 4) | HexDigit(text[p + i]);
  return value;
}

}  // namespace

int Graphics::WriteString(const std::wstring& text, int x, int y, int width, int justification,
                          bool draw, int offset, int length, int oldColor) {
  if (oldColor == -1) oldColor = static_cast<int>(color.ToInt());
  if (draw && (justification == 0 || justification == 1)) {
    const int measured = WriteString(text, x, y, width, -1, false, offset, length, oldColor);
    const int64_t room = static_cast<int64_t>(width) - measured;
    x = static_cast<int>(x + (justification == 0 ? room / 2 : room));
  }

  const int64_t textLength = static_cast<int64_t>(text.size());
  int64_t end = static_cast<int64_t>(offset) + length;
  if (length < 0 || end > textLength) end = textLength;
  // A negative offset starts at the first character rather than before it.
  int64_t p = std::max<int64_t>(offset, 0);

  std::wstring segment;
  int advance = 0;
  for (; p < end; ++p) {
    const wchar_t c = text[static_cast<size_t>(p)];
    if (c != kCaret || !writeColoredString) {
      segment += c;
      continue;
    }
    if (p + 1 < end && text[static_cast<size_t>(p + 1)] == kCaret) {
      segment += kCaret;
      ++p;
      continue;
    }
    // An incomplete code ends the text here: neither it nor what follows
    // is drawn or measured.
    if (p > end - kCodeLength) break;
    const uint32_t code = CodeColor(text, static_cast<size_t>(p), static_cast<uint32_t>(oldColor));
    if (draw) {
      DrawString(segment, x + advance, y);
      color =
          Color(static_cast<int32_t>((code >> 16) & 0xFF), static_cast<int32_t>((code >> 8) & 0xFF),
                static_cast<int32_t>(code & 0xFF), color.alpha);
    }
    if (font != nullptr) advance += font->StringWidth(segment);
    segment.clear();
    p += kCodeLength - 1;
  }
  if (draw) DrawString(segment, x + advance, y);
  if (font != nullptr) advance += font->StringWidth(segment);
  return advance;
}

int Graphics::WriteWordWrappedLine(const std::wstring& text, int x, int y, int width,
                                   int justification, bool draw, int offset, int length,
                                   int oldColor, int maxChars) {
  if (static_cast<int64_t>(offset) + length > maxChars) {
    length = maxChars - offset;
    if (length <= 0) return -1;
  }
  return WriteString(text, x, y, width, justification, draw, offset, length, oldColor);
}

int Graphics::WriteWordWrapped(const Rect& rect, const std::wstring& text, int lineSpacing,
                               int justification, int* widest, int maxChars, int* lastWidth) {
  const Color savedColor = color;
  // Opaque colours travel without their alpha byte, so that opaque white
  // never reads as "no old colour" (-1).
  uint32_t packed = color.ToInt();
  if (color.alpha == 255) packed &= 0x00FFFFFF;
  const int oldColor = static_cast<int>(packed);

  const int textLength = static_cast<int>(std::min<size_t>(text.size(), INT32_MAX));
  if (maxChars < 0) maxChars = textLength;

  // Without a font every measure is 0.
  const int ascent = font != nullptr ? font->GetAscent() : 0;
  const int ascentPadding = font != nullptr ? font->GetAscentPadding() : 0;
  const int descent = font != nullptr ? font->GetDescent() : 0;
  if (lineSpacing == -1) lineSpacing = font != nullptr ? font->GetLineSpacing() : 0;

  int yOffset = ascent - ascentPadding;
  int position = 0;
  int lineStart = 0;
  int breakPosition = -1;
  int64_t lineWidth = 0;
  int64_t widthAtBreak = 0;  // the line's width up to its break position
  wchar_t previous = 0;
  int widestSoFar = 0;
  int indent = 0;
  if (lastWidth != nullptr) {
    indent = *lastWidth;
    lineWidth = indent;
  }

  wchar_t c = 0;
  while (position < textLength) {
    c = text[static_cast<size_t>(position)];
    if (c == kCaret && writeColoredString && position + 1 < textLength) {
      if (text[static_cast<size_t>(position) + 1] != kCaret) {
        // A colour code is neither measured nor a place to break.
        position += kCodeLength;
        continue;
      }
      ++position;  // a doubled caret is measured once
    } else if (c == L' ') {
      breakPosition = position;
      widthAtBreak = lineWidth;
    } else if (c == L'\n') {
      breakPosition = position;
      widthAtBreak = lineWidth;
      lineWidth = static_cast<int64_t>(rect.width) + 1;  // forces the break
      ++position;
    }

    lineWidth += font != nullptr ? font->CharWidthKerned(c, previous) : 0;
    previous = c;

    if (lineWidth <= rect.width) {
      ++position;
      continue;
    }

    int width;
    if (breakPosition == -1) {
      // Inside a word: every line takes at least one character.
      if (position < lineStart + 1) ++position;
      width =
          WriteWordWrappedLine(text, rect.x + indent, rect.y + yOffset, rect.width, justification,
                               true, lineStart, position - lineStart, oldColor, maxChars);
      if (width < 0) break;
      if (widest != nullptr && width > *widest) *widest = width;
      if (lastWidth != nullptr) *lastWidth = width;
    } else {
      // A line broken at a space is drawn only when its top is within
      // reach of the clip.
      const int lineTop = static_cast<int>(
          std::clamp(static_cast<double>(rect.y) + yOffset + static_cast<double>(transY),
                     static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
      if (lineTop >= clipRect.y &&
          lineTop < static_cast<int64_t>(clipRect.y) + clipRect.height + lineSpacing) {
        const int drawn =
            WriteWordWrappedLine(text, rect.x + indent, rect.y + yOffset, rect.width, justification,
                                 true, lineStart, breakPosition - lineStart, oldColor, maxChars);
        if (drawn < 0) break;
      }
      // The width of the characters before the break, as drawn; the pixels
      // the line continued from are not its own.
      width = static_cast<int>(std::clamp<int64_t>(widthAtBreak - indent, INT32_MIN, INT32_MAX));
      position = breakPosition + 1;
      if (c != L'\n') {
        while (position < textLength && text[static_cast<size_t>(position)] == L' ') ++position;
      }
    }
    widestSoFar = std::max(widestSoFar, width);
    lineStart = position;
    breakPosition = -1;
    lineWidth = 0;
    previous = 0;
    indent = 0;
    yOffset += lineSpacing;
  }

  if (lineStart < textLength) {
    const int width =
        WriteWordWrappedLine(text, rect.x + indent, rect.y + yOffset, rect.width, justification,
                             true, lineStart, textLength - lineStart, oldColor, maxChars);
    if (width >= 0) {
      widestSoFar = std::max(widestSoFar, width);
      if (widest != nullptr && width > *widest) *widest = width;
      if (lastWidth != nullptr) *lastWidth = width;
      yOffset += lineSpacing;
    }
  } else if (c == L'\n') {
    yOffset += lineSpacing;
    if (lastWidth != nullptr) *lastWidth = 0;
  }

  color = savedColor;
  if (widest != nullptr) *widest = widestSoFar;
  return descent + yOffset - lineSpacing;
}

int Graphics::GetWordWrappedHeight(int width, const std::wstring& text, int lineSpacing,
                                   int* widest) {
  Graphics measure(nullptr);
  measure.SetFont(font);
  return measure.WriteWordWrapped(Rect(0, 0, width, 0), text, lineSpacing, -1, widest, -1, nullptr);
}

}  // namespace Kovra
