/*
 * Moves a cat through a list of stages, each a material object put into the scene when its turn
 * comes. A click on the shown stage removes it and picks the next, which appears at once or after
 * as many take_object actions as its delay says. Stages come in order at first and then at random,
 * while the last is kept for an opened curtain or a task list that has run empty. The handlers
 * share current_stage_, next_stage_ and takes_to_wait_, where a stage of -1 means none, and they
 * receive actions only after on_activate has subscribed them.
 */
#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"

#include <cstdint>
#include <string>

#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
}  // namespace

CatSceneObject::CatSceneObject() = default;
CatSceneObject::~CatSceneObject() = default;

void CatSceneObject::write(io::OStream& stream) const {
  // Version 1 appends the two task-list flags at the end, so version 0 saves still read.
  stream << int32_t{1} << current_stage_ << next_stage_ << takes_to_wait_ << stage_shown_
         << cycling_ << stages_ << had_task_list_ << task_list_filled_;
}

void CatSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> current_stage_ >> next_stage_ >> takes_to_wait_ >> stage_shown_ >>
      cycling_ >> stages_;
  // What the cat has seen of the task list: a list the camera holds while
  // the game is saved is not in the scene when it is read back, which
  // without these would send the cat to its last stage.
  if (version >= 1) stream >> had_task_list_ >> task_list_filled_;
  // A damaged save must not index past the stages.
  if (!is_stage(current_stage_)) {
    current_stage_ = -1;
    stage_shown_ = false;
  }
  // With -1 here the next on_activate chooses again.
  if (!is_stage(next_stage_)) next_stage_ = -1;
}

void CatSceneObject::add_stage(std::shared_ptr<MaterialSceneObject> stage) {
  // The delay of 1 stands until on_activate reads the level's cat_stage_delay.
  stages_.push_back(Stage{std::move(stage), 1});
}

bool CatSceneObject::is_stage(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < stages_.size();
}

int32_t CatSceneObject::delay_of(int32_t index) const {
  return is_stage(index) ? stages_[static_cast<size_t>(index)].delay : 0;
}

bool CatSceneObject::has_mark(const char* mark) const {
  const auto holder = key_holder_.lock();
  return holder && holder->has_mark(mark);
}

std::shared_ptr<NecessaryObjectsByNameSceneObject> CatSceneObject::task_list() const {
  if (scene() == nullptr) return {};
  return halvo::mobrin_game::first_object_of_type<NecessaryObjectsByNameSceneObject>(*scene());
}

bool CatSceneObject::task_list_not_empty() const {
  const auto list = task_list();
  return list && list->task_item_count() != 0;
}

// Tells whether the cat should go to its last stage, and notes what it has seen for later calls.
// Two items give false and set task_list_filled_; 0 items afterwards give true, but a list empty
// from the start gives false. No list gives true only if none was ever seen, so one taken out for
// a while does not count as done.
bool CatSceneObject::task_list_ran_empty() {
  const auto list = task_list();
  if (!list) return !had_task_list_;
  had_task_list_ = true;
  if (list->task_item_count() != 0) {
    task_list_filled_ = true;
    return false;
  }
  return task_list_filled_;
}

void CatSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  halvo::mobrin_game::logic::BaseScene* owner = scene();
  key_holder_.reset();
  if (owner != nullptr) {
    key_holder_ = halvo::mobrin_game::first_object_of_type<KeyHolderSceneObject>(*owner);
    // Noted before the first update, in case the list is taken out of the scene before then.
    if (task_list()) had_task_list_ = true;
  }
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    const auto handler = [this](const BaseAction& action) { on_action(action); };
    subscriptions_->subscribe(game_action_names::click_material_object, handler);
    subscriptions_->subscribe(game_action_names::take_object, handler);
  }
  const std::string scene_name = owner ? owner->name() : std::string();
  for (Stage& stage : stages_) {
    if (!stage.object) continue;
    mobrin::MobrinPropertyHolder holder(
        scene_object_key(scene_name, stage.object->sub_scene(), stage.object->name()), scene_name);
    stage.delay = holder.get_int("cat_stage_delay", stage.delay);
  }
  // A saved cat with a valid current and next stage keeps its countdown; otherwise a stage is
  // chosen and the countdown starts from its delay.
  if (next_stage_ == -1 || !is_stage(current_stage_)) {
    choose_next_stage();
    takes_to_wait_ = delay_of(next_stage_);
    if (takes_to_wait_ == 0 && is_stage(next_stage_)) {
      current_stage_ = next_stage_;
      // Not announced yet: the object is hidden at this point, so announce_pending_ below is set
      // and the first update announces it.
      show_current_stage(false);
    }
  }
  // Also a stage a saved game holds shown but still hidden: the game was
  // saved before its fade was asked for.
  const Stage* shown =
      stage_shown_ && is_stage(current_stage_) ? &stages_[static_cast<size_t>(current_stage_)] : nullptr;
  announce_pending_ = shown && shown->object && !shown->object->is_visible();
}

void CatSceneObject::on_deactivate() {
  key_holder_.reset();
  subscriptions_.reset();
  BaseSceneObject::on_deactivate();
}

