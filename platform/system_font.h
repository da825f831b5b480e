#pragma once
// Fonts installed on the system, opened by a Windows face name: FreeType
// draws and measures them, fontconfig finds their files. The Windows names
// the program asks for are matched to installed faces first ("Courier New"
// to the metric-compatible Liberation Mono, the other common ones to
// DejaVu), any other name goes through fontconfig, and DejaVu Sans stands in
// for a name nothing matches. A style the face lacks is synthesised: bold by
// thickening the outlines, italic by a slant, underline as a bar from the
// face's own underline position and thickness.
//
// Metrics follow what a Windows program reads from its text metrics:
// `ascent` and `height` in whole pixels, measured from the face's Windows
// ascent and descent (its OS/2 table; the horizontal header when it has
// none), each rounded up, so that no glyph reaches outside the line.
// Advances are whole pixels (hinted), and text is measured as the sum of its
// characters' advances with no kerning, as the Windows text layout does.
//
// A font may be used from several threads: each one keeps its face behind a
// mutex of its own (fonts are made and drawn on loading threads too).
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

// The installed face a name and style resolve to.
struct FontMatch {
  std::string family;  // empty when no face could be found at all
  std::string file;
  int index = 0;        // the face within the file
  bool bold = false;    // the face itself is bold (else bold is synthesised)
  bool italic = false;  // the face itself slants (else italic is synthesised)
  bool monospace = false;
};

// The face for a Windows face name and style. Names compare without regard
// to case.
FontMatch match_font(const std::string& name, bool bold, bool italic);

// The pixel size of a point size at a resolution in dots per inch, rounded
// to nearest as the Windows MulDiv rounds (12 points at 96 dpi: 16 pixels).
// Negative point sizes count as their magnitude; the result is held to
// 1..kMaxFontPixels.
constexpr int kMaxFontPixels = 128;
int font_pixel_size(int points, int dpi);

// A rectangle of pixels: left and top inside, right and bottom outside.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class SystemFont {
 public:
  // A font of `name` at `pixel_size` pixels to the em (held to
  // 1..kMaxFontPixels). Never fails: without any installed face it measures
  // every text as 0 and draws nothing, with a line `pixel_size` high.
  SystemFont(const std::string& name, int pixel_size, bool bold, bool italic, bool underline);
  // The face `match` names (its file and index), with the styles it lacks
  // synthesised; a file that cannot be opened gives a font without a face.
  SystemFont(const FontMatch& match, int pixel_size, bool bold, bool italic, bool underline);
  ~SystemFont();
  SystemFont(const SystemFont&) = delete;
  SystemFont& operator=(const SystemFont&) = delete;

  bool loaded() const { return face_ != nullptr; }
  const FontMatch& match() const { return match_; }
  int pixel_size() const { return pixel_size_; }
  int ascent() const { return ascent_; }
  int height() const { return height_; }
  bool synthetic_bold() const { return synthetic_bold_; }
  bool synthetic_italic() const { return synthetic_italic_; }
  bool underline() const { return underline_; }

  // The advance of one character in pixels. Control characters (below
  // U+0020) have none; a character the face lacks advances as the face's
  // missing-glyph box, which is what is drawn for it.
  int advance(char32_t c);
  // The width of the text: the widest of its lines, split at line feeds and
  // carriage returns. Each element is one character (a 16-bit unit for the
  // framework's text).
  int measure(std::wstring_view text);

  // Draws c white on black into `pixels` (32-bit words, `pitch` words from
  // one row to the next, `width` x `height`), its pen at (pen_x,
  // baseline_y): every pixel the glyph covers gets the coverage as grey in
  // its red, green and blue bytes (the larger of the old and the new grey),
  // its top byte 0. Nothing is drawn outside `clip` or the buffer.
  void render(char32_t c, uint32_t* pixels, int width, int height, int pitch, int pen_x,
              int baseline_y, const PixelBox& clip);

 private:
  struct Face;  // the FreeType library and face, kept out of this header

  int advance_locked(char32_t c);

  std::mutex mutex_;
  std::unique_ptr<Face> face_;
  FontMatch match_;
  int pixel_size_ = 0;
  int ascent_ = 0;
  int height_ = 0;
  bool synthetic_bold_ = false;
  bool synthetic_italic_ = false;
  bool underline_ = false;
  long bold_strength_ = 0;  // outline growth in 1/64 pixel
  int bold_extra_ = 0;      // whole pixels the thickening adds to each advance
  int underline_top_ = 0;   // the bar's first row, counted down from the baseline
  int underline_rows_ = 0;
  // Advances of the 16-bit characters, a page of 256 made on first use;
  // -1 for not measured yet.
  using AdvancePage = std::array<int32_t, 256>;
  std::array<std::unique_ptr<AdvancePage>, 256> advances_;
};

}  // namespace platform
