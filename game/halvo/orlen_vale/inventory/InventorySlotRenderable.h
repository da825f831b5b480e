#pragma once
// The pictures the inventory panel draws in its slot places, one per shown
// slot: the top entry's picture scaled into the place, the number of items
// stacked in the slot, and for a by-type task its collected and needed counts.
// The panel draws them itself (not through render layers), after giving each
// the place's rectangle.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class Font;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
class TextSpot;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class InventoryGameObject;
class InventorySlotGameObject;

// The slot place's rectangle; draws nothing itself.
class InventorySlotRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  InventorySlotRenderable() = default;
  ~InventorySlotRenderable() override;

  void set_position(const halvo::math::Point2<int>& position) { position_ = position; }
  const halvo::math::Point2<int>& position() const { return position_; }
  void set_dimensions(const halvo::math::Dimensions2<int>& dimensions) { dimensions_ = dimensions; }
  const halvo::math::Dimensions2<int>& dimensions() const { return dimensions_; }

  // The entry the picture shows (null when gone, or for the bare base), so the
  // panel can tell whether a picture still belongs to its slot.
  virtual std::shared_ptr<InventorySlotGameObject> shown_entry() const { return nullptr; }

  // Draws without going through render layers (the panel owns the picture).
  void draw_now(Kovra::Graphics& g) { draw_if_visible(g); }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  halvo::math::Point2<int> position_{0, 0};
  halvo::math::Dimensions2<int> dimensions_{0, 0};
};

// An item of the current scene: its picture is the state's "image" (by
// default "inventory/<name>") from the scene's resources; a red placeholder
// with the name when missing; the stack's size bottom right when above 1.
class InventorySlotItemRenderable : public InventorySlotRenderable {
 public:
  // Reads the counter's "font" and "color" from "root/gui/inventory_multi_slot"
  // of the language property manager (kept live while the entry exists).
  explicit InventorySlotItemRenderable(const std::shared_ptr<InventorySlotGameObject>& entry);
  ~InventorySlotItemRenderable() override;

  std::shared_ptr<InventorySlotGameObject> shown_entry() const override;

  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  const std::string& shown_state() const { return shown_state_; }
  Kovra::Font* font() const { return font_.get(); }
  const Kovra::Color& counter_color() const { return counter_color_; }

 protected:
  void draw(Kovra::Graphics& g) override;
  // The entry's picture in its current state; empty when the entry or the
  // current scene is gone or the resource is missing.
  virtual std::shared_ptr<Kovra::MemoryImage> lookup_image();

  // The state's "image" (by default "inventory/<name>"), read from the
  // entry's level without an updater.
  static std::string image_name(const InventorySlotGameObject& entry);

 private:
  // Entries stacked in the first slot whose top entry shares the shown
  // entry's slot key; 0 without an inventory.
  int stack_count(const InventorySlotGameObject& entry);

  std::weak_ptr<InventorySlotGameObject> entry_;
  std::shared_ptr<Kovra::MemoryImage> image_;
  std::string shown_state_;
  std::shared_ptr<Kovra::Font> font_;
  Kovra::Color counter_color_{0, 0, 0};
  std::weak_ptr<InventoryGameObject> inventory_;
  // Keeps the counter's live updaters (they reach back to this picture).
  std::unique_ptr<halvo::mobrin::MobrinPropertyHolder> counter_holder_;
};

// A global item: the same, its picture from the game's interface images, so
// it shows in every scene.
class GlobalInventorySlotItemRenderable : public InventorySlotItemRenderable {
 public:
  using InventorySlotItemRenderable::InventorySlotItemRenderable;

 protected:
  std::shared_ptr<Kovra::MemoryImage> lookup_image() override;
};

// A by-type task's entry: the type's picture "inventory/<type>" and, in a
// strip along the bottom, the skin text "root/tasks/by_type/@counter" with the
// collected and needed counts.
class InventorySlotItemsByTypeRenderable : public InventorySlotRenderable {
 public:
  explicit InventorySlotItemsByTypeRenderable(std::shared_ptr<InventorySlotGameObject> entry);
  ~InventorySlotItemsByTypeRenderable() override;

  std::shared_ptr<InventorySlotGameObject> shown_entry() const override { return entry_; }

  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  const std::shared_ptr<halvo::mobrin::TextSpot>& counter() const { return counter_; }
  int32_t shown_remaining() const { return shown_remaining_; }
  const Kovra::Color& back_color() const { return back_color_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::shared_ptr<InventorySlotGameObject> entry_;
  std::shared_ptr<Kovra::MemoryImage> image_;
  std::shared_ptr<halvo::mobrin::TextSpot> counter_;
  int32_t shown_remaining_ = -1;
  Kovra::Color back_color_{255, 255, 255};
  // The counter's font, kept alive while the spot points at it.
  std::shared_ptr<Kovra::Font> counter_font_;
};

// The picture for an entry by its class: a global item, a by-type entry or a
// scene item; null for a null entry.
std::shared_ptr<InventorySlotRenderable> make_inventory_slot_renderable(
    const std::shared_ptr<InventorySlotGameObject>& entry);

}  // namespace halvo::orlen_vale
