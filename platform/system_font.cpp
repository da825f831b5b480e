// System fonts over FreeType, their files found by fontconfig.
#include "platform/system_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <tuple>

#include "platform/leak_check.h"

namespace platform {

namespace {

std::string lower_ascii(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Windows face names and the installed family each stands for. Courier New
// goes to the face made with its metrics, so that text laid out for it
// keeps its width; the others go to DejaVu, which every system here has.
struct NameMapping {
  const char* windows_name;  // lower case
  const char* family;
};
constexpr NameMapping kNameMappings[] = {
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"lucida console", "DejaVu Sans Mono"},
    {"consolas", "DejaVu Sans Mono"},
    {"fixedsys", "DejaVu Sans Mono"},
    {"terminal", "DejaVu Sans Mono"},
    {"lucida sans typewriter", "DejaVu Sans Mono"},
    {"times new roman", "DejaVu Serif"},
    {"times", "DejaVu Serif"},
    {"georgia", "DejaVu Serif"},
    {"ms serif", "DejaVu Serif"},
    {"palatino linotype", "DejaVu Serif"},
    {"book antiqua", "DejaVu Serif"},
    {"garamond", "DejaVu Serif"},
    {"cambria", "DejaVu Serif"},
    {"arial", "DejaVu Sans"},
    {"arial black", "DejaVu Sans"},
    {"tahoma", "DejaVu Sans"},
    {"verdana", "DejaVu Sans"},
    {"ms sans serif", "DejaVu Sans"},
    {"microsoft sans serif", "DejaVu Sans"},
    {"ms shell dlg", "DejaVu Sans"},
    {"ms shell dlg 2", "DejaVu Sans"},
    {"segoe ui", "DejaVu Sans"},
    {"trebuchet ms", "DejaVu Sans"},
    {"calibri", "DejaVu Sans"},
    {"system", "DejaVu Sans"},
    {"small fonts", "DejaVu Sans"},
    {"lucida sans unicode", "DejaVu Sans"},
    {"comic sans ms", "DejaVu Sans"},
    {"impact", "DejaVu Sans"},
};

constexpr const char* kFallbackFamily = "DejaVu Sans";

// fontconfig is asked under one lock, and what it answered is kept: fonts
// are made on loading threads, and the same few names are asked for again
// and again.
std::mutex& fontconfig_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Loads fontconfig's configuration and font list, once per process.
// fontconfig 2.14's configuration parser loses a few hundred bytes on the
// way, which the leak checker would blame on the first font made; they are
// lost once, so the checker is told to look away while it loads.
void load_fontconfig() {
  leak_check::pause();
  FcInit();
  leak_check::resume();
}

// Asks fontconfig for `family` in the style. With `exact`, only a face of
// that very family counts; without, whatever fontconfig substitutes does.
// Only outline faces are taken (the font is drawn at any size).
bool ask_fontconfig(const std::string& family, bool bold, bool italic, bool exact, FontMatch* out) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (found == nullptr) return false;

  bool ok = true;
  FcBool scalable = FcFalse;
  if (FcPatternGetBool(found, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) ok = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) ok = false;

  // A face may carry several family names ("DejaVu Sans" and "DejaVu Sans
  // Condensed"); the asked one is reported when it is among them.
  std::string matched_family;
  const std::string wanted = lower_ascii(family);
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    const std::string candidate = reinterpret_cast<const char*>(name);
    if (i == 0) matched_family = candidate;
    if (lower_ascii(candidate) == wanted) {
      matched_family = candidate;
      break;
    }
  }
  if (exact && lower_ascii(matched_family) != wanted) ok = false;

  if (ok) {
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    FcPatternGetInteger(found, FC_SPACING, 0, &spacing);
    out->family = matched_family;
    out->file = reinterpret_cast<const char*>(file);
    out->index = index;
    out->bold = weight >= FC_WEIGHT_DEMIBOLD;
    out->italic = slant != FC_SLANT_ROMAN;
    out->monospace = spacing >= FC_MONO;
  }
  FcPatternDestroy(found);
  return ok;
}

