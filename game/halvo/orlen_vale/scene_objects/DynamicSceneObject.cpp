/*
 * Steps through a list of stage objects, with current_stage_ as the index of the one that belongs
 * in the scene. Being added to a scene puts that stage there; while the object is active, a click
 * action naming that stage swaps it for the following one. The list keeps owning every stage,
 * shown or not, and saves store the list with the index so that a restored object continues at the
 * same stage.
 */
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"

#include <cstdint>

#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

DynamicSceneObject::DynamicSceneObject() = default;
DynamicSceneObject::~DynamicSceneObject() = default;

void DynamicSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << stages_ << current_stage_;
}

void DynamicSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  // Emptied first so that stages held before the read cannot mix with the saved ones.
  stages_.clear();
  stream >> stages_ >> current_stage_;
  // An object without stages (as constructed) reads back; any index must
  // name a stage.
  if (stream.good() && !(stages_.empty() && current_stage_ == 0) && !valid_stage()) {
    // A damaged save: the object would put no stage, or a foreign one, into
    // the scene.
    current_stage_ = 0;
    // The index is reset before the stream is failed, so it does not keep the bad value. With 3
    // stages, an index of 3 or -1 ends here, as does an index whose stage is null.
    ErrorInfo detail("Invalid dynamic stage index.");
    stream.fail(io::state::failed, &detail);
  }
}

void DynamicSceneObject::on_added() {
  BaseSceneObject::on_added();
  if (scene() == nullptr || !valid_stage()) return;
  scene()->add_object(stages_[static_cast<size_t>(current_stage_)]);
}

void DynamicSceneObject::on_removed() { BaseSceneObject::on_removed(); }

void DynamicSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    // The handler captures a bare this, so the subscription must not outlive the object;
    // on_deactivate drops it before the base class deactivates.
    subscriptions_->subscribe(
        game_action_names::click_material_object,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_click(action); });
  }
}

void DynamicSceneObject::on_deactivate() {
  subscriptions_.reset();
  BaseSceneObject::on_deactivate();
}

void DynamicSceneObject::on_click(const halvo::mobrin_game::logic::BaseAction& action) {
  // The action is heard for every clicked object, so the parameter is compared by identity with
  // the current stage; clicks on anything else change nothing.
  const auto* clicked =
      action.find_parameter<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>();
  if (clicked == nullptr || !valid_stage()) return;
  const auto& current = stages_[static_cast<size_t>(current_stage_)];
  if (clicked->get() != current.get()) return;
  const size_t next = static_cast<size_t>(current_stage_) + 1;
  // The last stage, or a null entry after the current one, ends the series: with 3 stages and
  // index 2, next is 3 and the click is ignored.
  if (next >= stages_.size() || stages_[next] == nullptr) return;
  // The old stage is removed while current still refers to it, and stages_ keeps it alive
  // afterwards. Without a scene the index still advances.
  if (scene() != nullptr) scene()->remove_object(current.get());
  current_stage_ = static_cast<int32_t>(next);
  if (scene() != nullptr) scene()->add_object(stages_[next]);
}

}  // namespace halvo::orlen_vale
