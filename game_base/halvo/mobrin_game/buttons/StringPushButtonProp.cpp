/*
 * Wires property values to a text button and its frame. Construction reads the style first, then
 * the caption key and the rectangle; after that the updaters carry later edits into the same
 * setters. A new caption, normal font or frame rectangle ends in relayout, which works out the
 * button's place afresh. Font names are remembered apart from the fonts, so that a loader given
 * later can still resolve them.
 */
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"

#include <utility>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

namespace {

using halvo::mobrin::Control;
using halvo::properties::make_property_value_updater;

const Kovra::Color kWhite(255, 255, 255, 255);
constexpr float kDefaultSelectScale = 0.95f;

}  // namespace

StringPushButtonProp::FontLoader::~FontLoader() = default;

StringPushButtonProp::StringPushButtonProp(Control& parent, const std::string& path,
                                           const std::string& default_style_path,
                                           const std::string& manager_id)
    : button_(std::make_unique<halvo::mobrin::StringPushButton>(parent)),
      frame_(std::make_unique<Control>()),
      frame_holder_(std::make_unique<halvo::mobrin::PropertyControlHolder>(
          frame_.get(), path, Control::Point(0, 0), Control::Dimensions(50, 50), manager_id)),
      own_holder_(std::make_unique<halvo::mobrin::MobrinPropertyHolder>(
          path, halvo::mobrin::lang_property_manager_id)) {
  // Button and frame must both exist before anything is read: even the style's normal font ends in
  // relayout, which uses the two of them.
  parent.add_child(*frame_);
  read_style_(default_style_path);
  read_own_layout_();
}

StringPushButtonProp::~StringPushButtonProp() = default;

void StringPushButtonProp::read_style_(const std::string& default_style_path) {
  // Read once: a button keeps the style it was built with.
  const std::string style_path = own_holder_->get_string("button_style", default_style_path);
  const halvo::mobrin::MobrinPropertyManager* manager = halvo::mobrin::lang_property_manager();
  // Without a style set the engine button's own defaults stay.
  if (manager == nullptr || manager->find_properties(style_path) == nullptr) return;
  style_holder_ = std::make_unique<halvo::mobrin::MobrinPropertyHolder>(
      style_path, halvo::mobrin::lang_property_manager_id);
  halvo::mobrin::MobrinPropertyHolder& style = *style_holder_;
  // The updaters below capture the button itself, not this local name, so they stay usable after
  // the return; button_ is never replaced and is destroyed after the style holder.
  halvo::mobrin::StringPushButton& button = *button_;

  // Fonts go through this class's setters, not straight to the button, because the names must be
  // kept: with no loader yet the button gets null, and set_font_loader repeats the lookup later.
  style.get_string("normal_font", "",
                   make_property_value_updater<const std::string&>(
                       [this](const std::string& name) { set_normal_font(name); }));
  style.get_string("active_font", "",
                   make_property_value_updater<const std::string&>(
                       [this](const std::string& name) { set_active_font(name); }));
  style.get_string("disabled_font", "",
                   make_property_value_updater<const std::string&>(
                       [this](const std::string& name) { set_disabled_font(name); }));
  // Colours need no loader and no stored copy, so they go to the button directly. An entry missing
  // from an existing style gives opaque white, whereas a missing style set leaves the engine's
  // colours.
  style.get_color("normal_color", kWhite,
                  make_property_value_updater<const Kovra::Color&>(
                      [&button](const Kovra::Color& color) { button.set_normal_color(color); }));
  style.get_color("active_color", kWhite,
                  make_property_value_updater<const Kovra::Color&>(
                      [&button](const Kovra::Color& color) { button.set_active_color(color); }));
  style.get_color("disabled_color", kWhite,
                  make_property_value_updater<const Kovra::Color&>(
                      [&button](const Kovra::Color& color) { button.set_disabled_color(color); }));
  style.get_float("on_select_scale", kDefaultSelectScale,
                  make_property_value_updater<float>(
                      [&button](float scale) { button.set_on_select_scale(scale); }));
  style.get_string("sound", "",
                   make_property_value_updater<const std::string&>(
                       [&button](const std::string& sound) { button.set_sound(sound); }));
}

// The values may arrive in any order, as each updater finishes with a relayout from the current
// frame and button sizes.
void StringPushButtonProp::read_own_layout_() {
  halvo::mobrin::PropertyControlHolder& own = *frame_holder_;
  own.get_string("text_key", "",
                 make_property_value_updater<const std::string&>(
                     [this](const std::string& key) { set_text_key(key); }));
  own.get_point(
      "position", Control::Point(0, 0),
      make_property_value_updater<const Control::Point&>([this](const Control::Point& point) {
        // The button is the frame's sibling, not its child, so moving the frame does not carry it
        // along; it has to be placed again.
        frame_->set_position(point);
        relayout();
      }));
  own.get_dimensions("dimensions", Control::Dimensions(50, 50),
                     make_property_value_updater<const Control::Dimensions&>(
                         [this](const Control::Dimensions& dimensions) {
                           frame_->set_dimensions(dimensions);
                           relayout();
                         }));
}

void StringPushButtonProp::set_font_loader(FontLoaderPtr loader) {
  // Stored before the setters run, since load_ asks the current loader. A null loader gives the
  // button null for all three fonts but keeps their names.
  font_loader_ = std::move(loader);
  // Copies: each setter stores the name it is given.
  const std::string normal = normal_font_name_;
  const std::string active = active_font_name_;
  const std::string disabled = disabled_font_name_;
  set_normal_font(normal);
  set_active_font(active);
  set_disabled_font(disabled);
}

Kovra::Font* StringPushButtonProp::load_(const std::string& name) const {
  return font_loader_ ? font_loader_->load_font(name) : nullptr;
}

void StringPushButtonProp::set_normal_font(const std::string& name) {
  normal_font_name_ = name;
  button_->set_normal_font(load_(normal_font_name_));
  relayout();
}

void StringPushButtonProp::set_active_font(const std::string& name) {
  active_font_name_ = name;
  button_->set_active_font(load_(active_font_name_));
}

void StringPushButtonProp::set_disabled_font(const std::string& name) {
  disabled_font_name_ = name;
  button_->set_disabled_font(load_(disabled_font_name_));
}

void StringPushButtonProp::set_text_key(const std::string& key) {
  button_->set_label(halvo::mobrin::skin().text(key));
  relayout();
}

// Half the spare room goes on each side: a frame at (100, 40) of 200 by 60 and a button of 120 by
// 30 give (100 + 40, 40 + 15) = (140, 55). A button larger than its frame gets a negative half and
// sticks out on both sides. A caption or normal font changed directly through button() needs a
// call of this afterwards.
void StringPushButtonProp::relayout() {
  const Control::Point frame_position = frame_->position();
  const Control::Dimensions frame_size = frame_->dimensions();
  const Control::Dimensions button_size = button_->dimensions();
  button_->set_position(
      Control::Point(frame_position.x + (frame_size.width - button_size.width) / 2,
                     frame_position.y + (frame_size.height - button_size.height) / 2));
}

}  // namespace halvo::mobrin_game::gui
