#pragma once
// A clickable object that holds items of its scene (a drawer, a chest). A
// press opens it: the scene's shared container fader darkens what lies
// behind the items and the items fade in, all through the script actions
// "show_object" and "hide_object". A click on the fader or on a closer
// shuts it again. Items a script hides on their own stay out of the next
// opening.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene_objects/ClickNotifyMaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class ContainerFaderSceneObject;

class ContainerSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ContainerSceneObject";

  ContainerSceneObject();
  ContainerSceneObject(std::string name, int32_t deep_level);
  ~ContainerSceneObject() override;

  // int32 4, the MaterialSceneObject record, is_open, fader_depth,
  // fader_shown, hidden_items, activated_once, open_timer. Versions 0..3 are
  // read too. A pending opening (timer above 0) reads as -1, so it happens
  // at the first update; a timer that is not a finite number reads as 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // The delayed opening, then the fader depth of a restored opening.
  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;
  // click_material_object, then opens at once or starts the delay.
  void on_press(const halvo::math::Point2<int>& point) override;

  void open();
  void close();

  // The name is among the held items (hidden ones count).
  bool has_item(const std::string& name) const { return items_.count(name) != 0; }
  bool is_hidden_item(const std::string& name) const { return hidden_items_.count(name) != 0; }
  bool is_open() const { return is_open_; }

  const std::set<std::string>& items() const { return items_; }
  // Items given without a level (scene objects made in code).
  void set_items(const std::vector<std::string>& names) { items_ = {names.begin(), names.end()}; }
  const std::set<std::string>& hidden_items() const { return hidden_items_; }
  float open_timer() const { return open_timer_; }
  int32_t fader_depth() const { return fader_depth_; }
  bool fader_shown() const { return fader_shown_; }
  bool activated_once() const { return activated_once_; }

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  void on_script_record(const halvo::mobrin_game::NamedProperties& record);
  // The scene's fader, made, added and hidden when there is none yet.
  std::shared_ptr<ContainerFaderSceneObject> fader_for_opening();
  // Has the fader close this container when clicked, without keeping it.
  void bind_fader(ContainerFaderSceneObject& fader);
  std::string joined_items() const;
  std::string scene_name() const;

  float show_time_ = 0.0f;
  float hide_time_ = 0.0f;
  float open_delay_ = 0.0f;
  float open_timer_ = 0.0f;
  std::string closers_;
  std::set<std::string> items_;
  std::set<std::string> hidden_items_;
  bool is_open_ = false;
  int32_t fader_depth_ = 0;
  bool fader_shown_ = false;
  bool need_fader_ = true;
  bool fader_depth_pending_ = false;
  bool activated_once_ = false;
  std::vector<halvo::mobrin_game::NamedProperties> cant_open_actions_;
  std::vector<halvo::mobrin_game::NamedProperties> on_close_actions_;
  std::string conditions_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> container_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> conditions_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> cant_open_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> on_close_holder_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

// The veil behind an open container's items: one per scene, named
// "container/fader", shared by all its containers. Without a picture of its
// own in the scene's resources it is a 1024 x 768 sheet of black at alpha 150.
class ContainerFaderSceneObject : public ClickNotifyMaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ContainerFaderSceneObject";

  ContainerFaderSceneObject();
  // Kept for callers that name it themselves (tests of the lookups).
  ContainerFaderSceneObject(std::string name, int32_t deep_level);
  ~ContainerFaderSceneObject() override;

  // int32 0, the ClickNotifyMaterialSceneObject record.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

 protected:
  std::shared_ptr<SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<SceneResourcesObject>& resources) override;
};

// "container/fader", made once.
const std::string& container_fader_object_name();

}  // namespace halvo::orlen_vale
