/*
 * Runs the life of one screen: it loads the skin resources, holds a root control, dims what lies
 * behind a modal screen and hides the screen while a push or pop effect plays. The dimmer joins
 * the widget manager before the screen is shown, a push effect starts after that, and update ends
 * a finished effect and pops the screen after a pop effect. ScreenControl is the root made when
 * the caller brings none: it draws the skin's background, then lets the screen draw, and passes
 * unclaimed clicks, Enter and Escape on to it. Resources are loaded before that root is made and
 * unloaded after the root is gone.
 */
#include "halvo/mobrin/gui/BasicScreen.h"

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/base/Utils.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Exception.h"
#include "halvo/Profile.h"
#include "halvo/StdErrors.h"
#include "halvo/mobrin/a3d/AnimationRender.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenEffects.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

namespace {

// on_activated passes this mask as the first value of FlagsMod and on_deactivated as the second,
// so both must use the same bits.
constexpr int kAllWidgetFlags = 0x3f;
constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;

// Null for a screen without a screen system; callers then skip the widget work.
Kovra::WidgetManager* manager_of(ScreenSystem* system) {
  return system == nullptr ? nullptr : system->widget_manager();
}

}  // namespace

// ---- BasicScreen_Impl_ ---------------------------------------------------------------

class BasicScreen_Impl_ {
 public:
  BasicScreen_Impl_(BasicScreen* owner, const std::string& path) : screen(owner), skin_path(path) {}

  // Not owned: the screen owns this object.
  BasicScreen* screen;
  std::string skin_path;
  // The full-screen black rectangle behind a modal screen.
  std::unique_ptr<StaticFillRect> dimmer;
  // Null when the caller handed over no control; control() then throws.
  std::unique_ptr<Control> root;
  float dim_alpha = 0.0f;
  // Non-null only from its creation until end_effect clears it, so the other methods test it to
  // learn whether the push effect runs.
  ScreenEffect* push_effect = nullptr;
  // One control serves both the push and the pop effect.
  std::unique_ptr<ScreenEffectControl> effect_control;
  ScreenEffect* pop_effect = nullptr;
};

namespace {

// Ends a running effect: the effect control leaves the tree and the effect
// is stopped.
void end_effect(BasicScreen_Impl_& impl, ScreenEffect*& effect) {
  if (Kovra::WidgetManager* manager = manager_of(impl.screen->screen_system()))
    manager->RemoveWidget(&impl.effect_control->widget());
  // The reference is the screen's push_effect or pop_effect. It is cleared before stop() runs, so
  // code called from there finds no running effect and cannot end it a second time.
  ScreenEffect* ended = effect;
  effect = nullptr;
  impl.effect_control->set_effect(nullptr);
  ended->set_running(false);
  ended->stop();
}

// Starts an effect that was just made: the effect control comes above the
// screen, the screen hides, the effect starts.
void start_effect(BasicScreen_Impl_& impl, ScreenEffect*& effect) {
  // No effect was made: the screen is not hidden and nothing is started.
  if (effect == nullptr) return;
  if (Kovra::WidgetManager* manager = manager_of(impl.screen->screen_system()))
    manager->AddWidget(&impl.effect_control->widget());
  // Effect and control must know each other before start() is called.
  impl.effect_control->set_effect(effect);
  effect->set_control(impl.effect_control.get());
  impl.screen->hide_screen();
  effect->start();
  effect->set_running(true);
}

// Whether a running effect answers that it is over.
bool effect_finished(ScreenEffect* effect) { return !effect->update(); }

}  // namespace

BasicScreen::BasicScreen(ScreenSystem* system, const std::string& skin_path)
    : screens::Screen(system), impl_(std::make_unique<BasicScreen_Impl_>(this, skin_path)) {
  // Comes first, because the ScreenControl made next reads its background from the skin.
  load_skin_resources_();
  impl_->root = std::make_unique<ScreenControl>(skin_path, this);
  build_parts_();
}

