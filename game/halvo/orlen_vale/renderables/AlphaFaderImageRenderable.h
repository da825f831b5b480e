#pragma once
// A picture whose opacity goes from one value to another over a time, linear
// in time; at the end it takes the end value, runs its callback once and
// removes itself.
#include <cstdint>
#include <functional>
#include <memory>

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable : public halvo::mobrin_game::ImageRenderable {
 public:
  // Both alphas are held within 0..1; the picture starts at the start alpha.
  // A duration that is not above 0 (or no number) ends the fade at the first
  // update.
  AlphaFaderImageRenderable(std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level,
                            float start_alpha, float end_alpha, float duration);
  ~AlphaFaderImageRenderable() override;

  void update(float seconds) override;
  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

  float start_alpha() const { return start_alpha_; }
  float end_alpha() const { return end_alpha_; }
  float duration() const { return duration_; }
  float remaining() const { return remaining_; }

 private:
  float start_alpha_;
  float end_alpha_;
  float duration_;
  float remaining_;
  std::function<void()> on_finished_;
};

}  // namespace halvo::orlen_vale
