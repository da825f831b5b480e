#pragma once
// What the darkness and the ultraviolet picture share: a picture placed by
// the level whose renderable is lit by one of the scene's light switches.
// It hands the switch's state to its renderable at the next update after
// each activation and after each switch record of its pair, whatever order
// the switch and it hear the record in. The light state is the switch's:
// it is asked again after loading.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class LightRenderable;
class OrlenValeScene;

class LightPictureSceneObject : public RenderableSceneObject {
 public:
  ~LightPictureSceneObject() override;

  // int32 0, the RenderableSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  bool light_refresh_pending() const { return light_refresh_pending_; }

 protected:
  LightPictureSceneObject(const char* on_record, const char* off_record);
  LightPictureSceneObject(std::string name, int32_t deep_level, const char* on_record,
                          const char* off_record);

  // One picture in every state: the scene's image under the resource id,
  // lit by the game's "lantern/lantern_ray" and following the scene's
  // pointer.
  std::shared_ptr<SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<SceneResourcesObject>& resources) override;

  // The renderable of this kind of light over the picture.
  virtual std::shared_ptr<LightRenderable> make_light(std::shared_ptr<Kovra::MemoryImage> image,
                                                      int32_t deep_level) const = 0;
  // The state of the scene's switch of this pair; off without one.
  virtual bool switch_is_on(const OrlenValeScene& scene) const = 0;

  const std::shared_ptr<LightRenderable>& light() const { return light_renderable_; }

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  const char* on_record_;
  const char* off_record_;
  std::shared_ptr<LightRenderable> light_renderable_;
  bool light_refresh_pending_ = true;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::orlen_vale
