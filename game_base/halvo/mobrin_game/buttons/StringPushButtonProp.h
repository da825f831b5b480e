#pragma once
// A text push button of the menus whose look comes from a shared button style
// (a property set named by the button's "button_style"), and whose place, size
// and caption key come from its own property set. Every value but the style's
// name is read with an updater, so designers see their edits at once.
//
// The button is centred in a plain frame control that carries the designers'
// rectangle: a longer or shorter caption keeps it centred there. Fonts are
// found by name through a font loader, which the screens set after
// construction; until then the style's fonts stay unloaded.
//
// Both the button and the frame are children of the parent control but owned
// here; the bundle must go before the parent. Main thread only.
#include <memory>
#include <string>

namespace Kovra {
class Font;
}

namespace halvo::mobrin {
class Control;
class MobrinPropertyHolder;
class PropertyControlHolder;
class StringPushButton;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {

class StringPushButtonProp {
 public:
  // Finds a font by the name a style gives.
  class FontLoader {
   public:
    virtual ~FontLoader();
    // Null when there is no such font. A font returned stays valid while the
    // loader lives.
    virtual Kovra::Font* load_font(const std::string& name) = 0;
  };
  using FontLoaderPtr = std::shared_ptr<FontLoader>;

  // The rectangle and caption key live at the path in the manager of that id;
  // the name of the style set ("button_style", default_style_path when
  // missing) in the language manager at the same path.
  StringPushButtonProp(halvo::mobrin::Control& parent, const std::string& path,
                       const std::string& default_style_path, const std::string& manager_id);
  ~StringPushButtonProp();
  StringPushButtonProp(const StringPushButtonProp&) = delete;
  StringPushButtonProp& operator=(const StringPushButtonProp&) = delete;

  // For listeners, ids and enabling.
  halvo::mobrin::StringPushButton& button() const { return *button_; }
  // The designers' rectangle the button is centred in.
  halvo::mobrin::Control& frame() const { return *frame_; }

  // Stores it and loads the three fonts last named by the style.
  void set_font_loader(FontLoaderPtr loader);
  // Each stores the name and gives the button the loader's font of it (null
  // without a loader). The normal font decides the button's size, so it
  // relayouts.
  void set_normal_font(const std::string& name);
  void set_active_font(const std::string& name);
  void set_disabled_font(const std::string& name);
  // The skin's text for the key (the key itself when it has none) as the
  // caption, then relayout.
  void set_text_key(const std::string& key);
  // Centres the button in the frame.
  void relayout();

 private:
  // The font of the name, or null without a loader.
  Kovra::Font* load_(const std::string& name) const;
  void read_style_(const std::string& default_style_path);
  void read_own_layout_();

  // Destroyed in reverse order: the holders, whose updaters call the button
  // and the frame, go first.
  std::unique_ptr<halvo::mobrin::StringPushButton> button_;
  FontLoaderPtr font_loader_;
  std::string normal_font_name_;
  std::string active_font_name_;
  std::string disabled_font_name_;
  std::unique_ptr<halvo::mobrin::Control> frame_;
  std::unique_ptr<halvo::mobrin::PropertyControlHolder> frame_holder_;
  std::unique_ptr<halvo::mobrin::MobrinPropertyHolder> own_holder_;
  // Over the style set, when it exists; keeps the style's updaters attached.
  std::unique_ptr<halvo::mobrin::MobrinPropertyHolder> style_holder_;
};

}  // namespace halvo::mobrin_game::gui
