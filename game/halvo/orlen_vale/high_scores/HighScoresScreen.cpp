/*
 * Shows the high scores over a background picture, a row for each record with name and time, and a
 * separate line for a result that missed the board. The constructor reads layout, colours and font
 * from properties and hands over updaters that write into the same members, so on_draw works from
 * whatever they hold at the time. The records are not copied: each draw asks the session for its
 * table. Escape, Enter and the OK button all end in close_, which pops the screen.
 */
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/config/MenuStyle.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kHighScoresPath = "root/gui/high_scores";
constexpr const char* kTitleText = "root/screens/highscores/@title";
// The text holding the places %hour%, %min% and %sec%, which high_score_time_text fills in.
constexpr const char* kTimeText = "root/high_scores/@time";
constexpr const char* kOutOfBoardText = "root/high_scores/@out_of_board";

// Minutes and seconds always take two digits.
std::wstring two_digits(int64_t value) {
  // Meant for 0 to 59, which is what the caller passes: 7 gives "07" and 42 stays "42". A negative
  // value would get its zero in front of the sign.
  std::wstring text = std::to_wstring(value);
  return value <= 9 ? L"0" + text : text;
}

}  // namespace

HighScoresScreen::HighScoresScreen(mobrin_game::gui::GameScreenSystem& system)
    : mobrin::BasicScreen(&system, std::string()) {
  using mobrin_game::gui::StringPushButtonProp;
  using properties::make_property_value_updater;
  const std::string path = kHighScoresPath;
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(system);

  // Made before the title and the button, whose property paths are built from the holder's path.
  holder_ = std::make_unique<mobrin::MobrinPropertyHolder>(path, mobrin::lang_property_manager_id);
  title_ = std::make_unique<mobrin::TextSpotProp>(
      &control(), holder_->path() + "/title",
      std::make_shared<mobrin_game::gui::GameResourcesTextFontLoader>(resources), kTitleText,
      mobrin::common_property_manager_id, mobrin::lang_property_manager_id);
  ok_button_ = std::make_unique<StringPushButtonProp>(
      control(), holder_->path() + "/ok", kMenuButtonStyle, mobrin::common_property_manager_id);
  push_effect_ =
      std::make_unique<mobrin_game::gui::FaderPushScreenEffect>(this, system, kMenuFadeSeconds);

  background_ = resources != nullptr ? resources->image("high_scores/background") : nullptr;
  // The screen takes the size of its background; without the picture the control keeps the size it
  // had.
  if (background_ != nullptr)
    control().set_dimensions(
        math::Dimensions2<int>(background_->GetWidth(), background_->GetHeight()));

  using Point = math::Point2<int>;
  // Each property follows this pattern: the member's present value goes in, the result is stored
  // back, and the updater writes a changed value to the same member. The updaters capture this
  // screen, so they must not be called after it is gone.
  left_top_ = holder_->get_point(
      "left_top", left_top_,
      make_property_value_updater<const Point&>([this](const Point& p) { left_top_ = p; }));
  line_y_offset_ = holder_->get_int(
      "line_y_offset", line_y_offset_,
      make_property_value_updater<int>([this](int value) { line_y_offset_ = value; }));
  result_x_offset_ = holder_->get_int(
      "result_x_offset", result_x_offset_,
      make_property_value_updater<int>([this](int value) { result_x_offset_ = value; }));
  out_board_position_ =
      holder_->get_point("out_board_position", out_board_position_,
                         make_property_value_updater<const Point&>(
                             [this](const Point& p) { out_board_position_ = p; }));
  using Color = Kovra::Color;
  color_ = holder_->get_color(
      "color", color_,
      make_property_value_updater<const Color&>([this](const Color& c) { color_ = c; }));
  out_board_color_ = holder_->get_color(
      "out_board_color", out_board_color_,
      make_property_value_updater<const Color&>([this](const Color& c) { out_board_color_ = c; }));
  result_color_ = holder_->get_color(
      "result_color", result_color_,
      make_property_value_updater<const Color&>([this](const Color& c) { result_color_ = c; }));
  // The returned name is not used; the font is set by the updater alone. It looks the resources up
  // again on each call and leaves font_ null when there are none.
  holder_->get_string(
      "font", "", make_property_value_updater<const std::string&>([this](const std::string& name) {
        const auto* own = static_cast<mobrin_game::gui::GameScreenSystem*>(screen_system());
        const std::shared_ptr<mobrin_game::GameResources> found =
            own != nullptr ? screen_system_game_resources(*own) : nullptr;
        // A plain pointer that owns nothing: the resources must keep the font alive for as long as
        // the screen draws with it.
        font_ = found != nullptr ? found->font(name).get() : nullptr;
      }));

  ok_button_->set_font_loader(
      std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  ok_button_->button().set_on_click([this] { on_ok(); });
}

HighScoresScreen::~HighScoresScreen() = default;

// Null without a screen system, without a session or with a session of another kind; on_draw then
// leaves the rows out.
const HighScores* HighScoresScreen::table_() const {
  const auto* system = static_cast<mobrin_game::gui::GameScreenSystem*>(screen_system());
  if (system == nullptr) return nullptr;
  auto* session = dynamic_cast<OrlenValeGameSession*>(system->session().get());
  return session != nullptr ? &session->high_scores() : nullptr;
}

void HighScoresScreen::close_() {
  if (screen_system() != nullptr) screen_system()->pop_screen();
}

void HighScoresScreen::on_escape() { close_(); }
void HighScoresScreen::on_enter() { close_(); }
void HighScoresScreen::on_ok() { close_(); }

// Later drawings cover earlier ones, so the background comes first and the title last. Without a
// font the method stops after the background, and the title is not drawn either.
void HighScoresScreen::on_draw(Kovra::Graphics& graphics) {
  if (background_ != nullptr) graphics.DrawImage(background_.get(), 0, 0);
  if (font_ == nullptr) return;
  const Kovra::Rect no_clip;
  // A copy, so that stepping down the rows leaves left_top_ unchanged for the next draw. With
  // left_top_ at (40, 100) and a line offset of 20, the third row is drawn at y 140.
  math::Point2<int> pen = left_top_;
  if (const HighScores* table = table_(); table != nullptr) {
    const std::vector<HighScores::Record>& records = table->records();
    for (size_t row = 0; row < records.size(); ++row) {
      // The row number is compared as a signed value, so a negative result_row_ matches no record
      // and no row is highlighted.
      const Kovra::Color& colour =
          static_cast<int64_t>(row) == result_row_ ? result_color_ : color_;
      font_->DrawString(&graphics, pen.x, pen.y, records[row].name, colour, no_clip);
      font_->DrawString(&graphics, pen.x + result_x_offset_, pen.y,
                        high_score_time_text(records[row].time), colour, no_clip);
      pen.y += line_y_offset_;
    }
  }
  // Does not depend on the table: the line appears even when no records could be drawn. It has its
  // own position and colour but shares the rows' offset between label and time.
  if (out_of_board_result_ != nullptr) {
    font_->DrawString(&graphics, out_board_position_.x, out_board_position_.y,
                      mobrin::skin().text(kOutOfBoardText), out_board_color_, no_clip);
    font_->DrawString(&graphics, out_board_position_.x + result_x_offset_, out_board_position_.y,
                      high_score_time_text(out_of_board_result_->time), out_board_color_, no_clip);
  }
  title_->text_spot()->draw(graphics);
}

// The screen keeps ownership of the effect; the caller gets a plain pointer that is valid while
// the screen lives and must not delete it.
mobrin::ScreenEffect* HighScoresScreen::create_push_effect() { return push_effect_.get(); }

// Splits the time into hours, minutes and seconds and drops the fraction: 3725.9 gives 1 hour, 2
// minutes and 5 seconds, shown as "1", "02" and "05" in the skin's text.
std::wstring HighScoresScreen::high_score_time_text(float seconds) const {
  // A time read from a damaged table may be NaN, negative or beyond any
  // hour count: those read as 0 or as the largest time shown.
  constexpr int64_t max_hours = std::numeric_limits<int32_t>::max();
  // The largest 32-bit hour count with 59 minutes and 59 seconds, a whole number that a double
  // holds exactly.
  constexpr double max_seconds = static_cast<double>(max_hours) * 3600.0 + 3599.0;
  double value = static_cast<double>(seconds);
  // NaN needs its own test because every comparison with it is false. Both limits must be applied
  // before the casts below, since converting a double that does not fit the integer type is
  // undefined; an infinite time ends at the upper limit.
  if (std::isnan(value) || value < 0) value = 0;
  if (value > max_seconds) value = max_seconds;
  const auto hours = static_cast<int64_t>(value / 3600.0);
  const auto minutes = static_cast<int64_t>((value - 3600.0 * static_cast<double>(hours)) / 60.0);
  const auto whole = static_cast<int64_t>(value - 3600.0 * static_cast<double>(hours) -
                                          60.0 * static_cast<double>(minutes));
  const mobrin::Skin::Substitutions substitutions = {
      {L"%hour%", std::to_wstring(hours)},
      {L"%min%", two_digits(minutes)},
      {L"%sec%", two_digits(whole)},
  };
  return mobrin::skin().formatted_text(kTimeText, substitutions);
}

}  // namespace halvo::orlen_vale
