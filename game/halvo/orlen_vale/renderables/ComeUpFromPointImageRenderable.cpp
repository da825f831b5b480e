#include "halvo/orlen_vale/renderables/ComeUpFromPointImageRenderable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"

namespace halvo::orlen_vale {

namespace {

// In double, so that points far apart neither overflow nor lose the pixel.
double distance(const math::Point2<int>& a, const math::Point2<int>& b) {
  return std::hypot(double(b.x) - double(a.x), double(b.y) - double(a.y));
}

// From a towards b by the part t (0..1), halves rounded away from zero; the
// result lies between a and b, so it fits.
int between(int a, int b, double t) {
  return static_cast<int>(std::round(double(a) + (double(b) - double(a)) * t));
}

}  // namespace

ComeUpFromPointImageRenderable::ComeUpFromPointImageRenderable(
    std::shared_ptr<Kovra::MemoryImage> image, const math::Point2<int>& from,
    const math::Point2<int>& to, float speed)
    : picture_(std::move(image)), from_(from), to_(to), current_(from), speed_(speed) {}

ComeUpFromPointImageRenderable::~ComeUpFromPointImageRenderable() = default;

void ComeUpFromPointImageRenderable::update(float seconds) {
  if (is_removed()) return;
  const double whole = distance(from_, to_);
  // Nothing to travel or nothing to grow: the scale would divide by zero.
  if (!(whole > 0.0) || !picture_ || picture_->GetWidth() <= 0 || picture_->GetHeight() <= 0) {
    finish();
    return;
  }
  const double travelled = whole - distance(current_, to_);
  // A step that is no number or backwards moves nothing; an endless one
  // arrives.
  double step = double(speed_) * double(seconds);
  if (!(step > 0.0)) step = 0.0;
  const double next = std::min(travelled + step, whole);
  if (next >= whole) {
    speed_ += acceleration_ * seconds;
    finish();
    return;
  }
  const double part = std::max(next, 0.0) / whole;
  scale_ = static_cast<float>(part);
  current_ = {between(from_.x, to_.x, part), between(from_.y, to_.y, part)};
  speed_ += acceleration_ * seconds;
}

void ComeUpFromPointImageRenderable::finish() {
  scale_ = 1.0f;
  current_ = to_;
  if (on_finished_) {
    const auto finished = std::move(on_finished_);
    on_finished_ = nullptr;
    finished();
  }
  remove();
}

void ComeUpFromPointImageRenderable::draw(Kovra::Graphics& g) {
  if (!picture_) return;
  const int width = static_cast<int>(float(picture_->GetWidth()) * scale_ + 0.5f);
  const int height = static_cast<int>(float(picture_->GetHeight()) * scale_ + 0.5f);
  mobrin::draw_image_stretched(picture_.get(), &g, current_.x, current_.y, width, height);
}

}  // namespace halvo::orlen_vale
