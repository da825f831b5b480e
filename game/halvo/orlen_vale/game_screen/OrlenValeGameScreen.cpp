/*
 * Answers the session's actions and keeps the interface panel, the interface counter and the
 * loading worker in step with them. The constructor subscribes one handler, on_action, which
 * passes each action to a private method. A scene with resources still to load starts a worker
 * thread; update reads its counts on each call, moves the bar and ends the load through
 * stop_scene_loading. That method also serves a detach or a newer scene, so joining the worker,
 * removing the bar and sending the show_interface that answers the earlier hide_interface happen
 * in one place.
 */
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"

#include <string>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game_screen/GameScreenInputHandler.h"
#include "halvo/orlen_vale/interface/OVInterfaceControl.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/ComeUpFromPointImageRenderable.h"
#include "halvo/orlen_vale/renderables/LoadSceneResourcesProgressRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/text.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

namespace base_names = mobrin_game::action_names;
namespace game_names = game_action_names;
using mobrin_game::logic::BaseAction;

// The flight of the panel's picture out of a taken camera.
constexpr float camera_flight_speed = 500.0f;          // pixels per second
constexpr float camera_flight_acceleration = 5000.0f;  // pixels per second squared

// The window title in design mode: the product, then the scene if any.
void set_design_title(mobrin_game::gui::App& app, const std::string& scene_name) {
  if (!design_mode_value.value()) return;
  platform::Window* window = app.mainWindow.load();
  if (window == nullptr) return;
  std::string title = app.productName;
  if (!scene_name.empty()) title += " - " + scene_name;
  // The joined title is taken as Windows-1251 bytes while the window is given UTF-8, so it goes
  // through UTF-16; passed on unconverted, a Cyrillic scene name would be garbled.
  window->set_title(platform::utf16_to_utf8(platform::cp1251_to_utf16(title)));
}

}  // namespace

OrlenValeGameScreen::OrlenValeGameScreen(mobrin_game::gui::GameScreenSystem& system)
    : BaseGameScreen(system) {
  // After the base's children: it sees the keys through the control tree.
  key_control_ = std::make_shared<InputHandler>(*this);
  control().add_child(*key_control_);
  interface_counter_ = 1;
  // Subscriptions are made only here. Without a session at this moment there is no dispatcher, and
  // the screen answers no actions later either.
  mobrin_game::ActionDispatcher* actions = dispatcher();
  registrations_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(actions);
  if (actions != nullptr) {
    const auto handler = [this](const BaseAction& action) { on_action(action); };
    for (const mobrin_game::ActionName* name :
         {&base_names::attach_game, &base_names::detach_game, &base_names::attach_scene,
          &base_names::detach_scene, &game_names::show_interface, &game_names::hide_interface,
          &game_names::want_game_menu, &base_names::app_lost_focus, &game_names::take_camera})
      registrations_->subscribe(*name, handler);
  }
  renderables_ = std::make_shared<PacketRenderables>(actions);
}

OrlenValeGameScreen::~OrlenValeGameScreen() {
  renderables_.reset();
  registrations_.reset();
  // "detach_game" normally ended the load; a screen released without one
  // (the whole system going down) still waits for its worker, which must not
  // outlive the table it loads. Nothing is announced any more.
  if (loading_thread_.joinable()) {
    // The worker looks at the flag between two resources, so the join lasts at most as long as the
    // resource in hand. Skipping it would end the program: destroying a std::thread that is still
    // joinable calls std::terminate.
    loading_parameter_.stop.store(true);
    loading_thread_.join();
  }
}

OrlenValeGameSession* OrlenValeGameScreen::session() const {
  return dynamic_cast<OrlenValeGameSession*>(game_screen_system().session().get());
}

// Null without a session, so callers test the result before they use it.
mobrin_game::ActionDispatcher* OrlenValeGameScreen::dispatcher() const {
  const auto& session = game_screen_system().session();
  return session != nullptr ? &session->actions() : nullptr;
}

void OrlenValeGameScreen::dispatch(const mobrin_game::ActionName& name) {
  if (mobrin_game::ActionDispatcher* actions = dispatcher()) actions->dispatch(BaseAction(name));
}

std::shared_ptr<mobrin::Control> OrlenValeGameScreen::create_interface_control(
    const std::shared_ptr<mobrin_game::logic::BaseGame>& game) {
  auto control = std::make_shared<OVInterfaceControl>();
  control->set_game(game.get());
  return control;
}

void OrlenValeGameScreen::on_action(const BaseAction& action) {
  using SharedGame = std::shared_ptr<mobrin_game::logic::BaseGame>;
  using SharedScene = std::shared_ptr<mobrin_game::logic::BaseScene>;
  // A missing game parameter still builds a panel, one given a null game, whereas "attach_scene"
  // without its parameter is ignored.
  if (action.name == base_names::attach_game) {
    const SharedGame* game = action.find_parameter<SharedGame>();
    attach_game(game != nullptr ? *game : SharedGame());
  } else if (action.name == base_names::detach_game) {
    detach_game();
  } else if (action.name == base_names::attach_scene) {
    if (const SharedScene* scene = action.find_parameter<SharedScene>()) attach_scene(*scene);
  } else if (action.name == base_names::detach_scene) {
    detach_scene();
  } else if (action.name == game_names::show_interface) {
    change_interface_counter(1);
  } else if (action.name == game_names::hide_interface) {
    change_interface_counter(-1);
  } else if (action.name == game_names::want_game_menu) {
    open_game_menu();
  } else if (action.name == base_names::app_lost_focus) {
    // Never a second menu over an open one.
    if (game_menu_ == nullptr && is_pause_on_lost_focus()) open_game_menu();
  } else if (action.name == game_names::take_camera) {
    if (CameraSceneObject* const* camera = action.find_parameter<CameraSceneObject*>())
      take_camera(*camera);
  }
}

// create_interface_control is virtual and an override may return null; the screen then has no
// panel and take_camera does nothing. The panel gets the screen's size before it is attached.
void OrlenValeGameScreen::attach_game(const std::shared_ptr<mobrin_game::logic::BaseGame>& game) {
  interface_control_ = create_interface_control(game);
  if (interface_control_ == nullptr) return;
  interface_control_->set_dimensions(dimensions());
  attach_control(interface_control_.get(), 1, 0);
}

// The panel is detached from its parent before its pointer is let go, because attach_control was
// handed only a plain pointer. After a "detach_scene" the last call finds no thread, bar or
// resources left and announces nothing.
void OrlenValeGameScreen::detach_game() {
  renderables_->remove_all();
  if (interface_control_ != nullptr) {
    interface_control_->detach_from_parent();
    interface_control_.reset();
  }
  stop_scene_loading();
}

void OrlenValeGameScreen::attach_scene(
    const std::shared_ptr<mobrin_game::logic::BaseScene>& scene) {
  set_design_title(game_screen_system().app(), scene != nullptr ? scene->name() : std::string());
  start_scene_loading(scene);
}

void OrlenValeGameScreen::detach_scene() {
  set_design_title(game_screen_system().app(), std::string());
  stop_scene_loading();
}

// Starting from 1, two hides give -1; one show brings 0, still hidden, and only the second show
// brings 1 and the controls back. Overlapping hides, such as a load during another hide, therefore
// do not uncover the controls early.
void OrlenValeGameScreen::change_interface_counter(int delta) {
  // Not clamped: every hide needs its own show.
  interface_counter_ += delta;
  set_controls_visible(interface_counter_ > 0);
}

// The flight starts at the camera's centre: a camera at (100, 40) of size 60 by 30 gives (130,
// 55). It ends at the panel's own position and then raises the interface counter by one, so a
// flight with no hide before it would leave the counter one too high.
void OrlenValeGameScreen::take_camera(RenderableSceneObject* camera) {
  if (camera == nullptr || interface_control_ == nullptr) return;
  std::shared_ptr<Kovra::MemoryImage> image = render_control_to_image(*interface_control_);
  const math::Point2<int>& position = camera->position();
  const math::Dimensions2<int>& size = camera->dimensions();
  const math::Point2<int> from(position.x + size.width / 2, position.y + size.height / 2);
  auto flight = std::make_shared<ComeUpFromPointImageRenderable>(
      std::move(image), from, interface_control_->position(), camera_flight_speed);
  flight->set_acceleration(camera_flight_acceleration);
  // The session outlives this screen: the flight may end after the pop.
  flight->set_on_finished([actions = dispatcher()] {
    if (actions != nullptr) actions->dispatch(BaseAction(game_names::show_interface));
  });
  // Render set 1: above the game's controls.
  renderables_->add(std::move(flight), 1, 0);
}

void OrlenValeGameScreen::start_scene_loading(
    const std::shared_ptr<mobrin_game::logic::BaseScene>& scene) {
  const auto* game_scene = dynamic_cast<const OrlenValeScene*>(scene.get());
  if (game_scene == nullptr) return;
  std::shared_ptr<SceneResourcesObject> resources = scene_resources_of(*game_scene);
  if (resources == nullptr) return;
  const auto loaded = static_cast<double>(resources->loaded_count());
  const auto total = static_cast<double>(resources->resource_count());
  // An empty or fully loaded table ends here, with no bar, no hide and no worker. Past this point
  // total is above loaded, so the share below never divides by zero; 3 of 12 starts the bar at
  // 0.25.
  if (!(total > loaded)) return;
  // One load at a time: a scene attached over a loading one ends that load.
  stop_scene_loading();

  loading_resources_ = std::move(resources);
  progress_renderable_ = std::make_shared<LoadSceneResourcesProgressRenderable>();
  progress_renderable_->set_progress(static_cast<float>(loaded / total));

  // The previous load may have left the flag set, and it must be cleared before the thread starts
  // or the new worker would leave its loop at once.
  loading_parameter_.stop.store(false);
  loading_parameter_.resources = loading_resources_.get();
  // The worker holds plain pointers to this screen's parameter and, through it, to the table. Both
  // stay valid because loading_resources_ is released, and the screen destroyed, only after the
  // join.
  loading_thread_ = std::thread([parameter = &loading_parameter_] {
    platform::begin_worker_thread("scene-loading");
    while (!parameter->stop.load()) {
      if (!parameter->resources->load_next()) break;
    }
  });

  if (mobrin_game::ActionDispatcher* actions = dispatcher())
    actions->dispatch(BaseAction::make_add_renderable(progress_renderable_, 0, 0));
  // Takes one from the interface counter for as long as the bar is held; stop_scene_loading gives
  // it back.
  dispatch(game_names::hide_interface);
  dispatch(game_names::start_resources_loading);
}

// Can be called at any time and more than once, since each step tests what is still held. The
// worker is joined first, so the counts compared at the end can no longer change.
void OrlenValeGameScreen::stop_scene_loading() {
  if (loading_thread_.joinable()) {
    loading_parameter_.stop.store(true);
    loading_thread_.join();
    loading_thread_ = std::thread();
    loading_parameter_.resources = nullptr;
  }
  if (progress_renderable_ != nullptr) {
    progress_renderable_->remove();
    progress_renderable_.reset();
    // Sent only when a bar was held, which keeps it paired with the hide of start_scene_loading; a
    // repeated stop does not raise the counter twice.
    dispatch(game_names::show_interface);
  }
  // Moved to a local so that is_loading() is already false when "resources_loaded" goes out. A
  // load cut short has fewer loaded than its total and is not announced.
  std::shared_ptr<SceneResourcesObject> resources = std::move(loading_resources_);
  loading_resources_.reset();
  if (resources != nullptr && resources->loaded_count() == resources->resource_count())
    dispatch(game_names::resources_loaded);
}

// The worker never touches the bar or sends actions; it only advances the table's count, which is
// turned into a share here, 9 of 12 giving 0.75.
void OrlenValeGameScreen::update() {
  BaseGameScreen::update();
  if (loading_resources_ != nullptr) {
    const uint32_t loaded = loading_resources_->loaded_count();
    const uint32_t total = loading_resources_->resource_count();
    // The bar shows the full share before it goes, so it ends at 1.
    if (progress_renderable_ != nullptr && total > 0)
      progress_renderable_->set_progress(
          static_cast<float>(static_cast<double>(loaded) / static_cast<double>(total)));
    if (loaded >= total) stop_scene_loading();
  }
  renderables_->remove_finished();
}

void OrlenValeGameScreen::on_become_top() {
  BaseGameScreen::on_become_top();
  // Must come before the menu's result is acted on: that step may create and push a new options
  // screen, which a later reset would destroy while it is on the stack.
  options_screen_.reset();
  act_on_game_menu_result();
}

}  // namespace halvo::orlen_vale
