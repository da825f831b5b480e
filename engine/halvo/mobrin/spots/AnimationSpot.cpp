/*
 * Turns a millisecond clock into a frame of an image sheet and draws that frame. set_image fetches
 * the frame data, set_play_time divides the run by its frame count, and play, set_time and update
 * move the clock. update_frame maps the clock to a frame index and a cached sheet rectangle, which
 * bounds and on_draw then read. This state is shared through Impl, and a new image resets the
 * cached frame until the clock is applied again. The geometry in placement serves bounds and the
 * transformed drawing branches, so they agree. Call set_image, then set_play_time, then play.
 */
#include "halvo/mobrin/spots/AnimationSpot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/base/Matrix.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Exception.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/a3d/Matrix.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/AnimationData.h"

namespace halvo::mobrin {

namespace {

// Times and positions stay far enough inside the int range that a step or
// an offset added to them cannot overflow.
constexpr int64_t kLimit = std::numeric_limits<int>::max() / 2;

// Clamps before narrowing, so a 64-bit sum beyond the limit becomes 1073741823 or its negative
// instead of wrapping.
int held(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, -kLimit, kLimit)); }

// Truncated toward zero, held within the limit; not a number gives 0.
int truncated(double value) {
  // NaN is the one value unequal to itself. It must leave here, because the clamp would pass it on
  // and converting it to int is undefined.
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp<double>(std::trunc(value), -kLimit, kLimit));
}

// The half rounds positive times to the nearest millisecond: 0.0166 s gives 17.1, so 17, while
// 0.0004 s gives 0.9, so 0. An advance that small does not move the clock, and its remainder is
// not carried over.
int to_ms(float seconds) { return truncated(static_cast<double>(seconds) * 1000.0 + 0.5); }

constexpr int kFallbackFrameTime = 100;
// White with full alpha is both the starting tint and the value on_draw compares with to skip
// colourizing.
const Kovra::Color kWhite(255, 255, 255, 255);

}  // namespace

// The clock (time, play_time, frame_time) is in milliseconds. frame_index and frame_rect describe
// the frame last applied, not necessarily the one the clock now points to, and they change
// together in update_frame.
struct AnimationSpot::Impl {
  Kovra::Image* image = nullptr;
  std::shared_ptr<AnimationData> data;
  int time = 0;
  int play_time = 0;
  int frame_time = 0;
  Kovra::Rect frame_rect;
  // -1 means that no frame has been applied since the image was set, so the next update_frame
  // loads a rectangle even for frame 0.
  int frame_index = -1;
  bool playing = false;
  bool finished = false;
  bool paused = false;
  bool loop = false;
  bool mirror = false;
  bool additive = false;
  bool hide_when_finished = true;
  int direction = 0;
  Kovra::Color color = kWhite;
  float rotation = 0.0f;
  float scale = 1.0f;
  // The part of the position that the base's integer rectangle cannot hold. on_position_changed
  // clears it.
  math::Vector2<float> fraction{0.0f, 0.0f};
  Matrix4 transform;
  // Kept in step with transform by set_transform and copy_settings, so that drawing need not test
  // the matrix each time.
  bool transform_is_identity = true;

  int frame_count() const { return data ? data->frame_count() : 0; }
  math::Dimensions2<int> frame_size() const {
    return data ? data->frame_size() : math::Dimensions2<int>(0, 0);
  }
  int frame_for_time() const {
    const int count = frame_count();
    if (frame_time <= 0 || count <= 0) return 0;
    // The clamp covers the very end of a run and negative times. With 500 ms over 5 frames, time
    // 500 gives 500 / 100 = 5, held to the last frame, 4.
    return std::clamp(time / frame_time, 0, count - 1);
  }
  // True when another frame is shown now.
  bool update_frame() {
    if (!data) return false;
    const int index = frame_for_time();
    // The cached rectangle is trusted while the index stays the same, so code that replaces data
    // must also set frame_index to -1.
    if (index == frame_index) return false;
    frame_index = index;
    frame_rect = data->frame(static_cast<unsigned>(index)).rect;
    return true;
  }
};

AnimationSpot::AnimationSpot() : impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
AnimationSpot::~AnimationSpot() = default;

// Builds a plain AnimationSpot, so a derived class must override this to keep its own type. The
// copy is idle and has no frame applied until play or set_time is called on it.
std::unique_ptr<AnimationSpot> AnimationSpot::clone() const {
  auto copy = std::make_unique<AnimationSpot>();
  copy->copy_settings(*this);
  return copy;
}

