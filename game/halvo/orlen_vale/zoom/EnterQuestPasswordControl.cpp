/*
 * Shows a keypad on which the player types a code that is compared with the expected one on
 * submit. The buttons' callbacks edit password_field_, whose text is the only record of what was
 * typed. A match removes the number and submit buttons, shows a message and runs the success
 * callback; a mismatch shows another message under a click catcher, and a click there empties the
 * field. The scene resources are held weakly, so each use locks them and copes with their absence.
 */
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"

#include <utility>

#include "framework/base/Color.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "halvo/Path.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;
using halvo::properties::make_property_value_updater;

// ---- InputHandler --------------------------------------------------------------------

EnterQuestPasswordControl::InputHandler::InputHandler(Callback callback)
    : callback_(std::move(callback)) {}

EnterQuestPasswordControl::InputHandler::~InputHandler() = default;

mobrin::EventInterest EnterQuestPasswordControl::InputHandler::accepts_event(
    const mobrin::events::Event&) {
  // Interest is declared in all events; handle_event does the sorting.
  return mobrin::EventInterest(true);
}

mobrin::EventHandled EnterQuestPasswordControl::InputHandler::handle_event(
    mobrin::events::Event& event) {
  const mobrin::CursorEvent* cursor = event.as_cursor();
  // Only a press inside the handler's bounds is consumed. Other events are reported as unhandled,
  // including those without a cursor.
  if (event.kind() != mobrin::EventKind::select_press || cursor == nullptr ||
      !contains(cursor->position()))
    return mobrin::EventHandled(false);
  // The callback may release this handler's message: copy it first.
  if (Callback callback = callback_) callback();
  return mobrin::EventHandled(true);
}

// ---- The pad -------------------------------------------------------------------------

EnterQuestPasswordControl::EnterQuestPasswordControl(
    const std::string& path, std::string code,
    const std::shared_ptr<SceneResourcesObject>& scene_resources)
    : scene_resources_(scene_resources),
      code_(std::move(code)),
      path_(path),
      scene_name_(scene_resources ? scene_resources->owner_scene_name() : std::string()),
      password_field_holder_(&password_field_, this, path + "/password_field", scene_name_, false),
      password_field_style_(path + "/password_field", mobrin::lang_property_manager_id),
      title_holder_(&title_, this, path + "/title", scene_name_, false),
      title_style_(path + "/title", mobrin::lang_property_manager_id),
      properties_(path, scene_name_) {
  // The pad takes its size from the background, so without one no size is set here. The buttons
  // made below rely on scene_resources_ and scene_name_, which the initializer list has already
  // filled.
  const std::string image = properties_.get_string("image", "");
  if (scene_resources) background_ = scene_resources->resource(image);
  if (background_) set_dimensions(Dimensions(background_->GetWidth(), background_->GetHeight()));

  const std::string buttons = path + "/buttons";
  submit_button_ = make_button_("buttons/submit", "password_buttons/submit_%state%",
                                buttons + "/submit", [this] { submit_(); });
  backspace_button_ = make_button_("buttons/backspace", "password_buttons/erase_%state%",
                                   buttons + "/backspace", [this] { erase_digit_(); });
  // Digit 7 takes images such as "buttons/number_button_7_normal" and its properties from
  // "/buttons/button_7" under path. The callback captures digit by value, since the loop variable
  // is gone by the time of a click.
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string d = std::to_string(digit);
    number_buttons_.push_back(
        make_button_("buttons/number_button_" + d, "password_buttons/number_" + d + "_%state%",
                     buttons + "/button_" + d, [this, digit] { add_digit_(digit); }));
  }

  const Kovra::Color black(0, 0, 0, 255);
  // The font goes through set_field_font_ because the name has to be turned into a font that the
  // pad keeps alive; the colour can be passed straight on.
  password_field_style_.get_string("font", "",
                                   make_property_value_updater<const std::string&>(
                                       [this](const std::string& name) { set_field_font_(name); }));
  password_field_style_.get_color(
      "color", black,
      make_property_value_updater<const Kovra::Color&>(
          [this](const Kovra::Color& c) { password_field_.set_color(c); }));
  title_style_.get_string("font", "",
                          make_property_value_updater<const std::string&>(
                              [this](const std::string& name) { set_title_font_(name); }));
  title_style_.get_color("color", black,
                         make_property_value_updater<const Kovra::Color&>(
                             [this](const Kovra::Color& c) { title_.set_color(c); }));

  for (mobrin::TextSpot* spot : {&password_field_, &title_}) {
    spot->set_horizontal_alignment(1);
    spot->set_vertical_alignment(1);
  }

  // The property holds a text key, not the text: the title shown is what the skin gives for that
  // key.
  title_holder_.get_string(
      "text_key", "",
      make_property_value_updater<const std::string&>(
          [this](const std::string& key) { title_.set_text(mobrin::skin().text(key)); }));
}

EnterQuestPasswordControl::~EnterQuestPasswordControl() = default;

std::shared_ptr<halvo::mobrin_game::GameResources> EnterQuestPasswordControl::game_resources_()
    const {
  // Null comes back when the resources are gone or belong to no scene. Callers then go on without
  // images or fonts.
  const std::shared_ptr<SceneResourcesObject> resources = scene_resources_.lock();
  const halvo::mobrin_game::logic::BaseScene* scene = resources ? resources->scene() : nullptr;
  return scene ? game_resources_of(*scene) : nullptr;
}

