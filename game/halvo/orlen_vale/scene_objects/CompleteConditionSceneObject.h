#pragma once
// Posts "scene_complete" once every awaited action has arrived; the builder
// lists the task lists' completion actions it must wait for.
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class CompleteConditionSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::CompleteConditionSceneObject";

  CompleteConditionSceneObject() = default;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Appended in order; only the scene builder calls it.
  void add_awaited_action(std::string name) { awaited_actions_.push_back(std::move(name)); }
  const std::vector<std::string>& awaited_actions() const { return awaited_actions_; }

 private:
  std::vector<std::string> awaited_actions_;
};

}  // namespace halvo::orlen_vale
