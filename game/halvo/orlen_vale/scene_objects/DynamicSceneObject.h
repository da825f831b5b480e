#pragma once
// One thing of the scene shown as a series of stage pictures; it is not drawn
// itself.
#include <memory>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class DynamicSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::DynamicSceneObject";

  DynamicSceneObject() = default;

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