FontMatch find_font(const std::string& name, bool bold, bool italic) {
  const std::string key = lower_ascii(name);
  const char* mapped = nullptr;
  for (const NameMapping& mapping : kNameMappings)
    if (key == mapping.windows_name) mapped = mapping.family;

  FontMatch match;
  if (mapped != nullptr) {
    if (ask_fontconfig(mapped, bold, italic, true, &match)) return match;
  } else if (!key.empty()) {
    if (ask_fontconfig(name, bold, italic, true, &match)) return match;
  }
  if (ask_fontconfig(kFallbackFamily, bold, italic, true, &match)) return match;
  // No DejaVu either: whatever the system's configuration offers.
  if (ask_fontconfig("sans-serif", bold, italic, false, &match)) return match;
  return FontMatch{};
}

int ceil_scaled(long units, int pixels, long units_per_em) {
  if (units <= 0 || units_per_em <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(units) * pixels + units_per_em - 1) / units_per_em);
}

// The slant of synthesised italics: x grows by 0.2126 of y (about 12
// degrees), as FreeType's own oblique.
constexpr FT_Matrix kItalicShear = {0x10000, 0x0366A, 0, 0x10000};

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

}  // namespace

FontMatch match_font(const std::string& name, bool bold, bool italic) {
  using Key = std::tuple<std::string, bool, bool>;
  static std::map<Key, FontMatch> cache;
  std::lock_guard<std::mutex> lock(fontconfig_mutex());
  static const bool loaded = (load_fontconfig(), true);
  (void)loaded;
  const Key key{lower_ascii(name), bold, italic};
  const auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  FontMatch match = find_font(name, bold, italic);
  cache.emplace(key, match);
  return match;
}

int font_pixel_size(int points, int dpi) {
  const int64_t magnitude = std::abs(static_cast<int64_t>(points));
  const int64_t resolution = std::abs(static_cast<int64_t>(dpi));
  const int64_t pixels = (magnitude * resolution + 36) / 72;
  return static_cast<int>(std::clamp<int64_t>(pixels, 1, kMaxFontPixels));
}

struct SystemFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  FT_UInt glyph_index(char32_t c) const { return FT_Get_Char_Index(face, c); }
};

SystemFont::SystemFont(const std::string& name, int pixel_size, bool bold, bool italic,
                       bool underline)
    : SystemFont(match_font(name, bold, italic), pixel_size, bold, italic, underline) {}

SystemFont::SystemFont(const FontMatch& match, int pixel_size, bool bold, bool italic,
                       bool underline)
    : match_(match), pixel_size_(std::clamp(pixel_size, 1, kMaxFontPixels)), underline_(underline) {
  // Without a face the line still has a height, so that layouts made with
  // the font stay sane.
  height_ = pixel_size_;
  ascent_ = pixel_size_ - pixel_size_ / 5;
  if (match_.file.empty()) return;

  // A library per font: FreeType's library is not safe to share between
  // threads that open and close faces, and fonts are made on any thread.
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return;
  if (FT_New_Face(face->library, match_.file.c_str(), match_.index, &face->face) != 0) {
    face->face = nullptr;
    return;
  }
  FT_Face ft = face->face;
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0 ||
      FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixel_size_)) != 0)
    return;
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);

  // What the Windows text metrics report: the face's Windows ascent and
  // descent, else its horizontal header.
  const long units_per_em = ft->units_per_EM;
  long ascent_units = ft->ascender;
  long descent_units = -static_cast<long>(ft->descender);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent_units = os2->usWinAscent;
    descent_units = os2->usWinDescent;
  }
  const int ascent = ceil_scaled(ascent_units, pixel_size_, units_per_em);
  const int descent = ceil_scaled(descent_units, pixel_size_, units_per_em);
  if (ascent + descent > 0) {
    ascent_ = ascent;
    height_ = ascent + descent;
  }

  synthetic_bold_ = bold && !match_.bold;
  synthetic_italic_ = italic && !match_.italic;
  if (synthetic_bold_) {
    // FreeType's own strength for emboldening: a 24th of the em.
    bold_strength_ = FT_MulFix(ft->units_per_EM, ft->size->metrics.y_scale) / 24;
    bold_extra_ = static_cast<int>((bold_strength_ + 63) / 64);
  }
  if (underline_) {
    // The face gives the centre of its bar and its thickness; a face that
    // gives neither gets a bar a fourteenth of the em thick, a tenth below.
    double centre = -static_cast<double>(ft->underline_position) * pixel_size_ / units_per_em;
    double thickness = static_cast<double>(ft->underline_thickness) * pixel_size_ / units_per_em;
    if (ft->underline_thickness <= 0) {
      thickness = pixel_size_ / 14.0;
      centre = pixel_size_ / 10.0;
    }
    underline_rows_ = std::max(1, static_cast<int>(thickness + 0.5));
    underline_top_ = static_cast<int>(std::floor(centre - underline_rows_ / 2.0 + 0.5));
  }
  face_ = std::move(face);
}