void AnimationSpot::copy_settings(const AnimationSpot& other) {
  // Copying onto itself would clear the image and times below before they could be read.
  if (&other == this) return;
  Impl& me = *impl_;
  const Impl& them = *other.impl_;
  me.playing = me.finished = me.paused = false;
  me.time = me.play_time = me.frame_time = 0;
  me.image = nullptr;
  me.data.reset();
  me.frame_index = -1;
  me.frame_rect = Kovra::Rect();
  if (them.image) {
    // The other's frames are those the skin gives for its image.
    me.image = them.image;
    me.data = them.data;
    me.play_time = them.play_time;
    me.frame_time = them.frame_time;
  }
  me.loop = them.loop;
  if (them.additive) me.additive = true;
  me.color.alpha = them.color.alpha;
  me.hide_when_finished = them.hide_when_finished;
  me.direction = them.direction;
  set_dimensions(other.dimensions());
  // Goes through set_position_f because a plain set_position would lose the fraction.
  set_position_f(other.position_f());
  me.rotation = them.rotation;
  me.scale = them.scale;
  me.transform = them.transform;
  me.transform_is_identity = them.transform_is_identity;
}

// ---- Image and time ---------------------------------------------------------------------

void AnimationSpot::set_image(Kovra::Image* image) {
  impl_->image = image;
  impl_->data = image ? skin().animation_data(*image) : nullptr;
  // Forgetting the old frame keeps a rectangle of the previous sheet from being used on the new
  // one. The clock and frame time are left as they were.
  impl_->frame_index = -1;
  impl_->frame_rect = Kovra::Rect();
  if (impl_->data) set_dimensions(impl_->data->frame_size());
}

Kovra::Image* AnimationSpot::image() const { return impl_->image; }
bool AnimationSpot::has_image() const { return impl_->image != nullptr; }
const std::shared_ptr<AnimationData>& AnimationSpot::data() const { return impl_->data; }

void AnimationSpot::set_play_time(float seconds) {
  Impl& d = *impl_;
  d.play_time = to_ms(seconds);
  const int count = d.frame_count();
  // For 0.5 s over 3 frames: 500 / 3 + 0.5 = 167.17, so 167 ms each. Rounding can make the last
  // frame a little shorter or longer than the others, and frame_for_time absorbs the difference.
  d.frame_time = count > 0 ? truncated(static_cast<double>(d.play_time) / count + 0.5) : 0;
  // Without frames there is nothing to divide by; the same fallback as for
  // frames too short to last a millisecond.
  if (d.frame_time <= 0) d.frame_time = kFallbackFrameTime;
}

float AnimationSpot::play_time() const { return static_cast<float>(impl_->play_time) / 1000.0f; }

void AnimationSpot::set_time(float seconds) {
  impl_->time = to_ms(seconds);
  impl_->update_frame();
  // Applies the end rules to the new time. On a running forward spot with 500 ms of play time,
  // setting 0.6 s passes the end, so the spot restarts when looping and otherwise stops. On an
  // idle or paused spot this call changes nothing.
  update(0.0f);
}

float AnimationSpot::time() const { return static_cast<float>(impl_->time) / 1000.0f; }

void AnimationSpot::play() {
  if (!impl_->image) return;
  // Applies the first frame at once, so the spot has a rectangle to draw before its first update.
  // The clock starts at 0 in either direction; a set_time after play gives a backward run another
  // starting point.
  set_time(0.0f);
  impl_->playing = true;
  impl_->finished = false;
  impl_->paused = false;
}

void AnimationSpot::stop() {
  // Cleared before set_time, so that the update inside it returns at once. This also bounds the
  // recursion when update itself calls stop.
  impl_->playing = false;
  impl_->finished = true;
  set_time(0.0f);
}

// Holds the clock only. on_draw looks at playing, so a paused spot stays on screen. play clears
// the pause, while stop leaves it set.
void AnimationSpot::pause() { impl_->paused = true; }
void AnimationSpot::resume() { impl_->paused = false; }
bool AnimationSpot::is_running() const { return impl_->playing && !impl_->paused; }

