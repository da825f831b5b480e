#pragma once
// The speech balloon of a dialog page: a text framed by a nine-part border
// image with a pointer, sized to its text between a minimum and a maximum
// width, drawn so that the pointer's tip lies on the centre of a rectangle
// the designer places ("position", "dimensions"), mirrored on request.
//
// The balloon image is rendered at the first draw and again at the first
// draw after any change of its text, font, colour, frame, widths or
// mirroring; a change of the rectangle or of "pointer_offset" only moves it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

namespace Kovra {
class Font;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class BasicSpot;
class Control;
class MobrinPropertyHolder;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {

class DialogResources;
class DialogPageBaloonSpot;

// The design text's fonts come from the dialog's resources; every font it
// asks for renders the balloon again, so any change of the design text's
// style shows at once.
class DialogPageBaloonSpotFontLoader : public mobrin::TextSpotProp::FontLoader {
 public:
  DialogPageBaloonSpotFontLoader(DialogResources* resources, DialogPageBaloonSpot* balloon);
  ~DialogPageBaloonSpotFontLoader() override;

  Kovra::Font* load(const std::string& name) override { return load_font(name); }
  // Invalidates the balloon, then the common resources' font (null when
  // there is none).
  Kovra::Font* load_font(const std::string& name);

 private:
  DialogResources* resources_;
  DialogPageBaloonSpot* balloon_;
  // The fonts handed out stay alive while the loader lives.
  std::map<std::string, std::shared_ptr<Kovra::Font>> fonts_;
};

class DialogPageBaloonSpot : public DialogPageSpot {
 public:
  // The spot path is the page path + "/" + spot name; the owner control is
  // the dialog's. In design mode a text bound to the language manager lets
  // designers edit the balloon's text in place.
  DialogPageBaloonSpot(DialogResources* resources, mobrin::Control* owner,
                       const std::string& spot_path, const std::string& manager_id,
                       bool design_mode);
  ~DialogPageBaloonSpot() override;

  // The updaters of the properties; each also works as a setter.
  void set_font(const std::string& name);
  void set_color(const Kovra::Color& color);
  // Also called with a dialog request's key, which then wins over the
  // property until the property changes.
  void set_text_key(const std::string& key);
  void set_tooltip_base(const std::string& base);
  void set_min_width(int32_t width);
  void set_max_width(int32_t width);
  // Where the tip lies in the unmirrored balloon image; moves the balloon.
  void set_pointer_offset(const math::Vector2<int>& offset);
  void set_flip_horizontal(bool flip);
  void set_flip_vertical(bool flip);

  // Moves the pointed-at rectangle so that its centre lies on the point,
  // without touching the properties.
  void center_on(const math::Point2<int>& point);
  // The next draw renders the balloon again.
  void invalidate();
  // Places the balloon so that the pointer's tip lies on the rectangle's
  // centre.
  void update_position();
  // A new balloon image; empty without a tooltip base.
  std::shared_ptr<Kovra::MemoryImage> render();

  const std::string& text_key() const { return text_key_; }
  int32_t min_width() const { return min_width_; }
  int32_t max_width() const { return max_width_; }
  const math::Dimensions2<int>& image_size() const { return image_size_; }
  const mobrin::BasicSpot& rectangle() const { return *rectangle_; }
  mobrin::TextSpotProp* design_text() const { return design_text_.get(); }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  DialogResources* resources_;
  std::string spot_path_;
  std::unique_ptr<mobrin::BasicSpot> rectangle_;
  int32_t min_width_ = 200;
  int32_t max_width_ = 200;
  math::Vector2<int> pointer_offset_{0, 0};
  bool flip_horizontal_ = false;
  bool flip_vertical_ = false;
  std::shared_ptr<Kovra::Font> font_;
  Kovra::Color color_{0, 0, 0, 255};
  std::string text_key_;
  math::Dimensions2<int> image_size_{0, 0};
  std::string tooltip_base_;
  bool common_resource_ = true;
  // The holders go before what their updaters call.
  std::unique_ptr<mobrin::PropertySpotHolder> holder_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> lang_holder_;
  std::unique_ptr<mobrin::TextSpotProp> design_text_;
  std::shared_ptr<Kovra::MemoryImage> image_;
};

}  // namespace halvo::mobrin_game::gui
