#include "halvo/mobrin/spots/TextSpot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "halvo/Profile.h"

namespace halvo::mobrin {

namespace {

constexpr wchar_t kLineBreak = L'\n';

int clamp_to_int(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Truncated toward zero and held to the int range; NaN gives 0.
int64_t truncate(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -2.2e9f, 2.2e9f));
}

// Every `from` becomes `to`, scanning once: the replacement never forms a
// new occurrence, so this equals searching again from the start each time.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  std::wstring out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  if (start == 0) return;
  out.append(text, start, std::wstring::npos);
  text = std::move(out);
}

// The width of text[first..last], asked for while `last` grows one by one
// from `first`. An image font measures a string as the sum of its kerned
// character widths (the first one without a previous character), so for it
// the width grows by one kerned width per character instead of measuring
// the whole candidate again; other fonts measure the candidate each time.
class CandidateWidth {
 public:
  CandidateWidth(Kovra::Font& font, const std::wstring& text)
      : font_(font), text_(text), additive_(typeid(font) == typeid(Kovra::ImageFont)) {}

  int64_t operator()(size_t first, size_t last) {
    if (!additive_) {
      buffer_.assign(text_, first, last - first + 1);
      return font_.StringWidth(buffer_);
    }
    if (first != first_ || last < next_) {
      first_ = first;
      next_ = first;
      sum_ = 0;
    }
    for (; next_ <= last; ++next_)
      sum_ += font_.CharWidthKerned(text_[next_], next_ > first_ ? text_[next_ - 1] : 0);
    return clamp_to_int(sum_);
  }

 private:
  Kovra::Font& font_;
  const std::wstring& text_;
  const bool additive_;
  std::wstring buffer_;
  size_t first_ = std::wstring::npos;
  size_t next_ = 0;  // the first character not yet in sum_
  int64_t sum_ = 0;
};

std::wstring replace_escapes(std::wstring text) {
  replace_all(text, L"\\n", std::wstring(1, kLineBreak));
  replace_all(text, L"&quot;", L"\"");
  replace_all(text, L"\\t", L" ");
  return text;
}

}  // namespace

struct TextSpot::Impl {
  struct Line {
    std::wstring text;
    math::Point2<int> offset;
  };

  std::wstring text;
  Kovra::Font* font = nullptr;
  Kovra::Color color = Kovra::Color(0, 0, 0, 255);
  int line_alignment = 0;
  int horizontal_alignment = 0;
  int vertical_alignment = 0;
  int visible_chars = 0;
  int fading_chars = 0;
  float fade_factor = 0.5f;
  math::Dimensions2<int> text_size;
  bool break_anywhere = true;
  math::Vector2<int> paragraph_offset;
  std::function<void()> on_text_changed;
  std::vector<Line> lines;
  bool laid_out = false;

  void invalidate() {
    lines.clear();
    laid_out = false;
  }
  void lay_out(int width);
};