BasicScreen::BasicScreen(ScreenSystem* system, const std::string& skin_path,
                         std::unique_ptr<Control> control)
    : screens::Screen(system), impl_(std::make_unique<BasicScreen_Impl_>(this, skin_path)) {
  load_skin_resources_();
  // The caller built this control before the resources above were loaded.
  impl_->root = std::move(control);
  build_parts_();
}

void BasicScreen::load_skin_resources_() {
  // The destructor makes the same test, so loading and unloading stay paired.
  if (impl_->skin_path.empty()) return;
  ProfileScope scope("BasicScreen_Impl_() skin().load_resources(screen_skin_path)");
  skin().load_resources(impl_->skin_path);
}

void BasicScreen::build_parts_() {
  ScreenSystem* system = screen_system();

  const math::Dimensions2<int> area = screen_dimensions();
  impl_->dimmer = std::make_unique<StaticFillRect>(std::string());
  impl_->dimmer->set_fill_rect(Kovra::Rect(0, 0, area.width, area.height));
  // Each modal screen already open weakens the dimming, so stacked dimmers do not turn the picture
  // black: 128 for none, 64 for one, 42 for two.
  const int modals = system == nullptr ? 0 : system->modal_count();
  set_dim_alpha_byte(128 / (modals + 1));
  // Stays hidden until a modal screen is activated or made visible.
  impl_->dimmer->hide();

  impl_->effect_control = std::make_unique<ScreenEffectControl>(nullptr);
  impl_->effect_control->set_position(math::Point2<int>(0, 0));
  // A screen given no control has nothing to measure; control() reports it.
  if (impl_->root) impl_->effect_control->set_dimensions(dimensions());
}

BasicScreen::~BasicScreen() {
  ProfileScope scope("BasicScreen_Impl_::~BasicScreen_Impl_()");
  Kovra::WidgetManager* manager = manager_of(screen_system());
  // The widgets leave the manager here, before impl_ destroys them, so that it keeps no pointer to
  // them.
  if (manager != nullptr) {
    manager->RemoveWidget(&impl_->effect_control->widget());
    if (manager->HasWidget(&impl_->dimmer->widget()))
      manager->RemoveWidget(&impl_->dimmer->widget());
  }
  // The root goes while the skin resources are still loaded, since a ScreenControl may hold a
  // plain pointer to a skin image.
  impl_->root.reset();
  if (!impl_->skin_path.empty()) {
    // An exception that left the destructor would end the program.
    try {
      skin().unload_resources(impl_->skin_path);
    } catch (const std::exception&) {
      // The skin went before the screen: nothing of it is left to unload.
    }
  }
}

// Null also when the screen belongs to another kind of screen system, so callers test the result.
ScreenSystem* BasicScreen::screen_system() const { return dynamic_cast<ScreenSystem*>(system()); }

void BasicScreen::on_activated() {
  // While a push effect runs the dimmer stays hidden; update shows it together with the screen
  // when the effect ends.
  if (is_modal() && impl_->push_effect == nullptr) impl_->dimmer->set_visible(true);
  control().widget().flagsMod = Kovra::FlagsMod{kAllWidgetFlags, 0};
}

void BasicScreen::on_deactivated() {
  // A push effect still running is cut short. start_effect hid the screen, so it has to be made
  // visible again; on_push_effect_finished is not called on this path.
  if (impl_->push_effect != nullptr) {
    end_effect(*impl_, impl_->push_effect);
    set_screen_visible(true);
  }
  // Must follow the block above, which shows the dimmer of a modal screen again.
  if (is_modal()) impl_->dimmer->hide();
  control().widget().flagsMod = Kovra::FlagsMod{0, kAllWidgetFlags};
}

void BasicScreen::on_become_top() {
  if (ScreenSystem* system = screen_system()) system->set_cursor_kind(0);
  // For a modal screen this also centres the control again each time it comes to the top. A root
  // of another type keeps its place.
  if (auto* root = dynamic_cast<ScreenControl*>(&control())) root->set_modal(is_modal());
}

void BasicScreen::update() {
  // effect_finished calls the effect's own update, so it is to be called once per round for each
  // effect.
  if (impl_->push_effect != nullptr && effect_finished(impl_->push_effect)) {
    end_effect(*impl_, impl_->push_effect);
    set_screen_visible(true);
    on_push_effect_finished();
  }
  if (impl_->pop_effect != nullptr && effect_finished(impl_->pop_effect)) {
    end_effect(*impl_, impl_->pop_effect);
    on_pop_effect_finished();
    // The screen stays hidden after its pop effect, unlike after a push effect.
    hide_screen();
    // Comes last, so that nothing here touches the screen once it has left the stack.
    if (screens::ScreenSystem* stack = system()) stack->pop_screen();
  }
}

void BasicScreen::on_before_show() {
  // Added for every screen, modal or not; on one that is not modal it simply remains hidden.
  if (Kovra::WidgetManager* manager = manager_of(screen_system()))
    manager->AddWidget(&impl_->dimmer->widget());
}

void BasicScreen::on_after_show() {
  // The effect is stored before it starts, so an activation that follows already finds it and
  // leaves the dimmer hidden.
  impl_->push_effect = create_push_effect();
  start_effect(*impl_, impl_->push_effect);
}

void BasicScreen::on_before_hide() {
  if (Kovra::WidgetManager* manager = manager_of(screen_system()))
    manager->RemoveWidget(&impl_->dimmer->widget());
}

void BasicScreen::on_after_hide() {}
void BasicScreen::on_escape() {}
void BasicScreen::on_enter() {}
void BasicScreen::on_click() {}
void BasicScreen::on_draw(Kovra::Graphics& /*graphics*/) {}
void BasicScreen::on_mouse_move(int /*x*/, int /*y*/) {}
// Null means no effect, and the screen then appears at once.
ScreenEffect* BasicScreen::create_push_effect() { return nullptr; }
void BasicScreen::on_push_effect_finished() {}
ScreenEffect* BasicScreen::create_pop_effect() { return nullptr; }
void BasicScreen::on_pop_effect_finished() {}

// Much of the class goes through here, so a screen without a root throws on dimensions(), on
// activation and on a change of visibility.
Control& BasicScreen::control() const {
  if (!impl_->root) throw_logic_error(HALVO_SOURCE_LOCATION, "There is no control installed.");
  return *impl_->root;
}

math::Dimensions2<int> BasicScreen::dimensions() const { return control().dimensions(); }

const std::string& BasicScreen::skin_path() const { return impl_->skin_path; }

void BasicScreen::set_dim_alpha(float fraction) {
  // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
  set_dim_alpha_byte(static_cast<int>(fraction * 255.0f + 0.5f));
}

void BasicScreen::set_dim_alpha_byte(int alpha) {
  impl_->dimmer->set_fill_color(Kovra::Color(0, 0, 0, alpha));
  // Kept from the byte and not from the caller's fraction: after set_dim_alpha(0.5) the stored
  // value is 128 / 255, about 0.502.
  impl_->dim_alpha = static_cast<float>(alpha) / 255.0f;
}

float BasicScreen::dim_alpha() const { return impl_->dim_alpha; }

Control& BasicScreen::dimmer() const { return *impl_->dimmer; }

void BasicScreen::set_screen_visible(bool visible) {
  // The dimmer of a screen that is not modal is left alone, so showing the screen cannot darken
  // what lies behind it.
  if (is_modal()) impl_->dimmer->set_visible(visible);
  control().set_visible(visible);
}

void BasicScreen::set_mouse_transparent(bool transparent) {
  Control& root = control();
  root.widget().mouseVisible = !transparent;
  // The dimmer is switched along with the root; otherwise it would still catch the clicks that are
  // meant to pass through.
  impl_->dimmer->set_mouse_transparent(transparent);
  root.mark_dirty();
  impl_->dimmer->mark_dirty();
}

// update pops the screen only after a pop effect, so when none is made the screen stays visible
// and on the stack.
void BasicScreen::start_pop_effect() {
  impl_->pop_effect = create_pop_effect();
  start_effect(*impl_, impl_->pop_effect);
}

// ---- ScreenControl ------------------------------------------------------------------------

class ScreenControl_Impl_ {
 public:
  ScreenControl* control = nullptr;
  std::string skin_path;
  BasicScreen* screen = nullptr;
  // Not owning: it points either to the image held by image_handle or to one the skin keeps.
  Kovra::Image* background_image = nullptr;
  std::shared_ptr<a3d::AnimationRender> background_renderer;
  std::shared_ptr<Kovra::Image> image_handle;
  bool modal = false;
  // Made by update, not by the constructor.
  std::shared_ptr<Control> inactive_drawer;
  bool inactive_drawer_enabled = true;
};

ScreenControl::ScreenControl(const std::string& skin_path, BasicScreen* screen)
    : Control(skin_path), impl_(std::make_unique<ScreenControl_Impl_>()) {
  impl_->control = this;
  impl_->skin_path = skin_path;
  impl_->screen = screen;
  if (skin_path.empty()) return;

  Skin& common = common_skin();
  // The background is looked for in this order: the common skin's animation, the file named by the
  // same path value, then the current skin's background-image and last its plain background.
  const std::string a3d_path = skin_path + "/backgroundA3D-image";
  common.string_value(a3d_path, "path", "");
  impl_->background_renderer = common.path_animation(a3d_path);
  if (!impl_->background_renderer || !impl_->background_renderer->has_animation()) {
    // load_animation below needs a renderer to put the animation into.
    if (!impl_->background_renderer)
      impl_->background_renderer = std::make_shared<a3d::AnimationRender>();
    std::string file;
    if (common.value_exist(a3d_path, "path") &&
        !(file = common.string_value(a3d_path, "path", "")).empty()) {
      auto load_image = [&](const std::string& image_file) {
        // The handle keeps the image alive for as long as the plain pointer is used.
        impl_->image_handle = common.get_image(image_file);
        impl_->background_image = impl_->image_handle.get();
      };
      auto load_animation = [&](const std::string& animation_file) {
        if (auto animation =
                a3d::load_a3d_animation(animation_file, a3d::missing_texture::report_message_box))
          impl_->background_renderer->set_animation(std::move(animation));
      };
      // A name without its ending is accepted for animations: when "back" does not exist but
      // "back.a3d" does, the animation is loaded. Any other missing name goes to the image loader.
      if (!Kovra::FileExists(file)) {
        if (Kovra::FileExists(file + ".a3d"))
          load_animation(file + ".a3d");
        else
          load_image(file);
      } else {
        // An existing file is judged by its ending, in lower case only: "back.a3d" is an
        // animation, while "back.A3D" or a name without a dot is loaded as an image.
        const size_t dot = file.rfind('.');
        if (dot != std::string::npos && file.substr(dot) == ".a3d")
          load_animation(file);
        else
          load_image(file);
      }
    } else {
      Skin& language = skin();
      const std::string image_path = skin_path + "/background-image";
      if (language.value_exist(image_path, "path")) {
        impl_->image_handle = language.path_image(image_path);
        impl_->background_image = impl_->image_handle.get();
      } else {
        impl_->background_image = language.find_image(skin_path + "/background");
      }
    }
  }
  // A size already set wins. An animated background gives no size here.
  if (dimensions() == Dimensions(0, 0) && impl_->background_image != nullptr)
    set_dimensions(
        Dimensions(impl_->background_image->GetWidth(), impl_->background_image->GetHeight()));
}

// The control base takes the widget out of the tree it is in.
ScreenControl::~ScreenControl() = default;

EventInterest ScreenControl::accepts_event(const events::Event& /*event*/) {
  return EventInterest(true);
}

EventHandled ScreenControl::handle_event(events::Event& event) {
  BasicScreen* screen = impl_->screen;
  if (screen == nullptr) return EventHandled();
  // A modal screen marks the event as handled even when it is not on top, which keeps it from what
  // lies below.
  EventHandled handled(screen->is_modal());
  if (screen->is_top()) {
    handled.set(true);
    // An event with a handler was already taken by some control, so the screen reacts only to the
    // rest.
    if (event.handler() == nullptr) {
      if (event.kind() == EventKind::select_press) {
        screen->on_click();
      } else if (const auto* key = event.kind() == EventKind::key_press
                                       ? static_cast<const KeyPressEvent*>(&event)
                                       : nullptr) {
        // An Enter an edit box of this screen confirmed is not the screen's.
        if (key->key() == kEnterKey &&
            !edit_box_takes_enter(manager_of(screen->screen_system()), widget()))
          screen->on_enter();
        else if (key->key() == kEscapeKey)
          screen->on_escape();
      }
    }
  }
  return handled;
}

void ScreenControl::update(float seconds) {
  if (impl_->background_renderer && impl_->background_renderer->has_animation())
    impl_->background_renderer->advance(seconds);
  // Made at the first update that finds it enabled. If none comes back, the next update tries
  // again.
  if (!impl_->inactive_drawer && impl_->inactive_drawer_enabled && impl_->screen != nullptr)
    impl_->inactive_drawer = create_inactive_screen_drawer(*impl_->screen);
}

void ScreenControl::on_draw(Kovra::Graphics& graphics) {
  const bool on_top = impl_->screen != nullptr && impl_->screen->is_top();
  // A screen below the top leaves the drawing to its inactive drawer; without an enabled one it
  // draws itself as usual.
  if (on_top || !impl_->inactive_drawer || !impl_->inactive_drawer_enabled) {
    draw_background_(graphics);
    if (impl_->screen != nullptr) impl_->screen->on_draw(graphics);
  }
}

void ScreenControl::draw_background_(Kovra::Graphics& graphics) {
  // An animation takes the place of the image; the two are never drawn together.
  if (impl_->background_renderer && impl_->background_renderer->has_animation()) {
    impl_->background_renderer->set_position(0.0f, 0.0f);
    impl_->background_renderer->render(graphics);
    return;
  }
  Kovra::Image* image = impl_->background_image;
  if (image == nullptr) return;
  const Dimensions size = dimensions();
  // Stretches only when the sizes differ.
  if (image->GetWidth() != size.width || image->GetHeight() != size.height)
    graphics.DrawImage(image, 0, 0, size.width, size.height);
  else
    graphics.DrawImage(image, 0, 0);
}

void ScreenControl::on_mouse_move(int x, int y) {
  if (impl_->screen != nullptr) impl_->screen->on_mouse_move(x, y);
}

void ScreenControl::set_modal(bool modal) {
  impl_->modal = modal;
  if (!modal) return;
  const math::Dimensions2<int> area = screen_dimensions();
  const Dimensions own = dimensions();
  // Centres with whole-number halves: a 301 x 200 control in an 800 x 600 area goes to (250, 200).
  // Turning modal off leaves the control where it is.
  set_position(Point(area.width / 2 - own.width / 2, area.height / 2 - own.height / 2));
}

bool ScreenControl::is_modal() const { return impl_->modal; }
BasicScreen* ScreenControl::screen() const { return impl_->screen; }
void ScreenControl::set_screen(BasicScreen* screen) { impl_->screen = screen; }
const std::string& ScreenControl::skin_path() const { return impl_->skin_path; }
// Changes the stored path only; the background is not loaded again.
void ScreenControl::set_skin_path(const std::string& path) { impl_->skin_path = path; }

void ScreenControl::enable_inactive_drawer() {
  // The flag alone is enough when no drawer exists yet: the next update then makes one.
  impl_->inactive_drawer_enabled = true;
  if (impl_->inactive_drawer) {
    impl_->inactive_drawer->set_enabled(true);
    impl_->inactive_drawer->set_visible(true);
  }
}

void ScreenControl::disable_inactive_drawer() {
  // Keeps update from making a drawer and lets on_draw draw the screen even when it is not on top.
  impl_->inactive_drawer_enabled = false;
  if (impl_->inactive_drawer) {
    impl_->inactive_drawer->set_enabled(false);
    impl_->inactive_drawer->set_visible(false);
  }
}

// Null when the background is an animation or when none was found.
Kovra::Image* ScreenControl::background_image() const { return impl_->background_image; }

bool ScreenControl::has_background_animation() const {
  return impl_->background_renderer && impl_->background_renderer->has_animation();
}

bool ScreenControl::is_screen_on_top() const {
  return impl_->screen != nullptr && impl_->screen->is_top();
}

}  // namespace halvo::mobrin
