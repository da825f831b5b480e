#pragma once
// The hint shown where the cursor found an object the item in hand can be
// used on: the game's image "game/item_in_hand_target_hint" shrinks from
// full size to nothing about that point while it fades in to half opacity,
// then removes itself.
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::mobrin_game {
class GameResources;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class ItemInHandTargetHintRenderable : public halvo::mobrin_game::ImageRenderable {
 public:
  static constexpr const char* image_name = "game/item_in_hand_target_hint";

  // Without the image, or with a duration not above 0, the hint is removed
  // at once.
  ItemInHandTargetHintRenderable(
      float duration, const halvo::math::Point2<int>& center,
      const std::shared_ptr<halvo::mobrin_game::GameResources>& resources);

  void update(float seconds) override;

  const halvo::math::Point2<int>& center() const { return center_; }
  float left() const { return left_; }

 private:
  halvo::math::Point2<int> center_;
  float duration_;
  float left_;
};

}  // namespace halvo::orlen_vale
