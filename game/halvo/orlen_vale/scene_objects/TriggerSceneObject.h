#pragma once
// A running trigger of the scene: started by name by the designers' script,
// it watches the conditions of the trigger of that name and runs its actions
// (the watching comes with the triggers' level descriptions). Two triggers
// of one name may run side by side.
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/OVSceneObject.h"

namespace halvo::orlen_vale {

class TriggerSceneObject : public OVSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::TriggerSceneObject";

  TriggerSceneObject() = default;
  explicit TriggerSceneObject(std::string name) : name_(std::move(name)) {}

  // int32 0, the OVSceneObject part, the name.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace halvo::orlen_vale
