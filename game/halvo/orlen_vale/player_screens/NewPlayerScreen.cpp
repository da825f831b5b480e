/*
 * Runs the screen where a new player's name is typed and turned into a player. The constructor
 * builds the title, buttons, fade effect and edit box from properties under one path, then binds
 * the box's look to them. While the screen runs, update() copies the validity of the typed name
 * into the Ok button's enabled state, and that state is what on_ok_() consults. The Ok button, the
 * Enter key and the edit box all lead to on_ok_(), while the Cancel button and Escape lead to
 * on_cancel_().
 */
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"

#include <stdexcept>
#include <string>

#include "framework/base/Color.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/config/MenuStyle.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kNewPlayerPath = "root/gui/new_player";
constexpr const char* kBackground = "new_player/background";

// The cast gives null both when there is no session and when the session is of another class, so
// one check covers both and callers get a reference they need not test.
OrlenValeGameSession& new_player_session(const mobrin_game::gui::GameScreenSystem& system) {
  auto* session = dynamic_cast<OrlenValeGameSession*>(system.session().get());
  if (session == nullptr) throw std::logic_error("The new player screen needs the game's session.");
  return *session;
}

}  // namespace

NewPlayerScreen::NewPlayerScreen(mobrin_game::gui::GameScreenSystem& system, bool on_request)
    : mobrin::BasicScreen(&system, std::string()), system_(&system), on_request_(on_request) {
  using mobrin_game::gui::StringPushButtonProp;
  const std::string path = kNewPlayerPath;
  // A missing session is tolerated here and leaves the resources null; the picture is then skipped
  // and the screen keeps its existing size.
  const std::shared_ptr<mobrin_game::GameResources> resources =
      system.session() != nullptr ? system.session()->game_resources() : nullptr;

  title_ = std::make_unique<mobrin::TextSpotProp>(
      &control(), path + "/title",
      std::make_shared<mobrin_game::gui::GameResourcesTextFontLoader>(resources),
      "root/screens/new_player/@title", mobrin::common_property_manager_id,
      mobrin::lang_property_manager_id);
  ok_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/ok", kMenuButtonStyle,
                                                      mobrin::common_property_manager_id);
  cancel_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/cancel", kMenuButtonStyle,
                                                          mobrin::common_property_manager_id);
  push_effect_ =
      std::make_unique<mobrin_game::gui::FaderPushScreenEffect>(this, system, kMenuFadeSeconds);

  if (resources != nullptr) background_ = resources->image(kBackground);
  // The root control takes its size from the picture, so a 800 by 600 image gives a 800 by 600
  // control.
  if (background_ != nullptr)
    control().set_dimensions(
        math::Dimensions2<int>(background_->GetWidth(), background_->GetHeight()));

  for (StringPushButtonProp* button : {ok_button_.get(), cancel_button_.get()}) {
    button->set_font_loader(
        std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  }
  ok_button_->button().set_on_click([this] { on_ok_(); });
  cancel_button_->button().set_on_click([this] { on_cancel_(); });
  // Ok starts disabled because the box has not been checked yet; update() enables it once the name
  // is valid.
  ok_button_->button().disable();
  // Nothing later changes Cancel's state, so a screen that was not asked for keeps it disabled for
  // its whole life.
  if (!on_request_) cancel_button_->button().disable();

  edit_.box = std::make_shared<mobrin::EditBox>(control().widget());
  edit_.spot = std::make_shared<mobrin::BasicSpot>();
  edit_.rectangle_holder = std::make_shared<mobrin::PropertySpotHolder>(
      edit_.spot.get(), &control(), path + "/edit", mobrin::common_property_manager_id, false);
  edit_.style_holder = std::make_shared<mobrin::MobrinPropertyHolder>(
      path + "/edit", mobrin::lang_property_manager_id);
  // The text argument is ignored because on_ok_() reads the box itself, which gives all ways of
  // confirming the same checks.
  edit_.box->set_on_text_entered([this](const std::wstring& /*text*/) { on_ok_(); });
  read_edit_properties_();
}

NewPlayerScreen::~NewPlayerScreen() = default;

