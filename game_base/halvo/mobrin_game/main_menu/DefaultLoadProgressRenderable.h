#pragma once
// The plain loading bar of the main menu: the whole application area in the
// drawing context's colour, with a white bar of 200 x 20 at most in a red
// frame of 200 x 20 at its centre.
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"

namespace halvo::mobrin_game::gui {

class DefaultLoadProgressRenderable : public BaseProgressRenderable {
 public:
  ~DefaultLoadProgressRenderable() override;

 protected:
  void draw(Kovra::Graphics& g) override;
};

}  // namespace halvo::mobrin_game::gui
