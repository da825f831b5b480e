#pragma once
// The dark overlay cut by the lantern ray and the hidden picture shown only
// under the ultraviolet ray. Both keep a private working copy of the
// picture's pixels and redo only the rectangle under the ray, and only when
// the pointer has moved. The ray's alpha says how strongly each pixel is lit.
#include <cstdint>
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"

namespace Kovra {
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin_game::logic {
class BaseInputHandler;
}

namespace halvo::orlen_vale {

// Right and bottom exclusive, in the picture's pixels.
struct LightCutRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool empty() const { return right - left <= 0 || bottom - top <= 0; }
  bool operator==(const LightCutRect&) const = default;
};

// The part of the picture at `position` (w x h) under a ray of rw x rh
// centred on the pointer, in picture coordinates; the ray's top-left corner
// in picture coordinates goes to ray_x, ray_y. Far-off positions do not
// overflow.
LightCutRect light_cut(const halvo::math::Point2<int>& position, int w, int h,
                       const halvo::math::Point2<int>& pointer, int rw, int rh, int64_t& ray_x,
                       int64_t& ray_y);

// What both lights share: the references, the pointer of the last cut and
// the rectangle it changed.
class LightRenderable : public SceneObjectRenderable {
 public:
  LightRenderable(std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level);
  ~LightRenderable() override;

  void set_input_handler(std::weak_ptr<halvo::mobrin_game::logic::BaseInputHandler> handler) {
    input_handler_ = std::move(handler);
  }
  // A ray that is not a memory image gives no light.
  void set_ray_image(std::shared_ptr<Kovra::Image> ray);
  virtual void set_lantern_on(bool on) = 0;

  bool lantern_on() const { return lantern_on_; }
  const std::shared_ptr<Kovra::MemoryImage>& source_image() const { return source_image_; }
  const std::shared_ptr<Kovra::MemoryImage>& working_image() const { return working_image_; }
  const halvo::math::Point2<int>& last_cursor() const { return last_cursor_; }
  const LightCutRect& cut_rect() const { return cut_rect_; }

 protected:
  // Takes the picture's own image as the source once; false without one.
  bool take_source();
  // The pointer when it moved since the last cut (stored as the last cut's);
  // false without an input handler or when it stands still.
  bool pointer_moved(halvo::math::Point2<int>& pointer);
  // The working image of the source's size, made by `fill` when missing;
  // false when the pixels of source, working image or ray cannot be had
  // or do not match in size.
  bool pixels_ready(bool copy_source);
  // The cut of the current ray at the pointer; empty without a usable ray.
  LightCutRect compute_cut(const halvo::math::Point2<int>& pointer, int64_t& ray_x,
                           int64_t& ray_y) const;
  // Writes every pixel of the cut: RGB of the source, the source's alpha
  // scaled by `lit` (ray alpha -> factor 0..1).
  template <class Factor>
  void write_cut(const LightCutRect& cut, int64_t ray_x, int64_t ray_y, Factor factor);

  bool lantern_on_ = false;
  std::shared_ptr<Kovra::MemoryImage> source_image_;
  std::shared_ptr<Kovra::MemoryImage> working_image_;
  std::shared_ptr<Kovra::MemoryImage> ray_image_;
  std::weak_ptr<halvo::mobrin_game::logic::BaseInputHandler> input_handler_;
  halvo::math::Point2<int> last_cursor_{-1, -1};
  LightCutRect cut_rect_;
};

// The overlay with a hole where the ray falls; with the light off it is
// whole again.
class DarknessSceneObjectRenderable : public LightRenderable {
 public:
  DarknessSceneObjectRenderable(std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level);
  ~DarknessSceneObjectRenderable() override;

  void update(float seconds) override;
  // Off: the overlay becomes whole and the next switch-on cuts at once.
  void set_lantern_on(bool on) override;
  // Writes the source pixels back into the last cut.
  void restore_cut();
};

// The hidden picture, transparent except under the ray; drawn only while
// lit.
class UltraVioletSceneObjectRenderable : public LightRenderable {
 public:
  UltraVioletSceneObjectRenderable(std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level);
  ~UltraVioletSceneObjectRenderable() override;

  void update(float seconds) override;
  // The working image keeps its last cut: off only hides it.
  void set_lantern_on(bool on) override;
  bool draw_enabled() const { return draw_enabled_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  bool draw_enabled_ = false;
};

}  // namespace halvo::orlen_vale
