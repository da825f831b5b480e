#pragma once
// A spot: the drawable part of a control or a renderable. It is a rectangle
// with a visible flag and draws one thing (an image, a text, a frame
// animation) into it. Its position is in the frame of the drawing context
// its owner passes to draw (the owner translates the context).
#include <memory>

#include "framework/base/Rect.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin {

class BasicSpot {
 public:
  // At (0, 0) with size (0, 0), visible.
  BasicSpot();
  BasicSpot(const BasicSpot&) = delete;
  BasicSpot& operator=(const BasicSpot&) = delete;
  virtual ~BasicSpot();

  void set_visible(bool visible);
  void hide() { set_visible(false); }
  bool is_visible() const;

  // Always calls on_position_changed, also when the position stays.
  void set_position(const math::Point2<int>& position);
  math::Point2<int> position() const;
  // Calls on_dimensions_changed only when the size changes.
  void set_dimensions(const math::Dimensions2<int>& dimensions);
  math::Dimensions2<int> dimensions() const;
  // A different rectangle is stored whole; then on_position_changed when
  // the position changed and, after it, on_dimensions_changed when the size
  // changed. An equal rectangle changes nothing.
  void set_rect(const Kovra::Rect& rect);
  const Kovra::Rect& rect() const;

  // Calls on_draw when visible.
  void draw(Kovra::Graphics& g);
  // The per-frame advance; true when the spot's look changed.
  virtual bool update(float seconds);

 protected:
  // The base draws nothing.
  virtual void on_draw(Kovra::Graphics& g);
  virtual void on_position_changed();
  virtual void on_dimensions_changed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin
