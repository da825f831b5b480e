/*
 * Lays out, draws and hit-tests the inventory panel, and turns cursor events into actions. The
 * layout's slot count builds the slot places, which both slot_at and on_draw use, so a press finds
 * the same rectangle the picture was given. handle_event records the cursor before it asks
 * is_over_panel, which reads that stored position and not the event. Slot contents are fetched
 * from the inventory at each press and each draw; the panel keeps only the pictures between draws.
 */
#include "halvo/orlen_vale/inventory/InventoryControl.h"

#include <algorithm>
#include <string>
#include <utility>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryButton.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotRenderable.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseAction;
namespace names = game_action_names;

}  // namespace

InventoryControl::InventoryControl(InventoryGameObject* inventory) : inventory_(inventory) {
  holder_ = std::make_unique<mobrin::PropertyControlHolder>(
      this, layout_path, std::string(mobrin::common_property_manager_id));
  // The callback captures this and is tied to holder_, which the destructor drops before the spots
  // it would rebuild.
  holder_->get_int("slots_count", 0,
                   properties::make_property_value_updater<int>(
                       [this](int count) { rebuild_slot_places_(count); }));
}

// The holders point into the spots and the panel: they go first.
InventoryControl::~InventoryControl() {
  slot_holders_.clear();
  holder_.reset();
}

void InventoryControl::rebuild_slot_places_(int count) {
  // A layout asking for more places than a panel can show, or fewer than
  // none, is held to the range rather than allocating at its word.
  count = std::clamp(count, 0, max_slot_places);
  // The old holders go before assign() lets go of the old spots, because each holder was given a
  // bare pointer to its spot.
  slot_holders_.clear();
  slot_places_.assign(static_cast<size_t>(count), nullptr);
  slot_holders_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto spot = std::make_shared<mobrin::BasicSpot>();
    // Layout names count from 1 while the vectors count from 0: index 0 reads ".../slots/slot_1".
    slot_holders_[static_cast<size_t>(i)] = std::make_unique<mobrin::PropertySpotHolder>(
        spot.get(), this, std::string(layout_path) + "/slots/slot_" + std::to_string(i + 1),
        std::string(mobrin::common_property_manager_id), false);
    slot_places_[static_cast<size_t>(i)] = std::move(spot);
  }
}

int InventoryControl::slot_place_count() const { return static_cast<int>(slot_places_.size()); }

InventoryControl::Point InventoryControl::slot_place_position(int index) const {
  if (index < 0 || index >= slot_place_count()) return {0, 0};
  return slot_places_[static_cast<size_t>(index)]->position();
}

InventoryControl::Dimensions InventoryControl::slot_place_dimensions(int index) const {
  if (index < 0 || index >= slot_place_count()) return {0, 0};
  return slot_places_[static_cast<size_t>(index)]->dimensions();
}

bool InventoryControl::is_over_panel() const {
  if (!contains(cursor_)) return false;
  if (!background_) return true;
  const Point origin = absolute_position();
  // The cursor is absolute and the picture is addressed from the panel's corner: with the panel at
  // (100, 50), a cursor at (130, 60) tests the picture at (30, 10).
  return mobrin_game::image_opaque_at(*background_, {cursor_.x - origin.x, cursor_.y - origin.y});
}

int InventoryControl::inventory_slot_count() const {
  return inventory_ ? static_cast<int>(inventory_->slot_count()) : 0;
}

int InventoryControl::slot_at(const Point& point) const {
  for (int i = 0; i < slot_place_count(); ++i) {
    const Point at = slot_place_position(i);
    const Dimensions size = slot_place_dimensions(i);
    // The right and bottom edges are outside: a place at x 10 with width 40 takes x 10 to 49. A
    // place of size zero holds no point, and where places overlap the lowest index wins.
    if (point.x >= at.x && point.y >= at.y && point.x - at.x < size.width &&
        point.y - at.y < size.height)
      return i;
  }
  return -1;
}

mobrin::EventInterest InventoryControl::accepts_event(const mobrin::events::Event& event) {
  switch (event.kind()) {
    case mobrin::EventKind::position:
    case mobrin::EventKind::select_press:
    case mobrin::EventKind::select_release:
      return mobrin::EventInterest(true);
    default:
      return mobrin::EventInterest(false);
  }
}

