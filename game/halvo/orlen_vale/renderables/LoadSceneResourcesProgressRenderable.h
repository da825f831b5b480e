#pragma once
// The bar shown while a scene's resources load: the screen filled black, a
// white bar of the progress in a red 200 x 20 frame at the centre. Its owner
// sets the progress to the loaded share of the scene's resources.
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"

namespace halvo::orlen_vale {

class LoadSceneResourcesProgressRenderable : public halvo::mobrin_game::BaseProgressRenderable {
 public:
  ~LoadSceneResourcesProgressRenderable() override;

 protected:
  void draw(Kovra::Graphics& g) override;
};

}  // namespace halvo::orlen_vale
