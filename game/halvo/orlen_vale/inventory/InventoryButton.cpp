/*
 * Keeps a hover flag and the matching picture in step and reports crossings of the button's bounds
 * through two callbacks. Cursor moves come in through handle_event, which updates the flag and the
 * current picture; on_draw paints whatever picture is current, and nothing while there is none.
 */
#include "halvo/orlen_vale/inventory/InventoryButton.h"

#include <utility>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/Events.h"

namespace halvo::orlen_vale {

InventoryButton::InventoryButton() = default;
InventoryButton::~InventoryButton() = default;

void InventoryButton::set_normal_image(std::shared_ptr<Kovra::Image> image) {
  // The button shows the normal picture exactly while not hovered.
  normal_image_ = std::move(image);
  if (!hovered_) current_image_ = normal_image_;
}

void InventoryButton::set_hover_image(std::shared_ptr<Kovra::Image> image) {
  hover_image_ = std::move(image);
  if (hovered_) current_image_ = hover_image_;
}

mobrin::EventInterest InventoryButton::accepts_event(const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.kind() == mobrin::EventKind::position);
}

mobrin::EventHandled InventoryButton::handle_event(mobrin::events::Event& event) {
  const mobrin::CursorEvent* cursor = event.as_cursor();
  // A move that already has a handler changes nothing here, so the hover state stays as it was.
  if (cursor == nullptr || event.handler() != nullptr) return mobrin::EventHandled(false);
  const bool inside = contains(cursor->position());
  if (event.kind() == mobrin::EventKind::position) {
    if (inside && !hovered_) {
      hovered_ = true;
      current_image_ = hover_image_;
      // Flag and picture are switched before the callback, so a callback that asks hovered() or
      // current_image() gets the new state.
      if (on_enter_) on_enter_();
    } else if (!inside && hovered_) {
      hovered_ = false;
      current_image_ = normal_image_;
      if (on_leave_) on_leave_();
    }
  }
  return mobrin::EventHandled(inside);
}

void InventoryButton::on_draw(Kovra::Graphics& graphics) {
  if (current_image_) mobrin::draw_image(current_image_.get(), &graphics, 0, 0);
}

}  // namespace halvo::orlen_vale
