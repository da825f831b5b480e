#pragma once
// One thing of the scene shown as a series of stage pictures; it is not drawn
// itself. Only the current stage is in the scene: a click on it swaps it for
// the next stage, and the last stage stays.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class DynamicSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::DynamicSceneObject";

  DynamicSceneObject();
  ~DynamicSceneObject() override;

  // int32 0, the stages by reference, int32 current_stage. A read index
  // outside the stages (a damaged save) fails the read; no stages with
  // index 0 reads back.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Puts the current stage into the scene; without a stage at the index,
  // nothing.
  void on_added() override;
  // The current stage stays in the scene.
  void on_removed() override;
  void on_activate() override;
  void on_deactivate() override;

  // Appended in stage order; only the scene builder calls it. The builder
  // makes material stages, but a stage may be a scene object of any class.
  void add_stage(std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject> stage) {
    stages_.push_back(std::move(stage));
  }
  const std::vector<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>& stages() const {
    return stages_;
  }
  int32_t current_stage() const { return current_stage_; }

 private:
  bool valid_stage() const {
    return current_stage_ >= 0 && static_cast<size_t>(current_stage_) < stages_.size() &&
           stages_[static_cast<size_t>(current_stage_)] != nullptr;
  }
  void on_click(const halvo::mobrin_game::logic::BaseAction& action);

  std::vector<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>> stages_;
  int32_t current_stage_ = 0;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::orlen_vale
