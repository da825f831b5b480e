#pragma once
// What draws a software cursor. The application keeps one drawer per cursor
// kind and hands the current one to the display, which draws it into the
// frame (or, between frames, the cursor thread has it drawn); several kinds
// and the display may share one drawer, so drawers live in shared pointers.

namespace Kovra {

class Graphics;
class Image;

class BaseCursorDrawer {
 public:
  virtual ~BaseCursorDrawer() = default;
  // Draws the cursor for the hot spot (x, y).
  virtual void Draw(Graphics& g, int x, int y) = 0;
};

// ---- added with the display (defined in DDInterface.cpp) --------------------
// Draws one image (not owned) centred on the hot spot; nothing without one.
class CursorImageDrawer : public BaseCursorDrawer {
 public:
  explicit CursorImageDrawer(Image* cursorImage) : image(cursorImage) {}
  void Draw(Graphics& g, int x, int y) override;

  Image* image = nullptr;
};

}  // namespace Kovra