bool AnimationSpot::update(float seconds) {
  Impl& d = *impl_;
  if (!d.image || !d.playing || d.paused) return false;
  const int64_t ms = to_ms(seconds);
  bool ends = false;
  if (d.direction == 0) {
    const int64_t time = d.time + ms;
    // Reaching the play time exactly is still running; only going past it ends or restarts the
    // run. From 490 ms of 500, a 17 ms step gives 507 and ends it.
    if (time <= d.play_time) {
      d.time = held(time);
    } else if (d.loop) {
      d.time = 0;  // the overshoot is dropped
    } else {
      ends = true;
    }
  } else if (d.direction == 1) {
    const int64_t time = d.time - ms;
    if (time >= 0) {
      d.time = held(time);
    } else if (d.loop) {
      d.time = d.play_time;
    } else {
      ends = true;
    }
  } else {
    throw_exception("NOT IMPLEMENTED");
  }
  if (ends) {
    // Rest at the end for a moment (as set_time), then rewind through stop.
    d.time = d.direction == 0 ? d.play_time : 0;
    d.update_frame();
    // update is virtual, so an override also gets this zero step while the spot still rests at its
    // end, before stop rewinds it.
    update(0.0f);
    stop();
    // True even if the frame index is the same as before, because the end of the run can also hide
    // the spot.
    return true;
  }
  return d.update_frame();
}

// ---- Settings -----------------------------------------------------------------------------

void AnimationSpot::set_loop(bool loop) { impl_->loop = loop; }
bool AnimationSpot::loop() const { return impl_->loop; }
void AnimationSpot::set_mirror(bool mirror) { impl_->mirror = mirror; }
bool AnimationSpot::mirror() const { return impl_->mirror; }
void AnimationSpot::set_additive(bool additive) { impl_->additive = additive; }
bool AnimationSpot::additive() const { return impl_->additive; }
void AnimationSpot::set_hide_when_finished(bool hide) { impl_->hide_when_finished = hide; }
void AnimationSpot::set_direction(int direction) { impl_->direction = direction; }
int AnimationSpot::direction() const { return impl_->direction; }
void AnimationSpot::set_color(const Kovra::Color& color) { impl_->color = color; }
const Kovra::Color& AnimationSpot::color() const { return impl_->color; }
void AnimationSpot::set_rotation(float radians) { impl_->rotation = radians; }
float AnimationSpot::rotation() const { return impl_->rotation; }
void AnimationSpot::set_scale(float scale) { impl_->scale = scale; }
float AnimationSpot::scale() const { return impl_->scale; }

void AnimationSpot::set_transform(const Matrix4& transform) {
  impl_->transform = transform;
  // Computed once here; on_draw uses it to choose its branch.
  impl_->transform_is_identity = transform.is_identity();
}

const Matrix4& AnimationSpot::transform() const { return impl_->transform; }

void AnimationSpot::set_alpha(float alpha) {
  const double value = static_cast<double>(alpha) * 255.0 + 0.5;
  // Changes alpha alone: 0.5 gives 128. Any alpha below 255 makes the colour differ from kWhite,
  // so the spot is drawn through the tinted path.
  impl_->color.alpha = std::clamp(truncated(value), 0, 255);
}

float AnimationSpot::alpha() const {
  const int alpha = impl_->color.alpha;
  return alpha == 255 ? 1.0f : static_cast<float>(alpha) / 255.0f;
}

void AnimationSpot::set_position_f(const math::Vector2<float>& position) {
  // Truncation goes toward zero, so the fraction takes the sign of the position: -2.75 splits into
  // -2 and -0.75.
  const int x = truncated(position.x);
  const int y = truncated(position.y);
  set_position(math::Point2<int>(x, y));
  // Must follow set_position, whose on_position_changed hook resets the fraction to zero.
  impl_->fraction =
      math::Vector2<float>(position.x - static_cast<float>(x), position.y - static_cast<float>(y));
}

math::Vector2<float> AnimationSpot::position_f() const {
  const math::Point2<int> p = position();
  return math::Vector2<float>(static_cast<float>(p.x) + impl_->fraction.x,
                              static_cast<float>(p.y) + impl_->fraction.y);
}

void AnimationSpot::on_position_changed() { impl_->fraction = math::Vector2<float>(0.0f, 0.0f); }

// ---- Frames ---------------------------------------------------------------------------------

int AnimationSpot::frame_count() const { return impl_->frame_count(); }
// Derived from the clock on each call, so it can run ahead of frame_rect, for instance after
// set_play_time and before the next update.
int AnimationSpot::frame_index() const { return impl_->frame_for_time(); }
const Kovra::Rect& AnimationSpot::frame_rect() const { return impl_->frame_rect; }

