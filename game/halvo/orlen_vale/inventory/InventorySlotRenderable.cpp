#include "halvo/orlen_vale/inventory/InventorySlotRenderable.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"

namespace halvo::orlen_vale {

struct InventorySlotItemRenderable::Updaters {};

InventorySlotRenderable::~InventorySlotRenderable() = default;

void InventorySlotRenderable::draw(Kovra::Graphics& /*g*/) {}

InventorySlotItemRenderable::InventorySlotItemRenderable(
    const std::shared_ptr<InventorySlotGameObject>& entry)
    : entry_(entry) {}

InventorySlotItemRenderable::~InventorySlotItemRenderable() = default;

std::shared_ptr<InventorySlotGameObject> InventorySlotItemRenderable::shown_entry() const {
  return entry_.lock();
}

void InventorySlotItemRenderable::draw(Kovra::Graphics& /*g*/) {}

std::shared_ptr<Kovra::MemoryImage> InventorySlotItemRenderable::lookup_image() { return nullptr; }

std::string InventorySlotItemRenderable::image_name(const InventorySlotGameObject& entry) const {
  return "inventory/" + entry.name();
}

int InventorySlotItemRenderable::stack_count() { return 0; }

std::shared_ptr<Kovra::MemoryImage> GlobalInventorySlotItemRenderable::lookup_image() {
  return nullptr;
}

InventorySlotItemsByTypeRenderable::InventorySlotItemsByTypeRenderable(
    std::shared_ptr<InventorySlotGameObject> entry)
    : entry_(std::move(entry)) {}

InventorySlotItemsByTypeRenderable::~InventorySlotItemsByTypeRenderable() = default;

void InventorySlotItemsByTypeRenderable::draw(Kovra::Graphics& /*g*/) {}

std::shared_ptr<InventorySlotRenderable> make_inventory_slot_renderable(
    const std::shared_ptr<InventorySlotGameObject>& entry) {
  if (!entry) return nullptr;
  return std::make_shared<InventorySlotItemRenderable>(entry);
}

}  // namespace halvo::orlen_vale
