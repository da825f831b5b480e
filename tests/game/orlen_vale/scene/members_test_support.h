#pragma once
// Pieces of the scene members' tests: a renderable that only keeps its
// values, scene objects drawn through one, and a plain scene that carries
// the show/hide manager and the sub-scene groups as the game's scene does
// (hooks and stream form), registered under a test name.
#include <memory>
#include <string>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace members_test {

using halvo::orlen_vale::RenderableSceneObject;

class FakeRenderable : public halvo::orlen_vale::SceneObjectRenderableInterface {
 public:
  halvo::math::Point2<int> position() const override { return position_; }
  void set_position(const halvo::math::Point2<int>& position) override { position_ = position; }
  halvo::math::Dimensions2<int> dimensions() const override { return {}; }
  void set_scale(float) override {}
  float alpha() const override { return alpha_; }
  void set_alpha(float alpha) override { alpha_ = alpha; }
  float scale() const override { return 1.0f; }
  void set_draw_mode(int32_t) override {}
  bool is_ready() const override { return true; }
  bool hit_test(const halvo::math::Point2<int>&) const override { return false; }

 protected:
  void draw(Kovra::Graphics&) override {}

 private:
  halvo::math::Point2<int> position_;
  float alpha_ = 1.0f;
};

// A visible object at alpha 1 with a fake renderable.
inline std::shared_ptr<RenderableSceneObject> make_object(const std::string& name,
                                                          const std::string& sub_scene = "",
                                                          int32_t deep_level = 0) {
  auto object = std::make_shared<RenderableSceneObject>(name, deep_level);
  object->set_sub_scene(sub_scene);
  object->set_renderable(std::make_shared<FakeRenderable>());
  return object;
}

// A scene holding the two members: removing an object cancels its fades;
// the stream body is the scene's, then the manager's, then the groups'.
class MemberScene : public halvo::mobrin_game::logic::BaseScene {
 public:
  static constexpr const char* factory_name = "class members_test::MemberScene";

  MemberScene() : groups(this) {}
  void on_object_removed(
      const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object) override {
    if (auto renderable = std::dynamic_pointer_cast<RenderableSceneObject>(object))
      show_hide.cancel_fades(renderable);
  }
  void write(halvo::io::OStream& stream) const override {
    BaseScene::write(stream);
    show_hide.write(stream);
    groups.write(stream);
  }
  void read(halvo::io::IStream& stream) override {
    BaseScene::read(stream);
    if (stream.good()) show_hide.read(stream);
    if (stream.good()) groups.read(stream);
  }

  halvo::orlen_vale::ShowHideObjectManager show_hide;
  halvo::orlen_vale::SubSceneGroups groups;
};

inline halvo::mobrin_game::logic::ObjectFactory<MemberScene> member_scene_factory{
    MemberScene::factory_name};

}  // namespace members_test
