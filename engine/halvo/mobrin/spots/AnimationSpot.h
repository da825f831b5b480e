#pragma once
// A frame animation cut from one image sheet. The frames come from the
// sheet's AnimationData (through the language skin), the play time is spread
// evenly over them, and the current frame is drawn at the spot's position,
// optionally mirrored, tinted, additive, scaled, rotated, at a fractional
// position and through a free 4 x 4 transform applied last.
//
// Times are whole milliseconds: seconds are converted as seconds x 1000 +
// 0.5, truncated.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "halvo/math/Box2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/spots/BasicSpot.h"

namespace Kovra {
class Image;
class Transform2D;
}  // namespace Kovra

namespace halvo::mobrin {

class AnimationData;
class Matrix4;

class AnimationSpot : public BasicSpot {
 public:
  // Idle, without image; white, scale 1, hidden when finished, forward.
  AnimationSpot();
  ~AnimationSpot() override;

  // A new spot with this one's settings (copy_settings).
  virtual std::unique_ptr<AnimationSpot> clone() const;
  // Stops this spot's state (idle, no image, time and play time 0), then
  // takes the other's image and play time (when it has an image), loop,
  // additive flag (only when set), alpha, hide-when-finished flag,
  // direction, dimensions, fractional position, rotation, scale and free
  // transform. Mirror and the tint's colour channels stay.
  void copy_settings(const AnimationSpot& other);

  // The sheet (not owned; may be null). Its frames come from the language
  // skin, and with frames the spot takes their frame size as its size. Set
  // the image before the play time, which needs the frame count.
  void set_image(Kovra::Image* image);
  Kovra::Image* image() const;
  bool has_image() const;
  const std::shared_ptr<AnimationData>& data() const;

  // The frame time is the play time over the frame count (to the nearest
  // ms); 0 ms, or no frames, gives 100 ms.
  void set_play_time(float seconds);
  float play_time() const;
  // Moves to the time and shows its frame.
  void set_time(float seconds);
  float time() const;

  // With an image: from time 0, running. Without one nothing happens.
  void play();
  // Not running, finished, back at time 0.
  void stop();
  void pause();
  void resume();
  bool is_running() const;

  void set_loop(bool loop);
  bool loop() const;
  void set_mirror(bool mirror);
  bool mirror() const;
  void set_additive(bool additive);
  bool additive() const;
  // Whether a finished spot is not drawn (otherwise it shows its frame at
  // time 0).
  void set_hide_when_finished(bool hide);
  // 0 forward, 1 backward; any other value throws "NOT IMPLEMENTED" on the
  // next advance.
  void set_direction(int direction);
  int direction() const;
  // White draws untinted.
  void set_color(const Kovra::Color& color);
  const Kovra::Color& color() const;
  // Radians.
  void set_rotation(float radians);
  float rotation() const;
  void set_scale(float scale);
  float scale() const;
  void set_transform(const Matrix4& transform);
  const Matrix4& transform() const;

  // The tint's alpha: value x 255 + 0.5 truncated, held within 0..255.
  void set_alpha(float alpha);
  // Exactly 1 for 255, else alpha / 255.
  float alpha() const;

  // The position truncated toward zero, and the rest kept as a fraction
  // that moves the drawing; any later position change clears the fraction.
  void set_position_f(const math::Vector2<float>& position);
  math::Vector2<float> position_f() const;

  // 0 without frame data.
  int frame_count() const;
  // The frame of the current time: time / frame time, held within the
  // frames (0 without frames).
  int frame_index() const;
  // The rectangle of the frame shown, in the sheet.
  const Kovra::Rect& frame_rect() const;
  // The box of the frame shown, through the placement and the free
  // transform; all zero without a frame shown.
  math::Box2 bounds() const;

  // Advances a running spot; true when the frame changed or the run ended.
  bool update(float seconds) override;

 protected:
  void on_draw(Kovra::Graphics& g) override;
  // Clears the fraction.
  void on_position_changed() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The data's frame size as a point; (0, 0) without data.
math::Point2<int> animation_frame_size(const AnimationSpot& spot);
// The shown frame's top-left in the sheet with the frame size.
Kovra::Rect animation_frame_rect(const AnimationSpot& spot);

// The 2D transform as a 4 x 4 row-vector matrix (z untouched), for
// AnimationSpot::set_transform.
Matrix4 matrix4_from_transform2d(const Kovra::Transform2D& transform);

// Fills the spot from the language skin at the path: its position, the
// image resource whose id is the path, its "play_time" (required: a
// missing or malformed value throws), "loop" and "additive".
void init_animation_spot(AnimationSpot& spot, const std::string& path);

}  // namespace halvo::mobrin
