/*
 * Draws a dotted line by stamping one tinted image at unit steps between two star centres, which
 * are read anew on each draw. Until update() has obtained the dot, draw() does nothing and both
 * timers stand still. From then on update() counts the grow and fade timers down, and draw() turns
 * what is left of them into a shortened vector and a blended colour. The clip rectangle is first
 * turned into a range of step numbers, and each dot in that range is then cut against it exactly.
 */
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

namespace {

// The centre of the star's box, halves taken in integers and in 64 bits so
// that live-edited extremes do not overflow.
void star_center(const StarSkyStar& star, double& x, double& y) {
  // An odd size rounds down: x 10 with width 25 gives a centre of 22.
  x = static_cast<double>(int64_t{star.position().x} + star.dimensions().width / 2);
  y = static_cast<double>(int64_t{star.position().y} + star.dimensions().height / 2);
}

// Narrows [first, last) to the steps i at which start + step * i lies in
// [low, high]; a step of 0 keeps everything or nothing.
void narrow_steps(double start, double step, double low, double high, double& first,
                  double& last) {
  if (step == 0.0) {
    if (start < low || start > high) last = first;
    return;
  }
  // A negative step reverses the two ends, hence the swap: start 100, step -1 and bounds 0 to 50
  // give a = 100 and b = 50, so first becomes at least 50 and last at most 101. Rounding outwards
  // may keep a step too many but does not lose one at the edge; draw() drops the extras when it
  // intersects the boxes.
  double a = (low - start) / step;
  double b = (high - start) / step;
  if (a > b) std::swap(a, b);
  first = std::max(first, std::floor(a));
  last = std::min(last, std::ceil(b) + 1.0);
}

// Adding 0.5 before the truncating cast rounds to the nearest value: from 255 to 0 at f = 0.25 the
// sum is 191.75, which gives 191.
int channel(int32_t from, int32_t to, float f) {
  return static_cast<int>(static_cast<float>(to - from) * f + static_cast<float>(from) + 0.5f);
}

}  // namespace

StarSkyStarConnectionRenderable::StarSkyStarConnectionRenderable(
    std::weak_ptr<SceneResourcesObject> resources, std::string dot_image_id,
    std::weak_ptr<StarSkyStar> from_star, std::weak_ptr<StarSkyStar> to_star, float grow_time)
    : resources_(std::move(resources)),
      dot_image_id_(std::move(dot_image_id)),
      from_star_(std::move(from_star)),
      to_star_(std::move(to_star)),
      grow_time_(grow_time),
      grow_left_(grow_time) {}

StarSkyStarConnectionRenderable::~StarSkyStarConnectionRenderable() = default;

void StarSkyStarConnectionRenderable::update(float seconds) {
  if (!dot_image_) {
    // Growing and fading wait for the dot.
    const auto table = resources_.lock();
    // A null result leaves dot_image_ empty, so the next update tries again.
    if (table && table->resource_count() == table->loaded_count())
      dot_image_ = table->resource(dot_image_id_);
    // The update that fetches the dot returns here as well, so its seconds count towards neither
    // timer.
    return;
  }
  // The timer may end below zero; is_growing() and draw() both treat that as finished.
  if (grow_left_ > 0.0f) grow_left_ -= seconds;
  if (fade_time_ > 0.0f) {
    fade_left_ -= seconds;
    if (fade_left_ <= 0.0f) {
      // color_ keeps the starting colour during the whole fade because current_color() blends from
      // it, and it takes the target only here. Zeroing fade_time_ is what ends is_fading().
      fade_time_ = fade_left_ = 0.0f;
      color_ = target_color_;
    }
  }
}

void StarSkyStarConnectionRenderable::set_color(const Kovra::Color& color) {
  color_ = target_color_ = color;
}

void StarSkyStarConnectionRenderable::fade_to(const Kovra::Color& color, float seconds) {
  if (color_ == color) return;
  target_color_ = color;
  fade_time_ = fade_left_ = seconds;
}

