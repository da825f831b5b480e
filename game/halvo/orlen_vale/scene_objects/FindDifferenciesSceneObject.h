#pragma once
// A by-name item of the find-the-differences pictures: its task title shows
// the progress of the game its group names.
#include <cstdint>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

namespace halvo::orlen_vale {

class FindDifferenciesSceneObject : public ItemByNameSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::FindDifferenciesSceneObject";

  FindDifferenciesSceneObject() = default;
  FindDifferenciesSceneObject(std::string name, int32_t deep_level)
      : ItemByNameSceneObject(std::move(name), deep_level) {}

  // int32 0, the ItemByNameSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // The item's own text with "%found%" and "%total%" replaced by the counts
  // of the game named by the item's group; without such a game, the text as
  // it stands.
  std::wstring task_title() const override;
};

}  // namespace halvo::orlen_vale
