#pragma once
// The picture of an object the player has just taken: it pulses three times
// where the object stood, then whirls into the box of the object's name on the
// task panel. Its callback runs at the update after the whirl ended; removing
// the renderable earlier stops the flight without the callback.
#include <cstdint>
#include <functional>
#include <memory>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

class TakeObjectRenderable : public halvo::mobrin_game::ImageRenderable,
                             public std::enable_shared_from_this<TakeObjectRenderable> {
 public:
  // How long each swell or shrink of the pulse takes, and the whirl.
  static constexpr float pulse_step_seconds = 0.15f;
  static constexpr float whirl_seconds = 0.5f;
  // How far each corner moves out from the centre at the swell.
  static constexpr float pulse_distance = 10.0f;

  // `start` and `target` are top-left corners in screen pixels. The
  // renderable must be owned by a shared pointer before its first update.
  TakeObjectRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                       const halvo::math::Point2<int>& start,
                       const halvo::math::Point2<int>& target,
                       const halvo::math::Dimensions2<int>& target_size, int32_t deep_level);
  ~TakeObjectRenderable() override;

  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

  void update(float seconds) override;

  const halvo::math::Point2<int>& start() const { return start_; }
  const halvo::math::Point2<int>& target() const { return target_; }
  const halvo::math::Dimensions2<int>& target_size() const { return target_size_; }
  bool started() const { return started_; }
  bool finished() const { return finished_; }

  // The picture's rectangle where the object stood and the rectangle with
  // each corner `pulse_distance` further from its centre; both equal when the
  // picture has no width or height (no pulse).
  static Quad rest_quad(const halvo::math::Point2<int>& start, int width, int height);
  static Quad pulse_quad(const Quad& rest);

 protected:
  void on_removed() override;

 private:
  void begin();

  halvo::math::Point2<int> start_;
  halvo::math::Point2<int> target_;
  halvo::math::Dimensions2<int> target_size_;
  std::function<void()> on_finished_;
  bool started_ = false;
  bool finished_ = false;
  halvo::mobrin_game::ControllerManager controllers_;
};

}  // namespace halvo::orlen_vale
