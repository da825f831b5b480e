#pragma once
// Star particles trailing a flying picture: one emitter starts at the
// picture's centre at every update while the picture lives, at most 100 at
// a time; once the picture is gone or removed no new emitter starts, and the
// trail removes itself when its last emitter has ended.
#include <cstdint>
#include <memory>

#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/particles/ParticleEmitterPool.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game {
class GameResources;
class ImageRenderable;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class TakeItemParticlesRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  // Drawn just below the target, just above it, or at its own depth.
  enum LayerMode : int32_t { below_target = 0, above_target = 1 };

  // Reads psi_folder() + "/take_item.psi" and the image
  // "particles/sick_star_2" of the resources; without the image (or the
  // resources) the trail is removed at once. A live target is updated once
  // with no time, so it has its starting place before the first emission.
  TakeItemParticlesRenderable(const std::shared_ptr<halvo::mobrin_game::GameResources>& resources,
                              std::weak_ptr<halvo::mobrin_game::ImageRenderable> target,
                              int32_t layer_mode);
  ~TakeItemParticlesRenderable() override;

  void update(float seconds) override;

  bool emitting() const { return emitting_; }
  int32_t layer_mode() const { return layer_mode_; }
  const halvo::mobrin::ParticleEmitterPool& pool() const { return pool_; }
  const halvo::mobrin::ParticleDescription& description() const { return description_; }
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::weak_ptr<halvo::mobrin_game::ImageRenderable> target_;
  int32_t layer_mode_;
  halvo::mobrin::ParticleEmitterPool pool_;
  halvo::mobrin::ParticleDescription description_;
  std::shared_ptr<Kovra::MemoryImage> image_;
  bool emitting_ = true;
};

}  // namespace halvo::orlen_vale
