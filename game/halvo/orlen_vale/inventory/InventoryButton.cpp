#include "halvo/orlen_vale/inventory/InventoryButton.h"

namespace halvo::orlen_vale {

InventoryButton::InventoryButton() = default;
InventoryButton::~InventoryButton() = default;

void InventoryButton::set_normal_image(std::shared_ptr<Kovra::Image> image) {
  normal_image_ = std::move(image);
}

void InventoryButton::set_hover_image(std::shared_ptr<Kovra::Image> image) {
  hover_image_ = std::move(image);
}

mobrin::EventInterest InventoryButton::accepts_event(const mobrin::events::Event& event) {
  return Control::accepts_event(event);
}

mobrin::EventHandled InventoryButton::handle_event(mobrin::events::Event& event) {
  return Control::handle_event(event);
}

void InventoryButton::on_draw(Kovra::Graphics&) {}

}  // namespace halvo::orlen_vale
