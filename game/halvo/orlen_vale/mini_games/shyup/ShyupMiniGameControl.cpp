/*
 * Runs a drag-and-drop board in which each item of the owner gets a picture and a target slot, and
 * a release decides where the item comes to rest. While an item is in hand only its picture moves;
 * release_ then writes the final position and placed flag into the owner's item, and the owner
 * reads those flags to detect completion. Item and picture positions are in control coordinates,
 * while slots and the meter are stored relative to the game field and converted where the two
 * meet. rebuild_items ties the board to the owner's list by raw pointers, so it has to run again
 * whenever that list is refilled.
 */
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;
using halvo::properties::make_property_value_updater;

namespace {

using Point = mobrin::Control::Point;
using Dimensions = mobrin::Control::Dimensions;

// Centre with integer division, in 64 bits so that far-out rectangles do not wrap.
std::pair<int64_t, int64_t> centre(const Point& position, const Dimensions& size) {
  // Halves are cut toward zero: left 10 with width 25 gives (10 + 35) / 2 = 22.
  const int64_t left = position.x;
  const int64_t top = position.y;
  return {(left + (left + size.width)) / 2, (top + (top + size.height)) / 2};
}

double distance(std::pair<int64_t, int64_t> a, std::pair<int64_t, int64_t> b) {
  return std::hypot(static_cast<double>(a.first - b.first), static_cast<double>(a.second - b.second));
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: origin 100
// with width 50 covers 100 to 149.
bool inside(int64_t x, int64_t y, const Point& origin, const Dimensions& size) {
  return origin.x <= x && x < int64_t{origin.x} + size.width && origin.y <= y &&
         y < int64_t{origin.y} + size.height;
}

std::shared_ptr<SceneResourcesObject> resources_of(const ShyupMiniGameSceneObject& owner) {
  const OrlenValeScene* scene = owner.game_scene();
  return scene ? scene_resources_of(*scene) : nullptr;
}

}  // namespace

// ---- The game field --------------------------------------------------------------------

ShyupMiniGameControl::GameControl::GameControl(ShyupMiniGameControl& owner) : owner_(&owner) {
  ShyupMiniGameSceneObject& object = owner.owner();
  const std::string path = object.config_path();
  const std::string manager = object.manager_id();
  holder_ = std::make_unique<mobrin::PropertyControlHolder>(this, path + "/game", position(),
                                                            dimensions(), manager);
  const OrlenValeScene* scene = object.game_scene();
  meter_text_ = std::make_unique<mobrin::TextSpotProp>(
      this, path + "/meter_text",
      std::make_shared<halvo::mobrin_game::gui::GameResourcesTextFontLoader>(
          scene ? game_resources_of(*scene) : nullptr),
      std::string(), manager, std::string(mobrin::lang_property_manager_id));
  background_ = std::make_shared<DelayLoadSimpleImageRenderable>(
      holder_->get_string("background", ""), resources_of(object), 1);
  // The background goes into the parent's layers, not into this field, so the field may only be
  // built once the parent's layers_ exists. The parent creates it in its constructor body for that
  // reason.
  owner.layers().add(background_, 0);
  // Held weakly so that the updater does not keep the picture alive and does nothing once it is
  // gone.
  const std::weak_ptr<DelayLoadSimpleImageRenderable> picture = background_;
  holder_->get_point("position", Point(0, 0),
                     make_property_value_updater<const Point&>([picture](const Point& at) {
                       if (auto shown = picture.lock()) shown->set_position(at);
                     }));
  if (is_design_mode()) {
    // The image is asked for only after one update and may still be null; the field then keeps its
    // configured size.
    background_->update(0.0f);
    if (const auto image = background_->image())
      holder_->set_dimensions(Dimensions(image->GetWidth(), image->GetHeight()));
  }
}

ShyupMiniGameControl::GameControl::~GameControl() {
  // Its updaters reach this field and its picture.
  holder_.reset();
}

// The field shows interest in cursor events but leaves them unhandled; the dragging itself is done
// by the parent control.
mobrin::EventInterest ShyupMiniGameControl::GameControl::accepts_event(
    const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.as_cursor() != nullptr);
}

