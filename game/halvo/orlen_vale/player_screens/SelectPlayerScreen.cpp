/*
 * Runs the list where a player is picked, created or deleted. update_slots_() rebuilds the map of
 * slots from the user manager on each update, reusing slots whose names remain, and sets which
 * buttons are enabled. An input handler laid over the root control turns pointer events into
 * points, name_at() turns a point into a name, and the selected and hovered names are the state
 * that drawing and the buttons share. Logging in stores the user in the session and closes the
 * screen; a new player is made by a pushed NewPlayerScreen, whose result is picked up in
 * on_become_top().
 */
#include "halvo/orlen_vale/player_screens/SelectPlayerScreen.h"
#include "halvo/orlen_vale/config/MenuStyle.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

// Prefix of the property paths used here: the buttons add parts such as "/ok", and the slots add
// "/slots/slot_1", "/slots/slot_2" and so on.
constexpr const char* kSelectPlayerPath = "root/gui/select_player";
constexpr const char* kSlotButtonStyle = "root/gui/button_styles/select_player";
// The hand the buttons show, and the standard arrow.
constexpr int kHandCursor = 1;
constexpr int kStandardCursor = 0;

// Throws for a missing session as well as for one of another class, because the cast gives null in
// both cases.
OrlenValeGameSession& select_player_session(const mobrin_game::gui::GameScreenSystem& system) {
  auto* session = dynamic_cast<OrlenValeGameSession*>(system.session().get());
  if (session == nullptr)
    throw std::logic_error("The select player screen needs the game's session.");
  return *session;
}

// The left and top edges belong to the slot, the right and bottom ones do not. A spot at (10, 20)
// of size 100 by 30 covers x 10 to 109 and y 20 to 49, so slots that touch never share a point,
// and a spot of zero size contains none.
bool rect_contains(const mobrin::TextSpot& spot, const math::Point2<int>& point) {
  const math::Point2<int> at = spot.position();
  const math::Dimensions2<int> size = spot.dimensions();
  return point.x >= at.x && point.y >= at.y && point.x < at.x + size.width &&
         point.y < at.y + size.height;
}

}  // namespace

// ---- InputHandler ---------------------------------------------------------------

SelectPlayerScreen::InputHandler::InputHandler(Callback move, Callback select, Callback open)
    : move_(std::move(move)), select_(std::move(select)), open_(std::move(open)) {}

mobrin::EventInterest SelectPlayerScreen::InputHandler::accepts_event(
    const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.as_cursor() != nullptr);
}

// Picks the callback by event kind and calls it with a local point. Each path returns false, even
// after a callback has run, so the event is never claimed here.
mobrin::EventHandled SelectPlayerScreen::InputHandler::handle_event(mobrin::events::Event& event) {
  const mobrin::CursorEvent* cursor = event.as_cursor();
  // An event that already has a handler is skipped, so a press dealt with elsewhere does not also
  // change the selection.
  if (event.handler() != nullptr || cursor == nullptr) return mobrin::EventHandled(false);
  const Callback* callback = nullptr;
  switch (event.kind()) {
    case mobrin::EventKind::position:
      callback = &move_;
      break;
    case mobrin::EventKind::select_press:
      callback = &select_;
      break;
    case mobrin::EventKind::open:
      callback = &open_;
      break;
    default:
      break;
  }
  // Stops for kinds without a callback, for an empty callback, which would throw if called, and
  // for points outside the handler. The position is still absolute at this point.
  if (callback == nullptr || !*callback || !contains(cursor->position()))
    return mobrin::EventHandled(false);
  // Makes the point relative to the handler: with the handler at (100, 50), a cursor at (130, 90)
  // is passed on as (30, 40).
  const math::Point2<int> origin = absolute_position();
  (*callback)(math::Point2<int>(cursor->position().x - origin.x, cursor->position().y - origin.y));
  return mobrin::EventHandled(false);
}

// ---- SelectPlayerScreen -----------------------------------------------------------

