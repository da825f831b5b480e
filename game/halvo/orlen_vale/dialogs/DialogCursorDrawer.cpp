#include "halvo/orlen_vale/dialogs/DialogCursorDrawer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"

namespace halvo::orlen_vale {

namespace {
constexpr const char* kSettingsPath = "root/gui/dialog/skip_page_cursor";
constexpr const char* kTextKey = "root/dialog/@skip_page_cursor_text";
constexpr const char* kPicture = "cursors/skip_dialog_page";
// The text is laid out in a line this wide.
constexpr int kTextWidth = 1024;
// No side of the rendered image goes beyond this, whatever the offsets say.
constexpr int kMaxSide = 4096;
}  // namespace

DialogCursorDrawer::DialogCursorDrawer(
    const std::shared_ptr<mobrin_game::gui::DialogResources>& resources) {
  const std::shared_ptr<Kovra::MemoryImage> picture =
      resources ? resources->image(kPicture, true) : nullptr;
  if (!picture) return;

  mobrin::TextSpot text;
  text.set_text(mobrin::skin().text(kTextKey));
  mobrin::MobrinPropertyHolder common(kSettingsPath, mobrin::common_property_manager_id);
  mobrin::MobrinPropertyHolder lang(kSettingsPath, mobrin::lang_property_manager_id);
  const math::Vector2<int> cursor_offset = common.get_vector("cursor_offset", {0, 0});
  const math::Vector2<int> text_offset = lang.get_vector("text_offset", {0, 0});
  const std::string font_name = lang.get_string("font", "arial12");
  const Kovra::Color color = lang.get_color("color", Kovra::Color(0, 0, 0, 255));
  // Kept alive until the text is rendered below; the image holds no link to it.
  const std::shared_ptr<Kovra::Font> font = resources->font(font_name, true);
  text.set_font(font.get());
  text.set_color(color);
  text.set_dimensions(math::Dimensions2<int>(kTextWidth, 0));
  text.update_layout();
  const math::Dimensions2<int> text_size = font ? text.text_dimensions() : math::Dimensions2<int>();

  // The box holding the picture at cursor_offset and the text at text_offset.
  // In 64 bits: offsets are designers' values and may be anything.
  int64_t left = cursor_offset.x;
  int64_t top = cursor_offset.y;
  int64_t right = left + picture->GetWidth();
  int64_t bottom = top + picture->GetHeight();
  const bool has_text = text_size.width > 0 && text_size.height > 0;
  if (has_text) {
    left = std::min<int64_t>(left, text_offset.x);
    top = std::min<int64_t>(top, text_offset.y);
    right = std::max<int64_t>(right, int64_t{text_offset.x} + text_size.width);
    bottom = std::max<int64_t>(bottom, int64_t{text_offset.y} + text_size.height);
  }
  const int width = static_cast<int>(std::clamp<int64_t>(right - left, 0, kMaxSide));
  const int height = static_cast<int>(std::clamp<int64_t>(bottom - top, 0, kMaxSide));
  if (width == 0 || height == 0) return;

  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(width, height);
  image->ClearPixels();
  Kovra::Graphics g(image.get());
  g.DrawImage(picture.get(), static_cast<int>(cursor_offset.x - left),
              static_cast<int>(cursor_offset.y - top));
  if (has_text) {
    // Drawn in a box of the laid-out height: a spot clips to its own box.
    text.set_dimensions(math::Dimensions2<int>(kTextWidth, text_size.height));
    text.set_position(math::Point2<int>(static_cast<int>(text_offset.x - left),
                                        static_cast<int>(text_offset.y - top)));
    text.draw(g);
  }
  image_ = std::move(image);
  offset_ = math::Vector2<int>(static_cast<int>(left), static_cast<int>(top));
}

DialogCursorDrawer::~DialogCursorDrawer() = default;

void DialogCursorDrawer::Draw(Kovra::Graphics& g, int x, int y) {
  if (image_) g.DrawImage(image_.get(), x + offset_.x, y + offset_.y);
}

}  // namespace halvo::orlen_vale
