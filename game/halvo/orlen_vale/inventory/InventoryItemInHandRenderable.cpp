/*
 * Draws the held entry's image at the cursor and scales it while a pulse runs. start_pulse sets
 * the timer, update turns the time left into scale_, and draw applies that scale to an image
 * fetched on first use through the virtual lookup_image. The global variant replaces just that
 * lookup.
 */
#include "halvo/orlen_vale/inventory/InventoryItemInHandRenderable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

InventoryItemInHandRenderable::InventoryItemInHandRenderable(
    std::weak_ptr<InventorySlotGameObject> entry,
    const mobrin_game::logic::BaseInputHandler* input_handler)
    : entry_(std::move(entry)), input_handler_(input_handler) {}

void InventoryItemInHandRenderable::start_pulse() {
  pulse_duration_ = pulse_seconds;
  pulse_left_ = pulse_seconds;
  scale_ = 1.0f;
  pulse_end_scale_ = 1.0f;
  pulse_start_scale_ = pulse_smallest;
}

void InventoryItemInHandRenderable::update(float seconds) {
  // Besides skipping idle frames, this keeps the division below away from the initial zero
  // duration.
  if (!(pulse_left_ > 0.0f)) return;
  pulse_left_ = std::max(0.0f, pulse_left_ - seconds);
  // p runs from 0 to 1 while the scale falls: 0.05 s into a 0.2 s pulse, p is 0.25 and the scale
  // is 0.5 + 0.5 * 0.75 = 0.875. Clamping the time left to 0 makes p exactly 1 at the end, which
  // selects full size.
  const float p = 1.0f - pulse_left_ / pulse_duration_;
  scale_ =
      p == 1.0f ? 1.0f : pulse_start_scale_ + (pulse_end_scale_ - pulse_start_scale_) * (1.0f - p);
}

std::shared_ptr<Kovra::MemoryImage> InventoryItemInHandRenderable::lookup_image() {
  const auto entry = entry_.lock();
  const auto* game = entry ? entry->game() : nullptr;
  const auto resources = game ? current_scene_resources(*game) : nullptr;
  if (!resources) return nullptr;
  if (auto image = resources->resource("inventory/" + entry->name() + "_in_hand")) return image;
  return resources->resource("inventory/" + entry->name());
}

std::shared_ptr<Kovra::MemoryImage> GlobalInventoryItemInHandRenderable::lookup_image() {
  const auto entry = this->entry().lock();
  const auto resources = entry ? game_resources_of(*entry) : nullptr;
  if (!resources) return nullptr;
  if (auto image = resources->image("inventory/" + entry->name() + "_in_hand")) return image;
  return resources->image("inventory/" + entry->name());
}

void InventoryItemInHandRenderable::draw(Kovra::Graphics& g) {
  // A found image is kept from then on, while a failed lookup is tried again at each draw.
  if (!image_) image_ = lookup_image();
  const math::Point2<int> cursor =
      input_handler_ ? input_handler_->cursor_position() : math::Point2<int>{};
  if (!image_) {
    const Kovra::Color previous = g.GetColor();
    g.SetColor(Kovra::Color(255, 0, 0));
    g.FillRect(cursor.x - 25, cursor.y - 25, 50, 50);
    g.SetColor(previous);
    return;
  }
  const int width = static_cast<int>(std::lround(static_cast<float>(image_->GetWidth()) * scale_));
  const int height =
      static_cast<int>(std::lround(static_cast<float>(image_->GetHeight()) * scale_));
  // Half the rounded size is taken off the cursor to centre the image: 80 pixels at scale 0.75
  // become 60, so drawing starts 30 left of the cursor.
  mobrin::draw_image_stretched(image_.get(), &g, cursor.x - width / 2, cursor.y - height / 2, width,
                               height);
}

}  // namespace halvo::orlen_vale
