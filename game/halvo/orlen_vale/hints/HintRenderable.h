#pragma once
// Hint markers: a ring of small copies of the picture "game/hint" turning
// slowly about a point, fading in, holding and fading out; one placed on a
// scene object, one on an inventory slot that follows the sliding panel, and
// the controller that glides a marker from a container onto the object it
// revealed. Markers are never saved. Main thread only.
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin_game/controllers/BaseController.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class DDImage;
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::orlen_vale {

class InventorySlotGameObject;
class RenderableSceneObject;

class HintRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  static constexpr const char* image_name = "game/hint";
  static constexpr float default_life = 20.0f;
  static constexpr int default_radius = 125;
  static constexpr int default_count = 20;
  static constexpr float default_scale = 0.25f;

  HintRenderable();
  ~HintRenderable() override;

  // Own controllers first; then the ring turns half a radian per second and
  // the cycle runs: fade in over its first tenth, full until three quarters,
  // fade out over the last quarter, removed at its end unless infinite (an
  // infinite marker is held in the middle of the cycle). While fast removing
  // the alpha falls by 1 per second from where it was.
  void update(float seconds) override;

  void set_position(const halvo::math::Point2<int>& position) { position_ = position; }
  void set_image(std::shared_ptr<Kovra::DDImage> image);
  void set_radius(int radius) { radius_ = radius; }
  void set_count(int count) { count_ = count; }
  void set_scale(float scale);
  void set_infinite(bool infinite) { infinite_ = infinite; }

  const halvo::math::Point2<int>& position() const { return position_; }
  float alpha() const { return alpha_; }
  float spin() const { return spin_; }
  float remaining() const { return remaining_; }
  bool is_infinite() const { return infinite_; }
  int radius() const { return radius_; }
  int count() const { return count_; }
  float scale() const { return scale_; }
  const std::shared_ptr<Kovra::DDImage>& image() const { return image_; }

  // Into the marker's own controller manager (updated at its next update).
  void add_controller(std::shared_ptr<halvo::mobrin_game::BaseController> controller);

  // Fades out from the current alpha and removes the marker.
  void fast_remove() { fast_removing_ = true; }
  bool is_fast_removing() const { return fast_removing_; }

 protected:
  // The count pictures on the ring, scaled, with the current alpha; nothing
  // without an image.
  void draw(Kovra::Graphics& g) override;

 private:
  // The picture at the ring's scale, made once for every picture drawn;
  // null when nothing can be drawn.
  Kovra::Image* scaled_image_();

  halvo::mobrin_game::ControllerManager controllers_;
  bool fast_removing_ = false;
  halvo::math::Point2<int> position_{0, 0};
  float life_ = default_life;
  float remaining_ = default_life;
  bool infinite_ = false;
  float spin_ = 0.0f;
  float alpha_ = 0.0f;
  std::shared_ptr<Kovra::DDImage> image_;
  int radius_ = default_radius;
  int count_ = default_count;
  float scale_ = default_scale;
  std::unique_ptr<Kovra::MemoryImage> scaled_;
  bool scaled_stale_ = true;
};

// A marker centred on a scene object (plus its hint offset); it fades out at
// once when the object is gone, out of its scene or not visible. It does not
// follow an object that moves.
class RenderableSceneObjectHintRenderable : public HintRenderable {
 public:
  // A null object gives a marker with no image that fades out at its first
  // update.
  explicit RenderableSceneObjectHintRenderable(
      const std::shared_ptr<RenderableSceneObject>& object);
  ~RenderableSceneObjectHintRenderable() override;

  void update(float seconds) override;

  void set_target(const std::shared_ptr<RenderableSceneObject>& object) { target_ = object; }
  std::shared_ptr<RenderableSceneObject> target() const { return target_.lock(); }

 private:
  std::weak_ptr<RenderableSceneObject> target_;
};

// A marker on the inventory slot whose top entry has the entry's name; it
// follows the panel while the panel slides.
class InventoryItemSceneObjectHintRenderable : public HintRenderable {
 public:
  static constexpr int slot_radius = 50;

  explicit InventoryItemSceneObjectHintRenderable(
      const std::shared_ptr<InventorySlotGameObject>& entry);
  ~InventoryItemSceneObjectHintRenderable() override;

  void update(float seconds) override;

  // Centres the marker on the entry's slot place of the panel. An entry gone
  // or in no game fades the marker out; while no slot shows the entry, or
  // its slot has no place on the panel, the marker stays where it is.
  void place();

  std::shared_ptr<InventorySlotGameObject> item() const { return item_.lock(); }

 private:
  std::weak_ptr<InventorySlotGameObject> item_;
};

// Glides a marker in 0.5 s at constant speed from where it stood onto the
// centre of the target object (no hint offset). Finishes when the move is
// done, the marker is gone or removed, or the target is gone, out of its
// scene or not visible.
class MoveHintRenderableToObject : public halvo::mobrin_game::BaseController {
 public:
  static constexpr float duration = 0.5f;

  MoveHintRenderableToObject(const std::shared_ptr<RenderableSceneObjectHintRenderable>& marker,
                             const std::shared_ptr<RenderableSceneObject>& target);
  ~MoveHintRenderableToObject() override;

  void update(float seconds) override;

  float progress() const { return progress_; }

 private:
  halvo::math::Vector2<float> start_;
  std::weak_ptr<RenderableSceneObjectHintRenderable> marker_;
  std::weak_ptr<RenderableSceneObject> target_;
  float progress_ = 0.0f;
};

}  // namespace halvo::orlen_vale
