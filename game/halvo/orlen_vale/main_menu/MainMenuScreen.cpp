/*
 * Runs the main menu: it builds the controls, logs a player in, and creates or loads a game that
 * it hands to the session. The other screens are pushed as modal screens and kept in members; when
 * the menu is on top again, on_become_top acts on the choice made and releases them. A finished
 * scenario is only recorded when its action arrives, and the next on_become_top shows the scores
 * with the last frame fading above them. The music starts with the intro or the end of loading,
 * fades out for a game and fades in on return.
 */
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"

#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/main_menu/ImageFaderScreen.h"
#include "halvo/orlen_vale/options/OptionsScreen.h"
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/player_screens/SelectPlayerScreen.h"
#include "halvo/orlen_vale/renderables/LoadSceneResourcesProgressRenderable.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "platform/system.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kRoot = "root/gui/main_menu";
constexpr const char* kScenarioKey = "root/orlen_vale/scenario";
constexpr float kFaderSeconds = 2.0f;

// The menu music file: ".ogg", else ".wav"; when neither exists, the ".wav"
// name gets a silent placeholder where placeholders may be written, so that
// designers see what is missing; elsewhere the menu stays silent.
int load_menu_music() {
  const std::string base = intro_sound_path("main_menu_music");
  for (const char* extension : {".ogg", ".wav"}) {
    const std::string path = base + extension;
    if (mobrin::file_opens(path) || mobrin::file_exists_any_extension(path))
      return mobrin::load_music(path);
  }
  // Permission is asked before anything is written, so a refusal returns the invalid id without
  // touching the disk.
  if (!mobrin::sound_placeholder_allowed(base)) return mobrin::invalid_music_id;
  const std::string path = base + ".wav";
  mobrin::create_empty_wav(path);
  return mobrin::load_music(path);
}

}  // namespace

// ---- The version label. ------------------------------------------------------------

MainMenuScreen::ProductVersion::ProductVersion(
    const std::string& path, const std::string& version,
    std::shared_ptr<mobrin_game::GameResources> resources)
    : resources_(std::move(resources)), color_(0, 0, 0, 255) {
  holder_ =
      std::make_unique<mobrin::PropertyControlHolder>(this, path, mobrin::lang_property_manager_id);
  using properties::make_property_value_updater;
  // The font arrives through an updater, so a change of the property replaces the font and
  // measures the label again. The label keeps only a bare font pointer and holds the resources
  // beside it.
  holder_->get_string(
      "font", "", make_property_value_updater<const std::string&>([this](const std::string& name) {
        font_ = resources_ != nullptr ? resources_->font(name).get() : nullptr;
        fit_();
      }));
  holder_->get_color("font_color", Kovra::Color(0, 0, 0, 255),
                     make_property_value_updater<const Kovra::Color&>(
                         [this](const Kovra::Color& color) { color_ = color; }));
  // The version is widened character by character without decoding, so it has to be plain ASCII:
  // "1.2" becomes the same three wide characters.
  text_ = mobrin::skin().formatted_text(
      "root/app/@version", {{L"%version%", std::wstring(version.begin(), version.end())}});
  // The font updater may have measured the label while its text was still empty, so the size is
  // taken again now that the text is there.
  fit_();
}

MainMenuScreen::ProductVersion::~ProductVersion() = default;

// Sizes the label to one line of its text. Without a font there is nothing to measure and the old
// size stays; an unchanged size is not set again.
void MainMenuScreen::ProductVersion::fit_() {
  if (font_ == nullptr) return;
  const math::Dimensions2<int> size(font_->StringWidth(text_), font_->GetHeight());
  if (size != dimensions()) set_dimensions(size);
}

void MainMenuScreen::ProductVersion::on_draw(Kovra::Graphics& g) {
  if (font_ == nullptr) return;
  g.SetFont(font_);
  g.SetColor(color_);
  // The text is placed by its baseline, so it is lowered by the ascent to keep the tops of the
  // letters inside the label.
  g.DrawString(text_, 0, font_->GetAscent());
}

// ---- The screen. ---------------------------------------------------------------------

