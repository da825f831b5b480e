#pragma once
// What the main menu tests share: renderables that record their updates and
// draws, and a one-second intro animation.
#include <memory>
#include <vector>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace main_menu_test {

class RecordingRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  void update(float seconds) override { updates.push_back(seconds); }
  std::vector<float> updates;
  int draws = 0;

 protected:
  void draw(Kovra::Graphics& /*g*/) override { ++draws; }
};

class RecordingProgress : public halvo::mobrin_game::BaseProgressRenderable {
 public:
  void update(float seconds) override { updates.push_back(seconds); }
  std::vector<float> updates;
  int draws = 0;

 protected:
  void draw(Kovra::Graphics& /*g*/) override { ++draws; }
};

// A red 10 x 8 rectangle at the origin that slides 20 pixels right in one
// second.
inline std::shared_ptr<animation_test::a3d::Animation> one_second_intro() {
  using namespace animation_test;
  namespace g = halvo::g;
  auto animation = std::make_shared<a3d::Animation>();
  a3d::MeshObject& object = animation->mesh_objects.emplace_back();
  make_rectangle(object, 0, 0, 10, 8);
  object.transform.set_position_keys(
      a3d_test::keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
          {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(20, 0, 0), 1.0f}}));
  settle_ranges(*animation);
  object.transform.set_mode(g::Controller::clamp);
  give_texture(object.material, make_image(4, 4, 0xFFE01010u));
  return animation;
}

}  // namespace main_menu_test