SelectPlayerScreen::SelectPlayerScreen(mobrin_game::gui::GameScreenSystem& system, bool on_request)
    : mobrin::BasicScreen(&system, std::string()), system_(&system), on_request_(on_request) {
  using mobrin_game::gui::StringPushButtonProp;
  using properties::make_property_value_updater;
  const std::string path = kSelectPlayerPath;
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(system);

  title_ = std::make_unique<mobrin::TextSpotProp>(
      &control(), path + "/title",
      std::make_shared<mobrin_game::gui::GameResourcesTextFontLoader>(resources),
      "root/screens/select_player/@title", mobrin::common_property_manager_id,
      mobrin::lang_property_manager_id);
  common_holder_ =
      std::make_unique<mobrin::MobrinPropertyHolder>(path, mobrin::common_property_manager_id);
  lang_holder_ =
      std::make_unique<mobrin::MobrinPropertyHolder>(path, mobrin::lang_property_manager_id);
  ok_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/ok", kSlotButtonStyle,
                                                      mobrin::common_property_manager_id);
  new_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/new", kSlotButtonStyle,
                                                       mobrin::common_property_manager_id);
  delete_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/delete", kSlotButtonStyle,
                                                          mobrin::common_property_manager_id);
  push_effect_ =
      std::make_unique<mobrin_game::gui::FaderPushScreenEffect>(this, system, kMenuFadeSeconds);

  common_holder_->get_int(
      "max_slots", 4, make_property_value_updater<int>([this](int count) { max_slots_ = count; }));
  // Read before the background, because set_background_() writes the picture's size into this same
  // property and relies on the updater attached here to resize the root control.
  common_holder_->get_dimensions(
      "dimensions", math::Dimensions2<int>(640, 480),
      make_property_value_updater<const math::Dimensions2<int>&>(
          [this](const math::Dimensions2<int>& size) { control().set_dimensions(size); }));
  common_holder_->get_string("background", "",
                             make_property_value_updater<const std::string&>(
                                 [this](const std::string& name) { set_background_(name); }));

  input_handler_ = std::make_shared<InputHandler>(
      [this](const math::Point2<int>& point) { on_cursor_move_(point); },
      [this](const math::Point2<int>& point) { on_select_press_(point); },
      [this](const math::Point2<int>& point) { on_open_(point); });
  // Takes the size the root control has now, so it has to follow the reads of the dimensions and
  // the background.
  input_handler_->set_dimensions(control().dimensions());
  control().add_child(*input_handler_);

  lang_holder_->get_string("font", "",
                           make_property_value_updater<const std::string&>(
                               [this](const std::string& name) { set_font_(name); }));
  lang_holder_->get_color("normal_color", Kovra::Color(255, 255, 255, 255),
                          make_property_value_updater<const Kovra::Color&>(
                              [this](const Kovra::Color& color) { set_normal_color_(color); }));
  // The normal colour is the fallback for the selected and hovered colours, so it has to be read
  // before these two.
  lang_holder_->get_color("selected_color", normal_color_,
                          make_property_value_updater<const Kovra::Color&>(
                              [this](const Kovra::Color& color) { selected_color_ = color; }));
  lang_holder_->get_color("overed_color", normal_color_,
                          make_property_value_updater<const Kovra::Color&>(
                              [this](const Kovra::Color& color) { overed_color_ = color; }));

  for (StringPushButtonProp* button : {ok_button_.get(), new_button_.get(), delete_button_.get()}) {
    button->set_font_loader(
        std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  }
  ok_button_->button().set_on_click([this] { on_ok_(); });
  new_button_->button().set_on_click([this] { on_new_(); });
  delete_button_->button().set_on_click([this] { on_delete_(); });

  // Preselects the player who logged in last. update_slots_() clears the name again if no such
  // player is listed. Getting the user manager throws without the game's session, so the screen
  // cannot be built without one.
  selected_name_ = users_().last_logged_user();
  update_slots_();
}

SelectPlayerScreen::~SelectPlayerScreen() = default;

mobrin_game::UserManager& SelectPlayerScreen::users_() const {
  return select_player_session(*system_).user_manager();
}

void SelectPlayerScreen::set_background_(const std::string& name) {
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(*system_);
  // With no resources or no such picture the background is null, and the dimensions keep their
  // configured value.
  background_ = resources != nullptr ? resources->image(name) : nullptr;
  if (background_ == nullptr) return;
  // The picture decides the size: the stored dimensions follow it, and
  // their updater resizes the root control.
  properties::Properties* set = common_holder_->properties();
  properties::Property* dimensions = set != nullptr ? set->find("dimensions") : nullptr;
  // The property is written as text, width first: a 800 by 600 picture stores "800; 600".
  if (dimensions != nullptr)
    dimensions->set_value(std::to_string(background_->GetWidth()) + "; " +
                          std::to_string(background_->GetHeight()));
}

