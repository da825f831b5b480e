/*
 * Builds the option controls from property paths under one root and carries values between them,
 * the stored options and the running application. The constructor fills the controls from the
 * store, and update() keeps comparing the two to decide whether ok is enabled. The slider and
 * cursor handlers act on the running application at once, while on_ok() copies the controls into
 * the store and on_cancel() applies the stored values again. Both of these end by popping the
 * screen.
 */
#include "halvo/orlen_vale/options/OptionsScreen.h"
#include "halvo/orlen_vale/config/MenuStyle.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

#include <string>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Slidebar.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kOptionsPath = "root/gui/options";

// Yields null when there are no resources; the constructor and make_check_() test the pictures for
// null before reading their size.
std::shared_ptr<Kovra::DDImage> image_of(const std::shared_ptr<mobrin_game::GameResources>& r,
                                         const std::string& name) {
  return r != nullptr ? r->image(name) : nullptr;
}

// The pattern is put together on the first call and kept, so a later change of sounds_folder()
// would not reach it. The %state% part is handed to the button unreplaced.
const std::string& check_sound_template() {
  static const std::string pattern = sounds_folder() + "/options_checkbox_%state%";
  return pattern;
}

}  // namespace

// system_ is set in the initialiser list because app_() and make_slider_() go through it while the
// body is still running.
OptionsScreen::OptionsScreen(mobrin_game::gui::GameScreenSystem& system)
    : mobrin::BasicScreen(&system, std::string()), system_(system) {
  using mobrin::TextSpotProp;
  using mobrin_game::gui::StringPushButtonProp;
  const std::string path = kOptionsPath;
  const std::shared_ptr<mobrin_game::GameResources> resources =
      screen_system_game_resources(system);
  const auto text_fonts =
      std::make_shared<mobrin_game::gui::GameResourcesTextFontLoader>(resources);
  // Joins a layout path and a wording path for one label: text("/title", "title") uses
  // "root/gui/options/title" and "root/screens/options/@title". The lambda captures by reference,
  // so it must not outlive the constructor.
  const auto text = [&](const std::string& sub, const std::string& key) {
    return std::make_unique<TextSpotProp>(
        &control(), path + sub, text_fonts, "root/screens/options/@" + key,
        mobrin::common_property_manager_id, mobrin::lang_property_manager_id);
  };

  title_ = text("/title", "title");
  sfx_text_ = text("/sfx_text", "sfx");
  music_text_ = text("/music_text", "music");
  full_screen_text_ = text("/full_screen_text", "full_screen");
  acceleration_3d_text_ = text("/acceleration_3d_text", "acceleration_3d");
  custom_cursor_text_ = text("/custom_cursor_text", "custom_cursor");

  ok_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/ok", kMenuButtonStyle,
                                                      mobrin::common_property_manager_id);
  cancel_button_ = std::make_unique<StringPushButtonProp>(control(), path + "/cancel", kMenuButtonStyle,
                                                          mobrin::common_property_manager_id);
  push_effect_ =
      std::make_unique<mobrin_game::gui::FaderPushScreenEffect>(this, system, kMenuFadeSeconds);

  // The picture sets the size of the root control; without one the size is left as it was.
  background_ = image_of(resources, "options/background");
  if (background_ != nullptr)
    control().set_dimensions(
        math::Dimensions2<int>(background_->GetWidth(), background_->GetHeight()));

  // The index adds 1 for checked and 2 for active, so 3 is both. The array has to be filled before
  // make_check_(), which copies the raw pointers out of it.
  check_images_[0] = image_of(resources, "buttons/checkbox_normal");
  check_images_[1] = image_of(resources, "buttons/checkbox_checked_normal");
  check_images_[2] = image_of(resources, "buttons/checkbox_active");
  check_images_[3] = image_of(resources, "buttons/checkbox_checked_active");

  make_check_(full_screen_, path + "/full_screen");
  make_check_(acceleration_3d_, path + "/acceleration_3d");
  make_check_(custom_cursor_, path + "/custom_cursor");
  // Attached before set_checked() below, unlike the slider handlers: if that call reports a
  // change, it merely applies the stored cursor setting.
  custom_cursor_.button->set_on_check(
      [this](bool checked) { app_().SetCustomCursorsEnabled(checked); });

  // The stored mode follows the running application: a window opened
  // windowed (by a switch or a failed mode change) is not full screen.
  set_full_screen(!app_().isWindowed);
  set_acceleration_3d(app_().Is3DActive());
  // The boxes are filled after the two stored modes have been corrected, so they start equal to
  // the store and do not enable ok by themselves.
  full_screen_.button->set_checked(is_full_screen());
  acceleration_3d_.button->set_checked(is_acceleration_3d());
  custom_cursor_.button->set_checked(is_custom_cursor());

  make_slider_(sfx_, path + "/sfx_volume");
  make_slider_(music_, path + "/music_volume");
  // The cast drops any fraction; differs_from_stored_() casts the same way, so an untouched slider
  // does not count as changed.
  sfx_.slider->set_percent(static_cast<int>(sfx_volume()));
  music_.slider->set_percent(static_cast<int>(music_volume()));
  // Attached only now, so that setting the stored values acts on nothing.
  sfx_.slider->set_on_change([](int percent) { mobrin::set_sound_volume(percent); });
  music_.slider->set_on_change([](int percent) { mobrin::set_music_volume(percent); });

  for (StringPushButtonProp* button : {ok_button_.get(), cancel_button_.get()}) {
    button->set_font_loader(
        std::make_shared<mobrin_game::gui::GameResourcesButtonFontLoader>(resources));
  }
  ok_button_->button().set_on_click([this] { on_ok(); });
  cancel_button_->button().set_on_click([this] { on_cancel(); });

  // No 3D switch is offered: the mode found at opening is kept.
  acceleration_3d_.button->hide();
  // The hidden box keeps the value set above. differs_from_stored_() and on_ok() still read it, so
  // it cannot simply be left out.
  acceleration_3d_text_->text_spot()->hide();
}

