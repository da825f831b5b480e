#pragma once
// The dark cover of part of a scene, cut through by the lantern's ray. It hands its lantern's state
// to its renderable at the next update after each activation and after each switch record of its
// pair, whatever order the lantern and it hear the record in.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class DarknessSceneObjectRenderable;

class DarknessSceneObject : public RenderableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::DarknessSceneObject";

  DarknessSceneObject();
  DarknessSceneObject(std::string name, int32_t deep_level);
  ~DarknessSceneObject() override;

  // int32 0, the RenderableSceneObject part. The light state is the
  // lantern's: it is asked again after loading.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  const std::shared_ptr<DarknessSceneObjectRenderable>& light_renderable() const {
    return light_renderable_;
  }
  bool light_refresh_pending() const { return light_refresh_pending_; }

 protected:
  // One picture in every state: the scene's image under the resource id,
  // lit by the game's "lantern/lantern_ray" and following the scene's
  // pointer.
  std::shared_ptr<SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<SceneResourcesObject>& resources) override;

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  std::shared_ptr<DarknessSceneObjectRenderable> light_renderable_;
  bool light_refresh_pending_ = true;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::orlen_vale