void SelectPlayerScreen::set_font_(const std::string& name) {
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(*system_);
  // The screen holds the font and hands plain pointers to the spots. Slots made later get the same
  // font in update_slots_().
  slot_font_ = resources != nullptr ? resources->font(name) : nullptr;
  for (auto& entry : slots_) entry.second->spot.set_font(slot_font_.get());
}

void SelectPlayerScreen::set_normal_color_(const Kovra::Color& color) {
  normal_color_ = color;
  for (auto& entry : slots_) entry.second->spot.set_color(color);
}

// The holder keeps a pointer to the slot's spot, so a Slot must stay at one address. That is why
// the map stores shared pointers: moving an entry between maps moves the pointer and not the Slot.
// The spot's present position and size are passed along as the starting values.
std::shared_ptr<mobrin::PropertySpotHolder> SelectPlayerScreen::make_holder_(
    Slot& slot, const std::string& path) const {
  return std::make_shared<mobrin::PropertySpotHolder>(&slot.spot, &control(), path,
                                                      slot.spot.position(), slot.spot.dimensions(),
                                                      false, mobrin::common_property_manager_id);
}

// Brings the slots in line with the user manager. The old map is set aside, slots of names still
// present are taken back from it, and new names get fresh slots. What remains in the old map
// belongs to removed players and is released on return.
void SelectPlayerScreen::update_slots_() {
  Slots old = std::move(slots_);
  slots_.clear();
  int place = 1;
  for (const std::wstring& name : users_().user_names()) {
    // Places count from 1 in the order of user_names(). If the second of three names goes, the
    // third changes from slot_3 to slot_2 and needs a new holder.
    const std::string path = std::string(kSelectPlayerPath) + "/slots/slot_" + std::to_string(place++);
    const auto found = old.find(name);
    if (found != old.end()) {
      std::shared_ptr<Slot> slot = found->second;
      old.erase(found);
      // Names before it came or went: the slot moves to its new place.
      if (slot->holder == nullptr || slot->holder->path() != path) {
        // The old holder is released before the new one is made, so this slot never has two
        // holders placing the same spot.
        slot->holder.reset();
        slot->holder = make_holder_(*slot, path);
      }
      slots_.emplace(name, std::move(slot));
      continue;
    }
    auto slot = std::make_shared<Slot>();
    slot->spot.set_vertical_alignment(1);
    slot->spot.set_font(slot_font_.get());
    slot->spot.set_color(normal_color_);
    slot->spot.set_text(name);
    slot->holder = make_holder_(*slot, path);
    slots_.emplace(name, std::move(slot));
  }
  // A selected or hovered name that is no longer listed is cleared before the buttons are set, so
  // Ok and Delete do not stay enabled for a removed player.
  if (slots_.count(selected_name_) == 0) selected_name_.clear();
  if (slots_.count(overed_name_) == 0) overed_name_.clear();

  // With a limit of 4, New is enabled at three players and disabled at four. The limit affects
  // only this button: names beyond it are still listed.
  new_button_->button().set_enabled(static_cast<int>(slots_.size()) < max_slots_);
  ok_button_->button().set_enabled(!selected_name_.empty());
  delete_button_->button().set_enabled(!selected_name_.empty());
}

// Goes through the map in name order, so if two slots overlapped the earlier name would win. An
// empty result means no slot was hit, which fits because NewPlayerScreen refuses empty names.
std::wstring SelectPlayerScreen::name_at(const math::Point2<int>& point) const {
  for (const auto& entry : slots_) {
    if (rect_contains(entry.second->spot, point)) return entry.first;
  }
  return std::wstring();
}

void SelectPlayerScreen::on_become_top() {
  mobrin::BasicScreen::on_become_top();
  // The pointer also marks that a new player screen was opened from here; without it, becoming top
  // does nothing more.
  if (new_player_screen_ == nullptr) return;
  new_player_screen_.reset();
  // Only a session with a user closes this screen, so cancelling the new player screen while
  // nobody is logged in leads back to the list.
  if (system_->session() != nullptr && system_->session()->user() != nullptr) system_->pop_screen();
}

