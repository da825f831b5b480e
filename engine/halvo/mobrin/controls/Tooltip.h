#pragma once
// A framed box around one content control (usually a static text): the
// frame is cut from one image in nine parts, four corners drawn as they
// are, four edges and the centre stretched. The screen system shows a
// tooltip as the widget manager's popup near the cursor; dialog balloons
// use the same box with a mirrored frame so that the tail points the right
// way.
#include <memory>
#include <string>

#include "halvo/math/Vector2.h"
#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Graphics;
class Image;
}  // namespace Kovra

namespace halvo::mobrin {

class Tooltip : public Control {
 public:
  using Vector = math::Vector2<int>;

  // Borders, paddings and the frame image come from the common skin under
  // the skin path; the tooltip's own place and size are not skin values.
  explicit Tooltip(const std::string& skin_path);
  Tooltip(const std::string& skin_path, const ControlPtr& content);
  // Takes itself out of the widget manager's popup first.
  ~Tooltip() override;

  void on_draw(Kovra::Graphics& graphics) override;

  // The content becomes a child (a former content leaves) at the paddings'
  // corner, and the tooltip takes its size plus the paddings.
  void set_content(const ControlPtr& content);
  const ControlPtr& content() const;

  // Not owned. Cuts the frame again, unmirrored; null changes nothing.
  void set_frame_image(Kovra::Image* image);

  // Mirror the frame on one axis, swapping the borders and paddings of its
  // two sides; flipping the same axis again restores it.
  void flip_horizontal();
  void flip_vertical();
  bool is_flipped_horizontally() const;
  bool is_flipped_vertically() const;

  // Subtracted by the screen system from the place it picks.
  void set_offset(const Vector& offset);
  const Vector& offset() const;

  int border_left() const;
  int border_top() const;
  int border_right() const;
  int border_bottom() const;
  int padding_left() const;
  int padding_top() const;
  int padding_right() const;
  int padding_bottom() const;

  // The content's size plus the paddings (the paddings alone without one).
  Dimensions content_dimensions() const;

  // Moves the tooltip so that the point lies on its bottom edge (its top
  // edge when mirrored vertically), `distance` pixels from its right edge
  // (its left edge when mirrored horizontally).
  void place_at(const Point& point, int distance);

 private:
  void layout_();
  void flip_(bool horizontal);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  Vector offset_;
};

}  // namespace halvo::mobrin