mobrin::EventHandled ShyupMiniGameControl::GameControl::handle_event(mobrin::events::Event&) {
  return mobrin::EventHandled(false);
}

void ShyupMiniGameControl::GameControl::on_draw(Kovra::Graphics& graphics) {
  meter_text_->text_spot()->draw(graphics);
}

// An item counts as lying on the meter only when its position equals the meter's corner exactly,
// which holds because release_ writes that very corner. An item in hand still has its old
// position, so it is skipped by identity; lifting it off the meter therefore clears the text at
// the next update. If several items lie there, the earliest in the list is shown.
void ShyupMiniGameControl::GameControl::update_meter() {
  std::wstring text;
  const std::shared_ptr<ItemData> dragged = owner_->dragged();
  const Point meter = owner_->meter_position();
  for (const auto& data : owner_->items()) {
    if (data == dragged || data->item == nullptr) continue;
    if (data->item->position() == meter) {
      text = std::to_wstring(data->item->value());
      break;
    }
  }
  meter_text_->text_spot()->set_text(text);
}

// ---- The control ------------------------------------------------------------------------

ShyupMiniGameControl::ShyupMiniGameControl(ShyupMiniGameSceneObject& owner) : owner_(&owner) {
  const Dimensions client = game_window_size();
  holder_ = std::make_unique<mobrin::PropertyControlHolder>(this, owner.config_path(), Point(0, 0),
                                                            client, owner.manager_id());
  layers_.add(std::make_shared<DelayLoadSimpleImageRenderable>(holder_->get_string("fader", ""),
                                                               resources_of(owner), 0),
              0);
  game_field_ = std::make_shared<GameControl>(*this);
  add_child(*game_field_);
}

ShyupMiniGameControl::~ShyupMiniGameControl() {
  // The item holders' updaters write into the owner's items and the pictures.
  for (auto& data : items_) {
    // The slot holder was given a raw pointer to the game field. items_ is declared before
    // game_field_ and would be destroyed after it, so the holders are dropped here while the field
    // still exists.
    data->item_holder.reset();
    data->slot_holder.reset();
  }
  // Also built on the field's raw pointer and declared before game_field_, so it has to go before
  // the members are destroyed.
  meter_holder_.reset();
}

