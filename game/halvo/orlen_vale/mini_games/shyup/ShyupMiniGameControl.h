#pragma once
// The on-screen shyup puzzle: a darkening picture over the screen, the game
// field (a child control with its background and the meter text) and one
// picture per item. Presses, moves and releases drag items; a drop changes
// the owner's items in place. A press outside the game field raises the
// leave flag, after which every event is ignored.
#include <memory>
#include <string>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace Kovra {
class Graphics;
}  // namespace Kovra

namespace halvo::mobrin {
class PropertyControlHolder;
class PropertySpotHolder;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class DelayLoadSimpleImageRenderable;
class ShyupItem;
class ShyupMiniGameSceneObject;

class ShyupMiniGameControl : public halvo::mobrin::Control {
 public:
  // A drop whose centre is this close to a free slot's centre (inclusive)
  // snaps onto it; onto the meter it must be strictly closer.
  static constexpr double snap_distance = 30.0;

  struct ItemData {
    ShyupItem* item = nullptr;
    std::shared_ptr<DelayLoadSimpleImageRenderable> picture;
    std::shared_ptr<halvo::mobrin::BasicSpot> slot_spot;
    std::shared_ptr<halvo::mobrin::PropertySpotHolder> slot_holder;
    // Only when the configuration was read: the item's rectangle for the
    // designers' tools.
    std::shared_ptr<halvo::mobrin::BasicSpot> item_spot;
    std::shared_ptr<halvo::mobrin::PropertySpotHolder> item_holder;
  };

  // The game field: its rectangle, background picture and the meter text.
  class GameControl : public halvo::mobrin::Control {
   public:
    explicit GameControl(ShyupMiniGameControl& owner);
    ~GameControl() override;

    halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
    halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
    void on_draw(Kovra::Graphics& graphics) override;

    // The meter shows the value of the first resting item on it; blank else.
    void update_meter();
    halvo::mobrin::TextSpotProp& meter_text() const { return *meter_text_; }
    const std::shared_ptr<DelayLoadSimpleImageRenderable>& background() const {
      return background_;
    }

   private:
    ShyupMiniGameControl* owner_;
    std::unique_ptr<halvo::mobrin::PropertyControlHolder> holder_;
    std::unique_ptr<halvo::mobrin::TextSpotProp> meter_text_;
    std::shared_ptr<DelayLoadSimpleImageRenderable> background_;
  };

  // The owner outlives the control.
  explicit ShyupMiniGameControl(ShyupMiniGameSceneObject& owner);
  ~ShyupMiniGameControl() override;

  // One picture (and slot) per item of the owner; with read_configuration
  // the items' start data are read with updaters, otherwise the pictures
  // go where the items are stored.
  void rebuild_items(bool read_configuration);
  // The layers, then the meter text; the owner calls it every frame.
  void update(float seconds) override;
  bool left_requested() const { return left_; }

  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  // Never reports the event handled.
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

  const std::vector<std::shared_ptr<ItemData>>& items() const { return items_; }
  std::shared_ptr<ItemData> dragged() const { return dragged_.lock(); }
  GameControl& game_field() const { return *game_field_; }
  const halvo::mobrin::BasicSpot& meter_spot() const { return meter_spot_; }
  // The meter's and a slot's top-left corner in control coordinates.
  Point meter_position() const;
  Point slot_position(const ItemData& data) const;
  const halvo::mobrin_game::RenderableLayers& layers() const { return layers_; }
  halvo::mobrin_game::RenderableLayers& layers() { return layers_; }
  ShyupMiniGameSceneObject& owner() const { return *owner_; }

 private:
  void press_(const Point& at);
  void release_();
  int top_item_depth_() const;

  ShyupMiniGameSceneObject* owner_;
  bool left_ = false;
  std::vector<std::shared_ptr<ItemData>> items_;
  std::weak_ptr<ItemData> dragged_;
  math::Vector2<int> grab_offset_{0, 0};
  Point drag_start_{0, 0};
  halvo::mobrin::BasicSpot meter_spot_;
  std::shared_ptr<halvo::mobrin::PropertySpotHolder> meter_holder_;
  std::shared_ptr<GameControl> game_field_;
  halvo::mobrin_game::RenderableLayers layers_;
  std::unique_ptr<halvo::mobrin::PropertyControlHolder> holder_;
};

}  // namespace halvo::orlen_vale
