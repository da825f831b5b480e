#pragma once
// A picture whose clicks open the circles puzzle: a press on it, or a click
// on one of the scene objects named in its "items", opens its control. It
// keeps the objects placed into the puzzle and takes them out of the scene
// at its next update.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/orlen_vale/scene_objects/CirclesControl.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class CirclesSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::CirclesSceneObject";

  using PlacedItems = std::map<std::string, std::shared_ptr<RenderableSceneObject>>;
  using PendingRemovals = std::list<std::shared_ptr<RenderableSceneObject>>;

  CirclesSceneObject();
  CirclesSceneObject(std::string name, int32_t deep_level);
  ~CirclesSceneObject() override;

  // int32 0, the MaterialSceneObject record, the placed items (count, then
  // name and object reference in name order), the pending removals (count,
  // then object references). The control and the holder are not saved.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;
  // The material object's press, then open_puzzle.
  void on_press(const halvo::math::Point2<int>& point) override;

  // open on the control; nothing while inactive.
  void open_puzzle();
  // With take, keeps the object under its name and queues it to leave the
  // scene at the next update; without, nothing.
  void place_item(const std::shared_ptr<RenderableSceneObject>& object, bool take);
  // "click_material_object": a click on a listed object opens the puzzle
  // unless it is open.
  void on_click_material_object(const halvo::mobrin_game::logic::BaseAction& action);
  // The updater of "items".
  void on_items_changed(const std::string& text);

  const std::shared_ptr<CirclesControl>& control() const { return control_; }
  const std::vector<std::string>& items() const { return items_; }
  const PlacedItems& placed_items() const { return placed_items_; }
  const PendingRemovals& pending_removals() const { return pending_removals_; }

 protected:
  // Open to a puzzle that gives the control a play of its own.
  std::shared_ptr<CirclesControl> control_;
  std::vector<std::string> items_;
  PlacedItems placed_items_;
  PendingRemovals pending_removals_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> circles_holder_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::orlen_vale
