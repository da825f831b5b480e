/*
 * Animates the markers from elapsed time: update advances the spin, the remaining time and the
 * alpha, and draw turns these into copies of one picture spread evenly on a circle. The copies use
 * a cached scaled picture, which set_image and set_scale mark stale and the next draw rebuilds.
 * The two derived markers run the base update first and then look at their weakly held object,
 * starting a fast removal when it is gone. The move controller writes new positions into a marker
 * until it finishes.
 */
#include "halvo/orlen_vale/hints/HintRenderable.h"

#include <cmath>
#include <numbers>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

namespace {

// The object's centre: integer halving of its size, truncating.
math::Point2<int> centre_of(const RenderableSceneObject& object) {
  const auto& p = object.position();
  const auto& d = object.dimensions();
  return {p.x + d.width / 2, p.y + d.height / 2};
}

// Above this a scaled copy would be a giant allocation: the scaled draw,
// which clips to the destination, is used instead.
constexpr double kMaxScaledSide = 4096.0;

bool shows(const RenderableSceneObject& object) {
  return object.scene() != nullptr && object.is_visible();
}

}  // namespace

// ---- HintRenderable ----------------------------------------------------------------------

HintRenderable::HintRenderable() = default;
HintRenderable::~HintRenderable() = default;

void HintRenderable::set_image(std::shared_ptr<Kovra::DDImage> image) {
  image_ = std::move(image);
  // Marking the copy stale leaves the stretch to the next draw, so an image and a scale set
  // together cost one stretch instead of two.
  scaled_stale_ = true;
}

void HintRenderable::set_scale(float scale) {
  scale_ = scale;
  scaled_stale_ = true;
}

void HintRenderable::add_controller(std::shared_ptr<mobrin_game::BaseController> controller) {
  controllers_.add(std::move(controller));
}

void HintRenderable::update(float seconds) {
  controllers_.update(seconds);
  spin_ += seconds / 2.0f;
  remaining_ -= seconds;
  // Checked before the fast removal, so a marker that is already fading still goes when its life
  // ends, whatever its alpha.
  if (remaining_ <= 0.0f && !infinite_) {
    remove();
    return;
  }
  // Returns before the cycle's alpha is worked out, which would otherwise overwrite the falling
  // one. From alpha 0.4 the marker is removed after 0.4 s.
  if (fast_removing_) {
    alpha_ -= seconds;
    if (alpha_ <= 0.0f) {
      alpha_ = 0.0f;
      remove();
    }
    return;
  }
  // The share of the life already used. With a life of 20 s the fade-in takes 2 s and the fade-out
  // starts with 5 s left; at 2 s left t is 0.9 and the alpha 0.1 / 0.25 = 0.4.
  const float t = 1.0f - remaining_ / life_;
  if (t <= 0.1f) {
    alpha_ = t / 0.1f;
  } else if (t < 0.75f || infinite_) {
    // For a life of 20 s the held time is 20 * 0.85 / 2 = 8.5 s, which is t 0.575 and so lands in
    // this branch again. A marker that stops being infinite runs on from there and still gets its
    // full fade-out.
    alpha_ = 1.0f;
    // Held in the middle of the cycle so it never reaches the fade-out, even
    // after one long step (a stalled frame) jumped past it.
    if (infinite_) remaining_ = life_ * (0.1f + 0.75f) / 2.0f;
  } else {
    alpha_ = (1.0f - t) / 0.25f;
  }
}

void HintRenderable::draw(Kovra::Graphics& g) {
  if (!image_) return;
  Kovra::Image* scaled = scaled_image_();
  // At scale 1 the first call returns the picture itself and later calls return null, since no
  // copy is kept. Treating both as null sends them to the same scaled draw.
  if (scaled == image_.get()) scaled = nullptr;
  // Half the scaled size is taken off, so the pictures' centres lie on the circle, not their
  // corners: a picture 100 wide at scale 0.25 starts 12.5 to the left of its point.
  const float corner_x =
      static_cast<float>(position_.x) - static_cast<float>(image_->GetWidth()) * scale_ / 2.0f;
  const float corner_y =
      static_cast<float>(position_.y) - static_cast<float>(image_->GetHeight()) * scale_ / 2.0f;
  for (int i = 0; i < count_; ++i) {
    // Twenty pictures stand 18 degrees apart. With a count of 0 or less the loop does not run, so
    // the division never meets zero.
    const float degrees = static_cast<float>(i) * 360.0f / static_cast<float>(count_);
    const float angle = degrees * std::numbers::pi_v<float> / 180.0f + spin_;
    math::Vector2<float> v{static_cast<float>(radius_), 0.0f};
    v.rotate(angle);
    const float x = corner_x + v.x;
    const float y = corner_y + v.y;
    // The scaled copy drawn at scale 1 is what a scaled draw gives, with the
    // tint applied; a failed copy falls back to the scaled draw.
    const float at_x = static_cast<float>(static_cast<int>(x + 0.5f));
    const float at_y = static_cast<float>(static_cast<int>(y + 0.5f));
    if (scaled != nullptr)
      mobrin::draw_image_alpha(scaled, &g, at_x, at_y, alpha_, 0);
    else
      mobrin::draw_image_scaled(image_.get(), &g, at_x, at_y, alpha_, scale_, 0);
  }
}

