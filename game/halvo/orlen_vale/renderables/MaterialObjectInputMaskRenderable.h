#pragma once
// The designers' view of a clickable object's input mask: the mask at half
// opacity just above the object's picture, while the object is shown. It
// removes itself when the object is gone.
#include <memory>

#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::orlen_vale {

class MaterialSceneObject;

class MaterialObjectInputMaskRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  explicit MaterialObjectInputMaskRenderable(const std::shared_ptr<MaterialSceneObject>& object);
  ~MaterialObjectInputMaskRenderable() override;

  void update(float seconds) override;

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::weak_ptr<MaterialSceneObject> object_;
};

}  // namespace halvo::orlen_vale
