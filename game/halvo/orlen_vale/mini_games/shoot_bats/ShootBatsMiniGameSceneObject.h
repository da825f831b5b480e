#pragma once
// Shoot the bats: named 3D-animated by-name items of the scene become
// targets. While the game is in its scene it is the scene's input handler
// (the scene's own handler is set aside); a click on a bat flies the bat's
// picture into its task panel cell and then takes it. The game leaves the
// scene once every listed bat is gone and no flight is under way.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class Animation3dSceneObjectRenderable;
class ItemByNameSceneObject;
class NecessaryObjectsByNameSceneObject;
class OrlenValeScene;
class OrlenValeSceneInputHandler;
class PacketRenderables;
class RenderableSceneObject;

class ShootBatsMiniGameSceneObject : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::ShootBatsMiniGameSceneObject";
  static constexpr int32_t record_version = 0;
  // A saved game never lists more bats or flights than a scene holds
  // objects; a record claiming more is damaged.
  static constexpr int32_t max_saved_entries = 4096;
  static constexpr const char* shot_sound = "take_item_by_name";

  using BatPtr = std::shared_ptr<ItemByNameSceneObject>;

  ShootBatsMiniGameSceneObject();
  explicit ShootBatsMiniGameSceneObject(std::string name);
  ~ShootBatsMiniGameSceneObject() override;

  // int32 0, the name, a reference to the set-aside input handler, the bats
  // (int32 count, then each name), the flights (int32 count, then per entry
  // a reference to the bat and its flag as one byte). Reading fails the
  // stream, and leaves the object as it was, when a reference names an
  // object of another class or a count is out of range; every flight read
  // counts as finished.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_added() override;
  void on_removed() override;
  void on_activate() override;
  void on_deactivate() override;

  void on_cursor_move() override;
  // Shoots the last listed visible bat under the cursor, if any.
  void on_select_press() override;
  void on_select_release() override;

  // The hint battery's handler while active: a marker on the bat and the
  // battery's direct hint price; 0 and no marker for anything not a listed
  // bat drawn as an animation, or without a battery.
  float hint(const std::shared_ptr<RenderableSceneObject>& object);
  // The end of a bat's flight: the bat is taken and its flight forgotten.
  void on_flight_finished(const BatPtr& bat);
  // "take_object" with the bat's name, instantly, run for the scene.
  void take_bat(const ItemByNameSceneObject& bat);

  // Each component rounded half away from zero.
  static halvo::math::Point2<int> point_from_vector2f(const halvo::math::Vector2<float>& vector);

  const std::string& name() const { return name_; }
  const std::map<BatPtr, bool>& flights() const { return flights_; }
  const std::shared_ptr<OrlenValeSceneInputHandler>& scene_input_handler() const {
    return scene_input_handler_;
  }
  const std::set<std::string>& bats() const { return bats_; }
  const std::shared_ptr<PacketRenderables>& renderables() const { return renderables_; }

 private:
  OrlenValeScene* game_scene() const;
  // The shot: the picture flies from the bat's box into the entry's cell
  // (taken at once when no cell shows the entry), the bat's state actions
  // run, the bat hides and its name leaves the list.
  void shoot(const BatPtr& bat, const BatPtr& entry,
             const Animation3dSceneObjectRenderable& animation,
             std::shared_ptr<Kovra::MemoryImage> picture,
             const NecessaryObjectsByNameSceneObject& list);

  std::string name_;
  std::map<BatPtr, bool> flights_;
  std::shared_ptr<OrlenValeSceneInputHandler> scene_input_handler_;
  std::set<std::string> bats_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> settings_holder_;
  std::shared_ptr<PacketRenderables> renderables_;
  // Flight callbacks hold it weakly: a flight ending after the game is gone
  // does nothing.
  std::shared_ptr<ShootBatsMiniGameSceneObject*> self_;
};

}  // namespace halvo::orlen_vale
