#pragma once
// The abstract font through which every layer measures and draws text. The
// kinds (image fonts, system fonts) set the four metrics when they are built
// and replace the measuring and drawing operations; callers see only this.
// All metrics are whole pixels; text is wide (one 16-bit unit per element).
#include <cstdint>
#include <string>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"

namespace Kovra {

class Graphics;

class Font {
 public:
  Font() = default;
  Font(const Font& other) = default;
  Font& operator=(const Font&) = delete;
  virtual ~Font();

  // Plain reads of the metrics; no kind replaces them.
  virtual int GetAscent();
  virtual int GetAscentPadding();
  virtual int GetDescent();
  virtual int GetHeight();
  virtual int GetLineSpacingOffset();
  virtual int GetLineSpacing();

  // The base measures every text as 0 wide.
  virtual int StringWidth(const std::wstring& text);
  // The width of the one-character string.
  virtual int CharWidth(wchar_t c);
  // `previous` is 0 for no previous character; the base ignores it.
  virtual int CharWidthKerned(wchar_t c, wchar_t previous);
  // Draws with the baseline at y, within the context's clip narrowed to
  // `clipRect` (destination pixels; the all-zero rectangle adds no clip).
  // The base draws nothing.
  virtual void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                          const Rect& clipRect);
  // A new font of the same kind and settings, owned by the caller.
  virtual Font* Duplicate() = 0;

  int32_t ascent = 0;
  int32_t ascentPadding = 0;
  int32_t height = 0;
  int32_t lineSpacingOffset = 0;
};

}  // namespace Kovra