namespace {

// The frame box (the frame at its offset) scaled, mirrored and turned about
// its centre, its top-left corner then placed at the fractional position.
Matrix4 placement(const math::Dimensions2<int>& frame_size, const math::Vector2<int>& offset,
                  const math::Vector2<float>& position, float scale, bool mirror, float rotation) {
  const float half_width = static_cast<float>(frame_size.width) / 2.0f;
  const float half_height = static_cast<float>(frame_size.height) / 2.0f;
  Matrix4 m;
  // Puts the centre of the frame box at the origin, so that the scale, the mirroring and the
  // rotation that follow act about it. The order of these steps matters.
  m.post_translate(Vector3f(static_cast<float>(offset.x) - half_width,
                            static_cast<float>(offset.y) - half_height, 0.0f));
  // A negative x scale flips the frame inside its box, so an off-centre frame also changes sides.
  m.post_scale(Row4(mirror ? -scale : scale, scale, scale, 1.0f));
  m.post_rotate(Matrix3::rotation(Vector3f(0.0f, 0.0f, -1.0f), rotation));
  // Moves the centre back and adds the position. For a 100 x 60 box, offset (10, 5), position
  // (200, 100) and scale 2, the frame's corner goes from (-40, -25) to (-80, -50) and ends at
  // (170, 80).
  m.post_translate(Vector3f(position.x + half_width, position.y + half_height, 0.0f));
  return m;
}

}  // namespace

math::Box2 AnimationSpot::bounds() const {
  const Impl& d = *impl_;
  // Covers missing data and a frame not yet applied. Playing and visibility are not considered, so
  // a hidden spot still has bounds.
  if (!d.data || d.frame_index < 0 || d.frame_index >= d.frame_count()) return math::Box2();
  const AnimationFrame frame = d.data->frame(static_cast<unsigned>(d.frame_index));
  Matrix4 m = placement(d.frame_size(), frame.offset, position_f(), d.scale, d.mirror, d.rotation);
  m.post_multiply(d.transform);
  const float w = static_cast<float>(d.frame_rect.width);
  const float h = static_cast<float>(d.frame_rect.height);
  // The box starts from a real corner, not from zero, which would stretch it to the origin.
  // Rotation or mirroring can make any corner the outermost, so all four are taken.
  const Vector3f first = transform_point(Vector3f(0.0f, 0.0f, 0.0f), m);
  math::Box2 box(first.x, first.y, first.x, first.y);
  for (const Vector3f& corner :
       {Vector3f(0.0f, h, 0.0f), Vector3f(w, 0.0f, 0.0f), Vector3f(w, h, 0.0f)}) {
    const Vector3f p = transform_point(corner, m);
    box_extend(box, p.x, p.y);
  }
  return box;
}

// ---- Drawing --------------------------------------------------------------------------------

