#pragma once
// A horizontal or vertical slider with a value from 0 to 1, drawn from a
// track image of three cels along its axis (start cap, middle tile, end cap)
// and a thumb image. A click on the track sets the value; the thumb can be
// dragged; the listener hears the value under the slider's id.
#include "framework/widgets/Widget.h"

namespace Kovra {

class Graphics;
class Image;

class SliderListener {
 public:
  virtual void SliderValueChanged(int /*id*/, double /*value*/) {}

 protected:
  ~SliderListener() = default;
};

class Slider : public Widget {
 public:
  // Either image may be null: no track is drawn, and a slider without a
  // thumb treats every click as one on the track.
  Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener);

  // Clamped to 0..1; the listener is not told.
  virtual void SetValue(double newValue);

  void Draw(Graphics* g) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int clickCode) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void MouseUp(int x, int y) override;
  void MouseLeave() override;

  // Along the axis: the thumb's start and length.
  int ThumbPosition() const;
  int ThumbLength() const;

  SliderListener* listener;
  double value = 0;
  int id;
  Image* trackImage;
  Image* thumbImage;
  bool dragging = false;
  int dragOffsetX = 0;
  int dragOffsetY = 0;
  bool horizontal = true;

 private:
  int Length() const { return horizontal ? width : height; }
  int AlongAxis(int x, int y) const { return horizontal ? x : y; }
  bool OverThumb(int position) const;
  void DrawTrack(Graphics* g);
  void SetCursor(int kind);
};

}  // namespace Kovra
