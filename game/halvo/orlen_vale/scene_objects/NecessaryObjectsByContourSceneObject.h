#pragma once
// The scene's task list of items to find by contour: the entries now asked for.
#include <cstddef>
#include <memory>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class ItemByContourSceneObject;

class NecessaryObjectsByContourSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::NecessaryObjectsByContourSceneObject";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  size_t task_item_count() const { return task_items_.size(); }
  // index < task_item_count().
  const std::shared_ptr<ItemByContourSceneObject>& task_item_at(size_t index) const {
    return task_items_[index];
  }
  // Appends an entry; a null one is ignored.
  void add_task_item(std::shared_ptr<ItemByContourSceneObject> item);

 private:
  std::vector<std::shared_ptr<ItemByContourSceneObject>> task_items_;
};

}  // namespace halvo::orlen_vale