SystemFont::~SystemFont() = default;

int SystemFont::advance_locked(char32_t c) {
  if (face_ == nullptr || c < 0x20) return 0;
  AdvancePage* page = nullptr;
  if (c <= 0xFFFF) {
    auto& slot = advances_[c >> 8];
    if (slot == nullptr) {
      slot = std::make_unique<AdvancePage>();
      slot->fill(-1);
    }
    page = slot.get();
    if ((*page)[c & 0xFF] >= 0) return (*page)[c & 0xFF];
  }
  int advance = 0;
  if (FT_Load_Glyph(face_->face, face_->glyph_index(c), kLoadFlags) == 0) {
    advance = static_cast<int>((face_->face->glyph->advance.x + 32) >> 6);
    advance = std::max(0, advance) + bold_extra_;
  }
  if (page != nullptr) (*page)[c & 0xFF] = advance;
  return advance;
}

int SystemFont::advance(char32_t c) {
  std::lock_guard<std::mutex> lock(mutex_);
  return advance_locked(c);
}

int SystemFont::measure(std::wstring_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t widest = 0;
  int64_t line = 0;
  for (const wchar_t unit : text) {
    if (unit == L'\n' || unit == L'\r') {
      line = 0;
      continue;
    }
    line += advance_locked(static_cast<char32_t>(unit));
    widest = std::max(widest, line);
  }
  return static_cast<int>(std::min<int64_t>(widest, INT_MAX));
}

void SystemFont::render(char32_t c, uint32_t* pixels, int width, int height, int pitch, int pen_x,
                        int baseline_y, const PixelBox& clip) {
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (face_ == nullptr || c < 0x20) return;
  const int64_t left = std::max(clip.left, 0);
  const int64_t top = std::max(clip.top, 0);
  const int64_t right = std::min(clip.right, width);
  const int64_t bottom = std::min(clip.bottom, height);
  if (left >= right || top >= bottom) return;

  auto plot = [&](int64_t x, int64_t y, uint32_t grey) {
    if (x < left || x >= right || y < top || y >= bottom) return;
    uint32_t& pixel = pixels[y * pitch + x];
    if (grey > (pixel & 0xFF)) pixel = grey * 0x010101u;
  };

  const int advance = advance_locked(c);  // before the glyph is loaded for drawing
  FT_Face ft = face_->face;
  if (FT_Load_Glyph(ft, face_->glyph_index(c), kLoadFlags) == 0 &&
      ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (synthetic_bold_) FT_Outline_Embolden(&ft->glyph->outline, bold_strength_);
    if (synthetic_italic_) FT_Outline_Transform(&ft->glyph->outline, &kItalicShear);
    if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bitmap = ft->glyph->bitmap;
      const int64_t x0 = int64_t{pen_x} + ft->glyph->bitmap_left;
      const int64_t y0 = int64_t{baseline_y} - ft->glyph->bitmap_top;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
          uint32_t grey = 0;
          if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            grey = source[column];
            if (bitmap.num_grays != 256 && bitmap.num_grays > 1)
              grey = grey * 255 / (bitmap.num_grays - 1u);
          } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            grey = (source[column >> 3] & (0x80 >> (column & 7))) != 0 ? 255 : 0;
          }
          if (grey != 0) plot(x0 + column, y0 + row, grey);
        }
      }
    }
  }

  if (underline_) {
    const int64_t y_begin = int64_t{baseline_y} + underline_top_;
    for (int64_t y = y_begin; y < y_begin + underline_rows_; ++y)
      for (int64_t x = pen_x; x < int64_t{pen_x} + advance; ++x) plot(x, y, 255);
  }
}

}  // namespace platform