void ShyupMiniGameControl::rebuild_items(bool read_configuration) {
  for (auto& data : items_) {
    // Holders go before the pictures because their updaters capture raw picture pointers. The
    // owner's set_items_count has already cleared its list when it calls this, so data->item must
    // not be read in this loop.
    data->item_holder.reset();
    data->slot_holder.reset();
    if (data->picture) data->picture->remove();
  }
  items_.clear();
  dragged_.reset();
  const std::string manager = owner_->manager_id();
  const std::shared_ptr<SceneResourcesObject> resources = resources_of(*owner_);
  for (size_t j = 0; j < owner_->item_count(); ++j) {
    ShyupItem* item = &owner_->item(j);
    auto data = std::make_shared<ItemData>();
    // Points into the owner's list and holds only until that list changes; set_items_count
    // rebuilds the board after refilling it.
    data->item = item;
    data->slot_spot = std::make_shared<mobrin::BasicSpot>();
    data->slot_holder = std::make_shared<mobrin::PropertySpotHolder>(
        data->slot_spot.get(), game_field_.get(), item->path() + "/target", manager, false);
    // Depth 0 is the fader and 1 the field's background, so item pictures start at 2: three items
    // get 2, 3 and 4.
    data->picture = std::make_shared<DelayLoadSimpleImageRenderable>(item->image_id(), resources,
                                                                     static_cast<int32_t>(j) + 2);
    layers_.add(data->picture, 0);
    if (read_configuration) {
      data->item_spot = std::make_shared<mobrin::BasicSpot>();
      data->item_holder = std::make_shared<mobrin::PropertySpotHolder>(
          data->item_spot.get(), this, item->path(), manager, false);
      mobrin::PropertySpotHolder& holder = *data->item_holder;
      DelayLoadSimpleImageRenderable* picture = data->picture.get();
      // Position and image_id are each read twice, once for the item, which keeps the state, and
      // once for the picture, which shows it. Without either updater the two would disagree after
      // a changed value. The captures are raw, so the holder must not outlive the item or the
      // picture.
      holder.get_point("position", Point(0, 0),
                       make_property_value_updater<const Point&>(
                           [item](const Point& at) { item->set_position(at); }));
      // This size serves both the hit test in press_ and the drop centre in release_.
      holder.get_dimensions("dimensions", Dimensions(50, 50),
                            make_property_value_updater<const Dimensions&>(
                                [item](const Dimensions& size) { item->set_dimensions(size); }));
      holder.get_point("position", Point(0, 0),
                       make_property_value_updater<const Point&>(
                           [picture](const Point& at) { picture->set_position(at); }));
      holder.get_string("image_id", "",
                        make_property_value_updater<const std::string&>(
                            [picture](const std::string& id) { picture->set_image_id(id); }));
      holder.get_string("image_id", "",
                        make_property_value_updater<const std::string&>(
                            [item](const std::string& id) { item->set_image_id(id); }));
      holder.get_string("value", "0",
                              make_property_value_updater<unsigned int>(
                                  [item](unsigned int value) { item->set_value(value); }));
      // In design mode the item and its slot both take the size of the item's image; without
      // resources or an image the configured sizes stay.
      if (is_design_mode() && resources) {
        if (const auto image = resources->resource(item->image_id())) {
          const Dimensions size(image->GetWidth(), image->GetHeight());
          holder.set_dimensions(size);
          data->slot_holder->set_dimensions(size);
        }
      }
    } else {
      // The owner already has positions from earlier play, so the picture follows the item and no
      // start data is read over them.
      data->picture->set_position(item->position());
    }
    items_.push_back(std::move(data));
  }
  meter_holder_ = std::make_shared<mobrin::PropertySpotHolder>(
      &meter_spot_, game_field_.get(), owner_->config_path() + "/target", manager, false);
  // The meter has no image of its own to measure, so it borrows the first item's slot size; the
  // items must be built by now.
  if (is_design_mode() && !items_.empty())
    meter_holder_->set_dimensions(items_.front()->slot_spot->dimensions());
}

void ShyupMiniGameControl::update(float seconds) {
  layers_.update(seconds);
  game_field_->update_meter();
}

// A field at (100, 50) and a meter spot at (20, 30) give (120, 80).
ShyupMiniGameControl::Point ShyupMiniGameControl::meter_position() const {
  const Point at = meter_spot_.position();
  const Point field = game_field_->position();
  return Point(at.x + field.x, at.y + field.y);
}

ShyupMiniGameControl::Point ShyupMiniGameControl::slot_position(const ItemData& data) const {
  const Point at = data.slot_spot->position();
  const Point field = game_field_->position();
  return Point(at.x + field.x, at.y + field.y);
}

// Starts at the background's depth, so the result plus one lies above it even without items.
// Depths grow with each press and are not renumbered until the next rebuild: with 2, 3 and 4,
// pressing the first item gives it 5, and the next item pressed gets 6.
int ShyupMiniGameControl::top_item_depth_() const {
  int top = 1;
  for (const auto& data : items_) top = std::max(top, static_cast<int>(data->picture->deep_level()));
  return top;
}

mobrin::EventInterest ShyupMiniGameControl::accepts_event(const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.as_cursor() != nullptr);
}

mobrin::EventHandled ShyupMiniGameControl::handle_event(mobrin::events::Event& event) {
  if (event.handler() != nullptr || left_) return mobrin::EventHandled(false);
  const mobrin::CursorEvent* cursor = event.as_cursor();
  if (cursor == nullptr) return mobrin::EventHandled(false);
  const Point origin = absolute_position();
  // Shifted into control coordinates, the ones item positions use.
  const Point at(cursor->position().x - origin.x, cursor->position().y - origin.y);
  switch (event.kind()) {
    case mobrin::EventKind::position:
      if (const auto data = dragged_.lock())
        data->picture->set_position(Point(at.x + grab_offset_.x, at.y + grab_offset_.y));
      break;
    case mobrin::EventKind::select_press:
      dragged_.reset();
      if (!game_field_->contains(cursor->position())) {
        // Nothing closes here: the owner polls the flag through left_requested in its own update
        // and starts the leaving fade.
        left_ = true;
        break;
      }
      press_(at);
      break;
    case mobrin::EventKind::select_release:
      // release_ uses the dragged item without a null check, so a release with nothing in hand
      // must stop here.
      if (!dragged_.expired()) release_();
      break;
    default:
      break;
  }
  return mobrin::EventHandled(false);
}