// Sets next_stage_ from current_stage_. With four stages the walk goes 0, 1, 2; then stage 3 if
// the curtain is opened, else cycling_ starts and a random one of 0 to 2 other than the current is
// taken. Without stages next_stage_ is left alone.
void CatSceneObject::choose_next_stage() {
  const auto n = static_cast<int64_t>(stages_.size());
  if (n == 0) return;
  if (!cycling_) {
    // -1 + 1 = 0; a current stage past the end counts as large.
    const int64_t c = is_stage(current_stage_) ? int64_t{current_stage_} + 1
                      : current_stage_ == -1   ? 0
                                               : n;
    if (c < n - 1) {
      next_stage_ = static_cast<int32_t>(c);
      return;
    }
    if (c == n - 1 && curtain_opened()) {
      next_stage_ = static_cast<int32_t>(c);
      return;
    }
    cycling_ = true;
  }
  if (curtain_opened()) {
    next_stage_ = static_cast<int32_t>(n - 1);
    return;
  }
  std::vector<int32_t> others;
  for (int32_t i = 0; i < n - 1; ++i)
    if (i != current_stage_) others.push_back(i);
  // With two stages and the cat on stage 0 there is no other, and next_stage_ keeps its value.
  if (!others.empty()) {
    next_stage_ = others[static_cast<size_t>(Kovra::SharedRand()) % others.size()];
  } else if (n == 1 && !is_stage(next_stage_)) {
    // A cat of one stage has no other to go to: it shows its only stage.
    next_stage_ = 0;
  }
}

void CatSceneObject::show_current_stage(bool announce) {
  if (!is_stage(current_stage_)) return;
  const auto& object = stages_[static_cast<size_t>(current_stage_)].object;
  // The mark is set before the object check, so reaching the last stage is recorded even if it has
  // no object.
  if (static_cast<size_t>(current_stage_) == stages_.size() - 1)
    if (const auto holder = key_holder_.lock()) holder->set_mark("cat_on_curtain");
  halvo::mobrin_game::logic::BaseScene* owner = scene();
  if (!object || owner == nullptr) return;
  stage_shown_ = true;
  owner->add_object(object);
  // Hidden so that the show_object action can bring it in over its show_time.
  object->hide();
  if (announce) announce_shown_stage();
}

void CatSceneObject::announce_shown_stage() {
  if (!stage_shown_ || !is_stage(current_stage_)) return;
  const auto& object = stages_[static_cast<size_t>(current_stage_)].object;
  if (!object) return;
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = object->actions()) {
    halvo::mobrin_game::NamedProperties record("show_object");
    record.set("name", object->name());
    record.set("show_time", 0.5f);
    dispatcher->dispatch(
        BaseAction::make(halvo::mobrin_game::action_names::custom_action, std::move(record)));
  }
}

void CatSceneObject::hide_current_stage() {
  // current_stage_ is kept, since choose_next_stage goes on from it.
  stage_shown_ = false;
  if (!is_stage(current_stage_)) return;
  const auto& object = stages_[static_cast<size_t>(current_stage_)].object;
  if (object && object->scene() != nullptr) object->scene()->remove_object(object.get());
}

void CatSceneObject::on_action(const BaseAction& action) {
  if (action.name == game_action_names::click_material_object) {
    const auto* clicked = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
    on_click(clicked ? clicked->get() : nullptr);
  } else if (action.name == game_action_names::take_object) {
    on_take();
  }
}

void CatSceneObject::on_click(const BaseSceneObject* clicked) {
  if (!stage_shown_ || clicked == nullptr || !is_stage(current_stage_) ||
      stages_[static_cast<size_t>(current_stage_)].object.get() != clicked)
    return;
  // The last stage stays.
  if (static_cast<size_t>(current_stage_) == stages_.size() - 1) return;
  hide_current_stage();
  choose_next_stage();
  takes_to_wait_ = delay_of(next_stage_);
  // With tasks left and a delay of 2, the cat stays away until the second take counted by on_take;
  // a delay of 0 or no tasks brings the next stage at once.
  if (takes_to_wait_ != 0 && task_list_not_empty()) return;
  current_stage_ = next_stage_;
  show_current_stage();
}

void CatSceneObject::on_take() {
  // Takes count only while the cat is away and the key holder bears cat_enabled.
  if (stage_shown_ || !has_mark("cat_enabled")) return;
  // With no tasks left this very take brings the cat, however long the delay was.
  if (!task_list_not_empty()) takes_to_wait_ = 1;
  if (takes_to_wait_ <= 0) return;
  if (--takes_to_wait_ != 0) return;
  // Set before the choice, which starts from current_stage_.
  current_stage_ = next_stage_;
  choose_next_stage();
  show_current_stage();
  if (is_stage(current_stage_)) takes_to_wait_ = delay_of(current_stage_);
}

void CatSceneObject::update(float seconds) {
  BaseSceneObject::update(seconds);
  if (announce_pending_) {
    announce_pending_ = false;
    announce_shown_stage();
  }
  // Nothing to do before the first stage or on the last one; with four stages only 0 to 2 get past
  // this.
  if (!is_stage(current_stage_) || static_cast<size_t>(current_stage_) + 1 >= stages_.size())
    return;
  if (!task_list_ran_empty()) return;
  if (stage_shown_) hide_current_stage();
  // Skips the stages between and the countdown; once on the last stage, the check above ends later
  // updates early.
  current_stage_ = static_cast<int32_t>(stages_.size() - 1);
  show_current_stage();
}

}  // namespace halvo::orlen_vale
