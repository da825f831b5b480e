#pragma once
// The picture of the inventory entry held in the hand, drawn centred on the
// input handler's cursor. A target hint over a usable object makes it pulse:
// it shrinks from full toward half size over 0.2 s and snaps back to full
// size when the pulse ends.
#include <memory>

#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin_game::logic {
class BaseInputHandler;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class InventorySlotGameObject;

class InventoryItemInHandRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  static constexpr float pulse_seconds = 0.2f;
  static constexpr float pulse_smallest = 0.5f;

  // The handler must outlive the picture (it removes the picture when the
  // entry leaves the hand).
  InventoryItemInHandRenderable(std::weak_ptr<InventorySlotGameObject> entry,
                                const halvo::mobrin_game::logic::BaseInputHandler* input_handler);

  // A short pulse: from full size shrinking toward half size over 0.2 s,
  // back at full size when it ends.
  void start_pulse();
  void start_grow() { start_pulse(); }
  void update(float seconds) override;

  float scale() const { return scale_; }
  float pulse_left() const { return pulse_left_; }
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }

 protected:
  void draw(Kovra::Graphics& g) override;
  // "inventory/<name>_in_hand", else "inventory/<name>", from the current
  // scene's resources; empty when the entry or the scene is gone.
  virtual std::shared_ptr<Kovra::MemoryImage> lookup_image();

  const std::weak_ptr<InventorySlotGameObject>& entry() const { return entry_; }

 private:
  std::weak_ptr<InventorySlotGameObject> entry_;
  const halvo::mobrin_game::logic::BaseInputHandler* input_handler_;
  std::shared_ptr<Kovra::MemoryImage> image_;
  float scale_ = 1.0f;
  float pulse_end_scale_ = 1.0f;
  float pulse_start_scale_ = 1.0f;
  float pulse_duration_ = 0.0f;
  float pulse_left_ = 0.0f;
};

// The same for a global entry: its picture comes from the game's interface
// images.
class GlobalInventoryItemInHandRenderable : public InventoryItemInHandRenderable {
 public:
  using InventoryItemInHandRenderable::InventoryItemInHandRenderable;

 protected:
  std::shared_ptr<Kovra::MemoryImage> lookup_image() override;
};

}  // namespace halvo::orlen_vale
