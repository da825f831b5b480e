#pragma once
// A localised text of a dialog page, laid out in a box ("position",
// "dimensions") and centred there. Font and colour are language properties;
// the text is the skin's text for "text_key" (the key itself when the skin
// has none). The text is rendered into an image at the first draw after a
// change.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

namespace Kovra {
class Font;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class Control;
class MobrinPropertyHolder;
class PropertySpotHolder;
class TextSpot;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {

class DialogResources;

class DialogPageTextSpot : public DialogPageSpot {
 public:
  DialogPageTextSpot(DialogResources* resources, mobrin::Control* owner,
                     const std::string& spot_path, const std::string& manager_id);
  ~DialogPageTextSpot() override;

  // The updaters of the properties; each drops the rendered text.
  void set_font(const std::string& name);
  void set_color(const Kovra::Color& color);
  void set_text_key(const std::string& key);
  // Held within 0..4096 on each side.
  void set_dimensions(const math::Dimensions2<int>& dimensions);

  // The text drawn into a cleared image of the box's size; empty for a box
  // of width or height 0.
  std::shared_ptr<Kovra::MemoryImage> render();

  const mobrin::TextSpot& text() const { return *text_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  DialogResources* resources_;
  std::string spot_path_;
  std::unique_ptr<mobrin::TextSpot> text_;
  std::shared_ptr<Kovra::Font> font_;
  bool common_resource_ = true;
  std::unique_ptr<mobrin::PropertySpotHolder> holder_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> lang_holder_;
  std::shared_ptr<Kovra::MemoryImage> image_;
};

}  // namespace halvo::mobrin_game::gui