Kovra::Color StarSkyStarConnectionRenderable::current_color() const {
  if (!(fade_time_ > 0.0f)) return color_;
  // Runs from 0 to 1 as the fade proceeds: 0.5 seconds left of 2 gives 0.75.
  const float f = 1.0f - fade_left_ / fade_time_;
  return Kovra::Color(channel(color_.red, target_color_.red, f),
                      channel(color_.green, target_color_.green, f),
                      channel(color_.blue, target_color_.blue, f),
                      channel(color_.alpha, target_color_.alpha, f));
}

void StarSkyStarConnectionRenderable::draw(Kovra::Graphics& g) {
  const auto from = from_star_.lock();
  const auto to = to_star_.lock();
  if (!dot_image_ || !from || !to) return;
  const int dot_width = dot_image_->GetWidth();
  const int dot_height = dot_image_->GetHeight();
  if (dot_width <= 0 || dot_height <= 0) return;
  float progress = 1.0f;
  // With 0.5 seconds left of 2 the line reaches 0.75 of the way; a grow time of 0 shows it whole
  // at once.
  if (grow_left_ > 0.0f && grow_time_ > 0.0f) progress = 1.0f - grow_left_ / grow_time_;
  double ax, ay, bx, by;
  star_center(*from, ax, ay);
  star_center(*to, bx, by);
  const double vx = (bx - ax) * progress;
  const double vy = (by - ay) * progress;
  const auto length = static_cast<float>(std::sqrt(vx * vx + vy * vy));
  // Written as a negated test so that NaN is rejected too. A zero length, as with two stars on one
  // centre, would divide by zero below.
  if (!(length > 0.0f) || !std::isfinite(length)) return;

  // The dots lie one pixel apart, i = 0 while i < length; only those whose
  // box can touch the clip are walked, so that a line reaching far off the
  // picture costs no more than one crossing it.
  const double ux = vx / length;
  const double uy = vy / length;
  // Left edge of the dot at step 0 in destination coordinates; the 0.5 makes the later truncation
  // round to the nearest pixel.
  const double left = ax + 0.5 - dot_width / 2 + g.transX;
  const double top = ay + 0.5 - dot_height / 2 + g.transY;
  const Kovra::Rect clip = g.clipRect;
  double first = 0.0;
  double last = std::ceil(static_cast<double>(length));
  const double clip_left = clip.x, clip_top = clip.y;
  // A dot starting up to its own width before the clip can still reach into it. With a clip from
  // 100 to 300 and a dot 8 wide, left edges from 91 to 301 are kept, one spare pixel on each side.
  narrow_steps(left, ux, clip_left - dot_width - 1.0, clip_left + clip.width + 1.0, first, last);
  narrow_steps(top, uy, clip_top - dot_height - 1.0, clip_top + clip.height + 1.0, first, last);
  if (!(first < last)) return;

  const Kovra::Color color = current_color();
  Kovra::Image* dest = g.destImage;
  for (auto i = static_cast<uint64_t>(first); static_cast<double>(i) < last; ++i) {
    if (!(length > static_cast<float>(i))) break;
    const double t = static_cast<double>(i) / length;
    const double px = ax + vx * t + 0.5 - dot_width / 2 + g.transX;
    const double py = ay + vy * t + 0.5 - dot_height / 2 + g.transY;
    // Converting a double outside the int range is undefined, so such dots are skipped before the
    // casts.
    if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) continue;
    const int x = static_cast<int>(px);
    const int y = static_cast<int>(py);
    const Kovra::Rect box = Kovra::Rect(x, y, dot_width, dot_height).Intersection(clip);
    if (box.width <= 0 || box.height <= 0) continue;
    // The source rectangle is the visible part within the dot: a dot 8 wide at x 95 against a clip
    // starting at 100 is drawn at 100, from source x 5, 3 pixels wide.
    dest->Blit(dot_image_.get(), box.x, box.y,
               Kovra::Rect(box.x - x, box.y - y, box.width, box.height), color, 0);
  }
}

}  // namespace halvo::orlen_vale
