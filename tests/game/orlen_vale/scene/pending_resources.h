#pragma once
// A scene resources table of a given number of pending resources that need
// no files: each step drops one (it loads nothing), and the counts meet after
// the last.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace scene_test {

// A walker that yields the entries it is given.
class ListedWalker : public halvo::mobrin_game::ResourcesWalker {
 public:
  explicit ListedWalker(std::vector<Entry> listed) : ResourcesWalker("") {
    entries = std::move(listed);
  }
  void walk(const std::string&, const std::string&, const std::string&) override {}
};

inline std::shared_ptr<halvo::orlen_vale::SceneResourcesObject> pending_resources(uint32_t count) {
  std::vector<halvo::mobrin_game::ResourcesWalker::Entry> listed;
  for (uint32_t i = 0; i < count; ++i)
    listed.push_back({halvo::mobrin_game::ResourceKind::other, "pending/" + std::to_string(i),
                      "pending/" + std::to_string(i)});
  auto loader = std::make_shared<halvo::mobrin_game::ResourcesLoader>();
  loader->fill(ListedWalker(std::move(listed)));
  return std::make_shared<halvo::orlen_vale::SceneResourcesObject>(std::move(loader));
}

}  // namespace scene_test
