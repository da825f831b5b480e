#include "framework/widgets/Slider.h"

#include <algorithm>
#include <cmath>

#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"

namespace Kovra {

namespace {

// Cursor kinds asked of the application.
constexpr int kCursorArrow = 0;
constexpr int kCursorDragging = 2;

double Clamp01(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0, 1.0);
}

// The middle tiles 1..tiles sit at i * cel along an axis that lands at
// `trans` in the destination; only those meeting the clip span
// [clipStart, clipStart + clipLength) are drawn, so that a slider sized in
// the billions (a typo in a layout) costs what shows, not a tile per cel.
struct TileRange {
  int first;
  int last;
};
TileRange VisibleTiles(int tiles, int cel, float trans, int clipStart, int clipLength) {
  const double from = std::floor((clipStart - static_cast<double>(trans)) / cel);
  const double to = std::floor((clipStart + static_cast<double>(clipLength) - trans) / cel);
  return {static_cast<int>(std::clamp(from, 1.0, tiles + 1.0)),
          static_cast<int>(std::clamp(to, 0.0, static_cast<double>(tiles)))};
}

}  // namespace

Slider::Slider(Image* track, Image* thumb, int sliderId, SliderListener* sliderListener)
    : listener(sliderListener), id(sliderId), trackImage(track), thumbImage(thumb) {}

void Slider::SetValue(double newValue) {
  value = Clamp01(newValue);
  MarkDirtyFull();
}

int Slider::ThumbLength() const {
  if (thumbImage == nullptr) return 0;
  return horizontal ? thumbImage->GetWidth() : thumbImage->GetHeight();
}

int Slider::ThumbPosition() const {
  // Clamped again: the field is public and may hold anything.
  return static_cast<int>((Length() - ThumbLength()) * Clamp01(value));
}

bool Slider::OverThumb(int position) const {
  const int start = ThumbPosition();
  return position >= start && position < start + ThumbLength();
}

void Slider::DrawTrack(Graphics* g) {
  if (horizontal) {
    const int cel = trackImage->GetWidth() / 3;
    const int celHeight = trackImage->GetHeight();
    if (cel <= 0) return;  // too narrow to hold three cels
    const int top = (height - celHeight) / 2;
    g->DrawImage(trackImage, 0, top, Rect(0, 0, cel, celHeight));
    Graphics middle(*g);
    middle.SetClipRect(cel, top, width - 2 * cel, celHeight);
    const int tiles = (width - cel - 1) / cel;
    const TileRange shown = VisibleTiles(tiles, cel, middle.transX, middle.clipRect.x,
                                         middle.clipRect.width);
    for (int i = shown.first; i <= shown.last; ++i)
      middle.DrawImage(trackImage, i * cel, top, Rect(cel, 0, cel, celHeight));
    g->DrawImage(trackImage, width - cel, top, Rect(2 * cel, 0, cel, celHeight));
  } else {
    const int cel = trackImage->GetHeight() / 3;
    const int celWidth = trackImage->GetWidth();
    if (cel <= 0) return;
    g->DrawImage(trackImage, 0, 0, Rect(0, 0, celWidth, cel));
    Graphics middle(*g);
    middle.SetClipRect(0, cel, celWidth, height - 2 * cel);
    const int tiles = (height - cel - 1) / cel;
    const TileRange shown = VisibleTiles(tiles, cel, middle.transY, middle.clipRect.y,
                                         middle.clipRect.height);
    for (int i = shown.first; i <= shown.last; ++i)
      middle.DrawImage(trackImage, 0, i * cel, Rect(0, cel, celWidth, cel));
    g->DrawImage(trackImage, 0, height - cel, Rect(0, 2 * cel, celWidth, cel));
  }
}

void Slider::Draw(Graphics* g) {
  if (trackImage != nullptr) DrawTrack(g);
  if (thumbImage != nullptr) {
    const int along = ThumbPosition();
    if (horizontal)
      g->DrawImage(thumbImage, along, (height - thumbImage->GetHeight()) / 2);
    else
      g->DrawImage(thumbImage, (width - thumbImage->GetWidth()) / 2, along);
  }
}

void Slider::MouseDown(int x, int y, int /*clickCode*/) {
  const int position = AlongAxis(x, y);
  if (!OverThumb(position)) {
    // The whole length maps to 0..1 here, not the thumb's travel. A slider
    // of no length has nothing to map to.
    if (Length() > 0) SetValue(static_cast<double>(position) / Length());
    return;
  }
  SetCursor(kCursorDragging);
  dragging = true;
  const int offset = position - ThumbPosition();
  if (horizontal)
    dragOffsetX = offset;
  else
    dragOffsetY = offset;
}

void Slider::MouseDrag(int x, int y) {
  if (!dragging) return;
  // A thumb as long as the slider (or longer) has no travel: dragging it
  // cannot change the value.
  const int travel = Length() - ThumbLength();
  if (travel <= 0) return;
  const int offset = horizontal ? dragOffsetX : dragOffsetY;
  const double newValue = Clamp01(static_cast<double>(AlongAxis(x, y) - offset) / travel);
  if (newValue == value) return;
  value = newValue;
  if (listener != nullptr) listener->SliderValueChanged(id, value);
  MarkDirtyFull();
}

void Slider::MouseUp(int /*x*/, int /*y*/) {
  dragging = false;
  SetCursor(kCursorArrow);
  // Reported on every release, so that a click on the track is heard.
  if (listener != nullptr) listener->SliderValueChanged(id, value);
}

void Slider::MouseMove(int x, int y) {
  SetCursor(OverThumb(AlongAxis(x, y)) ? kCursorDragging : kCursorArrow);
}

void Slider::MouseLeave() {
  if (!dragging) SetCursor(kCursorArrow);
}

void Slider::SetCursor(int kind) {
  if (gWidgetHost != nullptr) gWidgetHost->SetCursorKind(kind);
}

}  // namespace Kovra
