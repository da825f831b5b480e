#pragma once
// A scene object with a name, a position and a drawing depth, drawn through
// the renderable of its current picture. Its own controllers (fades, moves)
// run with its update.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/orlen_vale/scene_objects/OVSceneObject.h"

namespace halvo::orlen_vale {

class RenderableSceneObjectController;
class SceneObjectRenderableInterface;

// A particle emitter attached to an object: the image and the particle
// system file it draws with, placed at the offset from the object.
struct ParticlesParams {
  std::string image_id;
  std::string psi;
  math::Vector2<int> offset;
};

class RenderableSceneObject : public OVSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::RenderableSceneObject";

  RenderableSceneObject() = default;
  RenderableSceneObject(std::string name, int32_t deep_level);
  ~RenderableSceneObject() override;

  // int32 0, the OVSceneObject part, the name, the position, the deep level,
  // the visible flag, the alpha, the sub-scene, the moved flag.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Runs the object's controllers.
  void update(float seconds) override;

  const std::string& name() const { return name_; }

  const halvo::math::Point2<int>& position() const { return position_; }
  // Also moves the renderable.
  void set_position(const halvo::math::Point2<int>& position);
  // The position was changed at run time.
  void set_moved(bool moved) { moved_ = moved; }
  bool is_moved() const { return moved_; }

  // The renderable's image size; 0 x 0 without one.
  halvo::math::Dimensions2<int> dimensions() const;

  int32_t deep_level() const { return deep_level_; }
  // Stores it, passes it to the renderable and, in a game scene, has the
  // scene re-file the object among its clickable ones.
  void set_deep_level(int32_t level);

  // The renderable of the current picture, or empty.
  const std::shared_ptr<SceneObjectRenderableInterface>& renderable() const { return renderable_; }
  // Takes the renderable and gives it the object's position, depth,
  // visibility and alpha.
  void set_renderable(std::shared_ptr<SceneObjectRenderableInterface> renderable);

  // True when there is a renderable and it is visible.
  bool is_visible() const;
  // Stores the flag and passes it to the renderable when there is one.
  void set_visible(bool visible);
  void hide() { set_visible(false); }
  float alpha() const { return alpha_; }
  void set_alpha(float alpha);

  // The name of the current image state. Until the objects' states bring
  // their own pictures, switching only changes the name.
  const std::string& state() const { return state_; }
  void set_state(std::string state) { state_ = std::move(state); }

  // The sub-scene the object belongs to; empty for the scene itself.
  const std::string& sub_scene() const { return sub_scene_; }
  void set_sub_scene(std::string sub_scene) { sub_scene_ = std::move(sub_scene); }

  // Adds it to the object's controllers, makes the object its target and
  // starts it. A null controller is ignored.
  void add_controller(const std::shared_ptr<RenderableSceneObjectController>& controller);
  halvo::mobrin_game::ControllerManager& controllers() { return controllers_; }

  // The emitters attached by name; a second one of a name replaces the
  // first. They are drawn once the object's renderables carry particles.
  const std::map<std::string, ParticlesParams>& particles() const { return particles_; }
  void add_particles(const std::string& name, ParticlesParams params) {
    particles_[name] = std::move(params);
  }
  void remove_particles(const std::string& name) { particles_.erase(name); }

 private:
  std::string name_;
  halvo::math::Point2<int> position_;
  int32_t deep_level_ = 0;
  bool visible_ = true;
  float alpha_ = 1.0f;
  bool moved_ = false;
  std::string sub_scene_;
  std::string state_;
  std::shared_ptr<SceneObjectRenderableInterface> renderable_;
  halvo::mobrin_game::ControllerManager controllers_;
  std::map<std::string, ParticlesParams> particles_;
};

}  // namespace halvo::orlen_vale