MainMenuScreen::MainMenuScreen(mobrin_game::gui::GameScreenSystem& system)
    : BaseMainMenuScreen(system) {
  layout_holder_ =
      std::make_unique<mobrin::MobrinPropertyHolder>(kRoot, mobrin::lang_property_manager_id);
  // Without a session there is no action source to subscribe to, and the menu then hears nothing
  // of a completed scenario.
  if (const auto& session = system.session()) {
    registrations_ =
        std::make_shared<mobrin_game::logic::PacketActionRegistrator>(&session->actions());
    registrations_->subscribe(
        game_action_names::scenario_complete,
        [this](const mobrin_game::logic::BaseAction& action) { on_scenario_complete_(action); });
  }
  // A negative time means no title sound, which is also the default. Zero is a valid time and
  // plays the sound on the first update of the running intro.
  intro_title_time_ = layout_holder_->get_float("intro_show_title_time", -1.0f);
  menu_music_id_ = load_menu_music();
  if (intro_title_time_ >= 0.0f) mobrin::load_sound(intro_sound_path("intro_show_title"), true);
}

MainMenuScreen::~MainMenuScreen() {
  // The handlers and holders call into the buttons: they go first.
  registrations_.reset();
}

std::shared_ptr<OrlenValeGame> MainMenuScreen::create_game() {
  return std::make_shared<OrlenValeGame>();
}

void MainMenuScreen::start_intro(const std::string& intro_path) {
  set_logo_folder(logo_folder());
  if (!intro_path.empty()) set_intro_animation(intro_path);
}

// Setting the flag lets update begin counting down to the title sound.
void MainMenuScreen::on_intro_started() {
  menu_music_.start(menu_music_id_);
  intro_running_ = true;
}

void MainMenuScreen::on_loading_complete() {
  menu_music_.start(menu_music_id_);
  // Clearing the flag stops the countdown, so a title sound whose time has not come by the end of
  // the intro is not played.
  intro_running_ = false;
  // The login comes once the intro is over: a player screen pushed while it
  // plays would cover the intro in the middle of the screen.
  login_();
  // This follows the login because the button's text and visibility depend on the user the login
  // may just have set.
  refresh_logoff_();
}

std::shared_ptr<mobrin_game::BaseProgressRenderable> MainMenuScreen::create_progress_renderable() {
  return std::make_shared<LoadSceneResourcesProgressRenderable>();
}

// A still image is preferred to an animation of the same name, and the animation is looked for
// only when the image is absent.
std::shared_ptr<mobrin_game::BaseRenderable> MainMenuScreen::create_background_renderable() {
  const auto resources = screen_system_game_resources(game_screen_system());
  if (resources != nullptr) {
    if (std::shared_ptr<Kovra::DDImage> image = resources->image("main_menu/background"))
      return std::make_shared<mobrin_game::ImageRenderable>(std::move(image));
    if (auto animation = resources->animation("main_menu/background")) {
      auto renderable = std::make_shared<mobrin_game::Animation3DRenderable>();
      renderable->set_animation(std::move(animation));
      return renderable;
    }
  }
  // The base's plain background: the menu only counts as shown (and its
  // music starts) once a final background is there.
  return BaseMainMenuScreen::create_background_renderable();
}

// Builds one picture button from the images named after it and leaves its property holder in the
// last argument. For "exit" the pictures are "buttons/exit_normal" and so on, and the properties
// come from "root/gui/main_menu/exit". The holder works on a bare pointer to the button, so the
// caller has to keep both.
std::shared_ptr<mobrin::ImagePushButton> MainMenuScreen::make_image_button_(
    mobrin::Control& menu, const std::string& name, void (MainMenuScreen::*handler)(),
    std::shared_ptr<mobrin::PropertyControlHolder>& holder) {
  const auto resources = screen_system_game_resources(game_screen_system());
  const auto image = [&resources](const std::string& key) {
    return resources != nullptr ? resources->image(key) : nullptr;
  };
  auto button = std::make_shared<mobrin::ImagePushButton>(menu, std::string());
  const std::string prefix = "buttons/" + name;
  const std::shared_ptr<Kovra::DDImage> normal = image(prefix + "_normal");
  // The setters get bare pointers, and the shared pointers fetched for the next three pictures end
  // with their statements, so the button does not share in owning them.
  button->set_normal_image(normal.get());
  button->set_active_image(image(prefix + "_active").get());
  button->set_selected_image(image(prefix + "_selected").get());
  button->set_disabled_image(image(prefix + "_disabled").get());
  // The cursor picture is the button's hit mask; without one the plain hand
  // over the rectangle stays.
  if (const std::shared_ptr<Kovra::DDImage> mask = image(prefix + "_input")) {
    // The mask is drawn into a memory image of the same size, and the button shares that copy
    // instead of the resource picture.
    auto copy = std::make_shared<Kovra::MemoryImage>();
    copy->Create(mask->GetWidth(), mask->GetHeight());
    Kovra::Graphics g(copy.get());
    g.DrawImage(mask.get(), 0, 0);
    button->set_input_mask(copy);
  }
  button->set_sound(default_button_sound_pattern());
  button->set_on_click([this, handler] { (this->*handler)(); });
  holder = std::make_shared<mobrin::PropertyControlHolder>(
      button.get(), std::string(kRoot) + "/" + name, mobrin::lang_property_manager_id);
  // The size follows the normal picture; the other states do not influence it. Without that
  // picture the size is left as the holder has it.
  if (normal != nullptr) holder->set_dimensions({normal->GetWidth(), normal->GetHeight()});
  return button;
}

