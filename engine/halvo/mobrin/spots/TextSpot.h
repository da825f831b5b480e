#pragma once
// A spot that draws a wide text in one font and one colour: broken into
// lines that fit the spot's width, each line aligned on its own or the
// whole block aligned in the spot, and the block aligned vertically. The
// line layout is kept until the text, the font or the spot's size changes.
// The text can be revealed progressively: a number of characters in full
// colour, then a number of characters with a reduced alpha.
#include <functional>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/spots/BasicSpot.h"

namespace Kovra {
class Font;
}

namespace halvo::mobrin {

class TextSpot : public BasicSpot {
 public:
  TextSpot();
  ~TextSpot() override;

  // Replaces the escapes "\n" (line break), "&quot;" (a double quote) and
  // "\t" (one space), stores the result, drops the layout, sets the visible
  // characters to the length of `text` and calls the text-changed function.
  // Nothing happens when `text` equals the stored text.
  void set_text(const std::wstring& text);
  const std::wstring& text() const;
  // Not owned; null draws nothing. Drops the layout.
  void set_font(Kovra::Font* font);
  Kovra::Font* font() const;
  void set_color(const Kovra::Color& color);
  const Kovra::Color& color() const;
  // 0 none (the block alignment holds), 1 centre each line, 2 right-align
  // each line.
  void set_line_alignment(int alignment);
  // The block in the spot: 0 left, 1 centre, 2 right.
  void set_horizontal_alignment(int alignment);
  // The block in the spot: 0 top, 1 centre, 2 bottom.
  void set_vertical_alignment(int alignment);
  // Whether a line without a space that is too wide is broken before the
  // character that overflows (the default); otherwise it stays too wide.
  void set_break_anywhere(bool on);
  // x: indent of the first line and of each line after a line break;
  // y: extra space above each line after a line break.
  void set_paragraph_offset(const math::Vector2<int>& offset);
  void set_visible_chars(int count);
  // The `count` characters after the visible ones are drawn with the
  // colour's alpha times `factor`.
  void set_fading_chars(int count, float factor);
  void set_on_text_changed(std::function<void()> on_changed);

  // Each of these lays the text out first when the layout is stale.
  int line_count() const;
  // Empty out of range.
  std::wstring line_text(int index) const;
  // The line's offset; (0, 0) out of range.
  math::Point2<int> line_position(int index) const;
  math::Dimensions2<int> text_dimensions() const;
  // Sets the spot's size to the laid-out text's size.
  void fit_to_text();
  // Lays the lines out now when they are stale.
  void update_layout() const;

 protected:
  void on_draw(Kovra::Graphics& g) override;
  // The layout depends on the width: it is dropped. Moving keeps it, since
  // positions are worked out when drawing.
  void on_dimensions_changed() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin
