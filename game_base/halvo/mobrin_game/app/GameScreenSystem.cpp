#include "halvo/mobrin_game/app/GameScreenSystem.h"

#include <algorithm>
#include <ostream>

#include "framework/app/KovraAppBase.h"
#include "halvo/Log.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/game_screen/BaseGameScreen.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

namespace halvo::mobrin_game::gui {

namespace {

LogChannel& screens_log() {
  static LogChannel channel("MobrinGame.screens", log_kind::warning, 0);
  return channel;
}

}  // namespace

GameScreenSystem::GameScreenSystem(App& app)
    : halvo::mobrin::ScreenSystem(app.widgetManager, app.resource_manager()),
      app_(&app),
      tick_seconds_(static_cast<float>(static_cast<double>(app.step_ms()) / 1000.0)) {}

GameScreenSystem::~GameScreenSystem() {
  subscriptions_.reset();
  game_screen_.reset();
  retired_screens_.clear();
  session_.reset();
}

void GameScreenSystem::init() {
  session_ = create_session();
  if (session_ == nullptr) return;
  subscriptions_ = std::make_unique<logic::PacketActionRegistrator>(&session_->actions());
  const auto handler = [this](const logic::BaseAction& action) { on_action(action); };
  subscriptions_->subscribe(action_names::attach_game, handler);
  subscriptions_->subscribe(action_names::detach_game, handler);
  subscriptions_->subscribe(action_names::pause, handler);
  subscriptions_->subscribe(action_names::resume, handler);
  subscriptions_->subscribe(action_names::set_cursor, handler);
}

std::shared_ptr<logic::BaseGameSession> GameScreenSystem::create_session() {
  return std::make_shared<logic::BaseGameSession>();
}

std::shared_ptr<BaseGameScreen> GameScreenSystem::create_game_screen() {
  return std::make_shared<BaseGameScreen>(*this);
}

void GameScreenSystem::on_calculate() {
  if (pause_count_ == 0 && session_ != nullptr) session_->update(tick_seconds_);
  if (!game_attached_ && game_screen_ != nullptr) retire_game_screen();
  release_retired_screens();
}

void GameScreenSystem::on_action(const logic::BaseAction& action) {
  if (action.name == action_names::set_cursor) {
    if (const std::string* name = action.find_parameter<std::string>()) set_cursor(*name);
  } else if (action.name == action_names::attach_game) {
    attach_game();
  } else if (action.name == action_names::detach_game) {
    detach_game();
  } else if (action.name == action_names::pause) {
    ++pause_count_;
  } else if (action.name == action_names::resume) {
    // An unmatched resume would leave the session frozen while the screen
    // reports it running; it is a fault of the caller, not a state.
    if (pause_count_ > 0) {
      --pause_count_;
    } else {
      screens_log().line() << "\"resume\" without a matching \"pause\" ignored";
    }
  }
}

void GameScreenSystem::set_cursor(const std::string& name) {
  Kovra::CursorKind kind = Kovra::CursorKind::AlwaysDrawn;
  if (name == "normal") {
    kind = Kovra::CursorKind::Arrow;
  } else if (name == "none") {
    kind = Kovra::CursorKind::None;
  } else {
    const std::shared_ptr<GameResources> resources =
        session_ != nullptr ? session_->game_resources() : nullptr;
    std::shared_ptr<Kovra::DDImage> image;
    if (app_->customCursorsEnabled && resources != nullptr)
      image = resources->image("cursors/" + name);
    if (image != nullptr) {
      app_->SetCursorImage(kind, image.get());
    } else {
      // Custom cursors off, or no picture of that name: the hand stands in.
      kind = Kovra::CursorKind::Hand;
    }
  }
  app_->SetCursorKind(kind);
}

void GameScreenSystem::attach_game() {
  // The screen being replaced may still be stacked or have its pop queued.
  if (game_screen_ != nullptr) retire_game_screen();
  game_screen_ = create_game_screen();
  if (game_screen_ == nullptr) return;
  game_screen_->control().set_dimensions(math::Dimensions2<int>(app_->width, app_->height));
  push_screen(game_screen_.get());
  game_attached_ = true;
}

void GameScreenSystem::detach_game() {
  pop_screen();
  game_attached_ = false;
}

void GameScreenSystem::retire_game_screen() {
  retired_screens_.push_back(std::move(game_screen_));
  game_screen_.reset();
}

void GameScreenSystem::release_retired_screens() {
  // A queued request may still name a retired screen (a push not yet run,
  // or a pop that will find it on top): wait until none is left.
  if (retired_screens_.empty() || !requests_empty()) return;
  std::vector<std::shared_ptr<BaseGameScreen>> released;
  auto keep = std::stable_partition(
      retired_screens_.begin(), retired_screens_.end(),
      [this](const std::shared_ptr<BaseGameScreen>& screen) { return contains(screen.get()); });
  std::move(keep, retired_screens_.end(), std::back_inserter(released));
  retired_screens_.erase(keep, retired_screens_.end());
  // Destroyed here, after the list is consistent: a screen's destructor may
  // dispatch actions that reach this system.
  released.clear();
}

}  // namespace halvo::mobrin_game::gui
