#pragma once
// The bitmap font: glyphs are rectangles of images, described by a font
// data. Its point size, scale and tags select the font data's layers; each
// selected layer becomes an active layer with its glyph rectangles and, when
// the font is shown at another size than the layer was made for, a rescaled
// copy of the layer's image. Measuring takes each character's advance as the
// largest over the active layers; drawing queues every glyph of every active
// layer by draw order and then draws the queue.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/base/Utils.h"
#include "framework/graphics/Font.h"

namespace Kovra {

class FontData;
class FontHost;
class FontLayer;
class Graphics;
class MemoryImage;

// One selected layer prepared for the font's current settings.
class ActiveFontLayer {
 public:
  using RectPage = std::array<Rect, 256>;

  ActiveFontLayer() = default;
  ActiveFontLayer(const ActiveFontLayer& other);
  ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
  ~ActiveFontLayer();

  // v scaled for this layer: v x numerator / divisor, truncated toward zero
  // and held to the int range. Measuring and drawing both scale through it,
  // so a text measures exactly as wide as it draws.
  int Scale(int64_t v) const;

  FontLayer* baseLayer = nullptr;
  MemoryImage* image = nullptr;
  bool ownsImage = false;  // a rescaled copy, deleted with this layer
  std::array<std::unique_ptr<RectPage>, 256> glyphRects;
  // The factor the layer was built with; 1 / 1 when not rescaled.
  double scaleNumerator = 1.0;
  double scaleDivisor = 1.0;
  bool rescaled = false;
};

struct GlyphDrawEntry {
  MemoryImage* image = nullptr;
  int x = 0;
  int y = 0;
  Rect sourceRect;
  int drawMode = -1;  // -1: keep the drawing context's mode
  Color color;
  GlyphDrawEntry* next = nullptr;
};

class ImageFont : public Font {
 public:
  static constexpr int kDrawQueueSize = 4096;

  ImageFont(FontHost* app, const std::string& descriptorFileName);
  // The image stays the caller's.
  ImageFont(MemoryImage* image, const std::string& widthsFileName);
  // For the system font: one layer with the empty name over the image; the
  // caller fills its glyphs and then builds the active layers.
  explicit ImageFont(MemoryImage* image);
  ImageFont(const ImageFont& other);
  ~ImageFont() override;

  int StringWidth(const std::wstring& text) override;
  int CharWidth(wchar_t c) override;
  int CharWidthKerned(wchar_t c, wchar_t previous) override;
  // Drawn within the context's clip narrowed to `clipRect` (destination
  // pixels); the all-zero rectangle adds no clip.
  void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                  const Rect& clipRect) override;
  Font* Duplicate() override;

  virtual void BuildActiveLayers();
  virtual void DrawStringEx(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                            const Rect& clipRect, std::vector<Rect>* glyphRects, int* width);
  // The 8-bit forms take each byte as a character code 0..255.
  virtual void DrawStringEx(Graphics* g, int x, int y, const std::string& text, const Color& color,
                            const Rect& clipRect, std::vector<Rect>* glyphRects, int* width);
  virtual int CharWidth(char c);
  virtual int CharWidthKerned(char c, char previous);
  virtual int StringWidth(const std::string& text);
  virtual void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                          const Rect& clipRect);
  virtual void SetPointSize(int pointSize);
  virtual int GetPointSize();
  virtual void SetScale(double scale);
  virtual int GetDefaultPointSize();
  virtual bool AddTag(const std::string& tag);
  virtual bool RemoveTag(const std::string& tag);
  virtual bool HasTag(const std::string& tag);
  virtual std::wstring GetDefine(const std::string& name);
  virtual void Prepare();

  FontData* fontData = nullptr;  // counted
  int pointSize = 0;
  std::vector<std::wstring> tags;  // upper-cased, no duplicates
  bool activeLayersValid = false;
  std::list<ActiveFontLayer> activeLayers;
  double scale = 1.0;

  // One queue for every image font, so all drawing is serialised. Measuring
  // and changing the settings take it too, since either may rebuild the
  // active layers a draw on another thread is reading.
  static CriticalSection sDrawLock;

  // A rescaled layer image larger than this many pixels (as large as any
  // image file may be) is not made: the layer keeps an empty image and
  // draws nothing.
  static constexpr int64_t kMaxRescaledPixels = int64_t{1} << 25;

 private:
  int MeasureKerned(uint32_t c, uint32_t previous);
  int MeasureString(const std::wstring& text);
  void DrawText(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                const Rect& clipRect, std::vector<Rect>* glyphRects, int* width);
};

}  // namespace Kovra