std::function<void(const std::string&)> EnterQuestPasswordControl::scene_sound_player_() const {
  const std::shared_ptr<SceneResourcesObject> resources = scene_resources_.lock();
  const halvo::mobrin_game::logic::BaseScene* scene = resources ? resources->scene() : nullptr;
  const halvo::mobrin_game::logic::BaseGame* game = scene ? scene->game() : nullptr;
  // Only the current scene plays: that is the one shared pointer at hand.
  const std::shared_ptr<OrlenValeScene> current = game ? current_scene_of(*game) : nullptr;
  // A pad built for a scene that is not the current one gets no player. The choice is made once
  // per button, in make_button_, and is not repeated when the current scene changes.
  return current.get() == scene ? scene_sound_player(current) : nullptr;
}

EnterQuestPasswordControl::Button EnterQuestPasswordControl::make_button_(
    const std::string& image_prefix, const std::string& sound_template,
    const std::string& holder_path, Callback on_click) {
  Button made;
  made.button = std::make_shared<mobrin::ImagePushButton>();
  // The button is a child of the pad as well as a member of the returned Button, so the caller
  // must store the result to keep the button and its holder.
  add_child(*made.button);
  const std::shared_ptr<halvo::mobrin_game::GameResources> resources = game_resources_();
  auto image = [&](const char* state) -> Kovra::Image* {
    std::shared_ptr<Kovra::DDImage> picture =
        resources ? resources->image(image_prefix + "_" + state) : nullptr;
    if (!picture) return nullptr;
    // The button is given raw image pointers, so button_images_ holds the references that keep the
    // pictures alive. A missing picture becomes a null image for that state.
    button_images_.push_back(picture);
    return picture.get();
  };
  Kovra::Image* normal = image("normal");
  made.button->set_normal_image(normal);
  made.button->set_active_image(image("active"));
  made.button->set_selected_image(image("selected"));
  made.button->set_disabled_image(image("disabled"));
  made.button->use_custom_cursor();
  made.button->set_sound(sound_template);
  made.button->set_sound_player(scene_sound_player_());
  made.button->set_on_click(std::move(on_click));
  made.holder =
      std::make_shared<mobrin::PropertyControlHolder>(made.button.get(), holder_path, scene_name_);
  // The normal image sets the size; without it the holder's dimensions are left alone.
  if (normal != nullptr)
    made.holder->set_dimensions(Dimensions(normal->GetWidth(), normal->GetHeight()));
  return made;
}

void EnterQuestPasswordControl::set_field_font_(const std::string& name) {
  const std::shared_ptr<halvo::mobrin_game::GameResources> resources = game_resources_();
  // The field gets a raw pointer, so field_font_ must keep the font for as long as it is set.
  // Without resources the field's font is null.
  field_font_ = resources ? resources->font(name) : nullptr;
  password_field_.set_font(field_font_.get());
}

void EnterQuestPasswordControl::set_title_font_(const std::string& name) {
  const std::shared_ptr<halvo::mobrin_game::GameResources> resources = game_resources_();
  title_font_ = resources ? resources->font(name) : nullptr;
  title_.set_font(title_font_.get());
}

void EnterQuestPasswordControl::on_draw(Kovra::Graphics& graphics) {
  // The background goes first, or it would cover the code and the title.
  if (background_) graphics.DrawImage(background_.get(), 0, 0);
  password_field_.draw(graphics);
  title_.draw(graphics);
}

void EnterQuestPasswordControl::add_digit_(int digit) {
  // A full field ignores further digits, and the typed ones stay.
  if (password_field_.text().size() >= max_digits) return;
  std::string typed = halvo::to_narrow(password_field_.text());
  // Digits are consecutive character codes, so '0' + 7 is '7'.
  typed.push_back(static_cast<char>('0' + digit));
  password_field_.set_text(halvo::to_wide(typed));
}

void EnterQuestPasswordControl::erase_digit_() {
  std::wstring typed = password_field_.text();
  // pop_back on an empty string is undefined, so erasing an empty field stops here.
  if (typed.empty()) return;
  typed.pop_back();
  password_field_.set_text(typed);
}

void EnterQuestPasswordControl::submit_() {
  const std::shared_ptr<SceneResourcesObject> resources = scene_resources_.lock();
  // The comparison is of text, not numbers, so leading zeros count: "07" does not match "7".
  if (halvo::to_narrow(password_field_.text()) == code_) {
    number_buttons_.clear();
    // This runs inside the submit button's own click callback, so the button is only detached and
    // its object stays alive until the pad goes.
    submit_button_.button->detach_from_parent();
    print_done_message_ = std::make_shared<ImageWithTextControl>(path_ + "/print_done", resources);
    add_child(*print_done_message_);
    // The callback may close the close-up and with it this pad.
    if (Callback callback = on_success_) callback();
    // Nothing after the callback may touch a member, because the pad may no longer exist.
    return;
  }
  incorrect_message_.reset();
  incorrect_message_ =
      std::make_shared<ImageWithTextControl>(path_ + "/incorrect_password", resources);
  // The catcher has the message's size and is added after it. The wrong entry stays in the field
  // until clear_incorrect_ runs.
  click_catcher_ = std::make_shared<InputHandler>([this] { clear_incorrect_(); });
  click_catcher_->set_dimensions(incorrect_message_->dimensions());
  add_child(*incorrect_message_);
  add_child(*click_catcher_);
}

void EnterQuestPasswordControl::clear_incorrect_() {
  password_field_.set_text(std::wstring());
  // This is called from the catcher's own handle_event, so the catcher is detached but not
  // released; the next wrong submit replaces it.
  if (click_catcher_) click_catcher_->detach_from_parent();
  incorrect_message_.reset();
}

}  // namespace halvo::orlen_vale
