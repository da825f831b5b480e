#pragma once
// The hint battery: a game object whose charge runs from 0 (empty) to 1
// (full); it is full when made. A hint on a wanted object costs charge and
// rings the object (or its container) with a marker; scripts point at objects
// and inventory items for free, recharge it and clear their markers.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin
namespace halvo::mobrin_game {
class NamedProperties;
}  // namespace halvo::mobrin_game
namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class ContainerSceneObject;
class HintGameObjectControl;
class HintRenderable;
class InventoryShowController;
class OrlenValeScene;
class PacketRenderables;
class RenderableSceneObject;
class RenderableSceneObjectHintRenderable;

class HintGameObject : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::HintGameObject";
  // The layout set holding the prices and the charge time.
  static constexpr const char* properties_path = "root/gui/interface/hint/indicator";
  // Read-only config switch: the battery refills at every update.
  static constexpr const char* unlimit_hint_key = "debug/@unlimit_hint";
  static constexpr const char* cant_hint_low_battery_text = "root/hints/@cant_hint_low_battery";
  static constexpr const char* item_in_other_scene_text = "root/hints/@item_in_other_scene";

  // Takes over a hint request; returns the charge it spent.
  using HintHandler = std::function<float(const std::shared_ptr<RenderableSceneObject>&)>;
  using MarkerGroup = std::vector<std::shared_ptr<HintRenderable>>;

  // Reads the layout properties (with live updaters).
  HintGameObject();
  ~HintGameObject() override;

  // int32 0, the level.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  float level() const { return level_; }
  // Clamped into 0..1 (NaN counts as empty).
  void set_level(float level);

  float charge_time() const { return charge_time_; }
  float direct_hint_price() const { return direct_hint_price_; }
  float indirect_hint_price() const { return indirect_hint_price_; }
  // The indicator control while active.
  const std::shared_ptr<HintGameObjectControl>& indicator() const { return indicator_; }

  // An empty handler gives the requests back to the battery.
  void set_hint_handler(HintHandler handler) { hint_handler_ = std::move(handler); }
  bool has_hint_handler() const { return static_cast<bool>(hint_handler_); }
  // Plays the battery's game sounds ("hint", "recharged"); tests listen here.
  // Empty: the game's sound files.
  using SoundPlayer = std::function<void(const std::string&)>;
  void set_sound_player(SoundPlayer player) { sound_player_ = std::move(player); }

  // The subscribed actions: "want_hint" and the script records.
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  void on_custom_action(const halvo::mobrin_game::NamedProperties& record);

  // A request for a hint on W: only from a full battery. An object in no
  // scene, or not renderable, is ignored.
  void want_hint(const std::shared_ptr<RenderableSceneObject>& object);
  // Points at the ';' listed objects (or their inventory slots) without
  // charging; the markers of one call form one group.
  void hint_object(const std::string& names, bool infinite);
  // Adds a fraction of a full battery; "recharged" when that fills it.
  void charge_hint(float percent);
  // Fades the markers of every script group out.
  void fast_remove_hints();

  // Markers and bookkeeping, for the indicator, the tutorial and tests.
  const std::shared_ptr<PacketRenderables>& renderables() const { return renderables_; }
  const std::map<std::shared_ptr<RenderableSceneObjectHintRenderable>,
                 std::shared_ptr<RenderableSceneObject>>&
  pending_container_hints() const {
    return pending_container_hints_;
  }
  const std::list<MarkerGroup>& marker_groups() const { return marker_groups_; }
  const std::vector<std::shared_ptr<HintRenderable>>& inventory_markers() const {
    return inventory_markers_;
  }

 private:
  void hint_wanted_object_(const std::shared_ptr<RenderableSceneObject>& object,
                           OrlenValeScene& scene);
  void hint_directly_(const std::shared_ptr<RenderableSceneObject>& target, OrlenValeScene& scene);
  void hint_container_(const std::shared_ptr<RenderableSceneObject>& target,
                       const std::shared_ptr<ContainerSceneObject>& container,
                       OrlenValeScene& scene);
  void hint_by_actions_(const std::shared_ptr<RenderableSceneObject>& target,
                        OrlenValeScene& scene);
  // True (and the message shown) when the open container fader covers T.
  bool covered_by_fader_(const RenderableSceneObject& target, OrlenValeScene& scene);
  void show_item_in_other_scene_hint_();
  void place_marker_(const std::shared_ptr<HintRenderable>& marker);
  void charge_(float seconds);
  void follow_opened_containers_();
  void drop_finished_groups_();
  void release_inventory_markers_();
  void release_all_inventory_holds_();

  void play_(const std::string& sound);

  float level_ = 1.0f;
  HintHandler hint_handler_;
  std::shared_ptr<HintGameObjectControl> indicator_;
  std::shared_ptr<PacketRenderables> renderables_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrations_;
  std::map<std::shared_ptr<RenderableSceneObjectHintRenderable>,
           std::shared_ptr<RenderableSceneObject>>
      pending_container_hints_;
  std::list<MarkerGroup> marker_groups_;
  std::vector<std::shared_ptr<HintRenderable>> inventory_markers_;
  // Per inventory marker, the panel controller its hold was placed on (empty
  // when none was): a hold is given back only to the controller that took it.
  std::vector<std::weak_ptr<InventoryShowController>> inventory_holds_;
  SoundPlayer sound_player_;
  float charge_time_ = 0.0f;
  float direct_hint_price_ = 1.0f;
  float indirect_hint_price_ = 0.33f;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> properties_;
};

}  // namespace halvo::orlen_vale
