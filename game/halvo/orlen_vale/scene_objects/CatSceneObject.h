#pragma once
// The cat that hides in a scene: each stage is a picture of its own, shown in
// the order the stages were added.
#include <memory>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class CatSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::CatSceneObject";

  CatSceneObject() = default;

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Appended in stage order; only the scene builder calls it.
  void add_stage(std::shared_ptr<MaterialSceneObject> stage) {
    stages_.push_back(std::move(stage));
  }
  const std::vector<std::shared_ptr<MaterialSceneObject>>& stages() const { return stages_; }

 private:
  std::vector<std::shared_ptr<MaterialSceneObject>> stages_;
};

}  // namespace halvo::orlen_vale
