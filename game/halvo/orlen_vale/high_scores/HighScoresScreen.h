#pragma once
// The best-times board: one row per entry of the session's high-score table,
// the player's name and the completion time. After a finished scenario the
// main menu names the row the new time took (drawn in its own colour) or,
// when the time fell off the board, hands the record over to be shown on a
// line of its own below the board. The screen only reads the table; its ok
// button, Escape and Enter close it.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"

namespace Kovra {
class DDImage;
class Font;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {
class FaderPushScreenEffect;
class GameScreenSystem;
class StringPushButtonProp;
}  // namespace halvo::mobrin_game::gui

namespace halvo::orlen_vale {

class HighScoresScreen : public mobrin::BasicScreen {
 public:
  explicit HighScoresScreen(mobrin_game::gui::GameScreenSystem& system);
  ~HighScoresScreen() override;

  // The row the new time took; -1 highlights none.
  void set_result_row(int row) { result_row_ = row; }
  // The new record when it fell off the board; empty shows no such line.
  void set_out_of_board_result(std::shared_ptr<HighScores::Record> record) {
    out_of_board_result_ = std::move(record);
  }

  // ---- Screen operations. -----------------------------------------------------
  // Both pop the top screen.
  void on_escape() override;
  void on_enter() override;
  void on_draw(Kovra::Graphics& graphics) override;
  mobrin::ScreenEffect* create_push_effect() override;

  // The ok button's click: pops the top screen.
  void on_ok();

  // The skin's time template filled with hours, minutes and seconds of the
  // given seconds (hours unpadded, minutes and seconds two digits). A NaN or
  // negative time reads as 0; a huge one is held at the largest hour count
  // an int carries.
  std::wstring high_score_time_text(float seconds) const;

  int result_row() const { return result_row_; }
  const std::shared_ptr<HighScores::Record>& out_of_board_result() const {
    return out_of_board_result_;
  }
  Kovra::Font* font() const { return font_; }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }
  mobrin_game::gui::StringPushButtonProp& ok_button() const { return *ok_button_; }
  mobrin::TextSpotProp& title() const { return *title_; }

 private:
  // The session's table; null without a session.
  const HighScores* table_() const;
  void close_();

  std::shared_ptr<Kovra::DDImage> background_;
  math::Point2<int> left_top_{0, 0};
  int line_y_offset_ = 20;
  int result_x_offset_ = 200;
  math::Point2<int> out_board_position_{0, 0};
  Kovra::Font* font_ = nullptr;
  Kovra::Color color_{0, 0, 0, 255};
  Kovra::Color out_board_color_{255, 0, 0, 255};
  Kovra::Color result_color_{0, 0, 200, 255};
  int result_row_ = -1;
  std::shared_ptr<HighScores::Record> out_of_board_result_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> holder_;
  std::unique_ptr<mobrin::TextSpotProp> title_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> ok_button_;
  std::unique_ptr<mobrin_game::gui::FaderPushScreenEffect> push_effect_;
};

}  // namespace halvo::orlen_vale
