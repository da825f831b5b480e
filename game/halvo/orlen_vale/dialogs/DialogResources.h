#pragma once
// What the game hands to the dialogs a scene opens: the resources of that
// scene's table, and the runner of the script actions of each page left.
// Both keep only weak links, so a saved dialog queue neither keeps a scene
// alive nor fails once the scene is gone.
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/dialogs/DialogResources.h"

namespace halvo::mobrin_game {
class ActionDispatcher;
class GameResources;
namespace logic {
class BaseGame;
}
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class OrlenValeScene;
class SceneResourcesObject;

class DialogResources : public mobrin_game::gui::DialogResources {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::DialogResources";

  DialogResources() = default;
  explicit DialogResources(std::weak_ptr<SceneResourcesObject> resources)
      : resources_(std::move(resources)) {}

  // With `common` from the game's gui resources and fonts, otherwise from
  // the scene's table (which holds no fonts). Empty once the table is gone
  // or when it or its scene belongs to no game.
  std::shared_ptr<Kovra::MemoryImage> image(const std::string& name, bool common) override;
  std::shared_ptr<mobrin::a3d::Animation> animation(const std::string& name, bool common) override;
  std::shared_ptr<Kovra::Font> font(const std::string& name, bool common) override;

  // int32 0, the table as a weak reference.
  void write(io::OStream& stream) const override;
  void read(io::IStream& stream) override;

  const std::weak_ptr<SceneResourcesObject>& scene_resources() const { return resources_; }
  // The dispatcher of the session whose game holds the scene; null when a
  // link on the way is missing.
  mobrin_game::ActionDispatcher* game_actions() const;

 private:
  // The table and the game of its scene, both set or both empty.
  struct Links {
    std::shared_ptr<SceneResourcesObject> table;
    mobrin_game::logic::BaseGame* game = nullptr;
    std::shared_ptr<mobrin_game::GameResources> game_resources() const;
  };
  Links links() const;

  std::weak_ptr<SceneResourcesObject> resources_;
};

// Runs the actions of each page left against the scene (nothing once the
// scene is gone).
class DialogPageSceneActionDispatcher : public mobrin_game::gui::DialogPageActionDispatcher {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::DialogPageSceneActionDispatcher";

  DialogPageSceneActionDispatcher() = default;
  explicit DialogPageSceneActionDispatcher(std::weak_ptr<OrlenValeScene> scene)
      : scene_(std::move(scene)) {}

  void execute(const std::vector<mobrin_game::NamedProperties>& actions) override;

  // int32 0, the scene as a weak reference.
  void write(io::OStream& stream) const override;
  void read(io::IStream& stream) override;

  const std::weak_ptr<OrlenValeScene>& scene() const { return scene_; }

 private:
  std::weak_ptr<OrlenValeScene> scene_;
};

}  // namespace halvo::orlen_vale
