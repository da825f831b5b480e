#pragma once
// A font installed on the system, by face name, point size and style. It
// measures text through the platform's font layer and draws by rendering the
// font once, on its first draw, into an image of glyph cells wrapped in an
// image font; from then on drawing is image-font drawing (the drawing
// context's colour, clipping and draw mode, on any back-end).
//
// The rendered image holds the characters 31 to 255 in cells 0 to 224 and
// U+0400 to U+04FF in cells 225 to 480, one row of cells each twice as wide
// as a capital W and twice as high as a line. A character of any other page
// gets its page rendered on the first draw that needs it, as a layer of its
// own, so that what is drawn is its own glyph with the advance it measures.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"

namespace platform {
class SystemFont;
}

namespace Kovra {

class FontHost;
class ImageFont;
class MemoryImage;

class SysFont : public Font {
 public:
  // Windows' character set for Cyrillic, which the second form asks for.
  static constexpr int kRussianCharSet = 204;
  // The screen's resolution here, in dots per inch.
  static constexpr int kScreenDpi = 96;

  // `charSet` is kept for callers that read it: text is wide, so every
  // character reaches the face whatever the set.
  SysFont(FontHost* host, const std::string& faceName, int pointSize, int charSet = 0,
          bool bold = false, bool italics = false, bool underline = false);
  // The same on the program's font host, with the Cyrillic set at 96 dpi.
  SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italics = false,
          bool underline = false);
  ~SysFont() override;
  SysFont& operator=(const SysFont&) = delete;

  int StringWidth(const std::wstring& text) override;
  void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                  const Rect& clipRect) override;
  // A font of the same settings, metrics and host, without the rendered
  // image: it renders its own on its first draw.
  Font* Duplicate() override;

  // Renders pages 0 and 4 into a new image font. DrawString calls it once,
  // however many threads draw the font for the first time at once.
  virtual void RenderToImageFont();

  // Cell geometry of the rendered image.
  static constexpr int kCellCount = 514;
  static constexpr int kFirstCharacter = 31;
  static constexpr int kCyrillicFirstCell = 225;

  FontHost* app;
  std::string faceName;
  int pointSize;
  int charSet;
  bool bold;
  bool italics;
  bool underline;
  ImageFont* imageFont = nullptr;  // owned; null until the first draw
  int cellWidth = 0;               // of the rendered cells, set by the render

 private:
  SysFont(const SysFont& other);
  // The face at this font's size and style; made by the constructors.
  void OpenFace(int dpi);
  // Renders the page of every character of the text that has none yet.
  void RenderMissingPages(const std::wstring& text);
  void RenderPage(int page);

  int dpi_ = kScreenDpi;
  std::unique_ptr<platform::SystemFont> face_;
  std::once_flag rendered_;
  // The images the glyphs are drawn from: the first render's, then one per
  // further page. The image font's layers point into them.
  std::vector<std::unique_ptr<MemoryImage>> images_;
  std::mutex pagesMutex_;  // one page render at a time
  std::array<std::atomic<bool>, 256> pageRendered_{};
};

}  // namespace Kovra
