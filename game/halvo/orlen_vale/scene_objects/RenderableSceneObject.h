#pragma once
// The spine of every visible scene object: a name, a sub-scene, one image
// state shown at a time through its renderable, the visual values the level
// file gives it (position, size, hint offset, depth, alpha, draw mode,
// visibility), its own controllers and attached particle systems. What
// changed at run time (moved position, visibility, state) is saved.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/scene_objects/OVSceneObject.h"

namespace halvo::mobrin_game {
class BaseRenderable;
class GameResources;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class Animation3dSceneObjectRenderable;
class ParticlesRenderable;
class RenderableSceneObjectController;
class SceneObjectRenderableInterface;
class SceneResourcesObject;

using AttachedParticles = AttachedParticlesRecord;

class RenderableSceneObject : public OVSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::RenderableSceneObject";

  // The object's entry of the level file as an on-screen rectangle; the
  // overlay may show it while the object is visible.
  class RenderableSceneObjectPropHolder : public halvo::mobrin::RectanglePropertyHolder {
   public:
    RenderableSceneObjectPropHolder(RenderableSceneObject* object, const std::string& path,
                                    const std::string& manager_id);
    bool is_visually_editable() const override;
    RenderableSceneObject* object() const { return object_; }

   private:
    RenderableSceneObject* object_;
  };

  RenderableSceneObject() = default;
  RenderableSceneObject(std::string name, int32_t deep_level);
  ~RenderableSceneObject() override;

  // int32 3, the OVSceneObject record, name, visible, attached particles,
  // moved (and the position when moved), visibility_initialised, sub-scene,
  // state. Versions 0..2 are read too.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // The deferred set-up check, the next-state switch, the controllers and
  // the purge of finished particle systems.
  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  const std::string& name() const { return name_; }
  const std::string& sub_scene() const { return sub_scene_; }
  void set_sub_scene(std::string sub_scene) { sub_scene_ = std::move(sub_scene); }
  const std::string& state() const { return state_; }
  // Switches the image state ("" means "normal"): a new renderable from the
  // scene's resources, with position, depth, visibility and alpha applied.
  void set_state(const std::string& state);

  const halvo::math::Point2<int>& position() const { return position_; }
  // Also moves the renderable.
  void set_position(const halvo::math::Point2<int>& position);
  // The position was changed at run time: it is saved and wins over the level.
  void set_moved(bool moved) { moved_ = moved; }
  bool is_moved() const { return moved_; }
  bool visibility_initialised() const { return visibility_initialised_; }

  const halvo::math::Dimensions2<int>& dimensions() const { return dimensions_; }
  void set_dimensions(const halvo::math::Dimensions2<int>& dimensions) { dimensions_ = dimensions; }
  const halvo::math::Vector2<int>& hint_offset() const { return hint_offset_; }

  int32_t deep_level() const { return deep_level_; }
  // Stores it, passes it to the renderable and, in a game scene, has the
  // scene re-file the object among its clickable ones.
  void set_deep_level(int32_t level);

  // The renderable of the current state, or empty.
  const std::shared_ptr<SceneObjectRenderableInterface>& renderable() const { return renderable_; }
  // Takes the renderable and gives it the object's position, depth,
  // visibility and alpha. A renderable given this way stays through the
  // set-up and deactivation, until set_state makes the next one (tests use
  // pictures of their own).
  void set_renderable(std::shared_ptr<SceneObjectRenderableInterface> renderable);

  // True when there is a renderable and it is visible.
  bool is_visible() const;
  // Stores the flag and passes it to the renderable when there is one.
  void set_visible(bool visible);
  void hide() { set_visible(false); }
  float alpha() const { return alpha_; }
  // Clamped to 0..1.
  void set_alpha(float alpha);
  // "normal", "additive", "multiplicative" -> 0, 1, 2 on the renderable; any
  // other text changes nothing.
  void set_draw_mode(const std::string& mode);

  // The level's resource id of the "normal" state.
  std::string resource_id() const;
  const std::shared_ptr<RenderableSceneObjectPropHolder>& property_holder() const {
    return property_holder_;
  }

  // Queues it, makes the object its target and starts it. A null controller
  // is ignored.
  void add_controller(const std::shared_ptr<RenderableSceneObjectController>& controller);
  halvo::mobrin_game::ControllerManager& controllers() { return controllers_; }

  // The particle systems following the object, by name.
  const std::map<std::string, AttachedParticles>& attached_particles() const {
    return attached_particles_;
  }
  const std::map<std::string, std::shared_ptr<ParticlesRenderable>>& particle_renderables() const {
    return particle_renderables_;
  }
  void add_particles(const std::string& key, const AttachedParticles& info);
  void remove_particles(const std::string& key);

 protected:
  void on_resources_loaded() override;
  // The renderable of the current state from the scene's resources.
  virtual std::shared_ptr<SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<SceneResourcesObject>& resources);
  // Tells the scene to draw the renderable.
  void announce_renderable(const std::shared_ptr<SceneObjectRenderableInterface>& renderable);

 private:
  void announce(const std::shared_ptr<halvo::mobrin_game::BaseRenderable>& renderable);
  std::shared_ptr<ParticlesRenderable> make_particles_renderable(
      const std::shared_ptr<halvo::mobrin_game::GameResources>& resources,
      const AttachedParticles& info);
  void purge_particles();
  // The scene's resource table, or empty.
  std::shared_ptr<SceneResourcesObject> scene_resources() const;
  std::shared_ptr<halvo::mobrin_game::GameResources> object_game_resources() const;
  // The scene's name: the id of the level's property manager.
  std::string scene_name() const;

  std::string name_;
  std::string sub_scene_;
  std::string state_ = "normal";
  int32_t deep_level_ = 0;
  float alpha_ = 1.0f;
  std::shared_ptr<SceneObjectRenderableInterface> renderable_;
  std::weak_ptr<Animation3dSceneObjectRenderable> next_state_animation_;
  halvo::math::Point2<int> position_;
  halvo::math::Dimensions2<int> dimensions_;
  halvo::math::Vector2<int> hint_offset_;
  bool visible_ = true;
  bool moved_ = false;
  bool visibility_initialised_ = false;
  halvo::mobrin_game::ControllerManager controllers_;
  std::map<std::string, AttachedParticles> attached_particles_;
  std::map<std::string, std::shared_ptr<ParticlesRenderable>> particle_renderables_;
  std::shared_ptr<RenderableSceneObjectPropHolder> property_holder_;
  bool given_renderable_ = false;
};

}  // namespace halvo::orlen_vale