mobrin::EventHandled InventoryControl::handle_event(mobrin::events::Event& event) {
  const mobrin::CursorEvent* cursor_event = event.as_cursor();
  if (cursor_event == nullptr) return mobrin::EventHandled(false);
  // The inventory button lies over the panel's edge: a cursor on it counts
  // as on the panel's rectangle, so that coming from the button onto the
  // panel never closes it.
  const bool from_button = dynamic_cast<InventoryButton*>(event.handler()) != nullptr;
  if (event.handler() != nullptr && !from_button) return mobrin::EventHandled(false);

  switch (event.kind()) {
    case mobrin::EventKind::position: {
      cursor_ = cursor_event->position();
      // From the button only the rectangle counts, since the background may be transparent under
      // the button and is_over_panel() would then say the cursor has left.
      const bool over = from_button ? contains(cursor_) : is_over_panel();
      if (over) {
        hovered_ = true;
      } else if (hovered_) {
        // The request to close goes out once per leaving: the flag is cleared first, and a cursor
        // that has not been over the panel posts nothing.
        hovered_ = false;
        post_deactivate_();
      }
      // Moves are left unhandled even over the panel; only presses and releases are claimed.
      return mobrin::EventHandled(false);
    }
    case mobrin::EventKind::select_press:
      if (from_button) return mobrin::EventHandled(false);
      cursor_ = cursor_event->position();
      // The slot lookup does not depend on the background's opacity; only the claim returned below
      // does.
      press_(cursor_);
      return mobrin::EventHandled(is_over_panel());
    case mobrin::EventKind::select_release:
      if (from_button) return mobrin::EventHandled(false);
      cursor_ = cursor_event->position();
      return mobrin::EventHandled(is_over_panel());
    default:
      return mobrin::EventHandled(false);
  }
}

void InventoryControl::post_deactivate_() {
  mobrin_game::logic::BaseGame* game = inventory_ ? inventory_->game() : nullptr;
  mobrin_game::ActionDispatcher* dispatcher = game ? game->actions() : nullptr;
  if (dispatcher != nullptr) dispatcher->dispatch(BaseAction(names::deactivate_inventory));
}

void InventoryControl::press_(const Point& at) {
  const Point origin = absolute_position();
  // Slot places are relative to the panel, so the absolute press position is shifted by the
  // panel's corner first.
  const int index = slot_at({at.x - origin.x, at.y - origin.y});
  // A place can exist without a slot behind it: with 8 places and 3 occupied slots, a press on
  // index 5 ends here. With no inventory the slot count is 0, so inventory_ is not null below.
  if (index < 0 || index >= inventory_slot_count()) return;
  // The shared pointer keeps the entry alive while its actions run, even if they take it out of
  // the inventory.
  const std::shared_ptr<InventorySlotGameObject> entry =
      inventory_->slot_top_item(static_cast<size_t>(index));
  mobrin_game::logic::BaseGame* game = inventory_->game();
  const std::shared_ptr<OrlenValeScene> scene = game ? current_scene_of(*game) : nullptr;
  if (!entry || !scene) return;
  auto* hand = dynamic_cast<OrlenValeSceneInputHandler*>(scene->input_handler().get());
  if (hand != nullptr && hand->item_in_hand()) {
    // A copy of the pointer, so the held item outlives the hand's release further down. The hand
    // is emptied whether or not the entry was an item the held one could be used on, and the
    // entry's own click actions are skipped.
    const std::shared_ptr<InventoryItemGameObject> held = hand->item_in_hand();
    if (auto* item = dynamic_cast<InventoryItemGameObject*>(entry.get())) {
      if (mobrin_game::ActionDispatcher* dispatcher = scene->actions())
        dispatcher->dispatch(
            BaseAction::make(names::click_with_inventory_item,
                             ClickWithInventoryItemParameter(item->scene_object(), held)));
    }
    hand->release_item_in_hand();
    return;
  }
  run_actions(entry->click_actions(), scene.get());
}

void InventoryControl::on_draw(Kovra::Graphics& graphics) {
  // The background is loaded at the first draw that finds the game's resources; until it is there,
  // each draw tries again.
  if (!background_ && inventory_ != nullptr) {
    if (const auto resources = game_resources_of(*inventory_))
      background_ = resources->image("interface/inventory");
  }
  if (background_) mobrin::draw_image(background_.get(), &graphics, 0, 0);

  // The last draw's pictures are set aside and only those still needed are put back, so pictures
  // of entries that left the inventory or are no longer on top are released when this method ends.
  auto previous = std::move(slot_pictures_);
  slot_pictures_.clear();
  // Slots beyond the last place are not drawn: 10 slots on 8 places give 8 pictures.
  const int shown = std::min(slot_place_count(), inventory_slot_count());
  for (int i = 0; i < shown; ++i) {
    const std::shared_ptr<InventorySlotGameObject> entry =
        inventory_->slot_top_item(static_cast<size_t>(i));
    if (!entry) continue;
    std::shared_ptr<InventorySlotRenderable> picture;
    const auto kept = previous.find(entry.get());
    // The map is keyed by bare address, which a new entry may reuse after an old one is gone.
    // Comparing the shown entry as well keeps an old picture from standing in for a new entry.
    if (kept != previous.end() && kept->second && kept->second->shown_entry() == entry)
      picture = kept->second;
    else
      picture = make_inventory_slot_renderable(entry);
    if (!picture) continue;
    // Position and size are set at every draw, because a kept picture's entry may have moved to
    // another slot and the layout may have changed.
    picture->set_position(slot_place_position(i));
    picture->set_dimensions(slot_place_dimensions(i));
    slot_pictures_[entry.get()] = picture;
    picture->draw_now(graphics);
  }
}

}  // namespace halvo::orlen_vale
