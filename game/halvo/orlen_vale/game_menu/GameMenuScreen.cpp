/*
 * Builds the menu's texts, buttons and background from the properties under one root path, and
 * turns each button click, Escape or Enter into taking the menu off the screen stack. A click
 * first records its result and then pops; the two keys only pop. Becoming the top screen sends a
 * pause action through the session's dispatcher and losing the top sends a resume, with paused_
 * keeping the two paired. The destructor uses the same flag to send a resume that is still owed.
 */
#include "halvo/orlen_vale/game_menu/GameMenuScreen.h"
#include "halvo/orlen_vale/config/MenuStyle.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

#include <string>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kGameMenuPath = "root/gui/game_menu";
constexpr const char* kBackground = "game_menu/background";

}  // namespace

GameMenuScreen::GameMenuScreen(mobrin_game::gui::GameScreenSystem& system)
    : mobrin::BasicScreen(&system, std::string()) {
  using mobrin_game::gui::StringPushButtonProp;
  const std::string path = kGameMenuPath;
  // May be null: the background below is then left out, while the font loaders get the pointer as
  // it is.
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(system);
  const auto text_fonts =
      std::make_shared<mobrin_game::gui::GameResourcesTextFontLoader>(resources);

  title_ = std::make_unique<mobrin::TextSpotProp>(
      &control(), path + "/title", text_fonts, "root/screens/game_menu/@title",
      mobrin::common_property_manager_id, mobrin::lang_property_manager_id);
  pause_text_ = std::make_unique<mobrin::TextSpotProp>(
      &control(), path + "/pause", text_fonts, "root/screens/game_menu/@pause",
      mobrin::common_property_manager_id, mobrin::lang_property_manager_id);
  continue_button_ = std::make_unique<StringPushButtonProp>(
      control(), path + "/continue", kMenuButtonStyle, mobrin::common_property_manager_id);
  options_button_ = std::make_unique<StringPushButtonProp>(
      control(), path + "/options", kMenuButtonStyle, mobrin::common_property_manager_id);
  save_and_exit_button_ = std::make_unique<StringPushButtonProp>(
      control(), path + "/save_and_exit", kMenuButtonStyle, mobrin::common_property_manager_id);
  push_effect_ =
      std::make_unique<mobrin_game::gui::FaderPushScreenEffect>(this, system, kMenuFadeSeconds);

  // Without an image the control keeps the size it had and on_draw skips the background; with one,
  // the menu is exactly as large as the picture.
  background_ = resources != nullptr ? resources->image(kBackground) : nullptr;
  if (background_ != nullptr)
    control().set_dimensions(
        math::Dimensions2<int>(background_->GetWidth(), background_->GetHeight()));

  for (StringPushButtonProp* button :
       {continue_button_.get(), options_button_.get(), save_and_exit_button_.get()}) {
    button->set_font_loader(
        std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  }
  // The handlers hold a bare this, so they must not run once the screen is gone.
  continue_button_->button().set_on_click([this] { choose_(result_continue); });
  options_button_->button().set_on_click([this] { choose_(result_options); });
  save_and_exit_button_->button().set_on_click([this] { choose_(result_save_and_exit); });
}

GameMenuScreen::~GameMenuScreen() {
  // After an ordinary close on_lose_top has already cleared paused_, so no second resume goes out
  // here.
  if (paused_) dispatch_(false);
}

bool GameMenuScreen::is_closed() const {
  // A menu that has never been on top does not count as closed, so one just built is not mistaken
  // for a finished one. Once shown, a missing screen system counts as closed too.
  return shown_ && (screen_system() == nullptr || !screen_system()->contains(this));
}

void GameMenuScreen::choose_(int result) {
  // Stored before the pop, so the choice is in place for whatever the pop sets off.
  result_ = result;
  close_();
}

void GameMenuScreen::close_() {
  // Pops whichever screen is on top, so it relies on this menu being the top one when it is
  // called.
  if (screen_system() != nullptr) screen_system()->pop_screen();
}

void GameMenuScreen::dispatch_(bool pause) {
  // The downcast holds because the constructor accepts only a GameScreenSystem.
  const auto* system = static_cast<const mobrin_game::gui::GameScreenSystem*>(screen_system());
  // Returning before paused_ changes keeps the flag true to what was sent: a pause that found no
  // session is not followed by a resume, and a resume that found none stays owed.
  if (system == nullptr || system->session() == nullptr) return;
  // Set ahead of the dispatch, so a handler that leads back into this menu sees the new state.
  paused_ = pause;
  system->session()->actions().dispatch(mobrin_game::logic::BaseAction(
      pause ? mobrin_game::action_names::pause : mobrin_game::action_names::resume));
}

void GameMenuScreen::on_become_top() {
  mobrin::BasicScreen::on_become_top();
  shown_ = true;
  // Covering and uncovering the menu gives pause, resume, pause; the check stops a repeated call
  // from sending a second pause in a row.
  if (!paused_) dispatch_(true);
}

void GameMenuScreen::on_lose_top() {
  mobrin::BasicScreen::on_lose_top();
  if (paused_) dispatch_(false);
}

void GameMenuScreen::on_escape() { close_(); }

void GameMenuScreen::on_enter() { close_(); }

void GameMenuScreen::on_draw(Kovra::Graphics& graphics) {
  // Drawing is in the root control's own coordinates: its origin is 0; 0.
  if (background_ != nullptr) graphics.DrawImage(background_.get(), 0, 0);
  // The texts come after the background, which would otherwise cover them.
  title_->text_spot()->draw(graphics);
  pause_text_->text_spot()->draw(graphics);
}

// The effect stays owned by push_effect_; the caller gets a plain pointer that is good only while
// this screen lives.
mobrin::ScreenEffect* GameMenuScreen::create_push_effect() { return push_effect_.get(); }

}  // namespace halvo::orlen_vale