OptionsScreen::~OptionsScreen() = default;

Kovra::KovraAppBase& OptionsScreen::app_() const { return system_.app(); }

// Builds one check button at the given property path. The button receives raw pointers, so the
// entries of check_images_ must not be replaced while it is in use.
void OptionsScreen::make_check_(CheckBundle& bundle, const std::string& path) {
  bundle.button = std::make_shared<mobrin::ImageCheckButton>(control(), std::string());
  mobrin::ImageCheckButton& button = *bundle.button;
  button.set_normal_image(check_images_[0].get());
  button.set_checked_normal_image(check_images_[1].get());
  button.set_active_image(check_images_[2].get());
  button.set_checked_active_image(check_images_[3].get());
  // Pressing shows the look the button is about to take.
  button.set_selected_image(check_images_[3].get());
  button.set_checked_selected_image(check_images_[2].get());
  button.set_sound(check_sound_template());
  bundle.holder = std::make_shared<mobrin::PropertyControlHolder>(
      &button, path, mobrin::common_property_manager_id);
  // All looks share the size of the plain unchecked picture, which is set through the holder
  // rather than on the button itself. Without that picture the holder's size is left alone.
  if (check_images_[0] != nullptr)
    bundle.holder->set_dimensions(
        math::Dimensions2<int>(check_images_[0]->GetWidth(), check_images_[0]->GetHeight()));
}