// Binds each property to a setter of the box. The setters hold a plain reference to the box, which
// works because EditBundle declares the box before the holders: members are destroyed in reverse
// order, so the bundle lets go of its holders first.
void NewPlayerScreen::read_edit_properties_() {
  using properties::make_property_value_updater;
  mobrin::MobrinPropertyHolder& common = *edit_.rectangle_holder;
  mobrin::MobrinPropertyHolder& lang = *edit_.style_holder;
  mobrin::EditBox& box = *edit_.box;
  // Makes a setter for one colour slot of the box. The index is captured by value, so each
  // returned updater keeps its own slot from 0 to 4.
  const auto colour_updater = [&box](int index) {
    return make_property_value_updater<const Kovra::Color&>(
        [&box, index](const Kovra::Color& colour) { box.set_color(index, colour); });
  };

  common.get_int("max_chars", 12,
                 make_property_value_updater<int>([&box](int count) { box.set_max_chars(count); }));
  lang.get_string(
      "font", "",
      make_property_value_updater<const std::string&>([this, &box](const std::string& name) {
        // Session and resources are looked up again whenever the updater runs, and either may be
        // null; the box then gets a null font.
        const auto& session = system_->session();
        const auto& resources = session != nullptr ? session->game_resources() : nullptr;
        std::shared_ptr<Kovra::ImageFont> font =
            resources != nullptr ? resources->font(name) : nullptr;
        // The box keeps its own copy.
        box.set_font(font.get());
      }));
  common.get_color("background_color", Kovra::Color(0, 0, 0, 0), colour_updater(0));
  common.get_color("outline_color", Kovra::Color(0, 0, 0, 0), colour_updater(1));
  lang.get_color("text_color", Kovra::Color(0, 0, 0, 255), colour_updater(2));
  lang.get_color("hilite_color", Kovra::Color(0, 0, 0, 255), colour_updater(3));
  lang.get_color("hilite_text_color", Kovra::Color(255, 255, 255, 255), colour_updater(4));
  common.get_point("position", math::Point2<int>(0, 0),
                   make_property_value_updater<const math::Point2<int>&>(
                       [&box](const math::Point2<int>& at) { box.Move(at.x, at.y); }));
  common.get_dimensions("dimensions", math::Dimensions2<int>(0, 0),
                        make_property_value_updater<const math::Dimensions2<int>&>(
                            [&box](const math::Dimensions2<int>& size) {
                              // Resize takes a whole rectangle, so the box's current x and y are
                              // passed back to change the size without moving it.
                              box.Resize(box.x, box.y, size.width, size.height);
                            }));
}

bool NewPlayerScreen::is_name_valid() const {
  const std::wstring& name = edit_.box->text();
  // The empty test comes first, so the session is not needed, and cannot cause a throw, while
  // nothing has been typed.
  return !name.empty() && !new_player_session(*system_).user_manager().user_exists(name);
}

void NewPlayerScreen::on_become_top() {
  mobrin::BasicScreen::on_become_top();
  edit_.box->focus();
}

void NewPlayerScreen::update() {
  mobrin::BasicScreen::update();
  // Runs on each update because both the text and the list of players can change between two of
  // them.
  ok_button_->button().set_enabled(is_name_valid());
}

void NewPlayerScreen::on_escape() { on_cancel_(); }
void NewPlayerScreen::on_enter() { on_ok_(); }

void NewPlayerScreen::on_ok_() {
  // The button's state is the validity of the last step: a name is never
  // submitted before a step has seen it.
  if (!ok_button_->button().is_enabled()) return;
  // A copy, so the same name is used for the check, the creation and the last player entry
  // whatever happens to the box meanwhile.
  const std::wstring name = edit_.box->text();
  OrlenValeGameSession& session = new_player_session(*system_);
  mobrin_game::UserManager& users = session.user_manager();
  // The button state may be one step old, so the name is checked again. This also stops a second
  // confirmation of the same name, for instance from the box and the Enter key together, from
  // creating the player twice or closing two screens.
  if (users.user_exists(name)) return;
  std::shared_ptr<mobrin_game::logic::User> user = users.create_user(name);
  users.save_user(user);
  session.set_user(user);
  users.set_last_logged_user(name);
  // Comes last: the select player screen drops its pointer to this screen when it becomes top
  // again, and by then it expects to find the user in the session.
  system_->pop_screen();
}

void NewPlayerScreen::on_cancel_() {
  // The flag is tested here as well as on the button, since Escape gets here without passing
  // through the button.
  if (on_request_) system_->pop_screen();
}

void NewPlayerScreen::on_draw(Kovra::Graphics& graphics) {
  if (background_ != nullptr) graphics.DrawImage(background_.get(), 0, 0);
  title_->text_spot()->draw(graphics);
}

// The caller gets a plain pointer; the effect stays owned by this screen.
mobrin::ScreenEffect* NewPlayerScreen::create_push_effect() { return push_effect_.get(); }

}  // namespace halvo::orlen_vale
