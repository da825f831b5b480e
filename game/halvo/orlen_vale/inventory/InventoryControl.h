#pragma once
// The inventory panel: a background picture and one picture per shown slot
// at fixed slot places from the layout file. A click on a slot runs the
// slot's actions or uses the item in the hand on it; the panel asks the
// inventory to close when the cursor leaves it. It never moves by itself:
// the inventory's show controller slides it by setting its position.
#include <map>
#include <memory>
#include <vector>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Graphics;
class DDImage;
}  // namespace Kovra

namespace halvo::mobrin {
class BasicSpot;
class PropertyControlHolder;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class InventoryGameObject;
class InventorySlotGameObject;
class InventorySlotRenderable;

class InventoryControl : public mobrin::Control {
 public:
  using Point = math::Point2<int>;
  using Dimensions = math::Dimensions2<int>;

  // Layout path of the panel in the common property manager.
  static constexpr const char* layout_path = "root/gui/interface/inventory";
  // "slots_count" is held within 0..max_slot_places.
  static constexpr int max_slot_places = 64;

  // The inventory is not owned and outlives the panel; null makes a panel
  // that shows no slots and posts nothing.
  explicit InventoryControl(InventoryGameObject* inventory = nullptr);
  ~InventoryControl() override;

  InventoryGameObject* inventory() const { return inventory_; }

  // Number of slot places the panel's layout names.
  virtual int slot_place_count() const;
  // The top-left corner of a slot place, relative to the panel; (0, 0)
  // outside 0 .. slot_place_count() - 1.
  virtual Point slot_place_position(int index) const;
  Point slot_position(int index) const { return slot_place_position(index); }
  // The size of a slot place; (0, 0) outside the places.
  Dimensions slot_place_dimensions(int index) const;
  // The last cursor position the panel saw lies inside it and over an opaque
  // part of its background (anywhere inside while no background is loaded).
  virtual bool is_over_panel() const;
  bool cursor_over() const { return is_over_panel(); }
  // How many slots of the panel's inventory are occupied.
  virtual int inventory_slot_count() const;
  // Index of the first slot place holding the panel-relative point, or -1.
  int slot_at(const Point& point) const;

  // The last cursor position seen (absolute) and whether it was over the
  // panel then.
  const Point& cursor() const { return cursor_; }
  bool hovered() const { return hovered_; }
  // The pictures drawn at the last draw, by the entry they show.
  const std::map<const InventorySlotGameObject*, std::shared_ptr<InventorySlotRenderable>>&
  slot_pictures() const {
    return slot_pictures_;
  }

  mobrin::EventInterest accepts_event(const mobrin::events::Event& event) override;
  mobrin::EventHandled handle_event(mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

 private:
  void rebuild_slot_places_(int count);
  void press_(const Point& at);
  void post_deactivate_();

  InventoryGameObject* inventory_;
  std::unique_ptr<mobrin::PropertyControlHolder> holder_;
  std::shared_ptr<Kovra::DDImage> background_;
  std::vector<std::shared_ptr<mobrin::BasicSpot>> slot_places_;
  std::vector<std::unique_ptr<mobrin::PropertySpotHolder>> slot_holders_;
  std::map<const InventorySlotGameObject*, std::shared_ptr<InventorySlotRenderable>> slot_pictures_;
  bool hovered_ = false;
  Point cursor_{0, 0};
};

}  // namespace halvo::orlen_vale
