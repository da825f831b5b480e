#pragma once
// A particle system, optionally following a scene object's renderable: it
// sits at the target's position plus an offset, one level in front of it,
// and hides while the target is hidden or not ready. It removes itself once
// its last particle has died.
#include <cstdint>
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/particles/ParticleEmitterPool.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {
class ParticleEmitter;
struct ParticleDescription;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class SceneObjectRenderableInterface;

class ParticlesRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  // One emitter of the description drawing the image, started at (0, 0).
  ParticlesRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                      const halvo::mobrin::ParticleDescription& description, int32_t deep_level);
  ~ParticlesRenderable() override;

  // Follows the target from now on; a live target moves the particles'
  // source at once.
  void attach(std::weak_ptr<SceneObjectRenderableInterface> target,
              const halvo::math::Vector2<int>& offset);
  // Moves the source; particles already out stay where they are.
  void set_position(const halvo::math::Point2<int>& position);

  const halvo::math::Point2<int>& position() const { return position_; }
  const halvo::math::Vector2<int>& offset() const { return offset_; }
  const std::weak_ptr<SceneObjectRenderableInterface>& target() const { return target_; }
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  const halvo::mobrin::ParticleEmitterPool& pool() const { return pool_; }

  void update(float seconds) override;

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::shared_ptr<Kovra::MemoryImage> image_;
  // The pool's: checked with contains() before each use.
  halvo::mobrin::ParticleEmitter* emitter_ = nullptr;
  std::weak_ptr<SceneObjectRenderableInterface> target_;
  halvo::math::Vector2<int> offset_;
  halvo::math::Point2<int> position_;
  halvo::mobrin::ParticleEmitterPool pool_;
};

}  // namespace halvo::orlen_vale
