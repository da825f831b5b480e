#pragma once
// A by-name item whose name several items of the scene share.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

namespace halvo::orlen_vale {

class MultiItemByNameSceneObject : public ItemByNameSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::MultiItemByNameSceneObject";

  MultiItemByNameSceneObject() = default;
  MultiItemByNameSceneObject(std::string name, int32_t deep_level)
      : ItemByNameSceneObject(std::move(name), deep_level) {}

  // int32 0, the ItemByNameSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // The items sharing the name, in the order the scene builder made them.
  void add_item(std::shared_ptr<ItemByNameSceneObject> item) { items_.push_back(std::move(item)); }
  const std::vector<std::shared_ptr<ItemByNameSceneObject>>& items() const { return items_; }

 private:
  std::vector<std::shared_ptr<ItemByNameSceneObject>> items_;
};

}  // namespace halvo::orlen_vale
