/*
 * Offers three buttons, each of which ends in choose_() with its own result code, as Escape does
 * with the cancel code. The layout comes from a property holder whose updaters size the root
 * control and pick the background. A background that is found feeds back into that holder: its
 * size is written to the stored dimensions, whose updater then resizes the control. The order in
 * which the constructor asks for these properties therefore matters.
 */
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/config/MenuStyle.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

#include <string>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kNewOrContinuePath = "root/gui/new_or_continue_game";

}  // namespace

NewOrContinueGameScreen::NewOrContinueGameScreen(mobrin_game::gui::GameScreenSystem& system)
    : mobrin::BasicScreen(&system, std::string()) {
  using mobrin_game::gui::StringPushButtonProp;
  const std::string path = kNewOrContinuePath;
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(system);

  // Kept as a member because set_background_() goes back to its properties each time the
  // background changes.
  layout_holder_ =
      std::make_unique<mobrin::MobrinPropertyHolder>(path, mobrin::common_property_manager_id);
  title_ = std::make_unique<mobrin::TextSpotProp>(
      &control(), path + "/title",
      std::make_shared<mobrin_game::gui::GameResourcesTextFontLoader>(resources),
      "root/screens/new_or_continue_game/@title", mobrin::common_property_manager_id,
      mobrin::lang_property_manager_id);
  new_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/new", kMenuButtonStyle,
                                                       mobrin::common_property_manager_id);
  continue_button_ = std::make_unique<StringPushButtonProp>(
      control(), path + "/continue", kMenuButtonStyle, mobrin::common_property_manager_id);
  cancel_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/cancel", kMenuButtonStyle,
                                                          mobrin::common_property_manager_id);
  push_effect_ =
      std::make_unique<mobrin_game::gui::FaderPushScreenEffect>(this, system, kMenuFadeSeconds);

  using properties::make_property_value_updater;
  // Requested before "background", because set_background_() looks this property up and relies on
  // the updater registered here to pass the size on. 640 by 480 is the default.
  layout_holder_->get_dimensions(
      "dimensions", math::Dimensions2<int>(640, 480),
      make_property_value_updater<const math::Dimensions2<int>&>(
          [this](const math::Dimensions2<int>& size) { control().set_dimensions(size); }));
  layout_holder_->get_string("background", "",
                             make_property_value_updater<const std::string&>(
                                 [this](const std::string& name) { set_background_(name); }));

  // The three buttons share the resources but each gets a font loader of its own.
  for (StringPushButtonProp* button :
       {new_button_.get(), continue_button_.get(), cancel_button_.get()}) {
    button->set_font_loader(
        std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  }
  new_button_->button().set_on_click([this] { choose_(result_new_game); });
  continue_button_->button().set_on_click([this] { choose_(result_continue); });
  cancel_button_->button().set_on_click([this] { choose_(result_cancel); });
}

NewOrContinueGameScreen::~NewOrContinueGameScreen() = default;

// Runs whenever the "background" property delivers a name, possibly while the constructor is still
// at work, so it may use only what has been set up before that request.
void NewOrContinueGameScreen::set_background_(const std::string& name) {
  // The downcast holds because the constructor accepts only a GameScreenSystem and passes that to
  // the base class.
  const auto* system = static_cast<mobrin_game::gui::GameScreenSystem*>(screen_system());
  const std::shared_ptr<mobrin_game::GameResources> resources =
      system != nullptr ? screen_system_game_resources(*system) : nullptr;
  // The old picture is let go even if the new name finds nothing; the screen then has no
  // background and keeps its last size.
  background_ = resources != nullptr ? resources->image(name) : nullptr;
  if (background_ == nullptr) return;
  // The picture decides the size: the stored dimensions follow it, and
  // their updater resizes the root control.
  properties::Properties* set = layout_holder_->properties();
  // If the property is not there, the picture is still shown but the control is not resized.
  properties::Property* dimensions = set != nullptr ? set->find("dimensions") : nullptr;
  // Written as text in the form "width; height": a picture of 800 by 600 stores "800; 600".
  if (dimensions != nullptr)
    dimensions->set_value(std::to_string(background_->GetWidth()) + "; " +
                          std::to_string(background_->GetHeight()));
}

// The result is recorded before the pop is requested, so it is in place by the time the opener
// comes to read it.
void NewOrContinueGameScreen::choose_(int result) {
  result_ = result;
  if (screen_system() != nullptr) screen_system()->pop_screen();
}

void NewOrContinueGameScreen::on_escape() { choose_(result_cancel); }

void NewOrContinueGameScreen::on_draw(Kovra::Graphics& graphics) {
  // Drawn first so that the title stays on top; without a picture only the title is drawn here.
  if (background_ != nullptr) graphics.DrawImage(background_.get(), 0, 0);
  title_->text_spot()->draw(graphics);
}

// Returns a borrowed pointer: push_effect_ still owns the effect, which lives no longer than this
// screen.
mobrin::ScreenEffect* NewOrContinueGameScreen::create_push_effect() { return push_effect_.get(); }

}  // namespace halvo::orlen_vale
