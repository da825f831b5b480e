#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"

namespace halvo::orlen_vale {

HighScoresScreen::HighScoresScreen(mobrin_game::gui::GameScreenSystem& system)
    : mobrin::BasicScreen(&system, std::string()) {}

HighScoresScreen::~HighScoresScreen() = default;

void HighScoresScreen::on_escape() { close_(); }
void HighScoresScreen::on_enter() { close_(); }
void HighScoresScreen::on_ok() { close_(); }
void HighScoresScreen::on_draw(Kovra::Graphics&) {}
mobrin::ScreenEffect* HighScoresScreen::create_push_effect() { return push_effect_.get(); }
std::wstring HighScoresScreen::high_score_time_text(float) const { return {}; }
const HighScores* HighScoresScreen::table_() const { return nullptr; }
void HighScoresScreen::close_() {
  if (screen_system() != nullptr) screen_system()->pop_screen();
}

}  // namespace halvo::orlen_vale
