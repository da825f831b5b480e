#pragma once
// The game's main menu: the first and lowest screen. While the game
// resources load it shows the makers' logos and the intro; then it lays out
// the menu (start, log off, high scores, options, exit, the version label),
// logs the last player in or asks for one, starts or continues the game,
// plays the menu music, and after a finished scenario shows the high-score
// table under a fading picture of the last game frame.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/main_menu/BaseMainMenuScreen.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"
#include "halvo/orlen_vale/main_menu/MenuMusic.h"

namespace Kovra {
class DDImage;
class Font;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class Animation3dButtonProp;
class ImagePushButton;
class MobrinPropertyHolder;
class PropertyControlHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class GameResources;
namespace logic {
class BaseAction;
class BaseGame;
class PacketActionRegistrator;
}  // namespace logic
namespace gui {
class StringPushButtonProp;
}
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class HighScoresScreen;
class ImageFaderScreen;
class NewOrContinueGameScreen;
class NewPlayerScreen;
class OptionsScreen;
class OrlenValeGame;
class SelectPlayerScreen;

class MainMenuScreen : public mobrin_game::gui::BaseMainMenuScreen {
 public:
  // The application's version text drawn in the skin's "root/app/@version"
  // with "%version%" replaced; sized to the text once a font is set.
  class ProductVersion : public mobrin::Control {
   public:
    ProductVersion(const std::string& path, const std::string& version,
                   std::shared_ptr<mobrin_game::GameResources> resources);
    ~ProductVersion() override;

    const std::wstring& text() const { return text_; }
    Kovra::Font* font() const { return font_; }

   protected:
    void on_draw(Kovra::Graphics& g) override;

   private:
    void fit_();

    std::unique_ptr<mobrin::PropertyControlHolder> holder_;
    std::shared_ptr<mobrin_game::GameResources> resources_;
    Kovra::Font* font_ = nullptr;
    std::wstring text_;
    Kovra::Color color_;
  };

  // Lays out nothing yet: the menu is built once the game resources are
  // loaded. Prepares the menu music and the intro title sound.
  explicit MainMenuScreen(mobrin_game::gui::GameScreenSystem& system);
  ~MainMenuScreen() override;

  // Fades the music back in, refreshes the log-off button, acts on the
  // new-or-continue answer, releases the screens it held, and after a
  // finished scenario pushes the high-score table and the fading last frame.
  void on_become_top() override;
  // The base step, the start button's animation, the music and the intro
  // title sound's countdown.
  void update() override;

  // The buttons and the version label.
  void create_menu(mobrin::Control& menu) override;
  // The menu is final: the music starts when it did not with the intro, and
  // the player logs in.
  void on_loading_complete() override;
  void on_intro_started() override;
  std::shared_ptr<mobrin_game::BaseProgressRenderable> create_progress_renderable() override;
  std::shared_ptr<mobrin_game::BaseRenderable> create_background_renderable() override;
  // A new game of this program; tests substitute theirs.
  virtual std::shared_ptr<OrlenValeGame> create_game();

  // The logos of the logo folder, then the intro animation at `intro_path`
  // unless it is empty.
  void start_intro(const std::string& intro_path);
  void set_intro(const std::string& intro_path) { start_intro(intro_path); }

  // ---- Button handlers. ---------------------------------------------------------
  void on_start();
  void on_logoff();
  void on_high_scores();
  void on_options();
  void on_exit();

  // ---- What tests and the program look at. ---------------------------------------
  mobrin::Animation3dButtonProp* start_button() const { return start_button_.get(); }
  mobrin_game::gui::StringPushButtonProp* logoff_button() const { return logoff_button_.get(); }
  mobrin::ImagePushButton* high_scores_button() const { return high_scores_button_.get(); }
  mobrin::ImagePushButton* options_button() const { return options_button_.get(); }
  mobrin::ImagePushButton* exit_button() const { return exit_button_.get(); }
  ProductVersion* version_label() const { return version_label_.get(); }
  MenuMusic& menu_music() { return menu_music_; }
  int menu_music_id() const { return menu_music_id_; }
  float intro_title_time() const { return intro_title_time_; }
  bool intro_running() const { return intro_running_; }
  int new_row() const { return new_row_; }
  const std::shared_ptr<HighScores::Record>& out_of_board_record() const {
    return out_of_board_record_;
  }
  bool scenario_complete() const { return scenario_complete_; }

  // The first scene to start: 0, or the index of "debug/@start_level" in the
  // game's scenario when it names one of its scenes.
  static int start_level(const OrlenValeGame& game);

 private:
  void on_scenario_complete_(const mobrin_game::logic::BaseAction& action);
  void login_();
  // The new-player screen when nobody has played yet (unless asked for),
  // else the player list.
  void ask_for_player_(bool on_request);
  void refresh_logoff_();
  void start_new_game_();
  void continue_game_();
  void attach_game_(const std::shared_ptr<mobrin_game::logic::BaseGame>& game);
  std::shared_ptr<mobrin::ImagePushButton> make_image_button_(
      mobrin::Control& menu, const std::string& name, void (MainMenuScreen::*handler)(),
      std::shared_ptr<mobrin::PropertyControlHolder>& holder);

  std::unique_ptr<mobrin::Animation3dButtonProp> start_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> logoff_button_;
  std::shared_ptr<mobrin::ImagePushButton> high_scores_button_;
  std::shared_ptr<mobrin::PropertyControlHolder> high_scores_holder_;
  std::shared_ptr<mobrin::ImagePushButton> options_button_;
  std::shared_ptr<mobrin::PropertyControlHolder> options_holder_;
  std::shared_ptr<mobrin::ImagePushButton> exit_button_;
  std::shared_ptr<mobrin::PropertyControlHolder> exit_holder_;
  MenuMusic menu_music_;
  std::unique_ptr<ProductVersion> version_label_;
  bool scenario_complete_ = false;
  std::shared_ptr<Kovra::MemoryImage> last_frame_;
  int new_row_ = -1;
  std::shared_ptr<HighScores::Record> out_of_board_record_;
  std::shared_ptr<NewOrContinueGameScreen> new_or_continue_screen_;
  std::shared_ptr<SelectPlayerScreen> select_player_screen_;
  std::shared_ptr<NewPlayerScreen> new_player_screen_;
  std::shared_ptr<HighScoresScreen> high_scores_screen_;
  std::shared_ptr<ImageFaderScreen> fader_screen_;
  std::shared_ptr<OptionsScreen> options_screen_;
  std::shared_ptr<mobrin_game::logic::PacketActionRegistrator> registrations_;
  bool intro_running_ = false;
  float intro_title_time_ = -1.0f;
  int menu_music_id_ = mobrin::invalid_music_id;
  std::unique_ptr<mobrin::MobrinPropertyHolder> layout_holder_;
};

}  // namespace halvo::orlen_vale
