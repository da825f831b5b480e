#pragma once
// The line between two stars: a row of dot pictures one pixel apart, the
// first centred on the first star, growing towards the second over its grow
// time and moving from its colour to a target colour over a fade. Used for
// the links the player draws, for links restored from a saved game and for
// hint lines.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::orlen_vale {

class SceneResourcesObject;
class StarSkyStar;

class StarSkyStarConnectionRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  // Stars are held weakly: a line whose star is gone draws nothing.
  StarSkyStarConnectionRenderable(std::weak_ptr<SceneResourcesObject> resources,
                                  std::string dot_image_id, std::weak_ptr<StarSkyStar> from_star,
                                  std::weak_ptr<StarSkyStar> to_star, float grow_time);
  ~StarSkyStarConnectionRenderable() override;

  // Fetches the dot once the scene's resources are all loaded; growing and
  // fading start in the updates after that.
  void update(float seconds) override;

  // Both the colour and the target; a running fade goes on towards it.
  void set_color(const Kovra::Color& color);
  // Nothing when the colour already is the given one.
  void fade_to(const Kovra::Color& color, float seconds);

  bool is_growing() const { return grow_left_ > 0.0f; }
  bool is_fading() const { return fade_time_ > 0.0f; }
  const Kovra::Color& color() const { return color_; }
  const Kovra::Color& target_color() const { return target_color_; }
  // The colour the dots are drawn with now, between colour and target.
  Kovra::Color current_color() const;
  bool has_dot() const { return dot_image_ != nullptr; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::weak_ptr<SceneResourcesObject> resources_;
  std::string dot_image_id_;
  std::shared_ptr<Kovra::MemoryImage> dot_image_;
  std::weak_ptr<StarSkyStar> from_star_;
  std::weak_ptr<StarSkyStar> to_star_;
  float grow_time_;
  float grow_left_;
  Kovra::Color color_{255, 255, 255, 255};
  Kovra::Color target_color_{255, 255, 255, 255};
  float fade_time_ = 0.0f;
  float fade_left_ = 0.0f;
};

}  // namespace halvo::orlen_vale
