#pragma once
// The base of progress bars: a progress within 0..1 that the derived
// renderable draws.
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::mobrin_game {

class BaseProgressRenderable : public BaseRenderable {
 public:
  ~BaseProgressRenderable() override;

  // Held within 0..1 (a value that is no number becomes 0).
  void set_progress(float progress);
  float progress() const { return progress_; }

 private:
  float progress_ = 0.0f;
};

}  // namespace halvo::mobrin_game
