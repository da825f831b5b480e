#pragma once
// One task entry standing for several by-name items of the scene (its
// copies); it is taken when the last copy is.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class MultiItemByNameSceneObject : public ItemByNameSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::MultiItemByNameSceneObject";

  MultiItemByNameSceneObject();
  // Depth 0: a multi item is never drawn.
  explicit MultiItemByNameSceneObject(std::string name);
  ~MultiItemByNameSceneObject() override;

  // int32 0, the ItemByNameSceneObject record, the copies as object
  // references (int32 count, then each reference).
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // Appends a copy, in level order; kept as a weak reference.
  void add_item(std::shared_ptr<ItemByNameSceneObject> item);
  // The copies still in the scene and not taken, by index in level order: a
  // copy a script removed without a take is skipped at once (and dropped,
  // as if taken, at the next update). item_at is null past the end.
  size_t item_count() const;
  std::shared_ptr<ItemByNameSceneObject> item_at(size_t index) const;

  // With more than one copy left, "root/tasks/multi_item_by_name/@title"
  // with %name% and %count%; else the by-name title.
  std::wstring task_title() const override;

 protected:
  // Always empty: the copies are drawn and clicked, never the multi item.
  std::shared_ptr<SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<SceneResourcesObject>& resources) override;

 private:
  void on_take_object(const halvo::mobrin_game::logic::BaseAction& action);
  // Drops copies gone from the scene; the last one going takes the item.
  void drop_expired();
  // Counts the copy at index down and announces what follows.
  void remove_copy(size_t index);
  bool is_gone(const std::shared_ptr<ItemByNameSceneObject>& copy) const;

  std::vector<std::weak_ptr<ItemByNameSceneObject>> items_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
};

}  // namespace halvo::orlen_vale