Kovra::Image* HintRenderable::scaled_image_() {
  if (!scaled_stale_) return scaled_.get();
  // Cleared before the attempt, so a copy that cannot be made is not tried again at every draw;
  // the answer stays null until the image or the scale changes.
  scaled_stale_ = false;
  scaled_.reset();
  // The negated comparison also turns away NaN, which a plain scale_ <= 0 test would let through.
  if (!image_ || !(scale_ > 0.0f) || !std::isfinite(scale_)) return nullptr;
  if (scale_ == 1.0f) return image_.get();
  // The size rounds as the scaled draw rounds it.
  const double width = std::floor(static_cast<double>(scale_) * image_->GetWidth() + 0.5);
  // A side of 50 at scale 0.25 gives 12.5 and becomes 13. The sizes stay double until the limits
  // are checked, because a huge value would not fit the cast to int.
  const double height = std::floor(static_cast<double>(scale_) * image_->GetHeight() + 0.5);
  if (width < 1.0 || height < 1.0 || width > kMaxScaledSide || height > kMaxScaledSide)
    return nullptr;
  auto scaled = std::make_unique<Kovra::MemoryImage>();
  scaled->Create(static_cast<int>(width), static_cast<int>(height));
  scaled->ClearPixels();
  const Kovra::Rect whole(0, 0, static_cast<int>(width), static_cast<int>(height));
  // The smooth stretch over a transparent image keeps the picture's own
  // alpha, so blending the copy equals blending a stretched picture.
  scaled->BlitStretched(image_.get(), whole,
                        Kovra::Rect(0, 0, image_->GetWidth(), image_->GetHeight()), whole,
                        Kovra::Color(255, 255, 255, 255), 0, false);
  scaled_ = std::move(scaled);
  return scaled_.get();
}

// ---- RenderableSceneObjectHintRenderable -------------------------------------------------

RenderableSceneObjectHintRenderable::RenderableSceneObjectHintRenderable(
    const std::shared_ptr<RenderableSceneObject>& object)
    : target_(object) {
  if (!object) return;
  const auto centre = centre_of(*object);
  const auto& offset = object->hint_offset();
  // Set once: update leaves the position alone, so MoveHintRenderableToObject can move the marker
  // without being overruled.
  set_position({centre.x + offset.x, centre.y + offset.y});
  if (auto resources = scene_object_game_resources(object)) set_image(resources->image(image_name));
}

RenderableSceneObjectHintRenderable::~RenderableSceneObjectHintRenderable() = default;

void RenderableSceneObjectHintRenderable::update(float seconds) {
  HintRenderable::update(seconds);
  const auto object = target_.lock();
  // fast_remove sets a flag that nothing here clears, so an object that shows again does not stop
  // the fade. The base update has already run, so the alpha starts to fall at the next one.
  if (!object || !shows(*object)) fast_remove();
}

// ---- InventoryItemSceneObjectHintRenderable ----------------------------------------------

InventoryItemSceneObjectHintRenderable::InventoryItemSceneObjectHintRenderable(
    const std::shared_ptr<InventorySlotGameObject>& entry)
    : item_(entry) {
  if (entry && entry->game()) {
    if (auto resources = session_game_resources(*entry->game()))
      set_image(resources->image(image_name));
  }
  set_radius(slot_radius);
  // Places the marker before its first update, so it does not begin at the default 0, 0 when the
  // slot is already known.
  place();
}

InventoryItemSceneObjectHintRenderable::~InventoryItemSceneObjectHintRenderable() = default;

void InventoryItemSceneObjectHintRenderable::update(float seconds) {
  HintRenderable::update(seconds);
  place();
}

void InventoryItemSceneObjectHintRenderable::place() {
  const auto entry = item_.lock();
  if (!entry || !entry->game()) {
    fast_remove();
    return;
  }
  const auto inventory = find_inventory_game_object(*entry->game());
  if (!inventory) return;
  const int index = inventory->find_slot(entry->name());
  const auto& panel = inventory->control();
  if (index < 0 || static_cast<size_t>(index) >= inventory->slot_count() || !panel) return;
  // A slot the panel has no place for (more entries than places) has no
  // position to take.
  if (index >= panel->slot_place_count()) return;
  // Slot places are relative to the panel, so its current position is added at each call, which is
  // what makes the marker follow. A panel at x 100 with a place at 20, 60 wide, gives 100 + 20 +
  // 30 = 150.
  const auto origin = panel->absolute_position();
  const auto place = panel->slot_place_position(index);
  const auto size = panel->slot_place_dimensions(index);
  set_position({origin.x + place.x + size.width / 2, origin.y + place.y + size.height / 2});
}

// ---- MoveHintRenderableToObject ----------------------------------------------------------

MoveHintRenderableToObject::MoveHintRenderableToObject(
    const std::shared_ptr<RenderableSceneObjectHintRenderable>& marker,
    const std::shared_ptr<RenderableSceneObject>& target)
    : marker_(marker), target_(target) {
  if (marker) {
    // The start is kept apart from the marker's position: update interpolates from it each time,
    // so rounding to whole pixels does not add up.
    start_ = {static_cast<float>(marker->position().x), static_cast<float>(marker->position().y)};
  }
}

MoveHintRenderableToObject::~MoveHintRenderableToObject() = default;

void MoveHintRenderableToObject::update(float seconds) {
  progress_ += seconds / duration;
  // There is no return here: the last step must still put the marker on the target, and the cap at
  // 1 keeps a long step from overshooting.
  if (progress_ >= 1.0f) {
    progress_ = 1.0f;
    finish();
  }
  const auto marker = marker_.lock();
  if (!marker || marker->is_removed()) {
    finish();
    return;
  }
  const auto target = target_.lock();
  if (!target || !shows(*target)) {
    finish();
    return;
  }
  // Read anew at each update, so the glide still ends on a target that has moved. From 100 to 200,
  // after 0.1 s, progress is 0.2 and the marker stands at 120.
  const auto centre = centre_of(*target);
  const math::Vector2<float> goal{static_cast<float>(centre.x), static_cast<float>(centre.y)};
  const auto p = start_ + (goal - start_) * progress_;
  marker->set_position({static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))});
}

}  // namespace halvo::orlen_vale
