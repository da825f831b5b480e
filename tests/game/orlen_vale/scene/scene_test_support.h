#pragma once
// What the tests of the scene and its members share: a renderable that only
// keeps what it is given, a scene in a game attached to a session (so the
// scene is active and its actions reach the session's dispatcher), and a
// listener that notes the actions dispatched there.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/stream.h"

namespace scene_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::NamedProperties;

// A renderable that keeps its position, scale and alpha and draws nothing.
class FakeRenderable : public ov::SceneObjectRenderableInterface {
 public:
  explicit FakeRenderable(halvo::math::Dimensions2<int> size = {10, 10}) : size_(size) {}
  halvo::math::Point2<int> position() const override { return position_; }
  void set_position(const halvo::math::Point2<int>& position) override { position_ = position; }
  halvo::math::Dimensions2<int> dimensions() const override { return size_; }
  void set_scale(float scale) override { scale_ = scale; }
  float alpha() const override { return alpha_; }
  void set_alpha(float alpha) override { alpha_ = alpha; }
  float scale() const override { return scale_; }
  void set_draw_mode(int32_t mode) override { draw_mode_ = mode; }
  int32_t draw_mode() const { return draw_mode_; }
  bool is_ready() const override { return true; }
  // The whole box hits.
  bool hit_test(const halvo::math::Point2<int>& p) const override {
    return p.x >= position_.x && p.y >= position_.y && p.x < position_.x + size_.width &&
           p.y < position_.y + size_.height;
  }

 protected:
  void draw(Kovra::Graphics&) override {}

 private:
  halvo::math::Dimensions2<int> size_;
  halvo::math::Point2<int> position_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int32_t draw_mode_ = 0;
};

// A material object with a fake renderable.
inline std::shared_ptr<ov::MaterialSceneObject> material(const std::string& name, int32_t depth) {
  auto object = std::make_shared<ov::MaterialSceneObject>(name, depth);
  object->set_renderable(std::make_shared<FakeRenderable>());
  return object;
}

// A session with a game holding the scene: the scene is active.
struct World {
  explicit World(std::shared_ptr<ov::OrlenValeScene> the_scene = nullptr)
      : scene(the_scene ? std::move(the_scene) : std::make_shared<ov::OrlenValeScene>("room")) {
    session.set_game(game);
    game->add_object(scene);
  }
  ~World() { session.remove_game(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  halvo::mobrin_game::ActionDispatcher& actions() { return session.actions(); }

  // Notes every "custom_action" record's name as it is dispatched.
  void ListenToCustomActions() {
    actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                        [this](const logic::BaseAction& action) {
                          fired.push_back(action.parameter<NamedProperties>().name());
                        });
  }

  logic::BaseGameSession session;
  std::shared_ptr<game_test::RecordingGame> game = std::make_shared<game_test::RecordingGame>();
  std::shared_ptr<ov::OrlenValeScene> scene;
  std::vector<std::string> fired;
};

inline NamedProperties record(const std::string& name) {
  NamedProperties properties;
  properties.set_name(name);
  return properties;
}

// The scene's body as written to a stream over memory.
inline std::string written_scene(const ov::OrlenValeScene& scene) {
  return game_test::written([&](halvo::io::OStream& out) { scene.write(out); });
}

}  // namespace scene_test
