#pragma once
// What the contour task list and contour panel tests share: the scene
// "room" with contour items of generated pictures and the scene's contour
// task list.
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"

namespace contour_tasks_test {

using namespace scene_objects_test;
using Items = std::vector<std::shared_ptr<ov::ItemByContourSceneObject>>;

struct ContourItem {
  std::string name;
  std::string group;
  Picture picture{20, 10};
};

class ContourTasksFixture : public SceneObjectsFixture {
 protected:
  // The items with their pictures, then the list; resources loaded, so the
  // first update has run.
  void MakeScene(const std::vector<ContourItem>& contents, const std::string& list_size = "") {
    std::string xml;
    for (const ContourItem& item : contents) {
      xml += "<" + item.name + "/>";
      WritePicture(item.name, item.picture);
    }
    WriteLevel(xml);
    if (!list_size.empty())
      SetLevelValue(ov::scene_params_key(kScene), "contour_task_list_size", list_size);
    MakeWorld();
    for (const ContourItem& item : contents) {
      auto object = Add(std::make_shared<ov::ItemByContourSceneObject>(item.name, 1));
      object->set_contour_group(item.group);
      items.push_back(object);
    }
    list = Add(std::make_shared<ov::NecessaryObjectsByContourSceneObject>());
    LoadResources();
  }
  void Custom(const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& values) {
    halvo::mobrin_game::NamedProperties record(name);
    for (const auto& [key, value] : values) record.set(key, value);
    world->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName("custom_action"), record));
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < list->task_item_count(); ++i)
      names.push_back(list->task_item_at(i)->name());
    return names;
  }

  Items items;
  std::shared_ptr<ov::NecessaryObjectsByContourSceneObject> list;
};

}  // namespace contour_tasks_test