void TextSpot::Impl::lay_out(int width) {
  lines.clear();
  text_size = {0, 0};
  laid_out = true;
  if (font == nullptr) return;

  const int64_t w = width;
  const int64_t length = static_cast<int64_t>(text.size());
  math::Point2<int> next_offset(paragraph_offset.x, 0);
  int64_t last_space = -1;
  int64_t line_start = -1;  // the character before the current line
  int64_t consumed = 0;     // characters taken by finished lines, separators included

  CandidateWidth candidate_width_of(*font, text);
  const auto add_line = [&](int64_t first, int64_t end) {
    lines.push_back(
        {text.substr(static_cast<size_t>(first), static_cast<size_t>(end - first)), next_offset});
  };

  for (int64_t i = 0; i < length; ++i) {
    const wchar_t c = text[static_cast<size_t>(i)];
    if (c == L' ') last_space = i;
    if (c == kLineBreak) {
      add_line(line_start + 1, i);
      next_offset = {paragraph_offset.x, paragraph_offset.y};
      consumed = i + 1;
      line_start = i;
      last_space = -1;
      continue;
    }
    const int64_t candidate_width =
        candidate_width_of(static_cast<size_t>(line_start + 1), static_cast<size_t>(i)) +
        next_offset.x;
    if (candidate_width > w) {
      if (last_space >= 0) {
        // Broken at the last space, which is dropped. The characters after
        // it are measured again as the new line's own candidates: alone
        // they may still be too wide (zero-width or negatively kerned
        // characters before the space), and every line must stay within
        // the width when breaking anywhere.
        add_line(line_start + 1, last_space);
        consumed = last_space + 1;
        line_start = last_space;
        i = last_space;
        last_space = -1;
        next_offset = {0, 0};
      } else if (break_anywhere) {
        add_line(line_start + 1, i);  // empty when i begins the line
        consumed = i;
        line_start = i - 1;
        next_offset = {0, 0};
      }
      continue;
    }
    if (i == length - 1) {
      add_line(line_start + 1, i + 1);
      consumed = length;
      next_offset = {0, 0};
    }
  }
  if (consumed < length) add_line(consumed, length);

  int64_t text_width = 0;
  int64_t text_height = 0;
  const int64_t line_step = int64_t{font->GetHeight()} + font->GetLineSpacingOffset();
  for (const Line& line : lines) {
    text_width = std::max(text_width, int64_t{line.offset.x} + font->StringWidth(line.text));
    text_height += line.offset.y + line_step;
  }
  if (!lines.empty()) text_height -= font->GetLineSpacingOffset();
  text_size = {clamp_to_int(text_width), clamp_to_int(text_height)};
}

TextSpot::TextSpot() : impl_(std::make_unique<Impl>()) {}

TextSpot::~TextSpot() = default;

void TextSpot::set_text(const std::wstring& text) {
  if (text == impl_->text) return;
  impl_->text = replace_escapes(text);
  impl_->invalidate();
  impl_->visible_chars = clamp_to_int(static_cast<int64_t>(text.size()));
  if (impl_->on_text_changed) impl_->on_text_changed();
}

const std::wstring& TextSpot::text() const { return impl_->text; }

void TextSpot::set_font(Kovra::Font* font) {
  impl_->font = font;
  impl_->invalidate();
}

Kovra::Font* TextSpot::font() const { return impl_->font; }

void TextSpot::set_color(const Kovra::Color& color) { impl_->color = color; }

const Kovra::Color& TextSpot::color() const { return impl_->color; }

void TextSpot::set_line_alignment(int alignment) { impl_->line_alignment = alignment; }

void TextSpot::set_horizontal_alignment(int alignment) { impl_->horizontal_alignment = alignment; }

void TextSpot::set_vertical_alignment(int alignment) { impl_->vertical_alignment = alignment; }

void TextSpot::set_break_anywhere(bool on) { impl_->break_anywhere = on; }

void TextSpot::set_paragraph_offset(const math::Vector2<int>& offset) {
  impl_->paragraph_offset = offset;
}

void TextSpot::set_visible_chars(int count) { impl_->visible_chars = count; }

void TextSpot::set_fading_chars(int count, float factor) {
  impl_->fading_chars = count;
  impl_->fade_factor = factor;
}

void TextSpot::set_on_text_changed(std::function<void()> on_changed) {
  impl_->on_text_changed = std::move(on_changed);
}

void TextSpot::update_layout() const {
  if (!impl_->laid_out) impl_->lay_out(rect().width);
}

int TextSpot::line_count() const {
  update_layout();
  return static_cast<int>(impl_->lines.size());
}

std::wstring TextSpot::line_text(int index) const {
  update_layout();
  if (index < 0 || static_cast<size_t>(index) >= impl_->lines.size()) return {};
  return impl_->lines[static_cast<size_t>(index)].text;
}