// Builds one slider with two holders on the same path: one drives the spot, the other the widget,
// so both follow the same properties.
void OptionsScreen::make_slider_(SliderBundle& bundle, const std::string& path) {
  const auto* system = &system_;
  const std::shared_ptr<Kovra::DDImage> thumb =
      image_of(screen_system_game_resources(*system), "options/slider");
  bundle.thumb = thumb;
  bundle.slider = std::make_shared<mobrin::Slidebar>(control().widget(), nullptr, thumb.get());
  bundle.spot = std::make_shared<mobrin::BasicSpot>();
  bundle.holder = std::make_shared<mobrin::PropertySpotHolder>(
      bundle.spot.get(), &control(), path, math::Point2<int>(0, 0), math::Dimensions2<int>(0, 0),
      false, mobrin::common_property_manager_id);
  bundle.widget_holder =
      std::make_shared<mobrin::MobrinPropertyHolder>(path, mobrin::common_property_manager_id);
  // The updaters below keep this raw pointer. widget_holder is declared after slider in the
  // bundle, so on destruction the bundle lets go of the updaters' holder before the slider.
  mobrin::Slidebar* slider = bundle.slider.get();
  using properties::make_property_value_updater;
  bundle.widget_holder->get_point(
      "position", math::Point2<int>(0, 0),
      make_property_value_updater<const math::Point2<int>&>(
          [slider](const math::Point2<int>& at) { slider->Move(at.x, at.y); }));
  bundle.widget_holder->get_dimensions("dimensions", math::Dimensions2<int>(0, 0),
                                       make_property_value_updater<const math::Dimensions2<int>&>(
                                           [slider](const math::Dimensions2<int>& size) {
                                             // Passing the slider's current x and y keeps its
                                             // place, so the position and dimensions updaters can
                                             // run in either order.
                                             slider->Resize(slider->x, slider->y, size.width,
                                                            size.height);
                                           }));
}

// Compares values, not whether a control was touched: moving a slider from 70 to 80 and back to 70
// counts as unchanged.
bool OptionsScreen::differs_from_stored_() const {
  return full_screen_.button->is_checked() != is_full_screen() ||
         acceleration_3d_.button->is_checked() != is_acceleration_3d() ||
         custom_cursor_.button->is_checked() != is_custom_cursor() ||
         sfx_.slider->percent() != static_cast<int>(sfx_volume()) ||
         music_.slider->percent() != static_cast<int>(music_volume());
}

void OptionsScreen::update() {
  mobrin::BasicScreen::update();
  ok_button_->button().set_enabled(differs_from_stored_());
}

void OptionsScreen::on_ok() {
  // Enter arrives here without going through the button, so its state has to be tested. That state
  // dates from the last update().
  if (!ok_button_->button().is_enabled()) {
    on_cancel();
    return;
  }
  // The store is written first because the two calls on the application below read their arguments
  // back from it.
  set_acceleration_3d(acceleration_3d_.button->is_checked());
  set_full_screen(full_screen_.button->is_checked());
  set_custom_cursor(custom_cursor_.button->is_checked());
  set_sfx_volume(sfx_.slider->percent());
  set_music_volume(music_.slider->percent());
  // The first argument is the reverse of the stored flag, matching the constructor, which stores
  // the reverse of isWindowed. The volumes need no call here, since the slider handlers set them
  // on each change.
  app_().SwitchScreenMode(!is_full_screen(), is_acceleration_3d(), false);
  app_().SetCustomCursorsEnabled(is_custom_cursor());
  if (screen_system() != nullptr) screen_system()->pop_screen();
}

// Only the volumes and the cursor are reapplied: the full-screen and 3D boxes have no handler in
// this class, so ticking them has changed nothing yet.
void OptionsScreen::on_cancel() {
  mobrin::set_sound_volume(static_cast<int>(sfx_volume()));
  mobrin::set_music_volume(static_cast<int>(music_volume()));
  app_().SetCustomCursorsEnabled(is_custom_cursor());
  if (screen_system() != nullptr) screen_system()->pop_screen();
}

void OptionsScreen::on_escape() { on_cancel(); }

void OptionsScreen::on_enter() { on_ok(); }

// The background goes first so that the labels lie on top of it. The list includes the 3D label,
// whose text spot the constructor has hidden.
void OptionsScreen::on_draw(Kovra::Graphics& graphics) {
  if (background_ != nullptr) graphics.DrawImage(background_.get(), 0, 0);
  for (const auto* label :
       {title_.get(), sfx_text_.get(), music_text_.get(), full_screen_text_.get(),
        acceleration_3d_text_.get(), custom_cursor_text_.get()})
    label->text_spot()->draw(graphics);
}

// The screen keeps ownership and hands out the same effect on each call, so the caller must not
// delete it.
mobrin::ScreenEffect* OptionsScreen::create_push_effect() { return push_effect_.get(); }

}  // namespace halvo::orlen_vale