void SelectPlayerScreen::update() {
  mobrin::BasicScreen::update();
  update_slots_();
}

void SelectPlayerScreen::on_draw(Kovra::Graphics& graphics) {
  if (background_ != nullptr) graphics.DrawImage(background_.get(), 0, 0);
  title_->text_spot()->draw(graphics);
  for (auto& entry : slots_) {
    mobrin::TextSpot& spot = entry.second->spot;
    // The colour is set anew at each draw, so changing the selected or hovered name is enough to
    // change the look. Selection is tested first and wins when a name is both.
    if (entry.first == selected_name_)
      spot.set_color(selected_color_);
    else if (entry.first == overed_name_)
      spot.set_color(overed_color_);
    else
      spot.set_color(normal_color_);
    spot.draw(graphics);
  }
}

mobrin::ScreenEffect* SelectPlayerScreen::create_push_effect() {
  // A null effect means the screen appears without the fade.
  return on_request_ ? push_effect_.get() : nullptr;
}

void SelectPlayerScreen::on_cursor_move_(const math::Point2<int>& point) {
  overed_name_ = name_at(point);
  const math::Point2<int> origin = control().absolute_position();
  // Buttons are tested in absolute coordinates: with the root at (80, 60), the local point (20,
  // 10) becomes (100, 70).
  const math::Point2<int> absolute(point.x + origin.x, point.y + origin.y);
  // Over a button the button keeps its own cursor.
  for (const mobrin_game::gui::StringPushButtonProp* button :
       {ok_button_.get(), new_button_.get(), delete_button_.get()}) {
    if (button->button().contains(absolute)) return;
  }
  system_->set_cursor_kind(overed_name_.empty() ? kStandardCursor : kHandCursor);
}

void SelectPlayerScreen::on_select_press_(const math::Point2<int>& point) {
  std::wstring name = name_at(point);
  // A press beside the names keeps the current selection, so the buttons below the list stay
  // usable.
  if (!name.empty()) selected_name_ = std::move(name);
}

void SelectPlayerScreen::on_open_(const math::Point2<int>& point) {
  std::wstring name = name_at(point);
  if (name.empty()) return;
  // The double-clicked name is selected first because on_ok_() works on the selection.
  selected_name_ = std::move(name);
  on_ok_();
}

void SelectPlayerScreen::on_ok_() {
  if (selected_name_.empty()) return;
  mobrin_game::UserManager& users = users_();
  std::shared_ptr<mobrin_game::logic::User> user = users.load_user(selected_name_);
  // If the player cannot be loaded, the session and the last player entry stay untouched and the
  // screen stays open.
  if (user == nullptr) return;
  users.set_last_logged_user(selected_name_);
  // The user must be in the session before the screen closes. The pointer is moved, so the local
  // one is empty from here on.
  system_->session()->set_user(std::move(user));
  system_->pop_screen();
}

void SelectPlayerScreen::on_new_() {
  // Stored in the member before the push, since the screen system gets only a plain pointer and
  // on_become_top() looks at the member later. Passing true lets the player cancel.
  new_player_screen_ = std::make_shared<NewPlayerScreen>(*system_, true);
  system_->push_modal_screen(new_player_screen_.get());
}

void SelectPlayerScreen::on_delete_() {
  if (selected_name_.empty()) return;
  // A copy, because the selection is replaced below while the name is still needed to find the
  // slot.
  const std::wstring name = selected_name_;
  users_().delete_user(name);
  const auto found = slots_.find(name);
  // Both branches give the slot after the deleted name: erase returns it, and upper_bound finds it
  // if the slot is already gone. With a, b and c listed, deleting b selects c, deleting c selects
  // b, and deleting the only name clears the selection. The next update_slots_() renumbers the
  // places.
  auto next = found != slots_.end() ? slots_.erase(found) : slots_.upper_bound(name);
  if (next != slots_.end())
    selected_name_ = next->first;
  else if (!slots_.empty())
    selected_name_ = slots_.rbegin()->first;
  else
    selected_name_.clear();
}

}  // namespace halvo::orlen_vale
