#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"

#include <array>
#include <cmath>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/controllers/CoordinatesImageRenderableController.h"
#include "halvo/orlen_vale/controllers/WhirlMoveImageRenderableController.h"

namespace halvo::orlen_vale {

namespace {
using PointF = TakeObjectRenderable::PointF;
using Quad = TakeObjectRenderable::Quad;
using halvo::mobrin_game::CoordinatesImageRenderableController;

// Three swells, each followed by its shrink.
constexpr int pulse_steps = 6;
}  // namespace

TakeObjectRenderable::TakeObjectRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                           const halvo::math::Point2<int>& start,
                                           const halvo::math::Point2<int>& target,
                                           const halvo::math::Dimensions2<int>& target_size,
                                           int32_t deep_level)
    : ImageRenderable(std::move(image), deep_level),
      start_(start),
      target_(target),
      target_size_(target_size) {
  set_position(start_);
}

TakeObjectRenderable::~TakeObjectRenderable() = default;

Quad TakeObjectRenderable::rest_quad(const halvo::math::Point2<int>& start, int width, int height) {
  // In doubles first: a start near the end of the int range plus the size
  // stays exact enough and never overflows.
  const double left = start.x, top = start.y;
  const auto right = static_cast<float>(left + width);
  const auto bottom = static_cast<float>(top + height);
  return {PointF(static_cast<float>(left), static_cast<float>(top)),
          PointF(right, static_cast<float>(top)), PointF(right, bottom),
          PointF(static_cast<float>(left), bottom)};
}

Quad TakeObjectRenderable::pulse_quad(const Quad& rest) {
  // A picture without width or height has no centre to swell from: it
  // stays as it is.
  if (rest[0].x == rest[1].x || rest[0].y == rest[3].y) return rest;
  const PointF centre((rest[0].x + rest[2].x) / 2.0f, (rest[0].y + rest[2].y) / 2.0f);
  Quad pulse = rest;
  for (PointF& corner : pulse) {
    const float dx = corner.x - centre.x;
    const float dy = corner.y - centre.y;
    const float distance = std::hypot(dx, dy);
    if (!(distance > 0.0f) || !std::isfinite(distance)) continue;
    const float stretch = (distance + pulse_distance) / distance;
    corner = PointF(centre.x + dx * stretch, centre.y + dy * stretch);
  }
  return pulse;
}

void TakeObjectRenderable::begin() {
  started_ = true;
  const int width = image() ? image()->GetWidth() : 0;
  const int height = image() ? image()->GetHeight() : 0;
  const Quad rest = rest_quad(start_, width, height);
  const Quad pulse = pulse_quad(rest);
  set_quad(rest);

  // Built back to front: each step starts the next one when it ends, so a
  // step begins at the update after the one before it ended.
  const std::weak_ptr<ImageRenderable> self = weak_from_this();
  auto whirl = std::make_shared<WhirlMoveImageRenderableController>(self, target_, target_size_, 1,
                                                                    whirl_seconds);
  whirl->set_on_finished([this] { finished_ = true; });
  std::shared_ptr<halvo::mobrin_game::BaseController> next = whirl;
  for (int step = pulse_steps - 1; step >= 0; --step) {
    const bool swell = step % 2 == 0;
    auto controller = std::make_shared<CoordinatesImageRenderableController>(
        self, swell ? rest : pulse, swell ? pulse : rest, pulse_step_seconds);
    controller->set_on_done([this, next] { controllers_.add(next); });
    next = controller;
  }
  controllers_.add(next);
}

void TakeObjectRenderable::update(float seconds) {
  // The layers may still step a removed flight before they drop it.
  if (is_removed()) return;
  // The callback may drop the owner's last reference to this flight.
  const std::shared_ptr<TakeObjectRenderable> keep = weak_from_this().lock();
  if (!started_) begin();
  if (finished_) {
    if (auto callback = std::move(on_finished_)) {
      on_finished_ = nullptr;
      callback();
    }
    remove();
    return;
  }
  controllers_.update(seconds);
}

void TakeObjectRenderable::on_removed() { controllers_.finish_all(); }

}  // namespace halvo::orlen_vale