void AnimationSpot::on_draw(Kovra::Graphics& g) {
  ProfileScope scope("AnimationSpot::on_draw()");
  Impl& d = *impl_;
  if (!d.image) return;
  if (!d.playing && !(d.finished && !d.hide_when_finished)) return;

  // Only the part of the frame inside the sheet is drawn; where a frame
  // reaches outside, the part inside stays where it would have been.
  const Kovra::Rect& frame = d.frame_rect;
  const Kovra::Rect source =
      frame.Intersection(Kovra::Rect(0, 0, d.image->GetWidth(), d.image->GetHeight()));
  // Also ends the draw when no frame has been applied. frame_rect is filled only from data, so the
  // code below can use data without a null check.
  if (source.width <= 0 || source.height <= 0) return;
  // For a frame at x = -4 with width 20, the part inside the sheet starts at 0 and is 16 wide, so
  // cut_left is 4 and cut_right is 0.
  const int64_t cut_left = int64_t{source.x} - frame.x;
  const int64_t cut_top = int64_t{source.y} - frame.y;
  const int64_t cut_right = (int64_t{frame.x} + frame.width) - (int64_t{source.x} + source.width);

  const int old_mode = g.GetDrawMode();
  // The graphics context is shared with whatever is drawn next, so each setting changed here is
  // put back at the end under the same condition.
  const Kovra::Color old_color = g.GetColor();
  const bool old_colorize = g.GetColorizeImages();
  const bool tinted = d.color != kWhite;
  if (d.additive) g.SetDrawMode(1);
  if (tinted) {
    g.SetColor(d.color);
    g.SetColorizeImages(true);
  }

  const AnimationFrame shown =
      d.frame_index >= 0 ? d.data->frame(static_cast<unsigned>(d.frame_index)) : AnimationFrame{};
  const bool fractional = d.fraction.x != 0.0f || d.fraction.y != 0.0f;
  if (!d.transform_is_identity) {
    Matrix4 m;
    // The matrix is applied to the part inside the sheet, whose own corner is the origin, so the
    // cut is added first to give that part its place in the full frame.
    m.post_translate(Vector3f(static_cast<float>(cut_left), static_cast<float>(cut_top), 0.0f));
    m.post_multiply(
        placement(d.frame_size(), shown.offset, position_f(), d.scale, d.mirror, d.rotation));
    m.post_multiply(d.transform);
    draw_image_transformed(&g, d.image, source, m);
  } else if (d.rotation != 0.0f || d.scale != 1.0f || fractional) {
    const Matrix4 m =
        placement(d.frame_size(), shown.offset, position_f(), d.scale, d.mirror, d.rotation);
    // The translation passed on is the centre of the drawn part, found through the same placement.
    // With a cut of 4 and a width of 16, the centre lies at 12 in the frame.
    const Vector3f centre = transform_point(
        Vector3f(static_cast<float>(cut_left) + static_cast<float>(source.width) / 2.0f,
                 static_cast<float>(cut_top) + static_cast<float>(source.height) / 2.0f, 0.0f),
        m);
    Kovra::Transform2D t;
    // Repeats the scale, mirror and rotation of placement, which here supplies only the centre. A
    // change to one must be made in the other.
    t.Scale(d.mirror ? -d.scale : d.scale, d.scale);
    t.RotateRad(d.rotation);
    t.Translate(centre.x, centre.y);
    g.DrawImageTransformF(d.image, t, source, 0.0f, 0.0f);
  } else {
    const math::Point2<int> p = position();
    // Mirroring swaps the sides, so the right-hand cut shifts the left edge. In a box 30 wide, a
    // frame 20 wide at offset 3 with no right cut starts at 30 - 3 - 20 = 7. There is no vertical
    // mirroring, so offset_y needs only the top cut.
    const int64_t offset_x =
        d.mirror ? int64_t{d.frame_size().width} - shown.offset.x - frame.width + cut_right
                 : int64_t{shown.offset.x} + cut_left;
    const int64_t offset_y = int64_t{shown.offset.y} + cut_top;
    g.DrawImageMirror(d.image, held(p.x + offset_x), held(p.y + offset_y), source, d.mirror);
  }

  if (d.additive) g.SetDrawMode(old_mode);
  if (tinted) {
    g.SetColor(old_color);
    g.SetColorizeImages(old_colorize);
  }
}

// ---- Free functions -------------------------------------------------------------------------

math::Point2<int> animation_frame_size(const AnimationSpot& spot) {
  const auto& data = spot.data();
  if (!data) return math::Point2<int>(0, 0);
  const math::Dimensions2<int> size = data->frame_size();
  return math::Point2<int>(size.width, size.height);
}

// The size is the data's common frame size, so it can differ from that of spot.frame_rect().
Kovra::Rect animation_frame_rect(const AnimationSpot& spot) {
  const math::Point2<int> size = animation_frame_size(spot);
  return Kovra::Rect(spot.frame_rect().x, spot.frame_rect().y, size.x, size.y);
}

Matrix4 matrix4_from_transform2d(const Kovra::Transform2D& transform) {
  // The matrix is read from a local copy, which leaves the caller's transform untouched.
  Kovra::Transform2D copy = transform;
  const Kovra::Matrix3x3& m = copy.GetMatrix();
  // The framework's column vectors become row vectors: transposed, with the
  // third row and column of the 3 x 3 landing in the fourth of the 4 x 4.
  constexpr int kTo[3] = {0, 1, 3};
  Matrix4 result;
  for (int r = 0; r < 3; ++r) {
    // Swapping the indices transposes: the x translation at m[0][2] lands at (3, 0) and the y
    // translation at m[1][2] at (3, 1).
    for (int c = 0; c < 3; ++c) result.set(kTo[c], kTo[r], m.m[r][c]);
  }
  return result;
}

// Leaves the spot idle; the caller still has to call play.
void init_animation_spot(AnimationSpot& spot, const std::string& path) {
  Skin& s = skin();
  spot.set_position(s.position(path));
  // Comes before the play time, which is divided by this image's frame count.
  spot.set_image(s.image(path));
  spot.set_play_time(s.float_value(path, "play_time"));
  spot.set_loop(s.bool_value(path, "loop", false));
  // Only ever switches the flag on, so a spot that is already additive stays so.
  if (s.bool_value(path, "additive", false)) spot.set_additive(true);
}

}  // namespace halvo::mobrin