void MainMenuScreen::create_menu(mobrin::Control& menu) {
  mobrin_game::gui::GameScreenSystem& system = game_screen_system();
  const auto resources = screen_system_game_resources(system);
  if (Kovra::KovraAppBase* app = Kovra::gKovraApp) {
    // The cursor switch is set even when there are no resources, while the cursor pictures need
    // them.
    app->SetCustomCursorsEnabled(is_custom_cursor());
    if (resources != nullptr) {
      app->SetCursorImage(Kovra::CursorKind::Arrow, resources->image("cursors/normal").get());
      app->SetCursorImage(Kovra::CursorKind::Hand, resources->image("cursors/hand").get());
    }
  }

  const std::string root = kRoot;
  start_button_ = std::make_unique<mobrin::Animation3dButtonProp>(
      root + "/start",
      std::make_shared<mobrin_game::gui::GameResourcesAnimation3dLoader>(resources),
      mobrin::common_property_manager_id);
  start_button_->set_on_click([this] { on_start(); });
  start_button_->set_sound(default_button_sound_pattern());
  // The button is a member passed by reference, so the menu control does not own it. The log-off
  // and picture buttons take the menu in their constructors and need no such call.
  menu.add_child(*start_button_);

  logoff_button_ = std::make_unique<mobrin_game::gui::StringPushButtonProp>(
      menu, root + "/logoff", "root/gui/button_styles/logoff", mobrin::common_property_manager_id);
  logoff_button_->set_font_loader(
      std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  logoff_button_->button().set_on_click([this] { on_logoff(); });

  high_scores_button_ =
      make_image_button_(menu, "high_scores", &MainMenuScreen::on_high_scores, high_scores_holder_);
  options_button_ =
      make_image_button_(menu, "options", &MainMenuScreen::on_options, options_holder_);
  exit_button_ = make_image_button_(menu, "exit", &MainMenuScreen::on_exit, exit_holder_);

  version_label_ = std::make_unique<ProductVersion>(root + "/version", app_version(), resources);
  menu.add_child(*version_label_);
}

// Settles who is playing, in steps: a user already in the session is kept, else the last logged
// one is loaded, else a player screen asks. An empty name or a failed load both end in asking.
void MainMenuScreen::login_() {
  const auto& session = game_screen_system().session();
  if (session == nullptr) return;
  auto* ov_session = dynamic_cast<OrlenValeGameSession*>(session.get());
  if (session->user() == nullptr && ov_session != nullptr) {
    mobrin_game::UserManager& users = ov_session->user_manager();
    const std::wstring name = users.last_logged_user();
    if (!name.empty()) {
      if (std::shared_ptr<mobrin_game::logic::User> user = users.load_user(name))
        session->set_user(std::move(user));
    }
  }
  if (session->user() == nullptr) {
    ask_for_player_(false);
    return;
  }
  // Reached only with a user set, so a fast start never begins a game without a player.
  if (is_fast_start()) start_new_game_();
}

// Picks between two screens. When the menu asks by itself and no player is known yet, a list would
// be empty, so it goes straight to creating one; a request after logging off shows the selection
// screen even then.
void MainMenuScreen::ask_for_player_(bool on_request) {
  mobrin_game::gui::GameScreenSystem& system = game_screen_system();
  auto* session = dynamic_cast<OrlenValeGameSession*>(system.session().get());
  if (!on_request && session != nullptr && session->user_manager().user_names().empty()) {
    // The system is given a bare pointer, so the member has to keep the screen alive until
    // on_become_top releases it.
    new_player_screen_ = std::make_shared<NewPlayerScreen>(system, false);
    system.push_modal_screen(new_player_screen_.get());
    return;
  }
  select_player_screen_ = std::make_shared<SelectPlayerScreen>(system, on_request);
  system.push_modal_screen(select_player_screen_.get());
}

void MainMenuScreen::refresh_logoff_() {
  if (logoff_button_ == nullptr) return;
  const auto& session = game_screen_system().session();
  const auto user = session != nullptr ? session->user() : nullptr;
  mobrin::StringPushButton& button = logoff_button_->button();
  if (user == nullptr) {
    button.hide();
    return;
  }
  button.set_label(
      mobrin::skin().formatted_text("root/main_menu/@logoff", {{L"%name%", user->name()}}));
  button.set_visible(true);
  // The layout comes after the label because a longer or shorter player name changes the space the
  // text needs.
  logoff_button_->relayout();
}

int MainMenuScreen::start_level(const OrlenValeGame& game) {
  // The namespace is spelled out because the plain name would find this member function instead of
  // the configuration value.
  const std::string name = orlen_vale::start_level();
  if (name.empty() || game.scenario() == nullptr) return 0;
  const int index = game.scenario()->scene_index(name);
  // A configured name the scenario does not know gives a negative index and falls back to the
  // first scene: 3 stays 3, while -1 becomes 0.
  return index < 0 ? 0 : index;
}

void MainMenuScreen::start_new_game_() {
  std::shared_ptr<OrlenValeGame> game = create_game();
  if (game == nullptr) return;
  // The scenario has to be set first, since start_level looks the configured scene up in it.
  game->set_scenario(kScenarioKey);
  // If the scene does not start, the new game is dropped here; the session keeps what it had and
  // the music plays on.
  if (!game->start_scene(start_level(*game))) return;
  attach_game_(game);
}

void MainMenuScreen::continue_game_() {
  const auto& session = game_screen_system().session();
  auto* ov_session = dynamic_cast<OrlenValeGameSession*>(session.get());
  OrlenValeGameSession::LoadResult loaded;
  // The user is read only when the cast succeeded, which also proves that the session is not null.
  // In the other case the result holds no game, and a new one is started below.
  if (ov_session != nullptr) loaded = ov_session->load_game(session->user());
  if (loaded.game == nullptr) {
    platform::debug_output("\nCan't load game, start new\n\n");
    start_new_game_();
    return;
  }
  attach_game_(loaded.game);
}

void MainMenuScreen::attach_game_(const std::shared_ptr<mobrin_game::logic::BaseGame>& game) {
  menu_music_.fade_out();
  if (const auto& session = game_screen_system().session()) session->set_game(game);
}

void MainMenuScreen::on_start() {
  const auto& session = game_screen_system().session();
  if (session == nullptr) return;
  // The menu is meant to be used with a player: without one, ask for one.
  if (session->user() == nullptr) {
    ask_for_player_(false);
    return;
  }
  auto* ov_session = dynamic_cast<OrlenValeGameSession*>(session.get());
  // The question of new or continue is put only when there is a save to continue; otherwise the
  // game starts at once. The answer is read later, in on_become_top.
  if (ov_session == nullptr || !ov_session->has_saved_game(session->user())) {
    start_new_game_();
    return;
  }
  new_or_continue_screen_ = std::make_shared<NewOrContinueGameScreen>(game_screen_system());
  game_screen_system().push_modal_screen(new_or_continue_screen_.get());
}

void MainMenuScreen::on_logoff() {
  // The user is cleared before the refresh, which then finds nobody logged in and hides the
  // button. The selection screen comes last, above the updated menu.
  if (const auto& session = game_screen_system().session()) session->set_user(nullptr);
  refresh_logoff_();
  ask_for_player_(true);
}

void MainMenuScreen::on_high_scores() {
  high_scores_screen_ = std::make_shared<HighScoresScreen>(game_screen_system());
  game_screen_system().push_modal_screen(high_scores_screen_.get());
}

void MainMenuScreen::on_options() {
  options_screen_ = std::make_shared<OptionsScreen>(game_screen_system());
  game_screen_system().push_modal_screen(options_screen_.get());
}

void MainMenuScreen::on_exit() { game_screen_system().pop_screen(); }

// Stores the outcome for later instead of showing it, since the game's screen may still be above
// the menu. Missing parameters give no last frame and a time of 0, and a missing user leaves the
// record's name as it was constructed.
void MainMenuScreen::on_scenario_complete_(const mobrin_game::logic::BaseAction& action) {
  const auto* parameter = action.find_parameter<ScenarioCompleteParameter>();
  scenario_complete_ = true;
  last_frame_ = parameter != nullptr ? parameter->image : nullptr;

  const auto& session = game_screen_system().session();
  HighScores::Record record;
  if (session != nullptr && session->user() != nullptr) record.name = session->user()->name();
  record.time = parameter != nullptr ? parameter->play_time : 0.0f;
  // Both results are cleared first so that nothing from an earlier game remains if the session has
  // no score table.
  new_row_ = -1;
  out_of_board_record_.reset();
  auto* ov_session = dynamic_cast<OrlenValeGameSession*>(session.get());
  if (ov_session == nullptr) return;
  HighScores& table = ov_session->high_scores();
  const int32_t row = table.insert(record);
  // The conversion to unsigned lets one comparison catch both ends. With 10 rows, row 3 is kept as
  // the new row, while 10, or -1 turned into 4294967295, counts as off the board and the record is
  // kept by itself.
  if (static_cast<uint32_t>(row) < table.size())
    new_row_ = row;
  else
    out_of_board_record_ = std::make_shared<HighScores::Record>(record);
}

void MainMenuScreen::on_become_top() {
  BaseMainMenuScreen::on_become_top();
  menu_music_.fade_in();
  refresh_logoff_();

  // The screen is moved into a local before its result is used, so the member is already empty
  // when a game starts and the same answer cannot be taken twice. The local keeps the screen alive
  // while its result is read; a result that is neither of the two starts nothing.
  if (std::shared_ptr<NewOrContinueGameScreen> screen = std::move(new_or_continue_screen_)) {
    new_or_continue_screen_.reset();
    if (screen->result() == NewOrContinueGameScreen::result_new_game)
      start_new_game_();
    else if (screen->result() == NewOrContinueGameScreen::result_continue)
      continue_game_();
  }

  // The menu is on top again, so the screens it pushed before are no longer needed above it and
  // the members can let them go.
  select_player_screen_.reset();
  new_player_screen_.reset();
  high_scores_screen_.reset();
  fader_screen_.reset();
  options_screen_.reset();

  if (!scenario_complete_) return;
  // The flag is cleared before the pushes, so a later return to the menu does not show the same
  // result again.
  scenario_complete_ = false;
  mobrin_game::gui::GameScreenSystem& system = game_screen_system();
  high_scores_screen_ = std::make_shared<HighScoresScreen>(system);
  high_scores_screen_->set_result_row(new_row_);
  high_scores_screen_->set_out_of_board_result(std::move(out_of_board_record_));
  new_row_ = -1;
  out_of_board_record_.reset();
  // The order of the pushes matters: the score table goes first so that the fading picture lies
  // above it and uncovers it when it pops.
  system.push_modal_screen(high_scores_screen_.get());
  if (last_frame_ != nullptr) {
    fader_screen_ = std::make_shared<ImageFaderScreen>(system, last_frame_, kFaderSeconds);
    system.push_modal_screen(fader_screen_.get());
    // The fader has taken its own share of the frame, so the menu gives up its share and the
    // picture is freed with the fader.
    last_frame_.reset();
  }
}

// Moves the start button, the music and the title countdown by the same tick.
void MainMenuScreen::update() {
  BaseMainMenuScreen::update();
  const float seconds = game_screen_system().tick_seconds();
  if (start_button_ != nullptr) start_button_->add_time(seconds);
  menu_music_.update(seconds);
  if (intro_running_ && intro_title_time_ >= 0.0f) {
    // With 0.05 seconds left and ticks of 0.02 the time goes to 0.03, 0.01 and then -0.01, and the
    // third tick plays the sound. Setting it to -1 switches the countdown off, so the sound is
    // played once.
    intro_title_time_ -= seconds;
    if (intro_title_time_ <= 0.0f) {
      intro_title_time_ = -1.0f;
      mobrin::play_sound(intro_sound_path("intro_show_title"), false, false);
    }
  }
}

}  // namespace halvo::orlen_vale