void ShyupMiniGameControl::press_(const Point& at) {
  // List order, not depth: of overlapping items the later one is picked.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    ItemData& data = **it;
    if (!data.item->contains(at)) continue;
    // Cleared at the press, so the owner's all_placed cannot become true while an item is in hand.
    data.item->set_placed(false);
    dragged_ = *it;
    // The item keeps this position until the release; it is also where a drop outside the field
    // sends it back.
    drag_start_ = data.item->position();
    // Keeps the grabbed point under the cursor: an item at (200, 100) pressed at (210, 115) gives
    // (-10, -15), and a cursor at (300, 200) then shows the picture at (290, 185).
    grab_offset_ = math::Vector2<int>(drag_start_.x - at.x, drag_start_.y - at.y);
    data.picture->set_deep_level(top_item_depth_() + 1);
    layers_.mark_resort();
    return;
  }
}

void ShyupMiniGameControl::release_() {
  const std::shared_ptr<ItemData> dragged = dragged_.lock();
  dragged_.reset();
  ShyupItem& item = *dragged->item;
  const Point dropped = dragged->picture->position();
  const Dimensions size = item.dimensions();
  // Example: a 40 by 40 item dropped at (130, 90) with the field at (100, 50) has its centre at
  // (50, 60). A slot of the same size at (20, 20) has its centre at (40, 40), about 22.4 away and
  // so within reach; snapping there stores (120, 70).
  const Point field = game_field_->position();
  // Both centres in game-field coordinates.
  const auto dropped_centre = centre(Point(dropped.x - field.x, dropped.y - field.y), size);

  std::shared_ptr<ItemData> slot;
  // The search runs from the end of the list and stops at the first match, so of two slots in
  // reach the later one wins, not the nearer.
  for (auto it = items_.rbegin(); it != items_.rend() && !slot; ++it) {
    const ItemData& candidate = **it;
    if (distance(centre(candidate.slot_spot->position(), candidate.slot_spot->dimensions()),
                 dropped_centre) > snap_distance)
      continue;
    const Point corner = slot_position(candidate);
    const bool taken = std::any_of(items_.begin(), items_.end(), [&](const auto& other) {
      return other->item->position() == corner;
    });
    if (!taken) slot = *it;
  }
  if (slot) {
    // An item may rest on another item's slot, but only its own slot marks it placed.
    item.set_placed(slot == dragged);
    item.set_position(slot_position(*slot));
  } else if (distance(centre(meter_spot_.position(), meter_spot_.dimensions()), dropped_centre) <
             snap_distance) {
    // Reached only when no slot took the item. Occupancy is not checked, so several items can lie
    // on the meter.
    item.set_position(meter_position());
  } else {
    const Dimensions field_size = game_field_->dimensions();
    // All four corners must lie in the field, and its far edges are outside. With a field from 100
    // and 400 wide, an item 50 wide stays at x 449, but at 450 its right side is 500 and it
    // returns to its start.
    const int64_t right = int64_t{dropped.x} + size.width;
    const int64_t bottom = int64_t{dropped.y} + size.height;
    const bool within = inside(dropped.x, dropped.y, field, field_size) &&
                        inside(dropped.x, bottom, field, field_size) &&
                        inside(right, dropped.y, field, field_size) &&
                        inside(right, bottom, field, field_size);
    item.set_position(within ? dropped : drag_start_);
  }
  // Moves changed only the picture, so it is brought to wherever the item ended up.
  dragged->picture->set_position(item.position());
}

// Draws the field's background too, since it lives in these layers; the field itself draws only
// the meter text.
void ShyupMiniGameControl::on_draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

}  // namespace halvo::orlen_vale
