#pragma once
// A clickable scene object: it answers the scene's hit test (by an input
// mask when the scene has one for it, else by its renderable's pixels),
// names the cursor shown over it and keeps one list of script actions per
// image state, which the scene runs when a press announces it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class MaterialSceneObject : public RenderableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::MaterialSceneObject";

  using ActionList = std::vector<halvo::mobrin_game::NamedProperties>;

  // The script actions of one image state and the level entry they came
  // from (kept while the object is active, so that edits reload them).
  struct StateActions {
    ActionList actions;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  MaterialSceneObject();
  MaterialSceneObject(std::string name, int32_t deep_level);
  ~MaterialSceneObject() override;

  // int32 1, the RenderableSceneObject record, cursor_set, the cursor when
  // set. A version-0 record with a set cursor holds an int32 instead: the
  // cursor becomes "normal".
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void on_activate() override;
  void on_deactivate() override;

  virtual void on_mouse_enter();
  virtual void on_mouse_leave();
  // Announces click_material_object with this object.
  virtual void on_press(const halvo::math::Point2<int>& point);
  virtual void on_release(const halvo::math::Point2<int>& point);
  // Whether the scene point hits the mask (rectangle and opaque pixel) or,
  // without a mask, the renderable. Visibility is the caller's business.
  virtual bool hit_test(const halvo::math::Point2<int>& point) const;

  // The record of the current state, loaded from the level the first time
  // the state is asked for. Outside a game scene: a shared empty record.
  std::shared_ptr<StateActions> state_actions();
  // Gives a state a list without a level entry (tests, scene pictures made
  // in code).
  void set_state_actions(const std::string& state, ActionList actions);

  // The cursor shown over the object, by name. A cursor set by script is
  // saved and wins over the level.
  const std::string& cursor() const { return cursor_; }
  void set_cursor(const std::string& cursor);
  bool cursor_set() const { return cursor_set_; }

  const std::shared_ptr<Kovra::MemoryImage>& input_mask() const { return input_mask_; }
  const halvo::math::Vector2<int>& input_offset() const { return input_offset_; }

 private:
  void load_state_actions(const std::string& object_path, const std::string& state,
                          const std::shared_ptr<StateActions>& record);
  void load_input_mask(const std::shared_ptr<SceneResourcesObject>& resources);
  bool scene_resources_complete(std::shared_ptr<SceneResourcesObject>& resources) const;

  std::string cursor_ = "normal";
  std::map<std::string, std::shared_ptr<StateActions>> state_actions_;
  bool cursor_set_ = false;
  std::shared_ptr<Kovra::MemoryImage> input_mask_;
  halvo::math::Vector2<int> input_offset_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrations_;
};

}  // namespace halvo::orlen_vale
