#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"

#include <algorithm>
#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseAction;

// A fade cut short: its end handler must not run any more.
void drop_fade(std::shared_ptr<AlphaFaderImageRenderable>& fade) {
  if (!fade) return;
  fade->set_on_finished({});
  fade->remove();
  fade.reset();
}

}  // namespace

bool ShyupItem::contains(const math::Point2<int>& point) const {
  const auto& p = record_.position;
  const auto& d = record_.dimensions;
  return p.x <= point.x && int64_t{point.x} < int64_t{p.x} + d.width && p.y <= point.y &&
         int64_t{point.y} < int64_t{p.y} + d.height;
}

ShyupMiniGameSceneObject::ShyupMiniGameSceneObject() = default;
ShyupMiniGameSceneObject::ShyupMiniGameSceneObject(std::string config_name)
    : BaseMiniGameSceneObject(std::move(config_name)) {}

ShyupMiniGameSceneObject::~ShyupMiniGameSceneObject() {
  // The fades may outlive this object in the screen's layers; their end
  // handlers reach back into it.
  for (auto* fade : {&fade_in_, &completion_fade_, &leave_fade_})
    if (*fade) (*fade)->set_on_finished({});
  game_properties_.reset();
  control_.reset();
}

void ShyupMiniGameSceneObject::write(io::OStream& stream) const {
  stream << record_version;
  BaseMiniGameSceneObject::write(stream);
  stream << activated_ << left_ << static_cast<int32_t>(items_.size());
  for (const ShyupItem& item : items_) stream << item.record();
  stream << (finished_ || completion_fade_ != nullptr);
}

void ShyupMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  if (version != record_version) return fail_record(stream, "Unknown shyup record version.");
  BaseMiniGameSceneObject::read(stream);
  bool activated = false;
  bool left = false;
  stream >> activated >> left;
  if (!stream.good()) return;
  std::vector<ShyupItem> items;
  {
    io::IStream::ReadScope scope(stream);
    const int32_t count =
        io::detail::read_sequence_count(stream, io::detail::min_wire_size<int32_t>());
    if (!stream.good()) return;
    // The count is checked before room is made for it.
    if (count > max_items) return fail_record(stream, "Too many shyup items.");
    items.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count && stream.good(); ++i) stream >> items.emplace_back().record();
  }
  bool finished = false;
  stream >> finished;
  if (!stream.good()) return;
  activated_ = activated;
  left_ = left;
  items_ = std::move(items);
  finished_ = finished;
  loaded_ = true;
}

std::string ShyupMiniGameSceneObject::config_path() const {
  if (!scene()) return {};
  return scene_mini_games_key(scene()->name()) + "/" + config_name();
}

std::string ShyupMiniGameSceneObject::manager_id() const {
  return scene() ? scene()->name() : std::string();
}

OrlenValeScene* ShyupMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

bool ShyupMiniGameSceneObject::all_placed() const {
  return !items_.empty() &&
         std::all_of(items_.begin(), items_.end(), [](const ShyupItem& item) { return item.placed(); });
}

void ShyupMiniGameSceneObject::set_items_count(int count) {
  // A negative text would otherwise reserve 2^64 items.
  count = std::clamp(count, 0, static_cast<int>(max_items));
  items_.clear();
  items_.reserve(static_cast<size_t>(count));
  const std::string path = game_properties_ ? game_properties_->path() : config_path() + "/game";
  for (int i = 1; i <= count; ++i) items_.emplace_back(path + "/item_" + std::to_string(i));
  if (control_) control_->rebuild_items(true);
}

void ShyupMiniGameSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // A game finished before it was saved only waits for its removal.
  if (finished_) return;
  // Left while its leave fade still ran: the scene was left before the game
  // was hidden. It stays out of sight and hides at the first update.
  if (leave_fade_) {
    leave_fade_->remove();
    return;
  }
  control_ = std::make_shared<ShyupMiniGameControl>(*this);
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_attach_control(control_.get(), 1, -1));
  if (activated_) {
    control_->rebuild_items(false);
  } else {
    game_properties_ =
        std::make_shared<halvo::mobrin::MobrinPropertyHolder>(config_path() + "/game", manager_id());
    game_properties_->get_int(
        "items_count", 0,
        halvo::properties::make_property_value_updater<int>([this](int n) { set_items_count(n); }));
  }
  fade_in_.reset();
  if (!loaded_ || left_) start_fade_in();
  click_block_.take(*this);
  // A hint during this game costs nothing and shows nothing.
  install_hint_handler(*this, [](const std::shared_ptr<RenderableSceneObject>&) { return 0.0f; });
  activated_ = true;
}

void ShyupMiniGameSceneObject::start_fade_in() {
  left_ = false;
  control_->update(0.0f);
  const std::weak_ptr<ShyupMiniGameControl> shown = control_;
  fade_in_ = fade_control_picture(*control_, *this, 0.0f, 1.0f, fade_in_seconds, [shown] {
    if (auto control = shown.lock()) control->set_visible(true);
  });
}

void ShyupMiniGameSceneObject::on_deactivate() {
  game_properties_.reset();
  control_.reset();
  // A completion cut short still counts as done: the actions ran, and a
  // later activation must not run them again.
  if (completion_fade_) finished_ = true;
  drop_fade(fade_in_);
  drop_fade(completion_fade_);
  clear_hint_handler(*this);
  click_block_.give_back();
  BaseSceneObject::on_deactivate();
}

void ShyupMiniGameSceneObject::run_completion_actions() {
  const std::string manager = manager_id();
  halvo::mobrin::MobrinPropertyHolder holder(config_path() + "/on_complete", manager);
  std::vector<halvo::mobrin_game::NamedProperties> list;
  load_actions(holder.get_string("actions", ""), holder.path(), manager, list);
  run_actions(list, game_scene());
}

void ShyupMiniGameSceneObject::update(float seconds) {
  if (control_) control_->update(seconds);
  if (fade_in_ && fade_in_->is_removed()) fade_in_.reset();
  if (completion_fade_ && completion_fade_->is_removed()) completion_fade_.reset();
  if (leave_fade_ && leave_fade_->is_removed()) {
    leave_fade_.reset();
    if (auto* dispatcher = actions())
      dispatcher->dispatch(
          BaseAction::make(game_action_names::hide_mini_game, std::string(config_name())));
    return;
  }
  if (control_ && control_->left_requested()) {
    if (!leave_fade_) {
      left_ = true;
      // The fade-in would show the control again at its end.
      drop_fade(fade_in_);
      leave_fade_ = fade_control_picture(*control_, *this, 1.0f, 0.0f, leave_fade_seconds, {});
    }
    return;
  }
  if (!completion_fade_ && !finished_ && all_placed()) {
    run_completion_actions();
    // The actions may have taken the object out of its scene.
    if (control_) {
      drop_fade(fade_in_);
      completion_fade_ = fade_control_picture(*control_, *this, 1.0f, 0.0f,
                                              completion_fade_seconds, [this] { finished_ = true; });
    }
  }
  if (finished_ && scene()) {
    // What the removal returns may be the last reference: held until return.
    if (auto* owner = scene()) const auto self = owner->remove_object(this);
  }
}

}  // namespace halvo::orlen_vale
