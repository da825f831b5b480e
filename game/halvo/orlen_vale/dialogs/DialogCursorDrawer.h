#pragma once
// The skip-page cursor of a dialog: the game's picture "cursors/skip_dialog_page"
// with a short localised text beside it. Picture and text are rendered into
// one image when the drawer is made; Draw, which the framework may call from
// its cursor thread, only copies that image, so nothing it touches (fonts,
// layouts) is shared with the main thread.
#include <memory>

#include "framework/display/CursorDrawer.h"
#include "halvo/math/Vector2.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game::gui {
class DialogResources;
}

namespace halvo::orlen_vale {

class DialogCursorDrawer : public Kovra::BaseCursorDrawer {
 public:
  // Reads the cursor's settings once; without the picture the drawer draws
  // nothing.
  explicit DialogCursorDrawer(const std::shared_ptr<mobrin_game::gui::DialogResources>& resources);
  ~DialogCursorDrawer() override;

  // The rendered image at (x, y) + its offset.
  void Draw(Kovra::Graphics& g, int x, int y) override;

  // Picture and text as one image, placed at the cursor position + offset();
  // empty without the picture.
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  const math::Vector2<int>& offset() const { return offset_; }

 private:
  std::shared_ptr<Kovra::MemoryImage> image_;
  math::Vector2<int> offset_{0, 0};
};

}  // namespace halvo::orlen_vale