math::Point2<int> TextSpot::line_position(int index) const {
  update_layout();
  if (index < 0 || static_cast<size_t>(index) >= impl_->lines.size()) return {0, 0};
  return impl_->lines[static_cast<size_t>(index)].offset;
}

math::Dimensions2<int> TextSpot::text_dimensions() const {
  update_layout();
  return impl_->text_size;
}

void TextSpot::fit_to_text() {
  update_layout();
  set_dimensions(impl_->text_size);
}

void TextSpot::on_dimensions_changed() { impl_->invalidate(); }

void TextSpot::on_draw(Kovra::Graphics& g) {
  ProfileScope scope("TextSpot::on_draw");
  Impl& d = *impl_;
  Kovra::Font* font = d.font;
  if (d.text.empty() || font == nullptr) return;
  update_layout();

  const Kovra::Rect& r = rect();
  const int64_t w = r.width;
  // Nothing is drawn outside the spot, plus one pixel right and below.
  const Kovra::Rect clip(clamp_to_int(int64_t{r.x} + truncate(g.transX)),
                         clamp_to_int(int64_t{r.y} + truncate(g.transY)), clamp_to_int(w + 1),
                         clamp_to_int(int64_t{r.height} + 1));
  // The all-zero rectangle would mean "no clip" to the font.
  if (clip.width <= 0 || clip.height <= 0) return;

  int64_t y = int64_t{r.y} + font->GetAscent();
  if (d.vertical_alignment == 1) y += (int64_t{r.height} - d.text_size.height) / 2;
  if (d.vertical_alignment == 2) y += int64_t{r.height} - d.text_size.height;

  const Kovra::Color full = d.color;
  Kovra::Color faded = d.color;
  const float fade_alpha = static_cast<float>(d.color.alpha) * d.fade_factor;
  faded.alpha = std::isnan(fade_alpha) ? 0 : static_cast<int>(std::clamp(fade_alpha, 0.0f, 255.0f));

  const int64_t line_step = int64_t{font->GetHeight()} + font->GetLineSpacingOffset();
  int64_t v = d.visible_chars;
  int64_t f = d.fading_chars;
  const auto draw = [&](int64_t x, const std::wstring& part, const Kovra::Color& colour) {
    if (!part.empty()) font->DrawString(&g, clamp_to_int(x), clamp_to_int(y), part, colour, clip);
  };

  for (const Impl::Line& line : d.lines) {
    if (v == 0 && f == 0) break;
    std::wstring rest = line.text;
    int64_t x = r.x;
    if (d.line_alignment == 1) {
      x += (w - font->StringWidth(rest)) / 2;
    } else if (d.line_alignment == 2) {
      x += w - font->StringWidth(rest);
    } else if (d.horizontal_alignment == 1) {
      x += (w - d.text_size.width) / 2;
    } else if (d.horizontal_alignment == 2) {
      x += w - d.text_size.width;
    }
    x += line.offset.x;
    y += line.offset.y;

    const int64_t length = static_cast<int64_t>(rest.size());
    if (v > 0) {
      if (v < length) {
        const std::wstring shown = rest.substr(0, static_cast<size_t>(v));
        rest.erase(0, static_cast<size_t>(v));
        draw(x, shown, full);
        // The rest goes on where the whole line would have put it.
        x += int64_t{font->StringWidth(shown)} + font->CharWidthKerned(rest.front(), shown.back()) -
             font->CharWidth(rest.front());
        v = 0;
      } else {
        draw(x, rest, full);
        v -= length;
        rest.clear();
      }
    }
    if (v == 0 && f > 0 && !rest.empty()) {
      const int64_t rest_length = static_cast<int64_t>(rest.size());
      if (f < rest_length) {
        draw(x, rest.substr(0, static_cast<size_t>(f)), faded);
        f = 0;
      } else {
        draw(x, rest, faded);
        f -= rest_length;
      }
    }
    y += line_step;
  }
}

}  // namespace halvo::mobrin
